// The world editor's panels: tools chosen by keys and the Tab page, key help, status line, playtest line.
#include "panel.h"

#include <cstdio>

namespace {

constexpr int floor_variants = 3;
constexpr int flyer_dirs = 4;

// Maps any value into low..high, wrapping both ways; the fix-up for a negative remainder makes
// stepping below low land at the top, e.g. wrap(0, 1, 3): span 3, v = -1 % 3 = -1, plus 3 gives 2,
// result 3.
int wrap(int value, int low, int high) {
    const int span = high - low + 1;
    int v = (value - low) % span;
    if (v < 0) v += span;
    return low + v;
}

// The status line's scrolling: a rest at the start, a steady run, a rest at the end.
constexpr uint32_t scroll_rest_start_ms = 1500;
constexpr uint32_t scroll_rest_end_ms = 2000;
constexpr uint32_t scroll_ms_per_px = 25;  // 40 pixels, five characters, a second
constexpr uint32_t message_plain_ms = 2500;

}  // namespace

// Wall chosen, remembered floor 1, item 1 and flyer diagonal 3; the wall tool carries the same
// diagonal, as every tool built below carries the box's flyer_dir.
ToolBox starting_tools() { return ToolBox{Tool{tool_wall, 0, flyer_dirs - 1}, 1, 1, flyer_dirs - 1}; }

// The remembered floor or item moves on only when its kind is already chosen, so coming back from
// another kind resumes where it was; e.g. floor 3 chosen, F again: wrap(4, 1, 3) gives 1.
void press_tool_key(ToolBox* box, int kind, int value) {
    Tool& t = box->tool;
    switch (kind) {
    case tool_floor:
        // Again: the next floor; from another kind: the floor last used.
        if (t.kind == tool_floor) box->floor = wrap(t.value + 1, 1, floor_variants);
        t = Tool{tool_floor, box->floor, box->flyer_dir};
        break;
    case tool_hidden_item:
        if (t.kind == tool_hidden_item) box->item = wrap(t.value + 1, 1, edit_last_item);
        t = Tool{tool_hidden_item, box->item, box->flyer_dir};
        break;
    case tool_enemy:
        // An enemy kind out of range leaves the tool as it was.
        if (value < enemy_walker || value > enemy_kind_count) return;
        // The flyer's key again turns its diagonal.
        if (value == enemy_flyer && t.kind == tool_enemy && t.value == enemy_flyer)
            box->flyer_dir = wrap(box->flyer_dir + 1, 0, flyer_dirs - 1);
        t = Tool{tool_enemy, value, box->flyer_dir};
        break;
    case tool_player:
        // Only players 0 and 1 exist; any other value changes nothing.
        if (value < 0 || value > 1) return;
        t = Tool{tool_player, value, box->flyer_dir};
        break;
    case tool_wall:
    case tool_block: t = Tool{kind, 0, box->flyer_dir}; break;
    default: break;
    }
}

// Unlike press_tool_key, the exact value picked becomes the remembered floor or item. Values out
// of range and unknown kinds return before the tool changes.
void pick_tool(ToolBox* box, int kind, int value) {
    switch (kind) {
    case tool_floor:
        if (value < 1 || value > floor_variants) return;
        box->floor = value;
        break;
    case tool_hidden_item:
        if (value < 1 || value > edit_last_item) return;
        box->item = value;
        break;
    case tool_enemy:
        if (value < enemy_walker || value > enemy_kind_count) return;
        // The flyer picked while it is chosen turns, as its key does.
        if (value == enemy_flyer && box->tool.kind == tool_enemy && box->tool.value == enemy_flyer)
            box->flyer_dir = wrap(box->flyer_dir + 1, 0, flyer_dirs - 1);
        break;
    case tool_player:
        if (value < 0 || value > 1) return;
        break;
    case tool_wall:
    // Wall and block carry no value, whatever the page passed.
    case tool_block: value = 0; break;
    default: return;
    }
    box->tool = Tool{kind, value, box->flyer_dir};
}

void step_item(ToolBox* box, int delta) {
    if (box->tool.kind != tool_hidden_item) return;
    box->item = wrap(box->tool.value + delta, 1, edit_last_item);
    box->tool.value = box->item;
}

// ---------------------------------------------------------------------------------------------
// Key help.

namespace {

const HelpLine help_placing[] = {
    {"MOUSE LEFT", "PLACE; HOLD TO PAINT"},
    {"MOUSE RIGHT", "CLEAR; HOLD TO CLEAR"},
    {"SPACE, DEL", "PLACE, CLEAR AT MOUSE"},
    {"TAB", "PAGE OF ALL THINGS"},
    {"W, B", "WALL, BLOCK"},
    {"F", "FLOOR; AGAIN: NEXT ONE"},
    {"I, [, ]", "BLOCK HIDING AN ITEM"},
    {"1 TO 7", "ENEMY; 3 AGAIN: TURN IT"},
    {"P, O", "PLAYER 1, PLAYER 2 START"},
    {"E", "GO TO THE NEXT PROBLEM"},
    {"T, F5", "TEST PLAY; ESC: BACK"},
    {"CTRL+T", "COMPUTER PLAYS IT 8 TIMES"},
    {"F2", "STAGE TIME"},
    {"F3, F4", "AREA NAME, PASSWORD"},
    {"F6, F7", "MUSIC, TEXT COLOUR"},
    {"F8", "ONE OF THE AREA COLOURS"},
    {"F9", "TILES OF ANOTHER AREA"},
    {"SHIFT+F9", "TILES OF THE GAME'S AREA"},
    {"F10", "WORLD TITLE AND AUTHOR"},
};

const HelpLine help_world[] = {
    {"PGUP, PGDN", "STAGE BEFORE, AFTER"},
    {"CTRL+PGUP/DN", "AREA BEFORE, AFTER"},
    {"CTRL+C, V", "COPY, PASTE THE STAGE"},
    {"CTRL+ARROWS", "MOVE THE STAGE"},
    {"  WITH SHIFT", "MOVE THE AREA"},
    {"CTRL+N", "NEW AREA AFTER THIS ONE"},
    {"CTRL+D", "COPY OF THIS AREA"},
    {"CTRL+DEL", "REMOVE THIS AREA"},
    {"CTRL+Z, Y", "UNDO, REDO"},
    {"CTRL+S", "SAVE"},
    {"CTRL+Q", "QUIT"},
    {"F1", "THIS HELP"},
    {"", ""},
    {"", "A RED FRAME IS AN ERROR,"},
    {"", "A YELLOW ONE A WARNING:"},
    {"", "THE MOUSE ON IT SAYS WHY."},
    {"E0 W0", "ERRORS, WARNINGS IN THE"},
    {"", "WHOLE WORLD (AT THE RIGHT"},
    {"", "OF THE BOTTOM LINE)"},
};

}  // namespace

// Counts come from the array sizes; an unknown page gives 0 lines and null, so callers must check
// before reading.
const HelpLine* help_page(int page, int* count) {
    switch (page) {
    case 0: *count = int(sizeof help_placing / sizeof help_placing[0]); return help_placing;
    case 1: *count = int(sizeof help_world / sizeof help_world[0]); return help_world;
    default: *count = 0; return nullptr;
    }
}

void help_heading(int page, char* out, size_t size) {
    // Pages are counted from 0 but shown from 1.
    std::snprintf(out, size, "KEYS %d/%d  F1: NEXT  ESC: BACK", page + 1, help_page_count);
}

// ---------------------------------------------------------------------------------------------
// Status line.

void status_counts(int errors, int warnings, char* out, size_t size) {
    std::snprintf(out, size, "E%d W%d", errors, warnings);
}

int status_text_room(int counts_chars) {
    // One space separates text from counts; e.g. "E2 W5" is 5 characters, leaving 40 - 5 - 1 = 34.
    // A negative room is held at 0.
    const int room = panel_columns - counts_chars - 1;
    return room > 0 ? room : 0;
}

// One cycle is the start rest, 25 ms per pixel of travel, then the end rest. E.g. 39 characters in
// a room of 34: travel 5 * 8 = 40 px, run 1000 ms, cycle 4500 ms; at t = 2000 it is scrolled (2000
// - 1500) / 25 = 20 px, from t = 2500 to 4499 it stays at 40.
int status_scroll_px(int text_chars, int room_chars, uint32_t ms) {
    if (text_chars <= room_chars) return 0;
    const uint32_t travel = uint32_t(text_chars - room_chars) * 8;
    const uint32_t run_ms = travel * scroll_ms_per_px;
    const uint32_t cycle = scroll_rest_start_ms + run_ms + scroll_rest_end_ms;
    const uint32_t t = ms % cycle;
    if (t < scroll_rest_start_ms) return 0;
    if (t < scroll_rest_start_ms + run_ms) return int((t - scroll_rest_start_ms) / scroll_ms_per_px);
    return int(travel);
}

uint32_t status_message_ms(int text_chars, int room_chars) {
    if (text_chars <= room_chars) return message_plain_ms;
    const uint32_t travel = uint32_t(text_chars - room_chars) * 8;
    // Exactly one cycle of status_scroll_px, so the message leaves as its first pass ends: 4500 ms
    // in the example above; a text that fits stays 2500 ms.
    return scroll_rest_start_ms + travel * scroll_ms_per_px + scroll_rest_end_ms;
}

void status_problem_text(const char* message, char* out, size_t size) {
    if (size == 0) return;
    size_t i = 0;
    // Copies at most size - 1 characters and always ends the text, cutting a long message short;
    // only ASCII a to z are raised.
    for (; message[i] && i + 1 < size; i++) {
        char c = message[i];
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
        out[i] = c;
    }
    out[i] = '\0';
}

// ---------------------------------------------------------------------------------------------
// Playtest.

void format_playtest(const PlaytestFigures& f, char* out, size_t size) {
    // Zero runs give 0 lives rather than a division by zero.
    const double lives = f.runs > 0 ? double(f.lives_lost) / f.runs : 0.0;
    int n = std::snprintf(out, size, "CLEARED %d/%d  %.1f LIVES", f.cleared, f.runs, lives);
    // Stops when a write failed or was cut short, so out + n is only used while n is inside the
    // buffer.
    if (n < 0 || size_t(n) >= size) return;
    if (f.novice_cleared >= 0) {
        const int m = std::snprintf(out + n, size - size_t(n), "  NOVICE %d/%d", f.novice_cleared, f.runs);
        if (m < 0 || size_t(n + m) >= size) return;
        n += m;
    }
    // An idle time of -1 (never) fails the first test and adds nothing.
    if (f.idle_seconds >= 0 && f.idle_seconds < playtest_idle_warning_seconds)
        std::snprintf(out + n, size - size_t(n), "  IDLE LOST %.1f S", f.idle_seconds);
}
