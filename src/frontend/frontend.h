// Front end: logo and title story, menus and the attract cycle, credits, and the score and
// ending screens.
#pragma once

#include <SDL.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "game/game.h"

struct MenuItem {
    const char* text;
    int32_t y;
    int32_t colour;
    void (*action)();  // may be null
};

struct Menu {
    const char* title;
    int32_t title_y;
    int32_t title_colour;
    MenuItem* items;  // may be null
    int32_t item_count;
    int32_t selected;
    const char* note = nullptr;  // a line below the entries, when not null
};

// Colours of the menus (menu palette indices).
constexpr int menu_heading_colour = 255;
constexpr int menu_entry_colour = 254;
constexpr int menu_shadow_colour = 252;
constexpr int menu_box_colour = 83;
constexpr int menu_heading_y = 110;
// A menu's note, below its entries.
constexpr int menu_note_y = 191;

// Frame slots without a cursor move before a menu runs the attract cycle.
constexpr int menu_idle_frames = 1000;

// Setting it asks the running screen to end; screens clear it when they start.
extern int32_t screen_done;

extern Menu main_menu;
extern Menu quit_menu;

// The six texts of the quit menu's first entry.
extern const char* const quit_texts[6];

// Logo sequence and title story shown once at start-up; a key press cuts each short.
void show_logo();
void show_title_story();

// The logo sequence's tables: the dome of a lens (31 x 31, 56 at the centre) and the green ramp
// (0..63 rising green, 64..127 full green, the rest black), built by build_logo_tables.
constexpr int lens_size = 31;
extern int32_t lens_heights[lens_size][lens_size];
extern SDL_Color logo_ramp[256];
void build_logo_tables();
// One lens with its top-left corner at (x, y): the logo's values raised by the dome, 0..127.
void draw_lens(int x, int y);

// Installs the menu palette and runs the main menu until Escape is pressed in it.
void show_main_menu();

// One frame of a menu: title image, heading, entries and the highlight box.
void draw_menu(const Menu* menu);

// The main menu's OPTIONS row holds a second entry to the right of OPTIONS: HOW TO PLAY,
// chosen with Right (main_menu_beside 1) and left again with Left, Up or Down.
constexpr int main_menu_options_row = 5;
constexpr int main_menu_beside_x = 212;
extern int32_t main_menu_beside;
// Lines the main menu adds over the title picture: the loaded world's name under the game's
// name, and on the very first start a hint toward HOW TO PLAY above it (while the flag is set).
constexpr int main_menu_world_y = 53;
constexpr int main_menu_hint_y = 6;
extern bool title_hint_pending;
// At start-up: on the first start (the settings say the hint was never shown) sets
// title_hint_pending and keeps in the settings file that it was shown. Opening HOW TO PLAY ends it.
void arm_title_hint();
// One frame of the main menu: draw_menu, HOW TO PLAY beside OPTIONS and the lines above.
void draw_main_menu();

// The scancode of a key-down: its own, or for events that carry only the key code (pushed by
// tests and tools), the one that key code stands for.
int32_t key_scancode(int sym, int32_t scancode);
// The capital letter or digit a typed key stands for ('\0' for any other key).
char typed_character(int sym);

// Drives a menu until screen_done is set (Up, Down, Return or left Ctrl, Escape; attract cycle
// after menu_idle_frames idle frames).
void run_menu(Menu* menu);

// One screen of the front end: what a key-down does (its SDL key code), how a frame is drawn,
// and what follows each presented frame (may be null); `context` is passed to all three. With
// `later_keys_stay`, the events after the key that sets screen_done stay in the queue for the
// screen underneath; otherwise that frame's events are all taken.
struct Screen {
    void (*key)(void* context, int key);
    void (*draw)(void* context);
    void (*after_frame)(void* context);
    void* context;
    bool later_keys_stay = false;
    // When set, gets the whole key-down instead of `key` (its scancode, a controller's mark).
    void (*key_event)(void* context, const SDL_KeyboardEvent& event) = nullptr;
};

// The loop every menu and page runs: clears screen_done, then each frame slot takes the
// waiting events (key-downs go to `key`), draws, presents one slot and runs `after_frame`, until
// screen_done is set. Returns with screen_done still set.
void run_screen(const Screen& screen);

// Menu actions.
void start_game();
void show_quit_menu();
void show_credits_page();

// Demonstration game at a random area, stage and player count, then the score screen.
void run_attract_cycle();

// Seam for tests: replaces the attract cycle that run_menu runs (nullptr restores it), and the
// way the quit menu ends the process (exit by default).
void set_attract_cycle(void (*cycle)());
void set_quit_exit(void (*quit)(int status));

// Score entry after a normal game and the score screen (markers: rows of the new entries of
// player 1 and 2, -1 for none).
void enter_high_scores();
void show_high_scores(int marker1, int marker2);

// The ending after the last area.
void show_ending();

// A whole game as the menus start it: play_game, and after the last area the ending and the game's
// close (end_game). Returns the game's outcome.
GameOutcome play_whole_game(int mode, int area, int stage, int player_count);

// The high-score table of the current world: ten rows, row 0 the best; among equal scores the
// older entry stands higher. Kept in the text file "./" "/" file_name ".REC".
constexpr int high_score_rows = 10;
constexpr int high_score_name_size = 16;  // at most 15 characters, no spaces
struct HighScoreEntry {
    char name[high_score_name_size];
    int32_t score;
    int32_t area;   // from 1; above the world's area count when the world was finished
    int32_t stage;  // 1..5
};
extern HighScoreEntry high_scores[high_score_rows];

// Reads the current world's file into high_scores; a missing file gives the default table,
// which is then written out. A file that exists but cannot be read also gives the default
// table, and is left alone: write_high_scores does not replace it until a read succeeds.
void read_high_scores();
// Writes high_scores to the current world's file (through a temporary file and a rename).
void write_high_scores();

// Ten rows of NOBODY 10000 1 1.
void default_high_scores(HighScoreEntry* table);
// The score file of the current world; false with no world or a name that does not fit.
// Separators and ".." in the world's name are replaced so the file stays in "./".
bool high_score_file_name(char* out, size_t size);
// Reads a score file into table (ten rows); the table is untouched unless the file was read.
// Unreadable lines become default rows; missing lines repeat the last line read.
enum ScoreFileStatus { score_file_read = 0, score_file_missing = 1, score_file_unreadable = 2 };
ScoreFileStatus load_high_score_file(const char* path, HighScoreEntry* table);
// Writes ten rows to path through path.tmp; false (old file untouched) when that fails. A path that
// is a symbolic link is saved through: its target is written, the link stays.
bool save_high_score_file(const char* path, const HighScoreEntry* table);
// Puts player_number's (1 or 2) score into the table above the first lower score; returns the
// row, or -1 when it does not qualify. stage_reached is area * 5 + stage, both from 0. The entry
// is named `name` when it is a name the table holds as it is (up to 15 letters and digits), else
// PLAYER-1 or PLAYER-2.
int insert_high_score(HighScoreEntry* table, int player_number, int score, int stage_reached,
                      const char* name = nullptr);
// The name a player's entries get: the one set on OPTIONS' PLAYERS page, or "" for none.
const char* player_table_name(int player_number);
// The entries of a finished normal game into high_scores; markers get the rows of player 1's
// and player 2's new entries, -1 for none.
void enter_players_into_table(int* marker1, int* marker2);
// One row of the score screen: name, padding to 18, score in seven digits, then "END" or
// "area-stage"; cut to fit the screen.
void format_high_score_line(const HighScoreEntry& entry, int area_count, char* out, size_t size);

// The replays of the table's entries. Each new entry of a recorded game gets a copy of the game's
// replay, replays/TABLE-YYYYMMDD-HHMMSS.g2r, and replays/TABLE.links names row by row the entry and its
// file ("name score area stage file", or "-"); a link counts only while its row holds that entry,
// and a file goes when its entry falls off the table. The score file itself stays as it is.
struct ScoreReplayLink {
    HighScoreEntry entry;
    char file[128];  // file name inside the replay folder, "" for none
};
// Ten links from a links file; rows that are missing or do not parse have none.
void load_score_links(const char* path, ScoreReplayLink* links);
bool save_score_links(const char* path, const ScoreReplayLink* links);
// The links after new entries at marker1 and marker2 (-1 for none) that get `file`: every other row
// takes the link of the old row it is, when that link matched it.
void shift_score_links(const ScoreReplayLink* old_links, const HighScoreEntry* old_table,
                       const HighScoreEntry* new_table, int marker1, int marker2, const char* file,
                       ScoreReplayLink* out);
// Writes the game's replay for its new entries into `folder`, the links file, and removes the
// replays no row links any more. table_base is the score file's name ("GLIMBER2.GLD.REC").
void update_score_replays(const char* folder, const char* table_base, const HighScoreEntry* old_table,
                          const HighScoreEntry* new_table, int marker1, int marker2,
                          const std::vector<uint8_t>& replay);
// True for a file name this table's entries were given ("TABLE-" digits and dashes ".g2r").
bool score_replay_file_is_ours(const char* table_base, const char* file);
// The current table's row `row` has a replay: its path into out.
bool score_replay_path(int row, char* out, size_t size);
// After the players' entries went into high_scores (old_table is the table before): their
// replays and links, in the replay folder of the working folder.
void enter_score_replays(const HighScoreEntry* old_table, int marker1, int marker2);
// The replay of the game that just ended (when it was recorded) among the latest games in the
// replay folder of the working folder.
void keep_game_replay();

// Fireworks of the score screen.
struct Firework {
    float x, y, vx, vy;
    int32_t timer;   // frames left, 0 free
    int32_t colour;  // palette index
};
constexpr int firework_count = 4;
constexpr int firework_directions = 40;
extern Firework fireworks[firework_count];
extern float cos_table[firework_directions];
extern float sin_table[firework_directions];
void reset_fireworks();   // all free, tables filled
void update_fireworks();  // launch, move and draw, once per frame
void draw_high_score_table();

// The ending's pieces: the corridor, and the procession of the first scene (figures 0 and 1
// the heroes, 2..8 one enemy of each kind).
struct EndingFigure {
    int32_t counter;   // animation counter; for a struck enemy the height flown
    int32_t step;      // added to the counter; for a struck enemy its enemy number
    int32_t flight_x;  // x where an enemy was struck
};
constexpr int ending_figure_count = 9;
extern EndingFigure ending_figures[ending_figure_count];
struct FallingFigure {
    float speed;
    int32_t x, y;
    int32_t kind;   // 0..6
    int32_t frame;  // 0..7
};
constexpr int falling_figure_count = 16;
extern FallingFigure falling_figures[falling_figure_count];
void draw_ending_backdrop();
void reset_ending_figures();
// One frame of the chase (b from 392 down to 52), without presenting it.
void ending_chase_frame(int b);
// Seam for tests: how the ending plays its sound effects (play_sound by default).
extern void (*ending_sound)(int id);
