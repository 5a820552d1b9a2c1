// Players frame by frame: walking and push timings, commands from the keys, stun, death fall, demo player.
#include <gtest/gtest.h>

#include "test_engine_fixture.h"

using namespace fixture;

namespace {

const char* const open_room[] = {"####################", "#..................#", "#..................#",
                                 "#..................#"};

void load_open_room() {
    load_grid({open_room[0], open_room[1], open_room[2], open_room[3], open_room[1], open_room[1], open_room[0]});
}

}  // namespace

TEST(Players, WalkingTakesSixteenDividedBySpeedFramesPerCell) {
    struct Case {
        int speed, frames;
    };
    for (const Case& c : {Case{1, 16}, Case{2, 8}, Case{4, 4}}) {
        reset_engine();
        load_open_room();
        place_player(0, 5, 3);
        players[0].speed = c.speed;
        players[0].timer = 0;
        hold(SDL_SCANCODE_RIGHT);
        for (int f = 1; f <= c.frames; ++f) {
            update_players();
            if (f < c.frames) {
                EXPECT_EQ(players[0].action, 1) << "speed " << c.speed << " frame " << f;
            }
        }
        EXPECT_EQ(players[0].x, 6 * 16) << "speed " << c.speed;
        EXPECT_EQ(players[0].action, 0);
        // The next step starts at once in the next frame while the key is held.
        update_players();
        EXPECT_EQ(players[0].action, 1);
        EXPECT_EQ(players[0].x, 6 * 16 + c.speed);
    }
}

TEST(Players, WalkingAnimationBouncesBetweenZeroAndFive) {
    reset_engine();
    load_open_room();
    place_player(0, 2, 3);
    hold(SDL_SCANCODE_RIGHT);
    const int expected[] = {3, 4, 5, 4, 3, 2, 1, 0, 1, 2};
    for (int e : expected) {
        update_players();
        EXPECT_EQ(players[0].anim, e);
    }
}

TEST(Players, FirstHeldKeyDecidesAndBlockedDirectionsOnlyTurn) {
    struct Case {
        std::vector<SDL_Scancode> keys;
        int dir, action, anim;
    };
    // The player stands at (5, 1) facing right with walking phase 4 going down: a wall above.
    const Case cases[] = {
        {{SDL_SCANCODE_DOWN, SDL_SCANCODE_LEFT}, dir_down, 1, 3},
        {{SDL_SCANCODE_LEFT, SDL_SCANCODE_RIGHT}, dir_left, 1, 3},
        {{SDL_SCANCODE_UP, SDL_SCANCODE_RIGHT}, dir_up, 0, 4},       // wall: turns, phase kept
        {{SDL_SCANCODE_LCTRL, SDL_SCANCODE_DOWN}, dir_right, 3, 4},  // action wins: push starts
        {{}, dir_right, 0, 2},                                       // nothing held: standing
    };
    for (const Case& c : cases) {
        reset_engine();
        load_open_room();
        place_player(0, 5, 1, dir_right);
        players[0].anim = 4;
        players[0].anim_step = -1;
        for (SDL_Scancode k : c.keys) hold(k);
        update_players();
        EXPECT_EQ(players[0].dir, c.dir);
        EXPECT_EQ(players[0].action, c.action);
        EXPECT_EQ(players[0].anim, c.anim);
    }
}

TEST(Players, PushSequenceRunsTenFramesAndPushesInTheFourth) {
    reset_engine();
    load_grid({"####################", "#....B.............#", "####################"});
    place_player(0, 4, 1, dir_right);
    hold(SDL_SCANCODE_LCTRL);
    const int actions[] = {3, 4, 5, 6, 7, 8, 9, 10, 11, 0};
    for (int f = 0; f < 10; ++f) {
        update_players();
        EXPECT_EQ(players[0].action, actions[f]) << "frame " << f;
        EXPECT_EQ(sliding_blocks[0].col, f < 3 ? -1 : 5) << "frame " << f;
        EXPECT_EQ(players[0].x, 4 * 16);
        if (f == 3) release_all_keys();
    }
}

TEST(Players, StunHoldsThePlayerAndResumesTheWalkAfterwards) {
    reset_engine();
    load_open_room();
    place_player(0, 5, 3, dir_right);
    hold(SDL_SCANCODE_RIGHT);
    update_players();  // one walking frame: x + 2
    players[0].timer = 120;
    release_all_keys();
    for (int f = 0; f < 79; ++f) update_players();
    EXPECT_EQ(players[0].timer, 199);
    EXPECT_EQ(players[0].x, 5 * 16 + 2);
    update_players();  // 200: the stun is over, nothing moves this frame
    EXPECT_EQ(players[0].timer, 0);
    EXPECT_EQ(players[0].x, 5 * 16 + 2);
    update_players();
    EXPECT_EQ(players[0].x, 5 * 16 + 4);
    EXPECT_EQ(players[0].action, 1);
}

TEST(Players, InvulnerabilityCountsUpWhilePlaying) {
    reset_engine();
    load_open_room();
    place_player(0, 5, 3);
    players[0].timer = -3;
    for (int f = 0; f < 5; ++f) update_players();
    EXPECT_EQ(players[0].timer, 0);
}

TEST(Players, DeathFallRisesThenFallsOutOfView) {
    reset_engine();
    load_open_room();
    place_player(0, 5, 10);
    kill_player(0);
    std::vector<int> ys;
    for (int f = 0; f < 40; ++f) {
        update_players();
        ys.push_back(players[0].y);
    }
    // -8, -7, ... : the player rises first.
    EXPECT_EQ(ys[0], 160 - 8);
    EXPECT_EQ(ys[1], 160 - 15);
    EXPECT_EQ(players[0].dir, 10);  // the speed stops growing at 10
    EXPECT_GT(ys.back(), 199);
    EXPECT_LE(ys.back(), 199 + 10);
    EXPECT_EQ(ys[38], ys[39]);  // stays below the screen
    EXPECT_EQ(players[0].x, 5 * 16);
}

TEST(Players, OnlyPlayingPlayersTakeCommands) {
    for (int state : {player_dead, player_out}) {
        reset_engine(2);
        load_open_room();
        place_player(1, 5, 3);
        players[1].state = state;
        hold(SDL_SCANCODE_LALT);  // second player's down
        update_players();
        EXPECT_EQ(players[1].action, 0);
        EXPECT_EQ(players[1].y, 3 * 16);
    }
}

TEST(Players, DemoPlayerChoosesByTheCellInFront) {
    struct Case {
        int front, down, left, up;  // solid of the neighbours; the player faces right
        std::vector<int> randoms;
        int dir, action;
    };
    const Case cases[] = {
        {0, 0, 0, 0, {1}, dir_right, 1},                      // open: walks on (r % 4 != 0)
        {0, 0, 0, 0, {4, 1}, dir_left, 1},                    // open, turns: left is open
        {0, 1, 2, 1, {4, 0, 1}, dir_left, 2},                 // open, turns: down a wall, left a block: push
        {2, 0, 0, 0, {3}, dir_right, 2},                      // block in front: pushes (r % 3 == 0)
        {2, 1, 0, 2, {1, 0, 2, 1}, dir_left, 1},              // block, no push: only open cells count
        {1, 0, 1, 1, {2, 0}, dir_down, 1},                    // wall: looks for an open cell
        {1, 1, 1, 1, std::vector<int>(16, 0), dir_right, 0},  // sixteen failed tries: stays ready
    };
    for (const Case& c : cases) {
        reset_engine(1, mode_demo);
        load_grid({});
        place_player(0, 5, 2, dir_right);
        grid[cell_index(6, 2)].solid = static_cast<int8_t>(c.front);
        grid[cell_index(5, 3)].solid = static_cast<int8_t>(c.down);
        grid[cell_index(4, 2)].solid = static_cast<int8_t>(c.left);
        grid[cell_index(5, 1)].solid = static_cast<int8_t>(c.up);
        script_randoms(c.randoms);
        choose_player_action(0);
        EXPECT_EQ(players[0].dir, c.dir) << c.front << c.down << c.left << c.up;
        EXPECT_EQ(players[0].action, c.action) << c.front << c.down << c.left << c.up;
    }
}

TEST(Players, DemoPlayersDecidingInTheSameSecondDrawTheSameNumbers) {
    reset_engine(2, mode_demo);
    random_source = nullptr;
    load_open_room();
    place_player(0, 3, 3, dir_right);
    place_player(1, 12, 3, dir_right);
    for (int f = 0; f < 30; ++f) {
        choose_player_action(0);
        choose_player_action(1);
        EXPECT_EQ(players[0].dir, players[1].dir);
        EXPECT_EQ(players[0].action, players[1].action);
    }
    random_source = scripted_random;
}
