// Blocks: the push (break or slide) and sliding blocks crushing what lies in their way.
#include "game/game.h"

void push_block(int) {}
void update_sliding_blocks() {}
