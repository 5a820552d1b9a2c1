// The turn buffer: a direction pressed while a player walks is kept until the player reaches the
// next cell and taken there as if it were still held (off unless the player switches it on).
#pragma once

#include <cstdint>

#include "game/game_state.h"

// The replay header's flags bit that says the game was played with the buffer on.
constexpr uint32_t replay_flag_turn_buffer = 1;

// What the buffer keeps between frames: per player, the direction pressed during the walk (a
// control_* bit, 0 for none) and the controls of the frame before, to tell a new press.
struct TurnBuffer {
    int32_t kept[max_players];
    int32_t previous[max_players];
};

// Whether the game being played uses the buffer (set with its start), and its state.
extern thread_local bool turn_buffer_on;
extern thread_local TurnBuffer turn_buffer;
void clear_turn_buffer(TurnBuffer* buffer);

// The controls a human player's update takes in this frame, from the controls held now (`raw`):
// while the player walks, a direction newly pressed is kept (the last one pressed); on the frame
// the player is ready for a new command, what is kept is added to what is held and then
// forgotten. A player stunned, falling or out of play keeps nothing. The raw controls are what
// a recording keeps: the buffer, played again from them with the same setting, does the same.
int32_t turn_buffer_controls(TurnBuffer* buffer, int player, const Player& state, int32_t raw);
