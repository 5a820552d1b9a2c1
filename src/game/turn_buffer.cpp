// The turn buffer: directions pressed during a walk, taken at the next cell.
#include "game/turn_buffer.h"

#include "game/game.h"
#include "shell/shell.h"

thread_local bool turn_buffer_on = false;
thread_local TurnBuffer turn_buffer = {};

void clear_turn_buffer(TurnBuffer* buffer) { *buffer = TurnBuffer{}; }

int32_t turn_buffer_controls(TurnBuffer* buffer, int player, const Player& state, int32_t raw) {
    if (player < 0 || player >= max_players) return raw;
    constexpr int32_t directions = control_down | control_left | control_up | control_right;
    int32_t& kept = buffer->kept[player];
    const int32_t pressed = raw & directions & ~buffer->previous[player];
    buffer->previous[player] = raw;
    const bool playing = state.state == 0 && state.timer <= 0;
    if (!playing) {
        kept = 0;
        return raw;
    }
    if (state.action == action_walk) {
        if (pressed) kept = pressed;
        return raw;
    }
    if (state.action == action_ready) {
        const int32_t taken = raw | kept;
        kept = 0;
        return taken;
    }
    // The push sequence: nothing is kept through it.
    kept = 0;
    return raw;
}
