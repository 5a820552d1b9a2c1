// One frame of play: everything from outside that a frame reads, and the step that plays it.
#pragma once

#include <cstdint>

#include "game/game_state.h"

// Keys of a frame besides the players' controls (FrameInput::keys).
constexpr int32_t frame_key_pause = 1;    // a pause key pressed, or a pause asked for (focus lost, controller out)
constexpr int32_t frame_key_escape = 2;   // Escape held: a demonstration ends, a game asks whether to abort
constexpr int32_t frame_key_yes = 4;      // Left held: the abort question's YES
constexpr int32_t frame_key_no = 8;       // Right held: its NO
constexpr int32_t frame_key_answer = 16;  // left Ctrl or Return held: answers the question
constexpr int32_t frame_key_any = 32;     // a key pressed: ends the area page and "GAME OVER"

// Everything from outside that one game frame reads. The window fills it from the keyboard, the
// controllers, the stage clock's timer and the wall clock (read_frame_input); headless play from
// its simulated clock; a replay from its file.
struct FrameInput {
    int32_t controls[max_players];  // the players' control masks (control_action, control_down, ... of shell.h)
    int32_t keys;                   // frame_key_* bits
    int32_t clock_seconds;          // seconds of the stage clock's timer that fell since the last frame
    int64_t wall_seconds;           // the wall-clock second the generator re-seeds from in this frame
};

// What a step tells its caller.
struct FrameResult {
    bool game_ends;  // the game is to end now: Escape in a demonstration, or the abort answered YES
    int32_t keys;    // the input's keys as the step tested them: Escape as tested (see frame_escape_live),
                     // and when the abort question was asked frame_key_yes | frame_key_answer for YES
};

// The frame's input as the window reads it now: keys and controllers, the seconds the timer
// counted (taken), the wall clock. Takes a pending pause request.
FrameInput read_frame_input();

// While set, the step tests Escape on the keyboard as it stands after the frame's updates (the
// window's play: a message held inside the frame, such as the potion result, may take an Escape
// pressed meanwhile), and reports the keys so tested. Replays and headless play leave it clear.
extern bool frame_escape_live;

// While set, the window's loop (run_game_frame without an input, so play_game) takes each frame's
// input from here instead of the keyboard: a replay played through the loop.
extern FrameInput (*frame_input_source)();

// While set, nothing inside a step waits for a key: a pause starts and ends within its frame, and
// the abort question takes its answer from the input (YES when frame_key_yes and frame_key_answer
// are both set), as a replay recorded them.
extern bool frame_waits_from_input;

// The abort question's answer in the frame being stepped while frame_waits_from_input.
int frame_abort_answer();

// Plays one game frame of `state` from `input`, in the loop's order: the clock's seconds counted
// off, every update (players, sliding blocks, enemies, chasers, shots, items or the potion bonus,
// stage flow, clock events), then the Escape test (of the input's key, or the live one: see
// frame_escape_live). The re-seeding points read input.wall_seconds.
// Nothing else changes a game's state. The pictures around it (the playfield before, the objects
// after) are the caller's, as are the frame's two slots.
FrameResult step_game(GameState& state, const FrameInput& input);
