// Shared set-up for the enemy, item, shot and clock tests: a scripted random source, a drawn
// grid, and a screen and pacing that need no window and no waiting.
#pragma once

#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "game/actors.h"
#include "game/game.h"
#include "game/game_state.h"
#include "game/random.h"
#include "gfx/gfx.h"
#include "shell/shell.h"

namespace fixture {

// Random numbers: the scripted values first, then `fallback` for ever; every draw is counted.
inline std::vector<int> script;
inline size_t script_pos = 0;
inline int fallback = 0;
inline int draws = 0;
inline int scripted_random() {
    ++draws;
    return script_pos < script.size() ? script[script_pos++] : fallback;
}
inline int64_t fixed_clock() { return 1000; }

inline uint32_t fake_ms = 0;
inline uint32_t fake_ticks() { return fake_ms; }
inline void fake_delay(uint32_t ms) { fake_ms += ms; }

// Draws the grid from 12 rows of 20 characters: '#' wall, 'B' block, anything else open.
inline void load_grid(const char* const rows[grid_rows]) {
    for (int r = 0; r < grid_rows; ++r)
        for (int c = 0; c < grid_cols; ++c) {
            Cell& cell = grid[cell_index(c, r)];
            cell = Cell{0, 0, 0, 0};
            char ch = rows[r][c];
            if (ch == '#') cell.solid = 1;
            if (ch == 'B') cell.solid = 2;
        }
}

// Every cell walled.
inline void wall_everything() {
    for (Cell& c : grid) c = Cell{0, 0, 1, 0};
}

// Open everywhere inside a wall border.
inline void open_room() {
    for (int r = 0; r < grid_rows; ++r)
        for (int c = 0; c < grid_cols; ++c)
            grid[cell_index(c, r)] = Cell{0, 0, static_cast<int8_t>(c == 0 || r == 0 || c == 19 || r == 11), 0};
}

inline void set_solid(int col, int row, int solid) { grid[cell_index(col, row)].solid = static_cast<int8_t>(solid); }

inline void place_player(int p, int col, int row) {
    Player& pl = players[p];
    pl.state = player_playing;
    pl.x = col * cell_size;
    pl.y = row * cell_size;
    pl.dir = 0;
    pl.speed = 2;
    pl.timer = 0;
    pl.lives = 3;
    pl.next_life = 30000;
    std::snprintf(pl.letters, sizeof(pl.letters), "%s", "hhhhh");
}

// A live enemy of `kind` standing on (col, row), having arrived in direction `dir` from the
// cell behind it.
inline Enemy& place_enemy(int slot, int kind, int col, int row, int dir) {
    Enemy& e = enemies[slot];
    e = Enemy{};
    e.kind = kind;
    e.x = col * cell_size;
    e.y = row * cell_size;
    e.dir = dir;
    e.vx = dir < 4 ? col - direction_dx[dir] : col;
    e.vy = dir < 4 ? row - direction_dy[dir] : row;
    e.count = 1;
    e.frame_step = 1;
    return e;
}

}  // namespace fixture

class ActorsTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        setenv("SDL_VIDEODRIVER", "dummy", 0);
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        create_screen_surface();
    }
    void SetUp() override {
        clear_game_state();
        fixture::script.clear();
        fixture::script_pos = 0;
        fixture::fallback = 0;
        fixture::draws = 0;
        random_source = fixture::scripted_random;
        wall_clock_source = fixture::fixed_clock;
        set_pacing_clock(fixture::fake_ticks, fixture::fake_delay);
        game.player_count = 1;
        game.area_colour = 56;
        stage_time = 60;
        clock_running = 1;
        players[1].state = player_killed;  // takes no part in a one-player game
        fixture::open_room();
    }
    void TearDown() override {
        random_source = nullptr;
        wall_clock_source = nullptr;
        set_pacing_clock(nullptr, nullptr);
        clock_running = 0;
    }
};
