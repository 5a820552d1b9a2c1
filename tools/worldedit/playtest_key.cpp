// The world editor's playtest key: the skilled player's runs of the stage shown, summed up for the status line.
#include "playtest_key.h"

#include "autoplay.h"

PlaytestFigures playtest_stage(World* world, int area, int stage) {
    current_world = world;
    const StageTrial trial = try_stage(area, stage, playtest_seeds);
    return PlaytestFigures{trial.runs, trial.cleared, trial.lives_lost, trial.idle_first_death};
}
