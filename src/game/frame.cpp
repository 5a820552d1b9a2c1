// One frame of a game played from its input (the step), and the input as the window reads it.
#include "game/frame.h"

#include "game/game.h"
#include "game/random.h"
#include "shell/controllers.h"
#include "shell/shell.h"

namespace {

// The input of the frame being played (while step_game runs).
thread_local const FrameInput* stepping = nullptr;

int input_controls(int player) { return stepping->controls[player]; }

int64_t input_wall_seconds() { return stepping->wall_seconds; }

}  // namespace

// Per thread, as the game being stepped.
thread_local bool frame_escape_live = false;
thread_local FrameInput (*frame_input_source)() = nullptr;

FrameInput read_frame_input() {
    FrameInput in{};
    for (int p = 0; p < max_players; ++p) in.controls[p] = read_controls(p);
    // A pause asked for by the window (focus lost, a controller out) waits for play: a pause or the
    // question on screen leaves it be, and only a fresh press ends a pause.
    if ((step_plays(game_state) && take_pause_request()) || pause_held()) in.keys |= frame_key_pause;
    if (key_held(SDL_SCANCODE_ESCAPE)) in.keys |= frame_key_escape;
    if (key_held(SDL_SCANCODE_LEFT)) in.keys |= frame_key_yes;
    if (key_held(SDL_SCANCODE_RIGHT)) in.keys |= frame_key_no;
    if (key_held(SDL_SCANCODE_LCTRL) || key_held(SDL_SCANCODE_RETURN)) in.keys |= frame_key_answer;
    // Only the area page and "GAME OVER" look for a key press (the events up to it are taken).
    if (step_takes_any_key(game_state) && poll_key_pressed()) in.keys |= frame_key_any;
    in.clock_seconds = take_clock_ticks();
    in.wall_seconds = wall_clock_seconds();
    return in;
}

bool frame_pause_asked() {
    if (stepping) return (stepping->keys & frame_key_pause) != 0;
    return take_pause_request() || pause_held();
}

FrameResult step_game(GameState& state, const FrameInput& input) {
    // The engine plays the process's running game; another state is played in its place.
    const bool running_game = &state == &game_state;
    GameState kept;
    if (!running_game) {
        kept = game_state;
        game_state = state;
    }
    const FrameInput* const outer = stepping;
    int (*const controls_before)(int) = controls_source;
    int64_t (*const wall_clock_before)() = wall_clock_source;
    stepping = &input;
    controls_source = input_controls;
    wall_clock_source = input_wall_seconds;

    FrameResult result{false, input.keys, 0};
    step_flow(input, &result);
    clamp_scores();  // as the status line of the frame (or of the abort question) did

    stepping = outer;
    controls_source = controls_before;
    wall_clock_source = wall_clock_before;
    if (!running_game) {
        state = game_state;
        game_state = kept;
    }
    return result;
}
