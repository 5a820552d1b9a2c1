// Enemies: appearing, deciding on a cell, moving by kind, touching, dying and landing as fruit.
#include "game/actors.h"

void update_enemies() {}
void kill_enemy(int) {}
int enemy_sprite(int) { return -1; }
void draw_enemies() {}
void draw_lightning() {}
