// glimber2-replay: tells what a replay file holds and checks it by playing it headless.
//
//   replay info FILE                    the header: game version, world, players, start, length
//   replay verify FILE [--world W.GLD]  plays it on its world (found below ./world unless given) and
//                                       prints each stage's result and time and the final scores
//
// Status: 0 when the replay played as recorded, 1 when a state hash differs from the recorded one,
// 2 for a wrong command line or a replay that cannot be played here (one line says why).
#include <getopt.h>

#include <cstdio>
#include <cstring>

#include "base/log.h"
#include "base/replay_file.h"
#include "game/replay.h"
#include "game/replay_play.h"
#include "world/world_file.h"

namespace {

void usage(FILE* out) {
    std::fprintf(out,
                 "usage: glimber2-replay info FILE\n"
                 "       glimber2-replay verify FILE [--world WORLD.GLD]\n");
}

void print_header(const char* path, const Replay& replay) {
    const ReplayHeader& h = replay.header;
    const long ms = static_cast<long>(h.frame_count) * 34;
    std::printf("replay %s\n", path);
    std::printf("game version %s\n", h.game_version);
    std::printf("world %s (hash %016llx)\n", h.world_name, static_cast<unsigned long long>(h.world_hash));
    std::printf("%s game, %d player%s, from %d-%d\n", h.mode == 1 ? "demonstration" : "normal", h.player_count,
                h.player_count == 1 ? "" : "s", h.area + 1, h.stage + 1);
    std::printf("settings %08x\n", h.flags);
    std::printf("%u frames (%ld:%02ld), %zu state hashes\n", h.frame_count, ms / 60000, ms / 1000 % 60,
                replay.checkpoints.size());
}

}  // namespace

int main(int argc, char** argv) {
    set_log_hook(print_log_line);
    const char* world = nullptr;
    static const option options[] = {{"world", required_argument, nullptr, 'w'},
                                     {"help", no_argument, nullptr, 'h'},
                                     {nullptr, 0, nullptr, 0}};
    for (int c; (c = getopt_long(argc, argv, "h", options, nullptr)) != -1;) {
        if (c == 'w') {
            world = optarg;
        } else if (c == 'h') {
            usage(stdout);
            return 0;
        } else {
            usage(stderr);
            return 2;
        }
    }
    if (argc - optind != 2 || (std::strcmp(argv[optind], "info") != 0 && std::strcmp(argv[optind], "verify") != 0)) {
        usage(stderr);
        return 2;
    }
    const bool verify = std::strcmp(argv[optind], "verify") == 0;
    const char* path = argv[optind + 1];
    Replay replay;
    char message[1024];
    if (replay_read_file(path, &replay, message, sizeof message) != replay_ok) {
        std::printf("%s\n", message);
        return 2;
    }
    if (!verify) {
        print_header(path, replay);
        return 0;
    }
    return verify_replay(path, replay, world, "./world");
}
