// Enemy shots: firing, flight, bouncing, bursts and their sprites.
#include "game/actors.h"

void fire_shot(int) {}
void update_shots() {}
int shot_sprite(int) { return -1; }
void draw_shots() {}
