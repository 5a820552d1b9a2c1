// Stage set-up: the stage copied into the running state, enemies prepared, players reset; and a
// hostile world (odd positions, kinds and values) played for a while without leaving any array.
#include <gtest/gtest.h>

#include <cstring>

#include "gfx/gfx.h"
#include "test_engine_fixture.h"

using namespace fixture;

namespace {

World world;
Area areas[2];

// A world of two areas whose stages are walled rooms; stage (1, 2) is the one under test.
void make_world() {
    std::memset(&world, 0, sizeof world);
    std::memset(areas, 0, sizeof areas);
    world.area_count = 2;
    world.areas = areas;
    std::snprintf(world.directory, sizeof world.directory, ".");
    for (Area& a : areas)
        for (Stage& s : a.stages) {
            for (int i = 0; i < world_cells; ++i) {
                const int col = i % world_cols, row = i / world_cols;
                const bool border = row == 0 || col == 0 || row == world_rows - 1 || col == world_cols - 1;
                s.cells[i] = Cell{0, 0, static_cast<int8_t>(border ? 1 : 0), 0};
            }
            s.time = 75;
            s.player_start[0][0] = 16;
            s.player_start[0][1] = 16;
            s.player_start[1][0] = 288;
            s.player_start[1][1] = 160;
        }
    current_world = &world;
}

// The twelve fields in file order: x, y, vx, vy, count, count_step, kind, dir, timer, frame,
// frame_step, pending_kind.
void set_enemy(Stage& s, int slot, const EnemyEntry& entry) { s.enemies[slot] = entry; }

}  // namespace

TEST(Stage, SetupCopiesTheStageAndClearsEveryMovingThing) {
    make_world();
    Stage& s = areas[1].stages[2];
    s.cells[cell_index(5, 5)] = Cell{7, 2, 2, 0};
    //                 x   y   vx  vy count step kind dir timer frame fstep pending
    set_enemy(s, 0, {48, 32, 0, 0, 9, 9, 2, 1, 0, 0, 1, 0});
    set_enemy(s, 1, {64, 64, 2, -2, 9, 9, 3, 2, 0, 0, 1, 0});
    set_enemy(s, 2, {80, 80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5});   // pending: not counted
    set_enemy(s, 3, {96, 96, 0, 0, 9, 9, -4, 1, 0, 0, 1, 0});  // dying: not counted
    set_enemy(s, 4, {112, 32, 0, 0, 9, 9, 1, 0, 0, 0, 1, 0});
    set_enemy(s, 5, {128, 32, 0, 0, 9, 9, 4, 0, 0, 0, 1, 0});
    reset_engine(1, mode_potion);
    sliding_blocks[3] = SlidingBlock{4, 4, 1, 0, 0, 400, 3};
    item_slots[10] = ItemSlot{3, 3, 20, 5};
    enemy_shots[2] = EnemyShot{10, 10, 2, 0, 1, 3};
    game.items_on_field = 4;
    game.phase = 350;
    game.rain_kind = 21;
    script_randoms({12, 23});  // kind 1: 12 % 7; kind 4: 23 % 10
    setup_stage(1, 2);

    EXPECT_EQ(std::memcmp(grid, s.cells, sizeof grid), 0);
    EXPECT_EQ(stage_time, 75);
    EXPECT_EQ(game.enemies_left, 4);
    EXPECT_EQ(game.mode, mode_normal);
    EXPECT_EQ(game.phase, 0);
    EXPECT_EQ(game.items_on_field, 0);
    EXPECT_EQ(game.rain_kind, 0);
    for (const SlidingBlock& b : sliding_blocks) EXPECT_EQ(b.col, -1);
    for (const ItemSlot& i : item_slots) EXPECT_EQ(i.kind, 0);
    for (const EnemyShot& e : enemy_shots) EXPECT_EQ(e.kind, 0);

    struct Expect {
        int slot, dir, vx, vy, count, count_step;
    };
    const Expect expected[] = {
        {0, dir_none, 3, 2, 1, 0},  // walkers stand still on their cell, which is their way back
        {1, 2, 2, -2, 1, 0},        // kind 3 keeps its diagonal and its velocity
        {2, 0, 0, 0, 1, 0},        {3, 1, 0, 0, 1, 0},
        {4, dir_none, 7, 2, 5, 1},  // bobbing phases from the random source
        {5, dir_none, 8, 2, 3, 1},
    };
    for (const Expect& e : expected) {
        const Enemy& en = enemies[e.slot];
        EXPECT_EQ(en.dir, e.dir) << e.slot;
        EXPECT_EQ(en.vx, e.vx) << e.slot;
        EXPECT_EQ(en.vy, e.vy) << e.slot;
        EXPECT_EQ(en.count, e.count) << e.slot;
        EXPECT_EQ(en.count_step, e.count_step) << e.slot;
    }
    EXPECT_EQ(enemies[2].pending_kind, 5);
    current_world = nullptr;
}

TEST(Stage, SetupResetsPlayersForAFreshAttempt) {
    struct Case {
        int players, lives0, speed0, lives1, speed1;
        int state0, state1, speed0_after, speed1_after;
    };
    const Case cases[] = {
        {1, 2, 1, 3, 1, player_playing, player_killed, 2, 1},  // the absent second player: state 1
        {1, 0, 4, 3, 2, player_playing, player_killed, 4, 2},  // a speed-up outlasts the stage
        {2, -1, 2, 1, 1, player_out, player_playing, 2, 2},    // no lives left: out of the game
        {2, 3, 1, -1, 4, player_playing, player_out, 2, 4},
    };
    for (const Case& c : cases) {
        make_world();
        reset_engine(c.players);
        players[0].lives = c.lives0;
        players[0].speed = c.speed0;
        players[1].lives = c.lives1;
        players[1].speed = c.speed1;
        for (Player& p : players) {
            p.state = player_dead;
            p.timer = 201;
            p.action = 7;
            p.dir = 10;
            p.anim = 5;
            p.bonus_items = 9;
            p.score = 1234;
        }
        setup_stage(1, 3);
        EXPECT_EQ(players[0].state, c.state0);
        EXPECT_EQ(players[1].state, c.state1);
        EXPECT_EQ(players[0].speed, c.speed0_after);
        EXPECT_EQ(players[1].speed, c.speed1_after);
        EXPECT_EQ(players[1].x, 288);  // both start positions are set whatever the player count
        EXPECT_EQ(players[1].y, 160);
        for (int p = 0; p < c.players; ++p) {
            EXPECT_EQ(players[p].timer, -120);
            EXPECT_EQ(players[p].action, 0);
            EXPECT_EQ(players[p].dir, dir_down);
            EXPECT_EQ(players[p].anim, 2);
            EXPECT_EQ(players[p].bonus_items, 0);
            EXPECT_EQ(players[p].stage_reached, 1 * 5 + 3);
            EXPECT_EQ(players[p].score, 1234);
        }
    }
    current_world = nullptr;
}

TEST(Stage, StartPositionsOffTheCellsAreMovedOntoTheirCell) {
    struct Case {
        int x, y, cx, cy;
    };
    for (const Case& c : {Case{16, 16, 16, 16}, Case{37, 50, 32, 48}, Case{-5, 3, -16, 0}}) {
        make_world();
        reset_engine();
        areas[0].stages[0].player_start[0][0] = c.x;
        areas[0].stages[0].player_start[0][1] = c.y;
        setup_stage(0, 0);
        EXPECT_EQ(players[0].x, c.cx) << c.x;
        EXPECT_EQ(players[0].y, c.cy) << c.y;
    }
    current_world = nullptr;
}

namespace {
int frames_seen = 0;
uint32_t ticks = 0;
uint32_t count_ticks() { return ticks; }
// Ends a game after some hundred frames: Escape (with Left, so that a question is answered
// YES), then Return alone.
void escape_later(uint32_t ms) {
    ticks += ms;
    if (clock_running == 1 || frames_seen > 1200) ++frames_seen;
    if (frames_seen <= 1200) return;
    release_all_keys();
    // Keys change every second slot, once per presented picture.
    if (frames_seen / 2 % 2 == 1) {
        hold(SDL_SCANCODE_ESCAPE);
        hold(SDL_SCANCODE_LEFT);
    } else {
        hold(SDL_SCANCODE_RETURN);
    }
}
}  // namespace

TEST(Stage, HostileWorldIsPlayedWithinTheArrays) {
    make_world();
    for (Area& a : areas) {
        a.text_colour = 60000;
        for (Stage& s : a.stages) {
            // No border, odd cells, a wall of unknown solidity, items of every kind.
            for (int i = 0; i < world_cells; ++i)
                s.cells[i] = Cell{static_cast<int8_t>(i % 100), static_cast<int8_t>(i % 10),
                                  static_cast<int8_t>(i % 7 == 0        ? 2
                                                          : i % 11 == 0 ? 65
                                                                        : 0),
                                  0};
            s.time = 0;  // the clock has run out from the start
            s.player_start[0][0] = -40;
            s.player_start[0][1] = 5000;
            s.player_start[1][0] = 7;
            s.player_start[1][1] = 13;
            const EnemyEntry odd[] = {
                {-100, 40, 9, 9, 0, 0, 2, 77, 0, 0, 1, 0}, {5, 7, 99, -99, 3, 3, 9, 2, 5, 5, 5, 0},
                {300, 180, 0, 0, 0, 0, 3, 9, 0, 0, 0, 0},  {16, 16, 0, 0, 0, 0, -12, 1, 1, 0, 0, 0},
                {32, 32, 0, 0, 0, 0, 0, 0, 0, 0, 0, 7},    {304, 176, 0, 0, 0, 0, 7, 3, 0, 0, 1, 0},
            };
            for (int e = 0; e < 6; ++e) s.enemies[e] = odd[e];
        }
    }
    for (int run = 0; run < 4; ++run) {
        const int mode = run < 2 ? mode_demo : mode_normal;
        const int players_in_game = run % 2 + 1;
        reset_engine(players_in_game, mode);
        random_source = nullptr;
        frames_seen = 0;
        set_pacing_clock(count_ticks, escape_later);
        play_game(mode, 1, 4, players_in_game);
        set_pacing_clock(nullptr, nullptr);
        release_all_keys();
        EXPECT_GE(frames_seen, 1) << run;
        for (const SlidingBlock& b : sliding_blocks) {
            if (b.col < 0) continue;
            EXPECT_TRUE(cell_inside(b.col, b.row));
        }
    }
    random_source = scripted_random;
    release_all_keys();
    current_world = nullptr;
}
