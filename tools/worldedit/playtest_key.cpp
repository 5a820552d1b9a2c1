// The world editor's playtest key: the skilled and the novice player's runs of the stage shown, summed up for the status line.
#include "playtest_key.h"

#include <vector>

#include "autoplay.h"

PlaytestFigures playtest_stage(World* world, int area, int stage) {
    current_world = world;
    PlaytestFigures f{0, 0, 0, -1};
    if (!world || area < 0 || area >= world->area_count || stage < 0 || stage >= world_area_stages) return f;
    // The runs try_stage plays (the skilled player and one who stands still, seed by seed), shared
    // among threads, one per processor: the figures are the same, sooner.
    std::vector<RunTask> tasks;
    add_trial_tasks(&tasks, area, stage, playtest_seeds);
    std::vector<StageRun> runs;
    if (!play_runs(tasks, processor_count(), &runs)) {
        // A worker could not start or stopped short: the runs one after the other, here.
        const StageTrial t = try_stage(area, stage, playtest_seeds);
        return PlaytestFigures{t.runs, t.cleared, t.lives_lost, t.idle_first_death, t.novice_cleared};
    }
    f.novice_cleared = 0;
    for (size_t i = 0; i + trial_runs_per_seed <= runs.size(); i += trial_runs_per_seed) {
        f.runs += 1;
        f.cleared += runs[i].cleared ? 1 : 0;
        f.lives_lost += runs[i].lives_lost;
        const double d = runs[i + 1].first_death_seconds;
        if (d >= 0 && (f.idle_seconds < 0 || d < f.idle_seconds)) f.idle_seconds = d;
        f.novice_cleared += runs[i + 2].cleared ? 1 : 0;
    }
    return f;
}
