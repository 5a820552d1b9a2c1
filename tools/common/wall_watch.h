// Watches the running game for live enemies that sit inside a wall or outside the grid, where no block can reach them.
#pragma once

#include <cstdlib>

#include "game/game.h"
#include "game/game_state.h"

namespace wallwatch {

// A live enemy inside a wall for longer than this many game frames (about a second) makes its
// stage impossible to clear.
constexpr int frame_limit = 30;

// True when the stage's outer rows and columns are all walls and slot `slot` starts as a sane
// enemy: on open floor, exactly on a cell, of a known kind, a flyer with a diagonal of speed 2.
// Only such enemies have to stay out of the walls (a wild world may put them anywhere).
inline bool watched_start(const Stage& s, int slot) {
    for (int col = 0; col < world_cols; ++col)
        for (int row = 0; row < world_rows; ++row) {
            const bool edge = col == 0 || row == 0 || col == world_cols - 1 || row == world_rows - 1;
            if (edge && s.cells[row * world_cols + col].solid != cell_wall) return false;
        }
    const EnemyEntry& e = s.enemies[slot];
    const int kind = e.kind > 0 ? e.kind : e.pending_kind;
    if (kind < enemy_walker || kind > enemy_kind_count || (e.kind != 0 && e.kind != kind)) return false;
    if (e.pending_kind < 0 || e.pending_kind > enemy_kind_count) return false;
    if (e.x < 0 || e.y < 0 || e.x % cell_size != 0 || e.y % cell_size != 0) return false;
    const int col = e.x / cell_size, row = e.y / cell_size;
    if (col >= world_cols || row >= world_rows || s.cells[row * world_cols + col].solid != cell_open) return false;
    if (e.kind == enemy_flyer && (std::abs(e.vx) != 2 || std::abs(e.vy) != 2)) return false;
    return true;
}

// The cell under the middle of a live enemy's sprite is a wall, or lies outside the grid.
inline bool enemy_in_wall(const Enemy& e) {
    const long long mx = (long long)e.x + cell_size / 2, my = (long long)e.y + cell_size / 2;
    if (mx < 0 || my < 0 || mx >= (long long)world_cols * cell_size || my >= (long long)world_rows * cell_size)
        return true;
    return cell_solid(int(mx / cell_size), int(my / cell_size)) == cell_wall;
}

// Frames each slot has spent inside a wall in a row, and the longest such stay seen.
struct Watch {
    int frames[enemy_slots] = {};
    int longest = 0;
    int slot = -1, x = 0, y = 0, kind = 0;  // where the longest stay was

    void reset_slots() {
        for (int& f : frames) f = 0;
    }
    // Looks at the enemies once; `stage` is the stage whose start records the slots came from.
    // True when some watched enemy has now been inside a wall for more than frame_limit frames.
    bool look(const Stage* stage) {
        bool over = false;
        for (int i = 0; i < enemy_slots; ++i) {
            const Enemy& e = enemies[i];
            if (!stage || e.kind < enemy_walker || e.kind > enemy_kind_count || !watched_start(*stage, i) ||
                !enemy_in_wall(e)) {
                frames[i] = 0;
                continue;
            }
            if (++frames[i] > longest) {
                longest = frames[i];
                slot = i;
                x = e.x;
                y = e.y;
                kind = e.kind;
            }
            over |= frames[i] > frame_limit;
        }
        return over;
    }
};

}  // namespace wallwatch
