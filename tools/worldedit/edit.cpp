// The world editor's operations on a World in memory: placing, clearing, areas, stages, undo, saving.
#include "edit.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/log.h"
#include "base/music_files.h"
#include "world/world_check.h"

namespace {

// The floor number given to a cell that has none of floors 1 to 3; starter stages put it on every
// cell.
constexpr int floor_open = 1;

// Bounds test for grid coordinates; place_tool and clear_cell run it before touching stage->cells.
bool inside(int col, int row) { return col >= 0 && row >= 0 && col < world_cols && row < world_rows; }

// Cells are stored row by row, so column 3 of row 2 sits at index 2 * world_cols + 3. There is no
// bounds check here, so callers test inside() first.
Cell& cell(Stage* stage, int col, int row) { return stage->cells[row * world_cols + col]; }

// Compares only item, floor and solid, so enemy and player-start edits are not seen here; callers
// track those through their own changed flag.
bool same_cell(const Cell& a, const Cell& b) { return a.item == b.item && a.floor == b.floor && a.solid == b.solid; }

// A floor that shows a floor tile: the cell's own, or the plain one when it has none.
int8_t open_floor(const Cell& c) { return c.floor >= 1 && c.floor <= 3 ? c.floor : floor_open; }

// Asks enemy_at again after each removal and blanks that slot, so every enemy in the cell goes,
// not only the first. It sets *changed only when at least one was removed and leaves it alone
// otherwise.
void remove_enemies_at(Stage* stage, int col, int row, bool* changed) {
    for (;;) {
        const int e = enemy_at(*stage, col, row);
        if (e < 0) return;
        stage->enemies[e] = EnemyEntry{};
        *changed = true;
    }
}

// Player starts are kept in pixels, so a start matches a cell only when it equals the cell's
// top-left corner, col * cell_size and row * cell_size.
bool player_on(const Stage& stage, int col, int row) {
    for (int p = 0; p < 2; p++) {
        if (stage.player_start[p][0] == col * cell_size && stage.player_start[p][1] == row * cell_size) return true;
    }
    return false;
}

// Gives `to` its own tile image, so freeing one area's tiles never frees the other's. The image is
// zero-filled when `from` has none. If allocation fails it returns false and leaves `to`
// unchanged.
bool copy_area_into(Area* to, const Area& from) {
    TileImage* tiles = static_cast<TileImage*>(std::calloc(1, sizeof(TileImage)));
    if (!tiles) return false;
    if (from.tiles) std::memcpy(tiles, from.tiles, sizeof(TileImage));
    *to = from;
    // The struct copy above took the source's tile pointer; this replaces it with the new image.
    to->tiles = tiles;
    return true;
}

// Plain tiles for a world made without a look to copy: wall, block and three floors in the
// area's own colours (palette entries 240..255).
void plain_tiles(Area* area) {
    // Components are on a 0..63 scale; the loop below multiplies each by 4.
    static const uint8_t rgb[16][3] = {
        {0, 0, 0},   {12, 12, 20}, {20, 20, 32}, {30, 30, 44}, {40, 40, 54}, {50, 50, 60}, {8, 20, 8},   {12, 28, 12},
        {40, 24, 8}, {52, 34, 12}, {60, 46, 20}, {20, 12, 4},  {24, 24, 24}, {36, 36, 36}, {48, 48, 48}, {63, 63, 63}};
    for (int i = 0; i < 16; i++)
        area->palette[i] = Colour{uint8_t(rgb[i][0] * 4), uint8_t(rgb[i][1] * 4), uint8_t(rgb[i][2] * 4), 0};
    // Expects area->tiles to be allocated already, as both callers do with calloc just before.
    TileImage* t = area->tiles;
    t->width = world_tile_width;
    t->height = world_tile_height;
    // Five 16x16 tiles lie one after another in pixels. Tile t, row y, column x goes to (t * 16 +
    // y) * 16 + x, so tile 2 at y 1, x 3 is index 531.
    for (int tile = 0; tile < 5; tile++) {
        for (int y = 0; y < 16; y++) {
            for (int x = 0; x < 16; x++) {
                // `edge` covers all four borders and `light` only the top and left. Wall and block
                // tiles therefore get one rim colour on the top and left and another on the bottom
                // and right.
                const bool edge = x == 0 || y == 0 || x == 15 || y == 15;
                const bool light = x == 0 || y == 0;
                int v;
                if (tile == 0) v = light ? 245 : edge ? 241 : 243;       // wall
                else if (tile == 1) v = light ? 250 : edge ? 251 : 249;  // block
                else if (tile == 2) v = 246 + ((x / 4 + y / 4) % 2);     // floor 1
                else if (tile == 3) v = 252 + ((x + y) % 3 == 0);        // floor 2
                else v = ((x / 8 + y / 8) % 2) ? 253 : 252;              // floor 3
                t->pixels[(tile * 16 + y) * 16 + x] = uint8_t(v);
            }
        }
    }
    // Copies the area colours into entries 240 to 255 of the tile image's own palette, the indices
    // the pixels above use.
    for (int i = 0; i < 16; i++) {
        t->palette[240 + i] = area->palette[i];
    }
}

// Passwords of the new world, one per possible area, all different.
void default_passwords(World* world) {
    // One four-letter word per area slot. They are copied without a terminator, so passwords are
    // fixed four-byte fields.
    static const char* const words[edit_max_areas] = {"PLAY", "MOVE", "PUSH", "SLID", "ROCK", "WALL", "GOLD",
                                                      "RUBY", "MAZE", "LAMP", "STAR", "MOON", "SAND", "TREE",
                                                      "WAVE", "FIRE", "SNOW", "IRON", "JADE", "KING"};
    for (int i = 0; i < edit_max_areas; i++) std::memcpy(world->passwords[i], words[i], 4);
}

}  // namespace

// Returns the first non-empty slot whose pixel position lies in the cell's square, or -1. For
// column 2, x may run from 2 * cell_size up to, but not including, 3 * cell_size.
int enemy_at(const Stage& stage, int col, int row) {
    const int x = col * cell_size, y = row * cell_size;
    for (int e = 0; e < world_enemy_slots; e++) {
        const EnemyEntry& v = stage.enemies[e];
        if (enemy_entry_empty(v)) continue;
        if (v.x >= x && v.x < x + cell_size && v.y >= y && v.y < y + cell_size) return e;
    }
    return -1;
}

// Builds a fresh stage: all zero, then the plain floor everywhere, a wall round the border and a
// row of four blocks. It adds one block at (9, 7), a time of 120, player starts at cells (2, 9)
// and (17, 9) and one walker enemy at (10, 2).
void starter_stage(Stage* stage, int variant) {
    std::memset(stage, 0, sizeof *stage);
    for (int row = 0; row < world_rows; row++) {
        for (int col = 0; col < world_cols; col++) {
            Cell& c = cell(stage, col, row);
            c.floor = floor_open;
            if (row == 0 || col == 0 || row == world_rows - 1 || col == world_cols - 1) c.solid = cell_wall;
        }
    }
    // A few blocks in a row across the middle, shifted by the variant so stages differ.
    const int shift = variant % 5;
    // Variant 4 gives shift 4, which is even, so the blocks go in columns 6, 8, 10 and 12 on row 4
    // + 4 % 3 = 5. Variant 1 gives columns 7 to 13 on row 5. Variant 5 repeats variant 0.
    for (int k = 0; k < 4; k++) cell(stage, 6 + 2 * k + (shift & 1), 4 + shift % 3).solid = cell_block;
    cell(stage, 9, 7).solid = cell_block;
    stage->time = 120;
    stage->player_start[0][0] = 2 * cell_size;
    stage->player_start[0][1] = 9 * cell_size;
    stage->player_start[1][0] = 17 * cell_size;
    stage->player_start[1][1] = 9 * cell_size;
    stage->enemies[0] = make_enemy_entry(enemy_walker, dir_none, 10, 2);
}

// Makes a deep copy. The struct copy takes every plain field, then each area gets its own tiles
// through copy_area_into. It returns nullptr on any allocation failure, after freeing what it
// built.
World* copy_world(const World& world) {
    World* w = static_cast<World*>(std::calloc(1, sizeof(World)));
    if (!w) return nullptr;
    *w = world;
    // Cleared so the copy never shares the source's area array, even when there are no areas.
    w->areas = nullptr;
    if (world.area_count > 0) {
        w->areas = static_cast<Area*>(std::calloc(size_t(world.area_count), sizeof(Area)));
        if (!w->areas) {
            std::free(w);
            return nullptr;
        }
        for (int i = 0; i < world.area_count; i++) {
            if (!copy_area_into(&w->areas[i], world.areas[i])) {
                // Only the first i areas own tiles, so free_world is told that many; the remaining
                // entries are still zero from calloc.
                w->area_count = i;
                free_world(w);
                return nullptr;
            }
        }
    }
    return w;
}

// Makes a one-area world with the default title, author, passwords and first ending line. With
// `look`, that area's colours and tiles are copied in; without it, plain tiles are drawn. Either
// way, the name and all stages (variants 0, 1, 2, ...) are then set. It returns nullptr when
// memory runs out.
World* new_world(const Area* look) {
    World* w = static_cast<World*>(std::calloc(1, sizeof(World)));
    if (!w) return nullptr;
    w->areas = static_cast<Area*>(std::calloc(1, sizeof(Area)));
    if (!w->areas) {
        std::free(w);
        return nullptr;
    }
    w->area_count = 1;
    std::snprintf(w->title, sizeof w->title, "MY WORLD");
    std::snprintf(w->author, sizeof w->author, "A PLAYER");
    default_passwords(w);
    std::snprintf(w->ending_lines[0], sizeof w->ending_lines[0], "WELL DONE!");
    Area& a = w->areas[0];
    if (look) {
        if (!copy_area_into(&a, *look)) {
            std::free(w->areas);
            std::free(w);
            return nullptr;
        }
    } else {
        a.tiles = static_cast<TileImage*>(std::calloc(1, sizeof(TileImage)));
        if (!a.tiles) {
            std::free(w->areas);
            std::free(w);
            return nullptr;
        }
        plain_tiles(&a);
        a.text_colour = 248;
    }
    std::snprintf(a.name, sizeof a.name, "FIRST STEPS");
    for (int s = 0; s < world_area_stages; s++) starter_stage(&a.stages[s], s);
    return w;
}

// Clears the music name of each area whose song is not found in `dir` under any of
// music_extensions, and returns how many were cleared. Areas with no music are skipped.
int drop_missing_songs(World* world, const char* dir) {
    int dropped = 0;
    for (int a = 0; a < world->area_count; a++) {
        Area& area = world->areas[a];
        if (!area.music[0]) continue;
        // The game cuts the name at its last '.' and tries each extension beside the world.
        char base[sizeof area.music];
        // A name like "intro.mod" becomes "intro" before each extension is added; a name with no
        // dot is used whole.
        std::snprintf(base, sizeof base, "%s", area.music);
        char* dot = std::strrchr(base, '.');
        if (dot) *dot = '\0';
        bool found = false;
        for (const char* ext : music_extensions) {
            char path[4096];
            std::snprintf(path, sizeof path, "%s/%s%s", dir, base, ext);
            struct stat st;
            // Only a regular file counts, so a directory of the same name does not.
            if (stat(path, &st) == 0 && S_ISREG(st.st_mode)) found = true;
        }
        if (!found) {
            area.music[0] = '\0';
            dropped++;
        }
    }
    return dropped;
}

// Applies one tool to one cell. It returns true only when the cell, an enemy slot or a player
// start changed. Coordinates off the grid, bad tool values and placing what is already there
// return false.
bool place_tool(Stage* stage, const Tool& tool, int col, int row) {
    if (!inside(col, row)) return false;
    Cell& c = cell(stage, col, row);
    const Cell before = c;
    bool changed = false;
    switch (tool.kind) {
    case tool_wall:
    case tool_block:
    case tool_hidden_item:
        // Returns before anything is written, so a refused placement changes nothing.
        if (player_on(*stage, col, row)) return false;  // a start on a solid cell is never meant
        c.solid = tool.kind == tool_wall ? cell_wall : cell_block;
        // Only the hidden-item tool leaves an item, and only for values 1 to edit_last_item.
        // Walls, blocks and out-of-range values leave item 0.
        c.item =
            tool.kind == tool_hidden_item && tool.value >= 1 && tool.value <= edit_last_item ? int8_t(tool.value) : 0;
        // Any floor outside 1 to 3 is reset to floor_open.
        c.floor = open_floor(c);
        // An enemy cannot share a solid cell, so any in this cell are removed.
        remove_enemies_at(stage, col, row, &changed);
        break;
    case tool_floor:
        if (tool.value < 1 || tool.value > 3) return false;
        c.floor = int8_t(tool.value);
        // Solid values from cell_open to cell_block are kept, and any other value becomes open.
        if (c.solid < cell_open || c.solid > cell_block) c.solid = cell_open;
        break;
    case tool_enemy: {
        if (tool.value < 1 || tool.value > enemy_kind_count) return false;
        const EnemyEntry entry = make_enemy_entry(tool.value, tool.dir, col, row);
        // If an enemy already stands in the cell, its slot is reused. An identical entry means
        // there is nothing to do, so the call returns false.
        int slot = enemy_at(*stage, col, row);
        if (slot >= 0 && std::memcmp(&stage->enemies[slot], &entry, sizeof entry) == 0) return false;
        if (slot < 0) {
            // With no enemy in the cell, the lowest empty slot is taken.
            for (int e = 0; e < world_enemy_slots && slot < 0; e++) {
                if (enemy_entry_empty(stage->enemies[e])) slot = e;
            }
        }
        if (slot < 0) return false;  // all sixteen slots taken
        stage->enemies[slot] = entry;
        // The enemy's cell is made open and cleared of items.
        c.solid = cell_open;
        c.item = item_none;
        c.floor = open_floor(c);
        changed = true;
        break;
    }
    case tool_player: {
        if (tool.value < 0 || tool.value > 1) return false;
        // Refuses the other player's cell, so the two starts never share a cell, and treats the
        // start's own cell as no change.
        const int other = 1 - tool.value;
        const int x = col * cell_size, y = row * cell_size;
        if (stage->player_start[other][0] == x && stage->player_start[other][1] == y) return false;
        if (stage->player_start[tool.value][0] == x && stage->player_start[tool.value][1] == y) return false;
        stage->player_start[tool.value][0] = x;
        stage->player_start[tool.value][1] = y;
        c.solid = cell_open;
        c.item = item_none;
        c.floor = open_floor(c);
        changed = true;
        break;
    }
    default: return false;
    }
    // `changed` covers enemy and start edits, which same_cell cannot see.
    return changed || !same_cell(before, c);
}

// Removes the cell's enemies, makes it open with no item and keeps a floor of 1 to 3, or sets
// floor_open. Player starts are left alone. It returns true only when something changed.
bool clear_cell(Stage* stage, int col, int row) {
    if (!inside(col, row)) return false;
    Cell& c = cell(stage, col, row);
    const Cell before = c;
    bool changed = false;
    remove_enemies_at(stage, col, row, &changed);
    c.solid = cell_open;
    c.item = item_none;
    c.floor = open_floor(c);
    return changed || !same_cell(before, c);
}

// Inserts an area at position after + 1; -1 puts it first, and any other out-of-range value
// appends it. With copy_from, that area is copied whole. Otherwise the area at `after` (or area 0)
// gives its tiles and colours, and the new area gets the name NEW AREA and starter stages.
// Example: with 3 areas and after 0, the new area is index 1 and the old areas 1 and 2 move to 2
// and 3.
bool add_area(World* world, int after, const Area* copy_from) {
    if (world->area_count >= edit_max_areas || world->area_count < 0) return false;
    if (after < -1 || after >= world->area_count) after = world->area_count - 1;
    const int n = world->area_count + 1;
    Area* areas = static_cast<Area*>(std::calloc(size_t(n), sizeof(Area)));
    if (!areas) return false;
    Area& fresh = areas[after + 1];
    const Area* model =
        copy_from ? copy_from : (world->area_count > 0 ? &world->areas[after < 0 ? 0 : after] : nullptr);
    if (model) {
        if (!copy_area_into(&fresh, *model)) {
            std::free(areas);
            return false;
        }
    } else {
        fresh.tiles = static_cast<TileImage*>(std::calloc(1, sizeof(TileImage)));
        if (!fresh.tiles) {
            std::free(areas);
            return false;
        }
        plain_tiles(&fresh);
        fresh.text_colour = 248;
    }
    // A copy made from copy_from keeps that area's name and stages.
    if (!copy_from) {
        std::snprintf(fresh.name, sizeof fresh.name, "NEW AREA");
        for (int s = 0; s < world_area_stages; s++) starter_stage(&fresh.stages[s], s);
    }
    // Areas move by struct copy, tile pointers included, so the old array is freed without freeing
    // any tiles.
    for (int i = 0, j = 0; i < n; i++) {
        if (i == after + 1) continue;
        areas[i] = world->areas[j++];
    }
    std::free(world->areas);
    world->areas = areas;
    world->area_count = n;
    // The passwords belong to area positions: the one of the new area moves in with it.
    char kept[4];
    // With n 4 and after 0, the spare password at index 3 moves to 1, and the passwords at 1 and 2
    // shift to 2 and 3. Old areas keep their passwords, and the new area takes one no area was
    // using.
    std::memcpy(kept, world->passwords[n - 1], 4);
    for (int i = n - 1; i > after + 1; i--) std::memcpy(world->passwords[i], world->passwords[i - 1], 4);
    std::memcpy(world->passwords[after + 1], kept, 4);
    return true;
}

// Refuses to remove the only area or a bad index. Frees the area's tiles and closes the gap. Its
// password rotates to the last of the edit_max_areas slots, so every password is kept. Removing
// index 1 shifts passwords 2 and up down by one.
bool remove_area(World* world, int index) {
    if (world->area_count <= 1 || index < 0 || index >= world->area_count) return false;
    std::free(world->areas[index].tiles);
    for (int i = index; i + 1 < world->area_count; i++) world->areas[i] = world->areas[i + 1];
    world->area_count -= 1;
    char kept[4];
    std::memcpy(kept, world->passwords[index], 4);
    for (int i = index; i + 1 < edit_max_areas; i++) std::memcpy(world->passwords[i], world->passwords[i + 1], 4);
    std::memcpy(world->passwords[edit_max_areas - 1], kept, 4);
    return true;
}

// Example: index 1 with delta 2 moves areas 2 and 3 to 1 and 2, and the moved area lands at 3; the
// passwords follow the same shifts.
bool move_area(World* world, int index, int delta) {
    const int to = index + delta;
    if (index < 0 || index >= world->area_count || to < 0 || to >= world->area_count || delta == 0) return false;
    // The area and its password move together; those between shift by one place.
    const int step = delta > 0 ? 1 : -1;
    const Area moving = world->areas[index];
    char pw[4] = {' ', ' ', ' ', ' '};
    // Areas past edit_max_areas have no password slot, so one moved from there brings four spaces.
    if (index < edit_max_areas) std::memcpy(pw, world->passwords[index], 4);
    for (int i = index; i != to; i += step) {
        world->areas[i] = world->areas[i + step];
        if (i < edit_max_areas && i + step < edit_max_areas)
            std::memcpy(world->passwords[i], world->passwords[i + step], 4);
    }
    world->areas[to] = moving;
    if (to < edit_max_areas) std::memcpy(world->passwords[to], pw, 4);
    return true;
}

// Overwrites stage `to` with stage `from`. The same index or an out-of-range one returns false.
bool copy_stage(Area* area, int from, int to) {
    if (from < 0 || to < 0 || from >= world_area_stages || to >= world_area_stages || from == to) return false;
    area->stages[to] = area->stages[from];
    return true;
}

bool swap_stages(Area* area, int a, int b) {
    if (a < 0 || b < 0 || a >= world_area_stages || b >= world_area_stages || a == b) return false;
    const Stage s = area->stages[a];
    area->stages[a] = area->stages[b];
    area->stages[b] = s;
    return true;
}

// Copies pixels and area colours from `from` into `to`'s existing image, then mirrors the area
// colours into tile palette entries from 240, as plain_tiles does. It does nothing if either area
// lacks tiles or both are the same area.
void copy_tiles(Area* to, const Area& from) {
    if (!to->tiles || !from.tiles || to == &from) return;
    std::memcpy(to->tiles->pixels, from.tiles->pixels, sizeof to->tiles->pixels);
    to->tiles->width = world_tile_width;
    to->tiles->height = world_tile_height;
    std::memcpy(to->palette, from.palette, sizeof to->palette);
    for (int i = 0; i < world_area_colours; i++) to->tiles->palette[240 + i] = to->palette[i];
}

// Frees every stored world on both stacks and sets them to empty.
void clear_history(EditHistory* h) {
    for (int i = 0; i < h->undo_count; i++) free_world(h->undo[i]);
    for (int i = 0; i < h->redo_count; i++) free_world(h->redo[i]);
    h->undo_count = 0;
    h->redo_count = 0;
}

// Stores a deep copy as the newest undo state and drops every redo state. When the stack is full,
// the oldest state is freed and the rest shift down one place. If the copy fails, nothing changes,
// redo included.
void remember(EditHistory* h, const World& world) {
    World* copy = copy_world(world);
    if (!copy) return;
    for (int i = 0; i < h->redo_count; i++) free_world(h->redo[i]);
    h->redo_count = 0;
    if (h->undo_count == edit_history_slots) {
        free_world(h->undo[0]);
        std::memmove(&h->undo[0], &h->undo[1], sizeof(World*) * (edit_history_slots - 1));
        h->undo_count -= 1;
    }
    h->undo[h->undo_count++] = copy;
}

namespace {
// Takes the last state of `from`, keeps the present one on `to`; the world's file name stays.
bool step_history(World** from, int* from_count, World** to, int* to_count, World** world) {
    // Ownership moves rather than copies: the present world is pushed onto `to`, not freed, and
    // the popped world becomes the present one. When `to` is full, its oldest entry is freed to
    // make room.
    if (*from_count == 0) return false;
    World* back = from[--*from_count];
    if (*to_count == edit_history_slots) {
        free_world(to[0]);
        std::memmove(&to[0], &to[1], sizeof(World*) * (edit_history_slots - 1));
        *to_count -= 1;
    }
    to[(*to_count)++] = *world;
    // Taken from the present world, so a save after undo or redo writes the same file.
    std::memcpy(back->file_name, (*world)->file_name, sizeof back->file_name);
    std::memcpy(back->directory, (*world)->directory, sizeof back->directory);
    // Keeps the global current_world from pointing at the world that now lives only on a stack.
    if (current_world == *world) current_world = back;
    *world = back;
    return true;
}
}  // namespace

bool undo_edit(EditHistory* h, World** world) {
    return step_history(h->undo, &h->undo_count, h->redo, &h->redo_count, world);
}

bool redo_edit(EditHistory* h, World** world) {
    return step_history(h->redo, &h->redo_count, h->undo, &h->undo_count, world);
}

// Passes straight on to write_world.
bool save_world_safely(const World& world, const char* path, FileResult* result) {
    return write_world(world, path, result);
}

// Returns the decoded world, or nullptr with a message in `why`. *missing is true only when
// opening failed because the file does not exist (ENOENT), which sets a file that is not there
// apart from one that cannot be read.
World* open_world_file(const char* path, bool* missing, char* why, size_t why_size) {
    *missing = false;
    if (why_size) why[0] = '\0';
    FILE* f = nullptr;
    uint64_t file_size = 0;
    const FileResult opened = open_regular_file(path, &f, &file_size);
    if (opened.status != file_ok) {
        *missing = opened.status == file_missing && opened.error == ENOENT;
        char problem[128];
        std::snprintf(why, why_size, "%s: %s", path, file_problem(opened, 0, problem, sizeof problem));
        return nullptr;
    }
    // As much as the largest world the format holds (65535 areas), as the game reads; bytes past
    // the last area are never read.
    constexpr uint64_t most = uint64_t(world_header_size) + uint64_t(world_area_size) * 65535;
    // Larger files are read only up to `most`. A size of zero still allocates one byte.
    const size_t cap = static_cast<size_t>(file_size < most ? file_size : most);
    uint8_t* bytes = static_cast<uint8_t*>(std::malloc(cap > 0 ? cap : 1));
    // fread may return fewer bytes than asked for; `size` holds what arrived, and the checks below
    // see only that.
    size_t size = bytes ? std::fread(bytes, 1, cap, f) : 0;
    std::fclose(f);
    if (!bytes) {
        std::snprintf(why, why_size, "%s: out of memory", path);
        return nullptr;
    }
    if (!has_world_magic(bytes, size)) {
        std::free(bytes);
        std::snprintf(why, why_size, "%s is not a Glimber 2 world (it does not start with G2LD)", path);
        return nullptr;
    }
    // The decoder prints what the loader prints; the editor's user needs none of it.
    const LogHook shown = set_log_hook(nullptr);
    World* w = decode_world(bytes, size, path);
    set_log_hook(shown);
    std::free(bytes);
    if (!w) {
        std::snprintf(why, why_size, "%s is cut short or damaged: it cannot be read as a world", path);
        return nullptr;
    }
    // A world with no areas is refused, since the editing functions assume at least one.
    if (w->area_count < 1) {
        free_world(w);
        std::snprintf(why, why_size, "%s has no areas", path);
        return nullptr;
    }
    return w;
}

// "maps/one.wld" becomes "maps/one.wld.recover"; snprintf cuts the result to fit `size`.
void recovery_path(const char* path, char* out, size_t size) { std::snprintf(out, size, "%s.recover", path); }
