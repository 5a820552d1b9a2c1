// Area set-up, the area page, stage set-up and the stage intro.
#include "game/game.h"

void setup_area(int) {}
void show_area_intro() {}
void setup_stage(int, int) {}
void show_stage_intro() {}
