// worldedit: draws a world's stages in the game's own look, edits them with mouse and keys, plays them.
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <SDL.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "audio/audio.h"
#include "base/log.h"
#include "edit.h"
#include "panel.h"
#include "playtest_key.h"
#include "frontend/frontend.h"
#include "game/actors.h"
#include "game/game.h"
#include "game/random.h"
#include "gfx/gfx.h"
#include "shell/settings.h"
#include "shell/shell.h"
#include "world/world_check.h"
#include "world/world_file.h"

namespace {

// ---------------------------------------------------------------------------------------------
// The editor's state: one world being edited, where the view is, and what a click places.

struct Editor {
    World* world;
    World* default_world;  // the game's own world, for its tiles
    char path[4096];
    char recovery[4200];
    int area, stage;
    ToolBox tools;
    bool dirty;
    EditHistory history;
    WorldProblem problems[256];
    int problem_count;
    int mouse_col, mouse_row;
    int painting;  // 0 none, 1 placing, 2 clearing (while a button is held)
    char message[200];
    uint32_t message_until;
    char status_shown[200];  // the status text of the last picture, and since when it shows
    uint32_t status_since;
    char hover_label[40];  // the Tab page's entry under the mouse
    unsigned version;      // counts the world's changes (edits, undo, redo)
    // The playtest key's last result: shown while the same stage, unchanged, and the same tool are.
    char trial[64];
    int trial_area, trial_stage;
    unsigned trial_version;
    Tool trial_tool;
    uint32_t last_recovery;
    Stage clipboard;
    bool has_clipboard;
    bool quit;
};

Editor ed;

int mark_red = 40, mark_white = 15, mark_yellow = 56, mark_dark = 0;

// The palette entry of the game palette closest to an RGB colour (for the editor's marks).
int nearest_colour(int r, int g, int b) {
    int best = 0, best_d = 1 << 30;
    for (int i = 1; i < 232; i++) {
        const int dr = game_palette[i].r - r, dg = game_palette[i].g - g, db = game_palette[i].b - b;
        const int d = dr * dr + dg * dg + db * db;
        if (d < best_d) {
            best_d = d;
            best = i;
        }
    }
    return best;
}

Area& area() { return ed.world->areas[ed.area]; }
Stage& stage() { return area().stages[ed.stage]; }

// The room the status line's text has beside the counts of the world's problems.
int status_room(char* counts, size_t size) {
    const int errors = count_world_errors(ed.problems, ed.problem_count);
    status_counts(errors, ed.problem_count - errors, counts, size);
    return status_text_room(int(std::strlen(counts)));
}

// A message in the status line, kept long enough to be read to its end.
void say(const char* text) {
    std::snprintf(ed.message, sizeof ed.message, "%s", text);
    char counts[32];
    const int room = status_room(counts, sizeof counts);
    ed.message_until = SDL_GetTicks() + status_message_ms(int(std::strlen(ed.message)), room);
}

void recheck() {
    ed.problem_count = check_world(*ed.world, ed.world->directory, ed.problems, 256);
    if (ed.problem_count > 256) ed.problem_count = 256;
}

// Every edit goes through here: a snapshot for undo first, then the change, then the checks.
template <typename F>
bool edit(F change) {
    World* before = copy_world(*ed.world);
    if (!before) return false;
    if (!change()) {
        free_world(before);
        return false;
    }
    remember(&ed.history, *before);
    free_world(before);
    ed.dirty = true;
    ed.version++;
    recheck();
    return true;
}

// ---------------------------------------------------------------------------------------------
// Drawing.

// An item's name as the bar shows it: the world sources' name in capitals, spaces for '_'.
void item_label(int item, char* out, size_t size) {
    const char* name = item >= 1 && item <= item_last ? item_names[item] : "?";
    size_t i = 0;
    for (; name[i] && i + 1 < size; i++) {
        out[i] = name[i] == '_' ? ' ' : static_cast<char>(std::toupper(static_cast<unsigned char>(name[i])));
    }
    if (size > 0) out[i] = '\0';
}

void tool_name(const Tool& t, char* out, size_t size) {
    switch (t.kind) {
    case tool_wall: std::snprintf(out, size, "WALL"); break;
    case tool_block: std::snprintf(out, size, "BLOCK"); break;
    case tool_floor: std::snprintf(out, size, "FLOOR %d", t.value); break;
    case tool_hidden_item: {
        char label[24];
        item_label(t.value, label, sizeof label);
        std::snprintf(out, size, "BLOCK+%s", label);
        break;
    }
    case tool_enemy:
        if (t.value == enemy_flyer) std::snprintf(out, size, "ENEMY 3 DIAG %d", t.dir);
        else std::snprintf(out, size, "ENEMY %d", t.value);
        break;
    case tool_player: std::snprintf(out, size, "PLAYER %d START", t.value + 1); break;
    default: std::snprintf(out, size, "?");
    }
}

// The stage as the game shows it at its start: cells, enemies, both players.
void draw_stage_view() {
    current_world = ed.world;
    install_palette(game_palette, 0, 256);
    install_area_graphics(area());
    game.mode = mode_normal;
    game.player_count = 2;
    game.area = ed.area;
    game.stage = ed.stage;
    game.area_count = ed.world->area_count;
    game.area_colour = area().text_colour;
    for (Player& p : players) {
        p.state = player_playing;
        p.dir = dir_down;
        p.action = 0;
        p.anim = 2;
        p.timer = 0;
    }
    // The enemies' starting animation counts are random: the same picture every time (and the
    // same as worldc render's).
    random_source = nullptr;
    seed_random(1);
    setup_stage(ed.area, ed.stage);
    draw_objects();
}

void draw_marks() {
    const Stage& s = stage();
    // Hidden items: a letter or number on the block.
    for (int row = 0; row < world_rows; row++) {
        for (int col = 0; col < world_cols; col++) {
            const Cell& c = s.cells[row * world_cols + col];
            if (c.item <= 0) continue;
            char t[4];
            if (c.item >= 1 && c.item <= 5) std::snprintf(t, sizeof t, "%c", "BONUS"[c.item - 1]);
            else std::snprintf(t, sizeof t, "%d", c.item % 100);
            const int x = col * cell_size + (cell_size - 8 * int(std::strlen(t))) / 2;
            draw_text_flat(t, x + 1, row * cell_size + 5, mark_dark);
            draw_text_flat(t, x, row * cell_size + 4, mark_yellow);
        }
    }
    // Problems where they are.
    for (int i = 0; i < ed.problem_count; i++) {
        const WorldProblem& p = ed.problems[i];
        if (p.area != ed.area || p.stage != ed.stage || p.col < 0 || p.row < 0) continue;
        const int colour = p.severity == problem_error ? mark_red : mark_yellow;
        const int x = p.col * cell_size, y = p.row * cell_size;
        draw_box(x, y, x + cell_size - 1, y + cell_size - 1, colour);
        draw_box(x + 1, y + 1, x + cell_size - 2, y + cell_size - 2, colour);
    }
    if (ed.mouse_col >= 0) {
        const int x = ed.mouse_col * cell_size, y = ed.mouse_row * cell_size;
        draw_box(x, y, x + cell_size - 1, y + cell_size - 1, mark_white);
    }
}

// The bottom line: a message, the problem under the mouse, the Tab page's entry under the mouse,
// or the place, unsaved mark and tool; the counts of errors and warnings always at the right. A
// text longer than its room scrolls.
void draw_status() {
    for (int y = 192; y < 200; ++y) draw_line(0, y, 319, y, 0);
    char text[200] = "";
    int colour = mark_white;
    const uint32_t now = SDL_GetTicks();
    if (ed.message[0] && now < ed.message_until) {
        std::snprintf(text, sizeof text, "%s", ed.message);
    } else if (ed.hover_label[0]) {
        std::snprintf(text, sizeof text, "%s", ed.hover_label);
        colour = mark_yellow;
    } else {
        for (int i = 0; i < ed.problem_count && ed.mouse_col >= 0; i++) {
            const WorldProblem& p = ed.problems[i];
            if (p.area == ed.area && p.stage == ed.stage && p.col == ed.mouse_col && p.row == ed.mouse_row) {
                status_problem_text(p.message, text, sizeof text);
                colour = p.severity == problem_error ? mark_red : mark_yellow;
                break;
            }
        }
    }
    if (!text[0]) {
        char name[40];
        tool_name(ed.tools.tool, name, sizeof name);
        const Tool& t = ed.tools.tool;
        const bool trial = ed.trial[0] && ed.trial_area == ed.area && ed.trial_stage == ed.stage &&
            ed.trial_version == ed.version && ed.trial_tool.kind == t.kind && ed.trial_tool.value == t.value &&
            ed.trial_tool.dir == t.dir;
        std::snprintf(text, sizeof text, "%d-%d%s %s", ed.area + 1, ed.stage + 1, ed.dirty ? "*" : " ",
                      trial ? ed.trial : name);
    }
    if (std::strcmp(text, ed.status_shown) != 0) {
        std::snprintf(ed.status_shown, sizeof ed.status_shown, "%s", text);
        ed.status_since = now;
    }
    char counts[32];
    const int room = status_room(counts, sizeof counts);
    const int shift = status_scroll_px(int(std::strlen(text)), room, now - ed.status_since);
    draw_text_flat(text, -shift, 192, colour);
    // What runs past the text's room is covered, and the counts stand on their own.
    for (int y = 192; y < 200; ++y) draw_line(8 * room, y, 319, y, 0);
    const int errors = count_world_errors(ed.problems, ed.problem_count);
    draw_text_flat(counts, 320 - 8 * int(std::strlen(counts)), 192, errors ? mark_red : mark_white);
}

void draw_editor() {
    draw_stage_view();
    draw_marks();
    draw_status();
}

// ---------------------------------------------------------------------------------------------
// Input helpers.

// The screen pixel under a window position (the window may have been resized).
void window_to_screen(int wx, int wy, int* sx, int* sy) {
    int w = 0, h = 0;
    SDL_RenderGetLogicalSize(main_renderer, &w, &h);
    if (w <= 0 || h <= 0) SDL_GetWindowSize(main_window, &w, &h);
    if (w <= 0 || h <= 0) {
        w = window_width;
        h = window_height;
    }
    *sx = wx * screen_width / w;
    *sy = wy * screen_height / h;
}

bool ctrl_held() { return (SDL_GetModState() & KMOD_CTRL) != 0; }
bool shift_held() { return (SDL_GetModState() & KMOD_SHIFT) != 0; }

// A question in a box over the stage; true for yes (Y, Return, left half clicked).
bool ask(const char* question) {
    SDL_Event e;
    for (;;) {
        draw_editor();
        const int w = 8 * int(std::strlen(question)) + 16;
        const int x = (320 - w) / 2;
        for (int y = 80; y < 116; y++) draw_line(x, y, x + w - 1, y, mark_dark);
        draw_box(x, 80, x + w - 1, 115, mark_white);
        draw_text_flat(question, x + 8, 86, mark_white);
        draw_text_flat("Y: YES   N: NO", 160 - 56, 102, mark_yellow);
        show_screen();
        if (!SDL_WaitEventTimeout(&e, 100)) continue;
        if (e.type == SDL_KEYDOWN) {
            const SDL_Keycode k = e.key.keysym.sym;
            if (k == SDLK_y || k == SDLK_RETURN || k == SDLK_KP_ENTER) return true;
            if (k == SDLK_n || k == SDLK_ESCAPE) return false;
        } else if (e.type == SDL_MOUSEBUTTONDOWN) {
            int sx, sy;
            window_to_screen(e.button.x, e.button.y, &sx, &sy);
            if (sy >= 98 && sy < 112) return sx < 160;
        }
    }
}

// A line of text typed in a box; false when Escape cancels. `allowed` limits the characters
// (null: any printable), letters are made capitals (the font draws capitals).
bool ask_text(const char* prompt, char* text, size_t size, size_t max_len, const char* allowed) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%s", text);
    SDL_StartTextInput();
    SDL_Event e;
    bool ok = false;
    for (;;) {
        draw_editor();
        for (int y = 76; y < 120; y++) draw_line(8, y, 311, y, mark_dark);
        draw_box(8, 76, 311, 119, mark_white);
        draw_text_flat(prompt, 16, 82, mark_yellow);
        char shown[80];
        std::snprintf(shown, sizeof shown, "%s_", buffer);
        draw_text_flat(shown, 16, 98, mark_white);
        show_screen();
        if (!SDL_WaitEventTimeout(&e, 100)) continue;
        if (e.type == SDL_KEYDOWN) {
            const SDL_Keycode k = e.key.keysym.sym;
            if (k == SDLK_RETURN || k == SDLK_KP_ENTER) {
                ok = true;
                break;
            }
            if (k == SDLK_ESCAPE) break;
            if (k == SDLK_BACKSPACE && buffer[0]) buffer[std::strlen(buffer) - 1] = '\0';
        } else if (e.type == SDL_TEXTINPUT) {
            for (const char* c = e.text.text; *c; ++c) {
                char ch = *c;
                if (ch >= 'a' && ch <= 'z') ch = char(ch - 'a' + 'A');
                if (ch < 32 || ch > 126) continue;
                if (allowed && !std::strchr(allowed, ch)) continue;
                const size_t n = std::strlen(buffer);
                if (n >= max_len || n + 1 >= sizeof buffer) continue;
                buffer[n] = ch;
                buffer[n + 1] = '\0';
            }
        }
    }
    SDL_StopTextInput();
    if (ok) std::snprintf(text, size, "%s", buffer);
    return ok;
}

bool ask_number(const char* prompt, int* value, int low, int high) {
    char text[16];
    std::snprintf(text, sizeof text, "%d", *value);
    if (!ask_text(prompt, text, sizeof text, 5, "0123456789")) return false;
    const int v = std::atoi(text);
    if (!text[0] || v < low || v > high) {
        char m[64];
        std::snprintf(m, sizeof m, "NUMBERS FROM %d TO %d", low, high);
        say(m);
        return false;
    }
    *value = v;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Commands.

void save() {
    const int errors = count_world_errors(ed.problems, ed.problem_count);
    if (errors > 0) {
        char q[48];
        std::snprintf(q, sizeof q, "SAVE WITH %d ERROR%s?", errors, errors == 1 ? "" : "S");
        if (!ask(q)) return;
    }
    FileResult result{};
    if (save_world_safely(*ed.world, ed.path, &result)) {
        ed.dirty = false;
        unlink(ed.recovery);
        say("SAVED");
        std::printf("saved %s\n", ed.path);
    } else {
        say("CANNOT SAVE: THE OLD FILE IS KEPT");
        char why[128];
        std::printf("cannot save %s: %s\n", ed.path, file_problem(result, 0, why, sizeof why));
    }
    std::fflush(stdout);
}

bool exists(const char* path);

// The player's keys as the game keeps them: settings.ini in the game's folder (where the built
// game keeps them), else the installed game's $XDG_CONFIG_HOME/glimber2/settings.ini.
void load_player_keys() {
    char path[4096];
    std::snprintf(path, sizeof path, "%s", "settings.ini");
    if (!exists(path)) {
        const char* xdg = std::getenv("XDG_CONFIG_HOME");
        const char* home = std::getenv("HOME");
        if (xdg && xdg[0] == '/') std::snprintf(path, sizeof path, "%s/glimber2/settings.ini", xdg);
        else if (home) std::snprintf(path, sizeof path, "%s/.config/glimber2/settings.ini", home);
    }
    load_settings(path, &player_settings);
    apply_key_settings();
}

void test_play() {
    current_world = ed.world;
    flush_events();
    SDL_ShowCursor(SDL_DISABLE);
    fetch_keyboard_state();
    // The keys the player set in the game's OPTIONS, read afresh for every test play.
    load_player_keys();
    // Straight to the stage: the area's page would take about six seconds every time; Escape
    // comes straight back, as the help says.
    show_start_area_intro = false;
    escape_asks_to_abort = false;
    play_whole_game(mode_normal, ed.area, ed.stage, 1);
    show_start_area_intro = true;
    escape_asks_to_abort = true;
    stop_music();
    stop_clock();
    // The game leaves keys it read as held; the editor starts from a quiet keyboard.
    for (int i = 0; i < SDL_NUM_SCANCODES; i++) keyboard_state[i] = 0;
    flush_events();
    SDL_ShowCursor(SDL_ENABLE);
    say("BACK FROM TEST PLAY");
}

// Processor time of the editor (its playtest threads included) and of its finished children, in seconds.
double processor_seconds() {
    double total = 0;
    for (const int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
        struct rusage u;
        if (getrusage(who, &u) != 0) continue;
        total += double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
    }
    return total;
}

// Ctrl+T: the skilled computer player on the stage shown, eight seeds, headless; the result stays
// in the status line until the stage, the world or the tool changes.
void playtest_key() {
    char line[64];
    std::snprintf(line, sizeof line, "COMPUTER PLAYS %d-%d %d TIMES...", ed.area + 1, ed.stage + 1, playtest_seeds);
    say(line);
    draw_editor();
    show_screen();
    const uint32_t start = SDL_GetTicks();
    const double processor_start = processor_seconds();
    // The computer's games are not heard, nor do its imagined futures keep the mixer busy: the
    // sound effects are put aside while it plays (play_sound then plays nothing).
    Mix_Chunk* effects[SOUND_EFFECT_COUNT];
    for (int i = 0; i < SOUND_EFFECT_COUNT; i++) {
        effects[i] = sound_effects[i];
        sound_effects[i] = nullptr;
    }
    // The stage clock of the computer's games ticks in their simulated time only: the real clock's
    // timer would take seconds off them as well, and their figures would not be playtest's.
    stop_clock();
    const PlaytestFigures figures = playtest_stage(ed.world, ed.area, ed.stage);
    start_clock();
    for (int i = 0; i < SOUND_EFFECT_COUNT; i++) sound_effects[i] = effects[i];
    format_playtest(figures, ed.trial, sizeof ed.trial);
    ed.trial_area = ed.area;
    ed.trial_stage = ed.stage;
    ed.trial_version = ed.version;
    ed.trial_tool = ed.tools.tool;
    ed.message[0] = '\0';
    std::printf("playtest %d-%d: %s (%.1f s, %.1f s of processor time)\n", ed.area + 1, ed.stage + 1, ed.trial,
                (SDL_GetTicks() - start) / 1000.0, processor_seconds() - processor_start);
    // The figures say how the computer fared; the start rule is said beside them, since a player
    // who has just arrived fares worse than the computer with an enemy at the start.
    for (int i = 0; i < ed.problem_count; i++) {
        const WorldProblem& p = ed.problems[i];
        if (p.area != ed.area || p.stage != ed.stage || !is_start_rule_problem(p)) continue;
        char line[200];
        format_world_problem(p, line, sizeof line);
        std::printf("playtest %d-%d: %s\n", ed.area + 1, ed.stage + 1, line);
        say("AN ENEMY STARTS NEARER THAN THE START RULE ALLOWS");
    }
    std::fflush(stdout);
}

void go_stage(int delta) {
    int index = ed.area * world_area_stages + ed.stage + delta;
    const int last = ed.world->area_count * world_area_stages - 1;
    if (index < 0) index = 0;
    if (index > last) index = last;
    ed.area = index / world_area_stages;
    ed.stage = index % world_area_stages;
}

void go_area(int delta) {
    int a = ed.area + delta;
    if (a < 0) a = 0;
    if (a >= ed.world->area_count) a = ed.world->area_count - 1;
    ed.area = a;
}

void apply_at(int col, int row, int mode) {
    if (col < 0 || row < 0 || col >= world_cols || row >= world_rows) return;
    if (mode == 1) {
        const Tool t = ed.tools.tool;
        edit([&] { return place_tool(&stage(), t, col, row); });
    } else if (mode == 2) {
        edit([&] { return clear_cell(&stage(), col, row); });
    }
}

// The tool page: every placeable thing, clicked to choose it.
struct PaletteEntry {
    int kind, value, x, y;
};
int palette_entries(PaletteEntry* out) {
    int n = 0;
    auto add = [&](int kind, int value, int x, int y) { out[n++] = PaletteEntry{kind, value, x, y}; };
    add(tool_wall, 0, 16, 24);
    add(tool_block, 0, 40, 24);
    for (int f = 1; f <= 3; f++) add(tool_floor, f, 40 + 24 * f, 24);
    add(tool_player, 0, 160, 24);
    add(tool_player, 1, 184, 24);
    for (int k = enemy_walker; k <= enemy_kind_count; k++) add(tool_enemy, k, 16 + 24 * (k - 1), 64);
    for (int i = 1; i <= edit_last_item; i++)
        add(tool_hidden_item, i, 16 + 24 * ((i - 1) % 12), 104 + 24 * ((i - 1) / 12));
    return n;
}

void draw_palette_page() {
    draw_stage_view();
    for (int y = 0; y < 192; y++) draw_line(0, y, 319, y, mark_dark);
    draw_text_flat("CLICK TO CHOOSE   TAB OR ESC: BACK", 16, 4, mark_yellow);
    draw_text_flat("CELLS", 16, 14, mark_white);
    draw_text_flat("STARTS", 160, 14, mark_white);
    draw_text_flat("ENEMIES (3 AGAIN: DIAGONAL)", 16, 54, mark_white);
    draw_text_flat("BLOCKS HIDING AN ITEM", 16, 94, mark_white);
    PaletteEntry entries[64];
    const int n = palette_entries(entries);
    for (Enemy& e : enemies) e = Enemy{};
    for (int i = 0; i < n; i++) {
        const PaletteEntry& p = entries[i];
        switch (p.kind) {
        case tool_wall: draw_sprite(sprite_wall, p.x, p.y); break;
        case tool_block: draw_sprite(sprite_block, p.x, p.y); break;
        case tool_floor: draw_sprite(sprite_floor + p.value, p.x, p.y); break;
        case tool_player: draw_sprite((p.value == 0 ? sprite_player1 : sprite_player2) + 2, p.x, p.y); break;
        case tool_enemy: {
            Enemy& e = enemies[p.value - 1];
            e.kind = p.value;
            e.x = p.x;
            e.y = p.y;
            e.dir = p.value == enemy_flyer ? ed.tools.flyer_dir : dir_down;
            e.frame = 0;
            e.frame_step = 1;
            break;
        }
        case tool_hidden_item:
            draw_sprite(sprite_block, p.x, p.y);
            draw_sprite(sprite_items + p.value, p.x, p.y);
            break;
        }
        const bool chosen = ed.tools.tool.kind == p.kind &&
            (p.kind == tool_wall || p.kind == tool_block || ed.tools.tool.value == p.value);
        if (chosen) draw_box(p.x - 2, p.y - 2, p.x + 17, p.y + 17, mark_white);
    }
    draw_enemies();
    draw_status();
}

// The Tab page stays open until Tab, Escape or a right click closes it: several things can be
// tried in a row, each named in the status line when the mouse is on it.
void palette_page() {
    PaletteEntry entries[64];
    const int n = palette_entries(entries);
    SDL_Event e;
    for (;;) {
        draw_palette_page();
        show_screen();
        if (!SDL_WaitEventTimeout(&e, 100)) continue;
        if (e.type == SDL_KEYDOWN && (e.key.keysym.sym == SDLK_TAB || e.key.keysym.sym == SDLK_ESCAPE)) break;
        if (e.type == SDL_QUIT) break;
        if (e.type == SDL_MOUSEBUTTONDOWN && e.button.button == SDL_BUTTON_RIGHT) break;
        if (e.type != SDL_MOUSEBUTTONDOWN && e.type != SDL_MOUSEMOTION) continue;
        int sx, sy;
        if (e.type == SDL_MOUSEMOTION) window_to_screen(e.motion.x, e.motion.y, &sx, &sy);
        else window_to_screen(e.button.x, e.button.y, &sx, &sy);
        ed.hover_label[0] = '\0';
        for (int i = 0; i < n; i++) {
            const PaletteEntry& p = entries[i];
            if (sx < p.x || sx >= p.x + 16 || sy < p.y || sy >= p.y + 16) continue;
            if (e.type == SDL_MOUSEBUTTONDOWN) pick_tool(&ed.tools, p.kind, p.value);
            const Tool shown{p.kind, p.value, ed.tools.flyer_dir};
            char name[32];
            tool_name(shown, name, sizeof name);
            std::snprintf(ed.hover_label, sizeof ed.hover_label, "%s%s",
                          e.type == SDL_MOUSEBUTTONDOWN ? "CHOSEN: " : "", name);
        }
    }
    ed.hover_label[0] = '\0';
}

// The key-help pages in the editor's look: keys in yellow, what they do in white.
void draw_help_page(int page) {
    draw_stage_view();
    for (int y = 0; y < 192; y++) draw_line(0, y, 319, y, mark_dark);
    char heading[48];
    help_heading(page, heading, sizeof heading);
    draw_text_flat(heading, (320 - 8 * int(std::strlen(heading))) / 2, 4, mark_yellow);
    int count = 0;
    const HelpLine* lines = help_page(page, &count);
    for (int i = 0; i < count; i++) {
        const int y = 18 + 9 * i;
        draw_text_flat(lines[i].keys, 4, y, mark_yellow);
        draw_text_flat(lines[i].text, 4 + 8 * (help_key_columns + 1), y, mark_white);
    }
    draw_status();
}

// F1: the keys, page by page, until Escape (or a click) closes them.
void help_screen() {
    int page = 0;
    SDL_Event e;
    for (;;) {
        draw_help_page(page);
        show_screen();
        if (!SDL_WaitEventTimeout(&e, 100)) continue;
        if (e.type == SDL_QUIT || e.type == SDL_MOUSEBUTTONDOWN) return;
        if (e.type != SDL_KEYDOWN) continue;
        switch (e.key.keysym.sym) {
        case SDLK_F1:
        case SDLK_PAGEDOWN:
        case SDLK_RIGHT:
        case SDLK_DOWN:
        case SDLK_SPACE: page = (page + 1) % help_page_count; break;
        case SDLK_PAGEUP:
        case SDLK_LEFT:
        case SDLK_UP: page = (page + help_page_count - 1) % help_page_count; break;
        case SDLK_ESCAPE:
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
        case SDLK_TAB: return;
        default: break;
        }
    }
}

// Shows the next problem of the checks in the status line and goes to its stage.
void show_next_problem() {
    static int next = 0;
    if (ed.problem_count == 0) {
        say("NO PROBLEMS");
        return;
    }
    if (next >= ed.problem_count) next = 0;
    const WorldProblem& p = ed.problems[next++];
    if (p.area >= 0 && p.area < ed.world->area_count) {
        ed.area = p.area;
        if (p.stage >= 0 && p.stage < world_area_stages) ed.stage = p.stage;
    }
    char line[200];
    format_world_problem(p, line, sizeof line);
    for (char* c = line; *c; ++c) {
        if (*c >= 'a' && *c <= 'z') *c = char(*c - 'a' + 'A');
    }
    std::printf("%s\n", line);
    std::fflush(stdout);
    // The status line holds 40 characters: the message without the place shown above it.
    const char* colon = std::strstr(line, ": ");
    say(colon ? colon + 2 : line);
}

void quit_asking() {
    if (ed.dirty && !ask("QUIT WITHOUT SAVING?")) return;
    ed.quit = true;
}

void panel_key(SDL_Keycode k) {
    Area& a = area();
    Stage& s = stage();
    switch (k) {
    case SDLK_F2: {
        int t = s.time;
        if (ask_number("STAGE TIME IN SECONDS (1-999):", &t, 1, 999))
            edit([&] { return stage().time != t ? (stage().time = t, true) : false; });
        break;
    }
    case SDLK_F3: {
        char name[32];
        std::snprintf(name, sizeof name, "%s", a.name);
        if (ask_text("AREA NAME:", name, sizeof name, 30, nullptr))
            edit([&] { return std::snprintf(area().name, sizeof area().name, "%s", name), true; });
        break;
    }
    case SDLK_F4: {
        if (ed.area >= world_password_count) {
            say("AREAS AFTER THE 20TH HAVE NO PASSWORD");
            break;
        }
        char pw[8];
        std::snprintf(pw, sizeof pw, "%.4s", ed.world->passwords[ed.area]);
        if (ask_text("PASSWORD (4 CHARACTERS):", pw, sizeof pw, 4, password_charset)) {
            for (size_t i = std::strlen(pw); i < 4; ++i) pw[i] = ' ';
            pw[4] = '\0';
            edit([&] { return std::memcpy(ed.world->passwords[ed.area], pw, 4), true; });
        }
        break;
    }
    case SDLK_F6: {
        char music[64];
        std::snprintf(music, sizeof music, "%s", a.music);
        char* dot = std::strrchr(music, '.');
        if (dot) *dot = '\0';
        if (ask_text("MUSIC NAME (EMPTY FOR NONE):", music, sizeof music, 8,
                     "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-")) {
            edit([&] {
                if (music[0]) std::snprintf(area().music, sizeof area().music, "%.8s.MID", music);
                else area().music[0] = '\0';
                return true;
            });
        }
        break;
    }
    case SDLK_F7: {
        int c = a.text_colour;
        if (ask_number("TEXT COLOUR (PALETTE INDEX 0-248):", &c, 0, 255))
            edit([&] { return area().text_colour = c, true; });
        break;
    }
    case SDLK_F8: {
        int i = 0;
        if (!ask_number("WHICH AREA COLOUR (1-16)?", &i, 1, 16)) break;
        char rgb[16];
        const Colour& c = a.palette[i - 1];
        std::snprintf(rgb, sizeof rgb, "%d %d %d", c.r / 4, c.g / 4, c.b / 4);
        if (!ask_text("RED GREEN BLUE (0-63 EACH):", rgb, sizeof rgb, 8, "0123456789 ")) break;
        int r, g, b;
        if (std::sscanf(rgb, "%d %d %d", &r, &g, &b) != 3 || r < 0 || g < 0 || b < 0 || r > 63 || g > 63 || b > 63) {
            say("THREE NUMBERS FROM 0 TO 63");
            break;
        }
        edit([&] {
            Colour& col = area().palette[i - 1];
            col = Colour{uint8_t(r * 4), uint8_t(g * 4), uint8_t(b * 4), 0};
            if (area().tiles) area().tiles->palette[240 + i - 1] = col;
            return true;
        });
        break;
    }
    case SDLK_F9: {
        int from = 1;
        const World* source = shift_held() && ed.default_world ? ed.default_world : ed.world;
        const int count = source->area_count;
        char prompt[48];
        std::snprintf(prompt, sizeof prompt, "TILES OF %s AREA (1-%d):", source == ed.world ? "THIS WORLD'S" : "GAME'S",
                      count);
        if (count < 1 || !ask_number(prompt, &from, 1, count)) break;
        const Area* src = &source->areas[from - 1];
        edit([&] { return copy_tiles(&area(), *src), true; });
        break;
    }
    case SDLK_F10: {
        char t[32];
        std::snprintf(t, sizeof t, "%s", ed.world->title);
        if (ask_text("WORLD TITLE:", t, sizeof t, 30, nullptr))
            edit([&] { return std::snprintf(ed.world->title, sizeof ed.world->title, "%s", t), true; });
        std::snprintf(t, sizeof t, "%s", ed.world->author);
        if (ask_text("AUTHOR:", t, sizeof t, 20, nullptr))
            edit([&] { return std::snprintf(ed.world->author, sizeof ed.world->author, "%s", t), true; });
        break;
    }
    default: break;
    }
}

void key_down(const SDL_Keysym& key) {
    const SDL_Keycode k = key.sym;
    const bool ctrl = ctrl_held();
    if (ctrl) {
        switch (k) {
        case SDLK_s: save(); return;
        case SDLK_t: playtest_key(); return;
        case SDLK_q: quit_asking(); return;
        case SDLK_z:
            if (shift_held() ? redo_edit(&ed.history, &ed.world) : undo_edit(&ed.history, &ed.world)) {
                ed.dirty = true;
                ed.version++;
                go_area(0);
                recheck();
            }
            return;
        case SDLK_y:
            if (redo_edit(&ed.history, &ed.world)) {
                ed.dirty = true;
                ed.version++;
                go_area(0);
                recheck();
            }
            return;
        case SDLK_c:
            ed.clipboard = stage();
            ed.has_clipboard = true;
            say("STAGE COPIED");
            return;
        case SDLK_v:
            if (ed.has_clipboard) edit([&] { return stage() = ed.clipboard, true; });
            return;
        case SDLK_n:
            if (edit([&] { return add_area(ed.world, ed.area, nullptr); })) go_area(1);
            else say("A WORLD HOLDS AT MOST 20 AREAS");
            return;
        case SDLK_d:
            if (edit([&] { return add_area(ed.world, ed.area, &area()); })) go_area(1);
            else say("A WORLD HOLDS AT MOST 20 AREAS");
            return;
        case SDLK_DELETE:
            if (ed.world->area_count > 1 && ask("REMOVE THIS WHOLE AREA?")) {
                edit([&] { return remove_area(ed.world, ed.area); });
                go_area(0);
            }
            return;
        case SDLK_LEFT:
        case SDLK_RIGHT: {
            const int d = k == SDLK_LEFT ? -1 : 1;
            if (shift_held()) {
                if (edit([&] { return move_area(ed.world, ed.area, d); })) go_area(d);
            } else {
                if (edit([&] { return swap_stages(&area(), ed.stage, ed.stage + d); })) ed.stage += d;
            }
            return;
        }
        case SDLK_PAGEUP: go_area(-1); return;
        case SDLK_PAGEDOWN: go_area(1); return;
        default: return;
        }
    }
    switch (k) {
    case SDLK_w: press_tool_key(&ed.tools, tool_wall, 0); break;
    case SDLK_b: press_tool_key(&ed.tools, tool_block, 0); break;
    case SDLK_f: press_tool_key(&ed.tools, tool_floor, 0); break;
    case SDLK_i: press_tool_key(&ed.tools, tool_hidden_item, 0); break;
    case SDLK_LEFTBRACKET: step_item(&ed.tools, -1); break;
    case SDLK_RIGHTBRACKET: step_item(&ed.tools, 1); break;
    case SDLK_1:
    case SDLK_2:
    case SDLK_3:
    case SDLK_4:
    case SDLK_5:
    case SDLK_6:
    case SDLK_7: press_tool_key(&ed.tools, tool_enemy, int(k - SDLK_0)); break;
    case SDLK_p: press_tool_key(&ed.tools, tool_player, 0); break;
    case SDLK_o: press_tool_key(&ed.tools, tool_player, 1); break;
    case SDLK_TAB: palette_page(); break;
    case SDLK_F1: help_screen(); break;
    case SDLK_e: show_next_problem(); break;
    case SDLK_PAGEUP: go_stage(-1); break;
    case SDLK_PAGEDOWN: go_stage(1); break;
    case SDLK_t:
    case SDLK_F5: test_play(); break;
    case SDLK_SPACE:
        if (ed.mouse_col >= 0) apply_at(ed.mouse_col, ed.mouse_row, 1);
        break;
    case SDLK_DELETE:
    case SDLK_BACKSPACE:
        if (ed.mouse_col >= 0) apply_at(ed.mouse_col, ed.mouse_row, 2);
        break;
    default: panel_key(k); break;
    }
}

void handle(const SDL_Event& e) {
    switch (e.type) {
    case SDL_QUIT: quit_asking(); break;
    case SDL_KEYDOWN: key_down(e.key.keysym); break;
    case SDL_MOUSEMOTION: {
        int sx, sy;
        window_to_screen(e.motion.x, e.motion.y, &sx, &sy);
        ed.mouse_col = sx / cell_size;
        ed.mouse_row = sy / cell_size;
        if (sy >= 192 || sx < 0 || sy < 0 || sx >= 320) ed.mouse_col = ed.mouse_row = -1;
        if (ed.painting && ed.mouse_col >= 0) apply_at(ed.mouse_col, ed.mouse_row, ed.painting);
        break;
    }
    case SDL_MOUSEBUTTONDOWN: {
        int sx, sy;
        window_to_screen(e.button.x, e.button.y, &sx, &sy);
        if (sy >= 192) break;
        ed.painting = e.button.button == SDL_BUTTON_LEFT ? 1 : e.button.button == SDL_BUTTON_RIGHT ? 2 : 0;
        ed.mouse_col = sx / cell_size;
        ed.mouse_row = sy / cell_size;
        apply_at(ed.mouse_col, ed.mouse_row, ed.painting);
        // Enemies and starts are placed one per click, not painted along a drag.
        if (ed.tools.tool.kind == tool_enemy || ed.tools.tool.kind == tool_player) {
            if (ed.painting == 1) ed.painting = 0;
        }
        break;
    }
    case SDL_MOUSEBUTTONUP: ed.painting = 0; break;
    default: break;
    }
}

void keep_recovery() {
    const uint32_t now = SDL_GetTicks();
    if (!ed.dirty || now - ed.last_recovery < 60000) return;
    ed.last_recovery = now;
    save_world_safely(*ed.world, ed.recovery);
}

// The path as an absolute one, so that changing to the game's folder keeps it.
void absolute_path(const char* given, char* out, size_t size) {
    if (given[0] == '/') {
        std::snprintf(out, size, "%s", given);
        return;
    }
    char cwd[2048];
    if (!getcwd(cwd, sizeof cwd)) cwd[0] = '\0';
    std::snprintf(out, size, "%s/%s", cwd, given);
}

bool exists(const char* path) {
    struct stat st;
    return stat(path, &st) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    // A test play prints the game's lines (music and so on) as the game does.
    set_log_hook(print_log_line);
    if (argc > 2 || (argc == 2 && (std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "--help") == 0))) {
        std::printf("usage: worldedit [FILE.GLD]   (a new world when the file does not exist)\n");
        return argc > 2 ? 2 : 0;
    }
    absolute_path(argc == 2 ? argv[1] : "world/MYWORLD.GLD", ed.path, sizeof ed.path);
    recovery_path(ed.path, ed.recovery, sizeof ed.recovery);

    // An existing file must be a world before anything else happens; it is never written here.
    bool missing = false;
    char why[512];
    World* opened = open_world_file(ed.path, &missing, why, sizeof why);
    if (!opened && !missing) {
        std::printf("%s\nThe file is left as it is.\n", why);
        return 1;
    }

    // The game's folder (data/ and the default world): here, else the player's game folder the
    // installed game plays in, else the installed files beside this program, else the build's.
    if (!exists("./data/sprites.bmp")) {
        char candidates[4][4096] = {};
        const char* xdg = std::getenv("XDG_DATA_HOME");
        const char* home = std::getenv("HOME");
        if (xdg && xdg[0] == '/') std::snprintf(candidates[0], sizeof candidates[0], "%s/glimber2", xdg);
        else if (home) std::snprintf(candidates[0], sizeof candidates[0], "%s/.local/share/glimber2", home);
        char exe[2048];
        const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
        if (n > 0) {
            exe[n] = '\0';
            char* slash = std::strrchr(exe, '/');
            if (slash) *slash = '\0';
            std::snprintf(candidates[1], sizeof candidates[1], "%s/%s", exe, G2_EXE_TO_DATA);
        }
        std::snprintf(candidates[2], sizeof candidates[2], "%s", G2_RUN_DIR);
        bool found = false;
        for (const char* dir : candidates) {
            char probe[sizeof candidates[0] + 32];
            const int len = std::snprintf(probe, sizeof probe, "%s/data/sprites.bmp", dir);
            if (len < 0 || size_t(len) >= sizeof probe) continue;
            if (dir[0] && exists(probe) && chdir(dir) == 0) {
                found = true;
                break;
            }
        }
        if (!found) {
            std::printf("cannot find the game's data folder: start worldedit in the game's folder\n");
            return 1;
        }
    }
    const int status = init_platform();
    if (status != 0) return status;
    SDL_SetWindowTitle(main_window, "Glimber 2 world editor");
    init_audio();
    start_clock();
    const int assets = load_assets();
    if (assets != 0) return assets;
    fetch_keyboard_state();
    SDL_ShowCursor(SDL_ENABLE);
    ed.default_world = current_world;
    mark_red = nearest_colour(255, 40, 40);
    mark_white = nearest_colour(255, 255, 255);
    mark_yellow = nearest_colour(255, 230, 60);
    mark_dark = nearest_colour(0, 0, 0);

    if (!opened) {
        opened =
            new_world(ed.default_world && ed.default_world->area_count > 0 ? &ed.default_world->areas[0] : nullptr);
        if (!opened) return 1;
        ed.dirty = true;
    }
    // file_name and directory: the game finds the area's music beside the world.
    {
        const char* slash = std::strrchr(ed.path, '/');
        std::snprintf(opened->file_name, sizeof opened->file_name, "%.63s", slash + 1);
        std::snprintf(opened->directory, sizeof opened->directory, "%.*s", int(slash - ed.path), ed.path);
    }
    // A new world names only songs that lie beside it, so it checks clean wherever it is saved.
    const bool songless = missing && drop_missing_songs(opened, opened->directory) > 0;
    if (songless) std::printf("no song of the game's first area in %s: the new world names none\n", opened->directory);
    ed.world = opened;
    current_world = ed.world;
    ed.tools = starting_tools();
    ed.mouse_col = ed.mouse_row = -1;
    recheck();
    if (songless) say("A NEW WORLD WITHOUT A SONG (NONE LIES BESIDE IT; F6 NAMES ONE). F1: KEYS");
    else if (missing) say("A NEW WORLD: CTRL+S SAVES IT  F1: KEYS");
    else say("F1: KEYS");

    if (exists(ed.recovery)) {
        bool rmissing = false;
        World* rec = open_world_file(ed.recovery, &rmissing, why, sizeof why);
        if (rec && ask("UNSAVED WORK FOUND. RECOVER IT?")) {
            std::memcpy(rec->file_name, ed.world->file_name, sizeof rec->file_name);
            std::memcpy(rec->directory, ed.world->directory, sizeof rec->directory);
            free_world(ed.world);
            ed.world = rec;
            current_world = rec;
            ed.dirty = true;
            recheck();
            say("RECOVERED: CTRL+S SAVES IT");
        } else if (rec) {
            free_world(rec);
        }
    }
    std::printf("editing %s\n", ed.path);
    std::fflush(stdout);

    ed.last_recovery = SDL_GetTicks();
    while (!ed.quit) {
        SDL_Event e;
        if (SDL_WaitEventTimeout(&e, 50)) {
            handle(e);
            while (!ed.quit && SDL_PollEvent(&e)) handle(e);
        }
        if (ed.quit) break;
        keep_recovery();
        draw_editor();
        show_screen();
    }
    // Quitting was the player's choice (asked when unsaved): no work is left to recover.
    unlink(ed.recovery);
    clear_history(&ed.history);
    stop_clock();
    return 0;
}
