// Players: once-per-frame movement, push sequence and timers; human and demonstration commands.
#include "game/game.h"

void update_players() {}
void choose_player_action(int) {}
