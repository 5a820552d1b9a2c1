// Stage clock events: the hurry-up warning, the potion bonus time-out and the time-out chasers.
#include "game/actors.h"

void update_clock_events() {}
void update_chasers() {}
void draw_chasers() {}
