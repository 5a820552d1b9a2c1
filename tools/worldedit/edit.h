// The world editor's records and operations on a World in memory: tools, placing and clearing,
// areas and stages, undo and redo, and a save that never leaves a broken file (no SDL).
#pragma once

#include <cstddef>
#include <cstdint>

#include "world/world_file.h"

// The most areas a world file can name passwords for.
constexpr int edit_max_areas = world_password_count;

// What a left click places.
enum ToolKind {
    tool_wall = 0,
    tool_block,
    tool_floor,        // value: floor variant 1..3
    tool_hidden_item,  // a block hiding item kind `value` (1..33)
    tool_enemy,        // value: enemy kind 1..7
    tool_player,       // value: player 0 or 1
    tool_kind_count
};

struct Tool {
    int kind;
    int value;
    int dir;  // the diagonal of an enemy of kind 3 (0..3)
};

// The highest item kind a block may hide (fruit and treasures end there).
constexpr int edit_last_item = item_last;

// A copy of a whole world (areas and tiles included); null when memory runs out.
World* copy_world(const World& world);

// A new world of one area of five playable stages: closed border, both player starts, a few
// blocks and one walker. `look` (may be null) gives the area's colours, tiles, music and text
// colour; without it the tiles are plain squares in area colours.
World* new_world(const Area* look);

// Clears the music name of every area whose song is not found in `dir` under one of the names the
// game tries, so that a new world checks clean wherever it is saved (such an area plays no song of
// its own until one is named). Returns how many areas lost their name.
int drop_missing_songs(World* world, const char* dir);

// Fills a stage with the starter layout of new_world.
void starter_stage(Stage* stage, int variant);

// Places the tool at (col, row) of the stage; returns false when nothing changes or the cell is
// outside the grid. Solid cells remove the enemy on the cell; an enemy replaces one on the cell.
bool place_tool(Stage* stage, const Tool& tool, int col, int row);

// Clears (col, row) to open floor and removes its enemies (player starts stay); false when
// nothing changes.
bool clear_cell(Stage* stage, int col, int row);

// The enemy slot standing on (col, row), or -1.
int enemy_at(const Stage& stage, int col, int row);

// Areas: insert a copy (or a fresh starter area after `index`), remove, move one place.
// Each returns false when the world cannot take it (area limits, memory, bad index).
bool add_area(World* world, int after, const Area* copy_from);
bool remove_area(World* world, int index);
bool move_area(World* world, int index, int delta);
// Stages within an area: copy one over its neighbour, clear one to the starter, swap two.
bool copy_stage(Area* area, int from, int to);
bool swap_stages(Area* area, int a, int b);
// Copies the five tiles (and the colours that paint them) of `from` into `to`.
void copy_tiles(Area* to, const Area& from);

// Undo and redo: whole-world snapshots in fixed slots.
constexpr int edit_history_slots = 64;
struct EditHistory {
    World* undo[edit_history_slots];
    int undo_count;
    World* redo[edit_history_slots];
    int redo_count;
};
// Call before every edit: keeps a copy of `world` to go back to and forgets what was undone.
void remember(EditHistory* history, const World& world);
// Swap the world with the last remembered (or undone) state. False when there is none.
bool undo_edit(EditHistory* history, World** world);
bool redo_edit(EditHistory* history, World** world);
void clear_history(EditHistory* history);

// Writes the world to `path` through a temporary file in the same folder and a rename, so the
// old file stays whole until the new one is complete. The saved file keeps the old one's mode, and
// a symbolic link is saved through to its target. False (the old file untouched) on failure, with
// the reason in *result when given.
bool save_world_safely(const World& world, const char* path, FileResult* result = nullptr);

// Opening: the bytes of `path` as a world. Sets *missing when there is no such file. On a file
// that cannot be read as a world, returns null and writes why into `why`.
World* open_world_file(const char* path, bool* missing, char* why, size_t why_size);

// The recovery file kept beside a world being edited: "<path>.recover".
void recovery_path(const char* path, char* out, size_t size);
