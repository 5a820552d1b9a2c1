// The turn buffer: a direction tapped while walking is taken at the next cell when it is on, lost
// when it is off (as the game always played); what it keeps, frame by frame.
#include <gtest/gtest.h>

#include "game/turn_buffer.h"
#include "test_engine_fixture.h"

using namespace fixture;

namespace {

const char* const open_room[] = {"####################", "#..................#", "#..................#",
                                 "#..................#"};

void load_open_room() {
    load_grid({open_room[0], open_room[1], open_room[2], open_room[3], open_room[1], open_room[1], open_room[0]});
}

struct BufferOff {
    ~BufferOff() {
        turn_buffer_on = false;
        clear_turn_buffer(&turn_buffer);
    }
};

}  // namespace

TEST(TurnBuffer, ATapWhileWalkingTurnsAtTheNextCellOnlyWithTheBufferOn) {
    BufferOff restore;
    struct Case {
        bool on;
        int tap_from, tap_frames;  // frames of the walk (1..7 after the first) the tap is held in
        int dir_after;             // the player's direction at the frame after the arrival
        int col_after, row_after;  // the cell it walks to then (its position 8 frames later)
    } cases[] = {
        {true, 3, 2, dir_down, 6, 4},   // a tap in the middle of the step: down at (6, 3)
        {true, 1, 1, dir_down, 6, 4},   // in its second frame
        {true, 7, 1, dir_down, 6, 4},   // in its last frame
        {false, 3, 2, dir_right, 7, 3}, // off: the tap is gone by the cell, right goes on
        {false, 1, 1, dir_right, 7, 3},
    };
    for (const Case& c : cases) {
        reset_engine();
        load_open_room();
        turn_buffer_on = c.on;
        clear_turn_buffer(&turn_buffer);
        place_player(0, 5, 3, dir_right);
        players[0].timer = 0;
        hold(SDL_SCANCODE_RIGHT);
        // Frame 0 sets off to the right; frames 0..7 walk from (5, 3) to (6, 3); Down is held in
        // some of those after the first.
        update_players();
        for (int f = 1; f <= 7; ++f) {
            hold(SDL_SCANCODE_DOWN, f >= c.tap_from && f < c.tap_from + c.tap_frames);
            update_players();
        }
        ASSERT_EQ(players[0].x, 6 * 16) << c.on << " " << c.tap_from;
        ASSERT_EQ(players[0].action, action_ready);
        hold(SDL_SCANCODE_DOWN, false);
        update_players();
        EXPECT_EQ(players[0].dir, c.dir_after) << c.on << " " << c.tap_from;
        for (int f = 2; f <= 8; ++f) update_players();
        EXPECT_EQ(players[0].x, c.col_after * 16) << c.on << " " << c.tap_from;
        EXPECT_EQ(players[0].y, c.row_after * 16) << c.on << " " << c.tap_from;
    }
}

TEST(TurnBuffer, WhatIsKeptFrameByFrame) {
    // One player's frames: its action and timer, the raw controls, what the update takes.
    struct Frame {
        int action, timer, state;
        int32_t raw, taken;
    };
    const int32_t R = control_right, D = control_down, L = control_left, U = control_up, A = control_action;
    const struct {
        const char* what;
        std::vector<Frame> frames;
    } cases[] = {
        {"a held key is not kept: let go before the cell, the walk stops there",
         {{action_ready, 0, 0, R, R}, {action_walk, 0, 0, R, R}, {action_walk, 0, 0, 0, 0}, {action_ready, 0, 0, 0, 0}}},
        {"pressed again during the walk: one more cell",
         {{action_walk, 0, 0, 0, 0}, {action_walk, 0, 0, R, R}, {action_walk, 0, 0, 0, 0}, {action_ready, 0, 0, 0, R}}},
        {"the last tap wins",
         {{action_walk, 0, 0, D, D}, {action_walk, 0, 0, 0, 0}, {action_walk, 0, 0, U, U},
          {action_ready, 0, 0, 0, U}}},
        {"added to what is held: the game's order decides",
         {{action_ready, 0, 0, R, R}, {action_walk, 0, 0, R | L, R | L}, {action_walk, 0, 0, R, R}, {action_ready, 0, 0, R, R | L}}},
        {"taken once", {{action_walk, 0, 0, D, D}, {action_ready, 0, 0, 0, D}, {action_ready, 0, 0, 0, 0}}},
        {"a push is not kept", {{action_walk, 0, 0, A, A}, {action_ready, 0, 0, 0, 0}}},
        {"nothing kept through a push sequence",
         {{action_walk, 0, 0, D, D}, {action_push_start + 1, 0, 0, 0, 0}, {action_ready, 0, 0, 0, 0}}},
        {"a stun forgets", {{action_walk, 0, 0, D, D}, {action_walk, 120, 0, 0, 0}, {action_ready, 0, 0, 0, 0}}},
        {"a fall forgets",
         {{action_walk, 0, 0, L, L}, {action_walk, 201, player_dead, 0, 0}, {action_ready, -120, 0, 0, 0}}},
        {"invulnerable players keep", {{action_walk, -50, 0, D, D}, {action_ready, -49, 0, 0, D}}},
    };
    for (const auto& c : cases) {
        TurnBuffer buffer;
        clear_turn_buffer(&buffer);
        int n = 0;
        for (const Frame& f : c.frames) {
            Player pl{};
            pl.action = f.action;
            pl.timer = f.timer;
            pl.state = f.state;
            EXPECT_EQ(turn_buffer_controls(&buffer, 1, pl, f.raw), f.taken) << c.what << ", frame " << n;
            ++n;
        }
    }
}
