// The rules of a playable world: header texts, passwords, stages, enemies, items, reachability, music, tiles.
#include "world/world_check.h"

#include <sys/stat.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/music_files.h"

namespace {

// Where the problems go: the caller's array, counting past its end.
struct Report {
    // `out` may be null or full; `count` keeps rising anyway, so the caller learns how many
    // problems there were in total.
    WorldProblem* out;
    int capacity;
    int count;
};

// The attribute lets the compiler check each message's format string against the arguments that
// follow it.
void add(Report& r, int severity, int area, int stage, int col, int row, const char* format, ...)
    __attribute__((format(printf, 7, 8)));

void add(Report& r, int severity, int area, int stage, int col, int row, const char* format, ...) {
    // A problem is stored only while there is room, but it is always counted. With a capacity of 2
    // and five problems, two are stored and 5 is returned.
    if (r.out && r.count < r.capacity) {
        WorldProblem& p = r.out[r.count];
        p.severity = severity;
        p.area = area;
        p.stage = stage;
        p.col = col;
        p.row = row;
        va_list args;
        va_start(args, format);
        vsnprintf(p.message, sizeof p.message, format, args);
        va_end(args);
    }
    r.count++;
}

// Named by tile number minus one; the messages print t + 1 beside the name.
const char* const tile_names[5] = {"wall", "block", "floor 1", "floor 2", "floor 3"};

// A text the game draws: every character must be one the font shows.
void check_text(Report& r, int area, const char* what, const char* text) {
    // The scan stops at the first character outside 32..126, so each text yields at most one
    // error.
    for (const unsigned char* c = reinterpret_cast<const unsigned char*>(text); *c; ++c) {
        if (*c < 32 || *c > 126) {
            add(r, problem_error, area, -1, -1, -1, "%s has a character that cannot be shown (code %u)", what, *c);
            return;
        }
    }
}

void check_passwords(Report& r, const World& w) {
    // Only the first world_password_count areas hold passwords; any later areas are covered by the
    // warning below.
    const int n = w.area_count < world_password_count ? w.area_count : world_password_count;
    for (int a = 0; a < n; a++) {
        const char* p = w.passwords[a];
        bool ok = true;
        for (int k = 0; k < 4; k++) {
            // All four characters are tested. A zero byte before the fourth counts as a bad
            // character, so a password shorter than four fails.
            if (p[k] == '\0' || !strchr(password_charset, p[k])) ok = false;
        }
        if (!ok) {
            char shown[20];
            int len = 0;
            for (int k = 0; k < 4; k++) {
                unsigned char c = static_cast<unsigned char>(p[k]);
                // Each character takes one byte, or four as \xNN. Four characters therefore need
                // at most 16 bytes plus the terminating zero, which fits in 20.
                len += snprintf(shown + len, sizeof shown - len, c >= 32 && c <= 126 ? "%c" : "\\x%02X", c);
            }
            add(r, problem_error, a, -1, -1, -1, "password \"%s\" uses characters the password screen does not offer",
                shown);
        }
        // Each area is compared only with earlier ones, so the later area of a duplicate pair is
        // reported. `find_password` returns the first match, so it never reaches that later area.
        // The break keeps this to one message per area.
        for (int b = 0; b < a; b++) {
            if (memcmp(w.passwords[a], w.passwords[b], 4) == 0) {
                add(r, problem_error, a, -1, -1, -1,
                    "password \"%.4s\" is already area %d's: this area cannot be chosen", p, b + 1);
                break;
            }
        }
    }
    if (w.area_count > world_password_count) {
        add(r, problem_warning, -1, -1, -1, -1, "areas after the 20th have no password");
    }
}

bool file_exists(const char* path) {
    struct stat st;
    return stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

// The stored music name: the area's music without the ".MID" the loader appends.
void check_music(Report& r, const World& w, int a, const char* music_dir) {
    const Area& area = w.areas[a];
    // An empty name is allowed and gets no checks.
    if (area.music[0] == '\0') return;  // "none": the music played before goes on
    char name[64];
    snprintf(name, sizeof name, "%s", area.music);
    size_t len = strlen(name);
    // Only an exact upper-case ".MID" is removed. "SONG.MID" becomes "SONG", while "song.mid" is
    // kept whole.
    if (len >= 4 && strcmp(name + len - 4, ".MID") == 0) name[len - 4] = '\0';
    for (const unsigned char* c = reinterpret_cast<const unsigned char*>(name); *c; ++c) {
        if (*c < 32 || *c > 126) {
            add(r, problem_error, a, -1, -1, -1, "music name has a character that is not printable (code %u)", *c);
            return;
        }
    }
    // Slashes, backslashes and ".." are refused so the name cannot point outside the music folder.
    if (strchr(name, '/') || strchr(name, '\\') || strstr(name, "..")) {
        add(r, problem_error, a, -1, -1, -1,
            "music name \"%s\" must be a plain name beside the world, without / \\ or ..", name);
        return;
    }
    // Without a music folder, only the form of the name is checked.
    if (!music_dir) return;
    // The game cuts the name at its last '.' and tries each extension.
    char base[64];
    snprintf(base, sizeof base, "%s", area.music);
    // The base is cut at the last dot of any extension. For example, "A.B" gives the base "A".
    char* dot = strrchr(base, '.');
    if (dot) *dot = '\0';
    // The first extension that names an existing regular file ends the check; the error is added
    // only when none does.
    for (const char* ext : music_extensions) {
        char path[512];
        snprintf(path, sizeof path, "%s/%s%s", music_dir, base, ext);
        if (file_exists(path)) return;
    }
    add(r, problem_error, a, -1, -1, -1,
        "music \"%s\" not found in %s (tried %s.mid, .MID, .ogg and the other extensions)", name, music_dir, base);
}

void check_tiles(Report& r, const World& w, int a) {
    const Area& area = w.areas[a];
    if (!area.tiles) {
        add(r, problem_error, a, -1, -1, -1, "the area has no tile image");
        return;
    }
    // The text uses eight palette entries starting at text_colour. At 250 it would need 250..257,
    // so 249..255 get a warning and anything above 255 is an error.
    if (area.text_colour > 255) {
        add(r, problem_error, a, -1, -1, -1, "text colour %d is not a palette index (0..255)", area.text_colour);
    } else if (area.text_colour > 248) {
        add(r, problem_warning, a, -1, -1, -1, "text colour %d: the eight-colour text gradient runs past entry 255",
            area.text_colour);
    }
    // The tile image holds five 16 x 16 tiles of 256 bytes each; tile t starts at t * 256.
    for (int t = 0; t < 5; t++) {
        bool used[240] = {};
        int kinds = 0;
        for (int p = 0; p < 256; p++) {
            uint8_t v = area.tiles->pixels[t * 256 + p];
            // Only pixel values below 240 are collected, each distinct value once; values of 240
            // and above are not reported.
            if (v < 240 && !used[v]) {
                used[v] = true;
                kinds++;
            }
        }
        if (kinds == 0) continue;
        char list[64];
        int len = 0;
        int shown = 0;
        // The list shows at most six values, then " ...". The loop also stops while fewer than 8
        // bytes remain, so `len` never passes the buffer.
        for (int v = 0; v < 240 && len < static_cast<int>(sizeof list) - 8; v++) {
            if (!used[v]) continue;
            if (shown == 6) {
                len += snprintf(list + len, sizeof list - len, " ...");
                break;
            }
            len += snprintf(list + len, sizeof list - len, "%s%d", shown ? " " : "", v);
            shown++;
        }
        add(r, problem_warning, a, -1, -1, -1,
            "tile %d (%s) uses %d game palette entr%s outside the area's colours: %s", t + 1, tile_names[t], kinds,
            kinds == 1 ? "y" : "ies", list);
    }
}

// Highest animation frame a start record may hold for each kind (the sprite tables' ranges).
const int max_start_frame[8] = {0, 2, 7, 8, 11, 5, 5, 5};

// The grid spans x 0..319 and y 0..191 pixels.
bool inside_pixels(int x, int y) {
    return x >= 0 && y >= 0 && x < world_cols * cell_size && y < world_rows * cell_size;
}

// Steps from the given cells to every cell through cells `passable` lets through (-1 where none leads).
void flood_steps(const Stage& s, const int* from, int from_count, bool (*passable)(const Cell&),
                 int steps[world_cells]) {
    // This is a breadth-first search. Each cell gets its step count before it is queued and is
    // never queued twice, so a queue of world_cells entries is enough.
    int queue[world_cells];
    int head = 0, tail = 0;
    for (int c = 0; c < world_cells; c++) steps[c] = -1;
    for (int i = 0; i < from_count; i++) {
        const int c = from[i];
        // Starts that are out of range (such as -1) are skipped, and so are repeated starts. The
        // start cells themselves are never tested by `passable`.
        if (c < 0 || c >= world_cells || steps[c] >= 0) continue;
        steps[c] = 0;
        queue[tail++] = c;
    }
    // The four neighbours are tried in the order down, left, up, right.
    static const int dc[4] = {0, -1, 0, 1};
    static const int dr[4] = {1, 0, -1, 0};
    while (head < tail) {
        const int c = queue[head++];
        const int col = c % world_cols, row = c / world_cols;
        for (int d = 0; d < 4; d++) {
            const int nc = col + dc[d], nr = row + dr[d];
            if (nc < 0 || nr < 0 || nc >= world_cols || nr >= world_rows) continue;
            const int n = nr * world_cols + nc;
            // A neighbour is entered only if it is still unvisited and `passable` accepts it, so
            // each cell's value is its shortest path in steps.
            if (steps[n] >= 0 || !passable(s.cells[n])) continue;
            steps[n] = steps[c] + 1;
            queue[tail++] = n;
        }
    }
}

// Used for reachability: blocks count as passable.
bool not_wall(const Cell& c) { return c.solid != cell_wall; }
// Used for start distances: only open cells count.
bool open_floor(const Cell& c) { return c.solid == cell_open; }

// Cells a player can reach by walking and pushing: every cell but the walls connected to a start.
// Any block next to a reachable cell can be pushed away (it slides) or broken (it stops at once),
// so only walls bound the players.
void reach_from_starts(const Stage& s, const int starts[2], bool reach[world_cells]) {
    int steps[world_cells];
    // Starts of -1 are ignored by `flood_steps`, so a single valid start is still enough.
    flood_steps(s, starts, 2, not_wall, steps);
    for (int c = 0; c < world_cells; c++) reach[c] = steps[c] >= 0;
}

void check_enemy(Report& r, const Stage& s, int a, int st, int slot, const EnemyEntry& e, int* counted) {
    const int x = e.x, y = e.y, vx = e.vx, vy = e.vy;
    const int kind = e.kind, dir = e.dir, timer = e.timer, frame = e.frame, frame_step = e.frame_step,
              pending = e.pending_kind;
    // Empty entries are skipped before any check, so they never count or warn.
    if (enemy_entry_empty(e)) return;
    const bool inside = inside_pixels(x, y);
    // Column and row are -1 outside the grid, so the kind errors below carry no cell in that case.
    const int col = inside ? x / cell_size : -1, row = inside ? y / cell_size : -1;
    if (kind < 0 || kind > enemy_kind_count) {
        add(r, problem_error, a, st, col, row, "enemy slot %d has kind %d (kinds are 1..7)", slot + 1, kind);
        return;
    }
    if (pending < 0 || pending > enemy_kind_count) {
        add(r, problem_error, a, st, col, row, "enemy slot %d turns into kind %d (kinds are 1..7)", slot + 1, pending);
        return;
    }
    // Only an enemy present from the start counts toward clearing the stage; one that appears
    // later does not.
    if (kind > 0) ++*counted;
    if (!inside) {
        add(r, problem_error, a, st, -1, -1, "enemy slot %d at pixel %d,%d is outside the grid", slot + 1, x, y);
        return;
    }
    if (x % cell_size != 0 || y % cell_size != 0) {
        add(r, problem_error, a, st, col, row, "enemy slot %d at pixel %d,%d is not on a cell: it never turns",
            slot + 1, x, y);
    }
    const Cell& cell = s.cells[row * world_cols + col];
    if (cell.solid == cell_wall) add(r, problem_error, a, st, col, row, "enemy on a wall");
    if (cell.solid == cell_block) add(r, problem_error, a, st, col, row, "enemy on a block");
    // The entry is not empty and both kinds are within 0..7, so `shown` is 1..7 and always indexes
    // `max_start_frame` validly.
    const int shown = kind > 0 ? kind : pending;
    if (kind == 0) {
        add(r, problem_warning, a, st, col, row,
            "enemy slot %d appears as kind %d only later and does not count: the stage cannot end by crushing it",
            slot + 1, pending);
    }
    if (shown == enemy_flyer) {
        static const int sx[4] = {-1, -1, 1, 1};
        static const int sy[4] = {1, -1, -1, 1};
        const bool speeds = (vx == 2 || vx == -2) && (vy == 2 || vy == -2);
        // The signs must match the diagonal. Direction 0 needs vx -2 and vy +2, direction 2 needs
        // vx +2 and vy -2.
        if (!speeds || dir < 0 || dir > 3 || (vx > 0) != (sx[dir] > 0) || (vy > 0) != (sy[dir] > 0)) {
            add(r, problem_error, a, st, col, row,
                "kind 3 needs a diagonal: speeds of 2 and a direction 0..3 that matches them (has %d,%d direction %d)",
                vx, vy, dir);
        }
    }
    if (timer < 0 || timer > 14) {
        add(r, problem_error, a, st, col, row, "enemy slot %d starts with timer %d (0..14)", slot + 1, timer);
    }
    if (frame < 0 || frame > max_start_frame[shown]) {
        add(r, problem_error, a, st, col, row, "enemy slot %d starts at frame %d; kind %d shows frames 0..%d", slot + 1,
            frame, shown, max_start_frame[shown]);
    }
    if (frame_step < -1 || frame_step > 1) {
        add(r, problem_error, a, st, col, row, "enemy slot %d has frame step %d (-1, 0 or 1)", slot + 1, frame_step);
    }
}

// Open-floor steps from a start cell to every cell (-1 where open floor does not lead).
void open_steps_from(const Stage& s, int start, int steps[world_cells]) {
    flood_steps(s, &start, 1, open_floor, steps);
}

// True when every cell of the straight line between two cells of one row or column is open.
bool open_lane(const Stage& s, int a, int b) {
    const int ca = a % world_cols, ra = a / world_cols, cb = b % world_cols, rb = b / world_cols;
    if (ra != rb && ca != cb) return false;
    const int step = ra == rb ? 1 : world_cols;
    for (int c = a < b ? a : b; c <= (a < b ? b : a); c += step)
        if (s.cells[c].solid != cell_open) return false;
    return true;
}

// The start rule the worlds are made to: an enemy starts at least start_steps_slow steps of open
// floor from each player's start (start_steps_fast for the flyer, the bouncer and the runner),
// and not on a straight open lane to a start, so a player who stands still is not caught at once.
void check_start_distances(Report& r, const Stage& s, int a, int st, const int starts[2]) {
    for (int p = 0; p < 2; p++) {
        // A start that `check_stage` rejected stays -1 and is skipped.
        if (starts[p] < 0) continue;
        int steps[world_cells];
        open_steps_from(s, starts[p], steps);
        for (int e = 0; e < world_enemy_slots; e++) {
            const EnemyEntry& en = s.enemies[e];
            if (enemy_entry_empty(en) || !inside_pixels(en.x, en.y)) continue;
            const int c = en.y / cell_size * world_cols + en.x / cell_size;
            // Enemies not on open floor are left to the other checks; open floor does not lead
            // from them.
            if (s.cells[c].solid != cell_open) continue;
            const int kind = en.kind > 0 ? en.kind : en.pending_kind;
            const bool fast = kind == enemy_flyer || kind == enemy_bouncer || kind == enemy_runner;
            const int least = fast ? start_steps_fast : start_steps_slow;
            // When an enemy is too near, only the distance warning is given. A cell that open
            // floor cannot reach (-1) cannot lie on an open lane either, so it gets no warning at
            // all.
            if (steps[c] >= 0 && steps[c] < least) {
                add(r, problem_warning, a, st, c % world_cols, c / world_cols,
                    "enemy slot %d starts %d step%s from player %d's start (the start rule asks %d)", e + 1,
                    steps[c], steps[c] == 1 ? "" : "s", p + 1, least);
            } else if (open_lane(s, c, starts[p])) {
                add(r, problem_warning, a, st, c % world_cols, c / world_cols,
                    "enemy slot %d starts in a straight open lane to player %d's start", e + 1, p + 1);
            }
        }
    }
}

void check_stage(Report& r, const Stage& s, int a, int st) {
    int open_border = 0, first_col = -1, first_row = -1;
    for (int c = 0; c < world_cells; c++) {
        const Cell& cell = s.cells[c];
        const int col = c % world_cols, row = c / world_cols;
        // solid must be 0..2 (open, wall or block); any other value is an error.
        if (cell.solid < 0 || cell.solid > 2) {
            add(r, problem_error, a, st, col, row, "cell is neither open, wall nor block (solid %d)", cell.solid);
        }
        if (cell.floor < 0 || cell.floor > 3) {
            add(r, problem_error, a, st, col, row, "floor %d has no tile (floors are 1..3)", cell.floor);
        } else if (cell.floor == 0 && cell.solid != cell_wall) {
            add(r, problem_warning, a, st, col, row, "floor 0 shows the block tile as the floor");
        }
        if (cell.item != item_none) {
            if (cell.item < 1 || cell.item > item_last) {
                add(r, problem_error, a, st, col, row, "hidden item %d does not exist (items are 1..33)", cell.item);
            } else if (cell.solid != cell_block) {
                add(r, problem_error, a, st, col, row, "item %d hidden outside a block", cell.item);
            }
        }
        const bool border = col == 0 || row == 0 || col == world_cols - 1 || row == world_rows - 1;
        if (border && cell.solid == cell_open) {
            // Every open border cell is counted, but only the first in row-major order is named in
            // the single warning.
            if (open_border++ == 0) {
                first_col = col;
                first_row = row;
            }
        }
    }
    if (open_border > 0) {
        add(r, problem_warning, a, st, first_col, first_row, "the outer border is open here (%d open border cell%s)",
            open_border, open_border == 1 ? "" : "s");
    }
    // Under 30 seconds, or more than the three digits the status line shows, gives a warning;
    // neither is an error.
    if (s.time < 30) {
        add(r, problem_warning, a, st, -1, -1, "time %d s is very short (under 30)", s.time);
    } else if (s.time > 999) {
        add(r, problem_warning, a, st, -1, -1, "time %d s does not fit the status line's three digits", s.time);
    }

    // A start stays -1 when it is outside the grid, off a cell, or on a block or wall; later steps
    // skip it.
    int starts[2] = {-1, -1};
    for (int p = 0; p < 2; p++) {
        const int x = s.player_start[p][0], y = s.player_start[p][1];
        if (!inside_pixels(x, y)) {
            add(r, problem_error, a, st, -1, -1, "player %d starts at pixel %d,%d, outside the grid", p + 1, x, y);
            continue;
        }
        const int col = x / cell_size, row = y / cell_size;
        if (x % cell_size != 0 || y % cell_size != 0) {
            add(r, problem_error, a, st, col, row, "player %d starts at pixel %d,%d, not on a cell", p + 1, x, y);
            continue;
        }
        if (s.cells[row * world_cols + col].solid != cell_open) {
            add(r, problem_error, a, st, col, row, "player %d starts on a %s", p + 1,
                s.cells[row * world_cols + col].solid == cell_block ? "block" : "wall");
            continue;
        }
        starts[p] = row * world_cols + col;
    }
    // The test only applies when both starts are valid and equal.
    if (starts[0] >= 0 && starts[0] == starts[1]) {
        add(r, problem_error, a, st, starts[0] % world_cols, starts[0] / world_cols, "both players start on this cell");
    }

    int counted = 0;
    for (int e = 0; e < world_enemy_slots; e++) check_enemy(r, s, a, st, e, s.enemies[e], &counted);
    // An error when not one slot has a kind above 0 from the start.
    if (counted == 0) add(r, problem_error, a, st, -1, -1, "no enemy: the stage can never be cleared");

    // Without a single valid start, the distance and reachability checks have nothing to measure
    // from.
    if (starts[0] < 0 && starts[1] < 0) return;
    check_start_distances(r, s, a, st, starts);
    bool reach[world_cells];
    reach_from_starts(s, starts, reach);
    for (int e = 0; e < world_enemy_slots; e++) {
        const EnemyEntry& en = s.enemies[e];
        if (enemy_entry_empty(en) || !inside_pixels(en.x, en.y)) continue;
        const int c = en.y / cell_size * world_cols + en.x / cell_size;
        // Enemies on walls were already reported by `check_enemy`, so they are not reported again
        // here.
        if (!reach[c] && s.cells[c].solid != cell_wall) {
            add(r, problem_error, a, st, c % world_cols, c / world_cols,
                "enemy walled in: the players cannot reach it");
        }
    }
    // Open cells no player can reach, by walled pockets: items may fall there and be lost.
    bool seen[world_cells];
    // Reachable cells, walls and blocks are marked seen from the start. Each flood below then
    // gathers one group of unreachable open cells that border each other.
    for (int c = 0; c < world_cells; c++) seen[c] = reach[c] || s.cells[c].solid != cell_open;
    for (int c = 0; c < world_cells; c++) {
        if (seen[c]) continue;
        int queue[world_cells];
        int head = 0, tail = 0;
        queue[tail++] = c;
        seen[c] = true;
        while (head < tail) {
            const int q = queue[head++];
            const int col = q % world_cols, row = q / world_cols;
            const int next[4] = {row > 0 ? q - world_cols : -1, row < world_rows - 1 ? q + world_cols : -1,
                                 col > 0 ? q - 1 : -1, col < world_cols - 1 ? q + 1 : -1};
            for (int n : next) {
                if (n < 0 || seen[n] || s.cells[n].solid == cell_wall) continue;
                seen[n] = true;
                queue[tail++] = n;
            }
        }
        // One error per group, at its first cell in row-major order. `tail` is the group's size,
        // so a three-cell pocket reads "cells (3)".
        add(r, problem_error, a, st, c % world_cols, c / world_cols,
            "walled-in open cell%s (%d) no player can reach; items may fall there", tail == 1 ? "" : "s", tail);
    }
}

// Two bytes, least significant first.
uint16_t u16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// A fixed-width text of the file: a zero byte that cuts the text short is an error.
void check_raw_text(Report& r, int area, const char* what, const uint8_t* p, int width) {
    // Only trailing spaces are trimmed. For example, with width 6 and the bytes A, B, zero, C and
    // two spaces, `end` is 4 and the zero is reported as character 3.
    int end = width;
    while (end > 0 && p[end - 1] == ' ') end--;
    for (int i = 0; i < end; i++) {
        if (p[i] == 0) {
            add(r, problem_error, area, -1, -1, -1, "%s is cut short by a zero byte at character %d", what, i + 1);
            return;
        }
    }
}

}  // namespace

// Recognises start-rule warnings by their message text, so these strings must stay in step with
// the messages in `check_start_distances`.
bool is_start_rule_problem(const WorldProblem& problem) {
    return problem.severity == problem_warning &&
        (std::strstr(problem.message, "(the start rule asks") != nullptr ||
         std::strstr(problem.message, "in a straight open lane to player") != nullptr);
}

int check_world(const World& world, const char* music_dir, WorldProblem* out, int capacity) {
    // A null array gives a capacity of 0, so problems are only counted.
    Report r{out, out ? capacity : 0, 0};
    if (world.area_count <= 0) {
        add(r, problem_error, -1, -1, -1, -1, "the world has no areas");
    }
    check_text(r, -1, "the title", world.title);
    check_text(r, -1, "the author", world.author);
    for (int i = 0; i < world_ending_lines; i++) {
        char what[32];
        snprintf(what, sizeof what, "ending line %d", i + 1);
        check_text(r, -1, what, world.ending_lines[i]);
    }
    check_passwords(r, world);
    // Without the area array, only the header checks are done.
    if (!world.areas) return r.count;
    for (int a = 0; a < world.area_count; a++) {
        const Area& area = world.areas[a];
        check_text(r, a, "the area name", area.name);
        check_music(r, world, a, music_dir);
        check_tiles(r, world, a);
        // Every area is checked with all world_area_stages of its stages.
        for (int s = 0; s < world_area_stages; s++) check_stage(r, area.stages[s], a, s);
    }
    return r.count;
}

int check_world_bytes(const uint8_t* bytes, size_t size, const char* music_dir, WorldProblem* out, int capacity) {
    Report r{out, out ? capacity : 0, 0};
    if (!has_world_magic(bytes, size)) {
        add(r, problem_error, -1, -1, -1, -1, "not a world file: it does not start with G2LD and the byte 0xFE");
        return r.count;
    }
    // The size is checked only after the magic, and the area blocks only after the header fits.
    // Each failure ends the check, so no byte past the end is read.
    if (size < static_cast<size_t>(world_header_size)) {
        add(r, problem_error, -1, -1, -1, -1, "the header is cut short: %zu bytes of %d", size, world_header_size);
        return r.count;
    }
    // The area count is read unsigned. The product is computed in 64 bits, so even 65535 areas
    // cannot overflow it.
    const uint32_t areas = u16(bytes + 5);
    const uint64_t need = world_header_size + static_cast<uint64_t>(areas) * world_area_size;
    if (size < need) {
        add(r, problem_error, -1, -1, -1, -1, "%u areas need %llu bytes, the file has %zu", areas,
            static_cast<unsigned long long>(need), size);
        return r.count;
    }
    if (size > need) {
        add(r, problem_warning, -1, -1, -1, -1, "%zu bytes after the last area are never read",
            size - static_cast<size_t>(need));
    }
    // Title at offset 7 (30 bytes), author at 37 (20 bytes), then the ending lines from 137, each
    // 30 bytes.
    check_raw_text(r, -1, "the title", bytes + 7, 30);
    check_raw_text(r, -1, "the author", bytes + 37, 20);
    for (int i = 0; i < world_ending_lines; i++) {
        char what[32];
        snprintf(what, sizeof what, "ending line %d", i + 1);
        check_raw_text(r, -1, what, bytes + 137 + 30 * i, 30);
    }
    for (uint32_t a = 0; a < areas; a++) {
        const uint8_t* block = bytes + world_header_size + static_cast<size_t>(a) * world_area_size;
        check_raw_text(r, static_cast<int>(a), "the area name", block, 30);
        // The music name lies 1358 bytes into each area block and is 8 bytes wide.
        check_raw_text(r, static_cast<int>(a), "the music name", block + 1358, 8);
        for (int c = 0; c < world_area_colours; c++) {
            const uint8_t* rgb = block + 30 + 3 * c;
            // Each of the three colour components must be 0..63; the message reports anything
            // larger.
            if (rgb[0] > 63 || rgb[1] > 63 || rgb[2] > 63) {
                add(r, problem_error, static_cast<int>(a), -1, -1, -1,
                    "colour %d has a component above 63 (%u %u %u): it wraps to a dark value", c, rgb[0], rgb[1],
                    rgb[2]);
            }
        }
    }
    World* world = decode_world(bytes, size, "./world.GLD");
    if (!world) {
        add(r, problem_error, -1, -1, -1, -1, "the file cannot be read as a world");
        return r.count;
    }
    // `check_world` writes into whatever room is left in the caller's array, or only counts when
    // it is full. For example, with capacity 10 and 3 raw problems it gets out + 3 and room 7, and
    // its count is added to the total.
    WorldProblem* rest = r.out && r.count < r.capacity ? r.out + r.count : nullptr;
    const int room = rest ? r.capacity - r.count : 0;
    r.count += check_world(*world, music_dir, rest, room);
    free_world(world);
    return r.count;
}

// The location is chosen by the first field that is -1. Area 0, stage 2, column 4, row 5 gives
// "area 1 stage 3 cell 4,5": areas and stages are shown from 1, cells from 0.
void format_world_problem(const WorldProblem& p, char* text, size_t size) {
    if (!text || size == 0) return;
    char where[64];
    if (p.area < 0) {
        snprintf(where, sizeof where, "world");
    } else if (p.stage < 0) {
        snprintf(where, sizeof where, "area %d", p.area + 1);
    } else if (p.col < 0) {
        snprintf(where, sizeof where, "area %d stage %d", p.area + 1, p.stage + 1);
    } else {
        snprintf(where, sizeof where, "area %d stage %d cell %d,%d", p.area + 1, p.stage + 1, p.col, p.row);
    }
    snprintf(text, size, "%s: %s%s", where, p.severity == problem_warning ? "warning: " : "", p.message);
}

// Warnings are not counted, and a null array gives 0.
int count_world_errors(const WorldProblem* problems, int count) {
    int errors = 0;
    for (int i = 0; problems && i < count; i++) {
        if (problems[i].severity == problem_error) errors++;
    }
    return errors;
}
