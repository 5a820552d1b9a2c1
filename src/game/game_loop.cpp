// A whole game: the frame loop, the stage flow, pause, the abort question and the stage outcome.
#include "game/game.h"

void play_game(int, int, int, int) {}
void update_stage_flow() {}
int ask_abort() { return 0; }
StageOutcome judge_stage() { return stage_lost; }
bool no_blocks_left() { return false; }
