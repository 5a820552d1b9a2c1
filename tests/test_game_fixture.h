// Shared fixture of the game engine tests: a clean engine, small ASCII stages, scripted keys.
#pragma once

#include <SDL.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "game/game.h"
#include "game/random.h"
#include "shell/shell.h"

// A fixed random source: returns the scripted values in turn, then 1 forever.
inline std::vector<int>& scripted_randoms() {
    static std::vector<int> values;
    return values;
}
inline size_t& scripted_random_pos() {
    static size_t pos = 0;
    return pos;
}
inline int scripted_random() {
    auto& v = scripted_randoms();
    size_t& pos = scripted_random_pos();
    return pos < v.size() ? v[pos++] : 1;
}
inline void script_randoms(std::vector<int> values) {
    scripted_randoms() = std::move(values);
    scripted_random_pos() = 0;
}
inline int64_t fixed_clock() { return 1000; }

inline void release_all_keys() { std::memset(keyboard_state, 0, SDL_NUM_SCANCODES); }
inline void hold(SDL_Scancode key, bool down = true) { keyboard_state[key] = down ? 1 : 0; }

// Fresh engine: one player in a normal game, every record cleared, keys released, the random
// source scripted (1 by default: "keep the item", "walk on").
inline void reset_engine(int player_count = 1, int mode = mode_normal) {
    clear_game_state();
    game.mode = mode;
    game.player_count = player_count;
    game.area_count = 1;
    for (int p = 0; p < max_players; ++p) {
        Player& pl = players[p];
        pl.state = p < player_count ? player_playing : player_killed;
        pl.anim = 2;
        pl.anim_step = 1;
        pl.speed = 2;
        pl.next_life = 30000;
        pl.lives = 3;
        std::snprintf(pl.letters, sizeof pl.letters, "hhhhh");
    }
    set_action_key(player_count - 1);
    release_all_keys();
    random_source = scripted_random;
    wall_clock_source = fixed_clock;
    script_randoms({});
    stage_time.store(100);
    clock_running.store(0);
}

// Lays out the grid from the top-left corner; everything not given is a wall.
// '.' open, '#' wall, 'B' block, '1'..'9' a block hiding item kind 1..9.
inline void load_grid(std::initializer_list<const char*> rows) {
    for (Cell& c : grid) c = Cell{0, 0, 1, 0};
    int row = 0;
    for (const char* text : rows) {
        for (int col = 0; text[col] && col < grid_cols; ++col) {
            Cell& c = grid[cell_index(col, row)];
            char ch = text[col];
            c.solid = ch == '.' ? 0 : ch == '#' ? 1 : 2;
            c.item = ch >= '1' && ch <= '9' ? static_cast<int8_t>(ch - '0') : 0;
        }
        if (++row == grid_rows) break;
    }
}

inline void place_player(int p, int col, int row, int dir = dir_down) {
    players[p].x = col * cell_size;
    players[p].y = row * cell_size;
    players[p].dir = dir;
    players[p].action = 0;
    players[p].timer = 0;
}

inline void place_enemy(int slot, int col, int row, int kind, int dir = dir_none) {
    Enemy& e = enemies[slot];
    e = Enemy{};
    e.x = col * cell_size;
    e.y = row * cell_size;
    e.vx = col;
    e.vy = row;
    e.kind = kind;
    e.dir = dir;
    e.count = 1;
    game.enemies_left += 1;
}

// The engine's per-frame updates of players and blocks, in the loop's order.
inline void run_player_frames(int frames) {
    for (int i = 0; i < frames; ++i) {
        update_players();
        update_sliding_blocks();
    }
}
