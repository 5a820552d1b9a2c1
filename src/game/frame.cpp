// One game frame played from its input: the seconds of the stage clock, the updates in the loop's order, the Escape test.
#include "game/frame.h"

#include "game/game.h"
#include "game/random.h"
#include "shell/controllers.h"
#include "shell/shell.h"

namespace {

// The input of the frame being played (while step_game runs).
const FrameInput* stepping = nullptr;

int input_controls(int player) { return stepping->controls[player]; }

int64_t input_wall_seconds() { return stepping->wall_seconds; }

}  // namespace

bool frame_escape_live = false;
FrameInput (*frame_input_source)() = nullptr;
bool frame_waits_from_input = false;

int frame_abort_answer() {
    if (!stepping) return 0;
    const int32_t yes = frame_key_yes | frame_key_answer;
    return (stepping->keys & yes) == yes ? 1 : 0;
}

FrameInput read_frame_input() {
    FrameInput in{};
    for (int p = 0; p < max_players; ++p) in.controls[p] = read_controls(p);
    if (take_pause_request() || pause_held()) in.keys |= frame_key_pause;
    if (key_held(SDL_SCANCODE_ESCAPE)) in.keys |= frame_key_escape;
    if (key_held(SDL_SCANCODE_LEFT)) in.keys |= frame_key_yes;
    if (key_held(SDL_SCANCODE_RIGHT)) in.keys |= frame_key_no;
    if (key_held(SDL_SCANCODE_LCTRL) || key_held(SDL_SCANCODE_RETURN)) in.keys |= frame_key_answer;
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

    count_clock_seconds(input.clock_seconds);
    update_game_frame();
    FrameResult result{false, input.keys};
    if (frame_escape_live) {
        result.keys &= ~frame_key_escape;
        if (key_held(SDL_SCANCODE_ESCAPE)) result.keys |= frame_key_escape;
    }
    if ((result.keys & frame_key_escape) != 0) {
        if (game.mode == mode_demo || !escape_asks_to_abort) result.game_ends = true;
        else {
            const int answer = ask_abort();
            result.keys &= ~(frame_key_yes | frame_key_no | frame_key_answer);
            if (answer == 1) {
                result.keys |= frame_key_yes | frame_key_answer;
                result.game_ends = true;
            }
        }
    }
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
