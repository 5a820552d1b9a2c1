// Stage runs played side by side: threads in this process take the runs one after another and write their results in place.
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>

#include "autoplay.h"
#include "game/game_state.h"
#include "gfx/gfx.h"

namespace {

// The runs, their results and the index of the next run nobody has taken yet.
struct Runs {
    const std::vector<RunTask>* tasks;
    std::vector<StageRun>* results;
    std::atomic<size_t> next{0};
};

// Plays runs until none is left. Each run starts its game afresh from its seed (start_headless),
// so which thread plays it, and after what, changes nothing in its result.
void take_runs(Runs* runs) {
    for (;;) {
        const size_t t = runs->next.fetch_add(1);
        if (t >= runs->tasks->size()) return;
        const RunTask& task = (*runs->tasks)[t];
        (*runs->results)[t] = play_stage_run(task.area, task.stage, task.seed, task.options);
    }
}

// A thread of its own: its game records are its own (thread_local), and it draws into copies of
// the caller's screen and sprite sheet, as stage set-up and play draw.
struct Helper {
    pthread_t thread;
    bool started;
    Runs* runs;
    DrawingSurfaces surfaces;
};

void* helper_main(void* argument) {
    Helper* helper = static_cast<Helper*>(argument);
    bind_game_names();
    use_drawing_surfaces(helper->surfaces);
    take_runs(helper->runs);
    use_drawing_surfaces(DrawingSurfaces{nullptr, nullptr});
    return nullptr;
}

}  // namespace

int processor_count() {
    const long n = sysconf(_SC_NPROCESSORS_ONLN);
    return int(std::max(1L, std::min(64L, n)));
}

bool play_runs(const std::vector<RunTask>& tasks, int jobs, std::vector<StageRun>* results) {
    results->assign(tasks.size(), StageRun{});
    jobs = std::max(1, std::min(jobs, int(tasks.size())));
    Runs runs;
    runs.tasks = &tasks;
    runs.results = results;
    if (jobs <= 1) {
        take_runs(&runs);
        return true;
    }
    std::vector<Helper> helpers(static_cast<size_t>(jobs));
    int started = 0;
    for (Helper& h : helpers) {
        h.runs = &runs;
        h.surfaces = copy_drawing_surfaces();
        h.started = pthread_create(&h.thread, nullptr, helper_main, &h) == 0;
        started += h.started ? 1 : 0;
    }
    // Should no thread start, or fewer than asked, the runs left are played here as well.
    if (started < jobs) take_runs(&runs);
    for (Helper& h : helpers) {
        if (h.started) pthread_join(h.thread, nullptr);
        free_drawing_surfaces(&h.surfaces);
    }
    return true;
}
