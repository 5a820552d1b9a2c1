// Benchmark of playtest: a world of 100 stages (the default world's areas repeated to 20) played under 8 seeds; prints the time it took and the runs per second.
//
//     bench/playtest_speed [RUN_DIR] [PLAYTEST]    (defaults: run, tools/playtest/playtest, from the build folder)
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "world/world_file.h"

int main(int argc, char** argv) {
    const std::string run_dir = argc > 1 ? argv[1] : "run";
    const std::string playtest = argc > 2 ? argv[2] : "tools/playtest/playtest";
    World* source = load_world((run_dir + "/world/GLIMBER2.GLD").c_str());
    if (!source || source->area_count <= 0) {
        std::printf("cannot read %s/world/GLIMBER2.GLD\n", run_dir.c_str());
        return 1;
    }
    // Twenty areas, each a copy of one of the default world's, with passwords of their own.
    World big{};
    std::vector<Area> areas(20);
    big.area_count = 20;
    big.areas = areas.data();
    std::snprintf(big.title, sizeof big.title, "PLAYTEST BENCH");
    for (int a = 0; a < 20; a++) {
        areas[a] = source->areas[a % source->area_count];
        char password[8];
        std::snprintf(password, sizeof password, "B%03d", a);
        std::memcpy(big.passwords[a], password, 4);
    }
    const char* path = "/tmp/g2_playtest_bench.GLD";
    if (!write_world(big, path)) {
        std::printf("cannot write %s\n", path);
        return 1;
    }
    timeval start, end;
    gettimeofday(&start, nullptr);
    const std::string command = playtest + " " + path + " --seeds 8 > /dev/null";
    const int status = std::system(command.c_str());
    gettimeofday(&end, nullptr);
    rusage children{};
    getrusage(RUSAGE_CHILDREN, &children);
    const double wall = double(end.tv_sec - start.tv_sec) + (end.tv_usec - start.tv_usec) / 1e6;
    const double cpu = children.ru_utime.tv_sec + children.ru_utime.tv_usec / 1e6 + children.ru_stime.tv_sec +
        children.ru_stime.tv_usec / 1e6;
    // The runs are threads of the one playtest process: its processor time is all of theirs.
    const int runs = 100 * 8;
    std::printf("playtest, 100 stages x 8 seeds, default frame budget: %.2f s wall, %.2f s processor (status %d)\n",
                wall, cpu, WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    std::printf("%.1f runs per second of wall clock, %.1f per second of processor time\n", runs / wall,
                cpu > 0 ? runs / cpu : 0.0);
    std::remove(path);
    free_world(source);
    return 0;
}
