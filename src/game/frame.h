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

// What a step asks of the window besides the picture (FrameResult::effects), in this order.
constexpr int32_t frame_stop_music = 1;   // the stage is over (or the game)
constexpr int32_t frame_load_music = 2;   // a new area: its music loaded
constexpr int32_t frame_start_music = 4;  // play starts
constexpr int32_t frame_flush_keys = 8;   // a screen that waits for a key starts: the key queue emptied

// What a step tells its caller.
struct FrameResult {
    bool game_ends;   // the game is to end now: Escape in a demonstration, or the abort answered YES
    int32_t keys;     // the input's keys as the step tested them: Escape as tested (see frame_escape_live),
                      // and Left/Right/the answer keys as the abort question first looked at them
    int32_t effects;  // frame_stop_music, ...: replays and headless play leave them be
};

// Facts of a state the window's loop reads around the step: whether the next step plays a frame of
// play (the playfield is drawn before it, and a pause asked for by the window is taken), whether
// it looks for a key press (the area page, "GAME OVER"), and the frame slots its picture is shown.
bool step_plays(const GameState& state);
bool step_takes_any_key(const GameState& state);
int flow_slots(const GameState& state);

// The frame's input as the window reads it now: keys and controllers, the seconds the timer
// counted (taken), the wall clock. Takes a pending pause request.
FrameInput read_frame_input();

// While set, the step tests Escape on the keyboard as it stands after the frame's updates (the
// window's play: a message held inside the frame, such as the potion result, may take an Escape
// pressed meanwhile), and reports the keys so tested. Replays and headless play leave it clear.
extern thread_local bool frame_escape_live;

// While set, the window's loop (run_game_frame without an input, so play_game) takes each frame's
// input from here instead of the keyboard: a replay played through the loop.
extern thread_local FrameInput (*frame_input_source)();

// Plays one game frame of `state` from `input`, in the loop's order: the clock's seconds counted
// off, every update (players, sliding blocks, enemies, chasers, shots, items or the potion bonus,
// stage flow, clock events), then the Escape test (of the input's key, or the live one: see
// frame_escape_live). The re-seeding points read input.wall_seconds.
// The pause and the abort question are screens the step goes through frame by frame (GameState::
// flow): a pause stops the frame after the stage flow and a frame whose input has a fresh pause
// key plays the rest of it; Escape in a game asks the question, which takes each frame's keys
// until answered (frame_key_yes/no select, frame_key_escape answers NO, frame_key_answer the
// selection). Nothing inside a step waits for a key.
// Nothing else changes a game's state. The pictures around it (the playfield before, the objects
// after) are the caller's, as are the frame's two slots.
FrameResult step_game(GameState& state, const FrameInput& input);
