// Stage runs shared among worker processes: each worker plays every n-th run and sends its results back as text lines.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "autoplay.h"

namespace {

// A run travels from a worker to the parent as one line of text.
void send_run(FILE* out, size_t task, const StageRun& r) {
    std::fprintf(out, "%zu %d %.17g %d %d %d %d %d %.17g %.17g %d %d %d\n", task, r.cleared ? 1 : 0, r.clear_seconds,
                 r.kills, r.lives_lost, r.items, r.clock_out ? 1 : 0, r.frame_limit ? 1 : 0, r.seconds,
                 r.first_death_seconds, r.wall_frames, r.wall_col, r.wall_row);
}

bool receive_run(const char* line, size_t* task, StageRun* r) {
    int cleared = 0, clock_out = 0, capped = 0;
    const int n = std::sscanf(line, "%zu %d %lg %d %d %d %d %d %lg %lg %d %d %d", task, &cleared, &r->clear_seconds,
                              &r->kills, &r->lives_lost, &r->items, &clock_out, &capped, &r->seconds,
                              &r->first_death_seconds, &r->wall_frames, &r->wall_col, &r->wall_row);
    r->cleared = cleared != 0;
    r->clock_out = clock_out != 0;
    r->frame_limit = capped != 0;
    return n == 13;
}

StageRun play(const RunTask& t) { return play_stage_run(t.area, t.stage, t.seed, t.options); }

}  // namespace

int processor_count() {
    const long n = sysconf(_SC_NPROCESSORS_ONLN);
    return int(std::max(1L, std::min(64L, n)));
}

bool play_runs(const std::vector<RunTask>& tasks, int jobs, std::vector<StageRun>* results) {
    results->assign(tasks.size(), StageRun{});
    jobs = std::max(1, std::min(jobs, int(tasks.size())));
    if (jobs <= 1) {
        for (size_t t = 0; t < tasks.size(); ++t) (*results)[t] = play(tasks[t]);
        return true;
    }
    std::fflush(stdout);
    std::vector<pid_t> workers;
    std::vector<FILE*> pipes;
    bool ok = true;
    for (int j = 0; j < jobs; ++j) {
        int fd[2];
        if (pipe(fd) != 0) {
            ok = false;
            break;
        }
        const pid_t pid = fork();
        if (pid < 0) {
            close(fd[0]);
            close(fd[1]);
            ok = false;
            break;
        }
        if (pid == 0) {
            close(fd[0]);
            for (FILE* other : pipes) std::fclose(other);
            FILE* out = fdopen(fd[1], "w");
            if (!out) _exit(1);
            for (size_t t = size_t(j); t < tasks.size(); t += size_t(jobs)) send_run(out, t, play(tasks[t]));
            _exit(std::fclose(out) == 0 ? 0 : 1);
        }
        close(fd[1]);
        workers.push_back(pid);
        FILE* in = fdopen(fd[0], "r");
        if (!in) {
            close(fd[0]);
            ok = false;
        }
        pipes.push_back(in);
    }
    size_t received = 0;
    for (FILE* in : pipes) {
        if (!in) continue;
        char line[512];
        while (std::fgets(line, sizeof line, in)) {
            size_t task = 0;
            StageRun r;
            if (!receive_run(line, &task, &r) || task >= tasks.size()) continue;
            (*results)[task] = r;
            ++received;
        }
        std::fclose(in);
    }
    for (pid_t pid : workers) {
        int status = 0;
        if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) ok = false;
    }
    return ok && received == tasks.size();
}
