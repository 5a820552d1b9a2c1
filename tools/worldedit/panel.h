// What the world editor's panels say and how they fit the screen: the tool chosen by keys and by
// the Tab page, the key-help pages, the status line's layout and scrolling, the playtest result.
#pragma once

#include <cstddef>
#include <cstdint>

#include "edit.h"

// ---------------------------------------------------------------------------------------------
// Choosing what a click places. The box remembers the last floor, item and flyer diagonal chosen,
// so that a key coming back to a kind goes on from where the player left it.

struct ToolBox {
    Tool tool;
    int floor;      // the floor variant F comes back to (1..3)
    int item;       // the item kind I comes back to (1..edit_last_item)
    int flyer_dir;  // the diagonal of the next enemy of kind 3 (0..3)
};

// Wall chosen, floor 1, the letter B, the flyer's diagonal 3.
ToolBox starting_tools();

// A key that chooses a kind: W, B, F, I, 1..7 (value: the enemy kind), P and O (value: the player
// 0 or 1). F and I again step to the next floor or item; 3 again turns the flyer's diagonal.
void press_tool_key(ToolBox* box, int kind, int value);

// One exact thing chosen on the Tab page (its kind and value); it is remembered as the above.
// The flyer picked again turns its diagonal.
void pick_tool(ToolBox* box, int kind, int value);

// [ and ]: the item before, after (wrapping); nothing unless an item is chosen.
void step_item(ToolBox* box, int delta);

// ---------------------------------------------------------------------------------------------
// Text on the 320 x 200 screen: 40 characters of 8 pixels a line.

constexpr int panel_columns = 40;

// The key-help pages (F1): each line is keys and what they do, drawn in two columns.
struct HelpLine {
    const char* keys;  // at most help_key_columns characters; empty for a line of text alone
    const char* text;  // at most help_text_columns characters
};
// The keys stand in a column of their own after a half-character margin, the text after them
// and one space: 13 + 1 + 25 characters and the two margins fill the line.
constexpr int help_key_columns = 13;
constexpr int help_text_columns = panel_columns - help_key_columns - 2;
constexpr int help_page_rows = 19;  // lines under a page's heading
constexpr int help_page_count = 2;
// The lines of page `page` (0-based) and their number in *count; null for no such page.
const HelpLine* help_page(int page, int* count);
// The heading of a page: "KEYS 1/2  F1: NEXT  ESC: BACK".
void help_heading(int page, char* out, size_t size);

// The status line: the errors and warnings counts stand at the right end and are never covered;
// the text on the left scrolls when it is longer than its room.

// "E2 W5": the counts of the world's errors and warnings.
void status_counts(int errors, int warnings, char* out, size_t size);
// Characters left for the text beside counts of `counts_chars` characters (one space between).
int status_text_room(int counts_chars);
// How many pixels a text of `text_chars` characters is scrolled to the left `ms` milliseconds
// after it first showed in a room of `room_chars` characters: 0 when it fits; otherwise it rests
// at its start, runs to where its end shows, rests there, and starts again.
int status_scroll_px(int text_chars, int room_chars, uint32_t ms);
// How long a message of `text_chars` characters stays: long enough to be read to its end once.
uint32_t status_message_ms(int text_chars, int room_chars);
// A problem's text as the status line shows it: capitals (the font draws capitals).
void status_problem_text(const char* message, char* out, size_t size);

// ---------------------------------------------------------------------------------------------
// The playtest key: the computer player's runs of the stage shown, in one line.

struct PlaytestFigures {
    int runs;             // runs played (one per seed)
    int cleared;          // runs that cleared the stage
    int lives_lost;       // over all runs
    double idle_seconds;  // how soon a player who stands still loses a life, -1 for never
    int novice_cleared = -1;  // runs of the novice player that cleared it, -1 when it did not play
};
// An idle player losing a life sooner than this is named in the result.
constexpr double playtest_idle_warning_seconds = 5.0;
// "CLEARED 7/8  0.4 LIVES" (lives lost per run), then "  NOVICE 3/8" when the novice player played
// (its clears), and "  IDLE LOST 3.2 S" when a player who stands still loses a life within the
// first five seconds.
void format_playtest(const PlaytestFigures& figures, char* out, size_t size);
