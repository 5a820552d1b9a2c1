// The playfield (cells, walls, blocks, shadows), the objects over it and the status line.
#include "game/game.h"

#include <cstdio>

void draw_playfield() {}
void draw_objects() {}
bool player_picture(int, int*, int*) { return false; }
void format_player_status(int, char* text, size_t size) {
    if (size > 0) text[0] = 0;
}
