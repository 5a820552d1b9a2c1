// Shared fixture of the game engine tests: a clean engine, scripted random numbers and a fixed wall
// clock, small stages drawn from text, players and enemies placed by cell, scripted keys, and the
// test class of the enemy, item, shot and clock tests.
#pragma once

#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "game/actors.h"
#include "game/game.h"
#include "game/game_state.h"
#include "game/random.h"
#include "gfx/gfx.h"
#include "shell/shell.h"
#include "test_support.h"

namespace fixture {

// Random numbers: the scripted values first, then `fallback` for ever; every draw is counted.
inline std::vector<int> script;
inline size_t script_pos = 0;
inline int fallback = 1;
inline int draws = 0;
inline int scripted_random() {
    ++draws;
    return script_pos < script.size() ? script[script_pos++] : fallback;
}
inline void script_randoms(std::vector<int> values) {
    script = std::move(values);
    script_pos = 0;
}
inline int64_t fixed_clock() { return 1000; }

inline void release_all_keys() { std::memset(keyboard_state, 0, SDL_NUM_SCANCODES); }
inline void hold(SDL_Scancode key, bool down = true) { keyboard_state[key] = down ? 1 : 0; }

// Fresh engine: a game of `player_count` players in `mode`, every record cleared, the players'
// start values, keys released, the random source scripted (1 once the script is used up: "keep
// the item", "walk on"), the clock stopped at 100 seconds.
inline void reset_engine(int player_count = 1, int mode = mode_normal) {
    clear_game_state();
    game.mode = mode;
    game.player_count = player_count;
    game.area_count = 1;
    start_players(max_players, 0, 0);
    for (int p = 0; p < max_players; ++p) players[p].state = p < player_count ? player_playing : player_killed;
    set_action_key(player_count - 1);
    release_all_keys();
    random_source = scripted_random;
    wall_clock_source = fixed_clock;
    script_randoms({});
    fallback = 1;
    draws = 0;
    stage_time = 100;
    clock_running = 0;
}

// Lays out the grid from the top-left corner; everything not given is a wall.
// '.' open, '#' wall, 'B' block, '1'..'9' a block hiding item kind 1..9.
inline void load_grid(std::initializer_list<const char*> rows) {
    for (Cell& c : grid) c = Cell{0, 0, 1, 0};
    int row = 0;
    for (const char* text : rows) {
        for (int col = 0; text[col] && col < world_cols; ++col) {
            Cell& c = grid[cell_index(col, row)];
            char ch = text[col];
            c.solid = ch == '.' ? 0 : ch == '#' ? 1 : 2;
            c.item = ch >= '1' && ch <= '9' ? static_cast<int8_t>(ch - '0') : 0;
        }
        if (++row == world_rows) break;
    }
}

// Every cell walled.
inline void wall_everything() {
    for (Cell& c : grid) c = Cell{0, 0, 1, 0};
}

// Open everywhere inside a wall border.
inline void open_room() {
    for (int r = 0; r < world_rows; ++r)
        for (int c = 0; c < world_cols; ++c)
            grid[cell_index(c, r)] = Cell{0, 0, static_cast<int8_t>(c == 0 || r == 0 || c == 19 || r == 11), 0};
}

inline void set_solid(int col, int row, int solid) { grid[cell_index(col, row)].solid = static_cast<int8_t>(solid); }

// A playing player standing ready on (col, row), facing `dir`, neither shielded nor stunned.
inline void place_player(int p, int col, int row, int dir = dir_down) {
    Player& pl = players[p];
    pl.state = player_playing;
    pl.x = col * cell_size;
    pl.y = row * cell_size;
    pl.dir = dir;
    pl.action = action_ready;
    pl.timer = 0;
    pl.speed = 2;
}

// A live enemy of `kind` standing on (col, row), having arrived in direction `dir` from the cell
// behind it (dir_none: from its own cell). Not counted in enemies_left.
inline Enemy& place_enemy(int slot, int kind, int col, int row, int dir) {
    Enemy& e = enemies[slot];
    e = Enemy{};
    e.kind = kind;
    e.x = col * cell_size;
    e.y = row * cell_size;
    e.dir = dir;
    e.vx = dir < dir_none ? col - direction_dx[dir] : col;
    e.vy = dir < dir_none ? row - direction_dy[dir] : row;
    e.count = 1;
    e.frame_step = 1;
    return e;
}

// An enemy as a stage sets it up: on its own cell, still, counted in enemies_left.
inline Enemy& add_enemy(int slot, int col, int row, int kind, int dir = dir_none) {
    Enemy& e = place_enemy(slot, kind, col, row, dir);
    e.vx = col;
    e.vy = row;
    e.frame_step = 0;
    game.enemies_left += 1;
    return e;
}

// The engine's per-frame updates of players and blocks, in the loop's order.
inline void run_player_frames(int frames) {
    for (int i = 0; i < frames; ++i) {
        update_players();
        update_sliding_blocks();
    }
}

}  // namespace fixture

// The enemy, item, shot and clock tests: a window-less screen, the scripted random source (0 once
// the script is used up), slots that need no waiting, one player in an open room with the clock
// running at 60 seconds.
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
        start_players(max_players, 0, 0);
        fixture::script.clear();
        fixture::script_pos = 0;
        fixture::fallback = 0;
        fixture::draws = 0;
        random_source = fixture::scripted_random;
        wall_clock_source = fixture::fixed_clock;
        test_support::FakeClock::reset();
        set_pacing_clock(test_support::FakeClock::ticks, test_support::FakeClock::delay);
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
