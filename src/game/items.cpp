// Items and bonuses: ageing, pick-up and effects, the bomb, the potion bonus and item drawing.
#include "game/actors.h"

void update_items() {}
void update_potion_bonus() {}
void draw_items() {}
