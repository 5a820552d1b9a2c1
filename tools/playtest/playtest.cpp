// playtest: plays every stage of a world headless with the demonstration player under fixed seeds and prints how each one went.
#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "../common/game_data.h"
#include "game/game.h"
#include "game/game_state.h"
#include "game/headless.h"
#include "game/random.h"
#include "gfx/gfx.h"
#include "shell/shell.h"
#include "world/world_file.h"

namespace {

// A game frame is two frame slots of 17 ms of simulated time.
constexpr uint32_t frame_ms = 2 * frame_slot_ms;

// What one run of a stage (one seed) gave.
struct Run {
    bool cleared = false;
    double clear_seconds = 0;  // from the start of the run to the fall of the last enemy
    int kills = 0;
    int lives_lost = 0;
    int items = 0;
    bool clock_out = false;
    bool frame_limit = false;
    double seconds = 0;  // game time played
};

struct Options {
    int seeds = 8;
    int frames = 20000;
    int players = 1;
    int only_area = -1;  // 0-based, -1 for all
};

// Plays area a, stage s as a demonstration game of one seed: attempts follow each other as in
// a game until the stage is cleared, the players have no life left, or the frame budget is used.
Run play_stage(int a, int s, int seed, const Options& opt) {
    Run run;
    start_headless(1000000 + int64_t(seed) * 86413, uint32_t(seed) * 2654435761u + 1);
    headless_drawing = false;  // a demonstration's records come out the same without the pictures
    headless_new_game(mode_demo, a, s, opt.players);
    int frames = 0;
    for (;;) {
        bool last_enemy_fell = false;
        StepResult step{};
        while (!step.stage_over && frames < opt.frames) {
            int item_kind[item_slot_count];
            for (int i = 0; i < item_slot_count; ++i) item_kind[i] = item_slots[i].kind;
            int enemy_kind[enemy_slots];
            for (int i = 0; i < enemy_slots; ++i) enemy_kind[i] = enemies[i].kind;
            const int mode_before = game.mode;
            const int phase_before = game.phase;

            step = headless_step(0, 0);
            ++frames;

            for (int i = 0; i < enemy_slots; ++i)
                if (enemy_kind[i] > 0 && enemies[i].kind < 0) ++run.kills;
            run.lives_lost += step.lives_lost;
            for (int i = 0; i < item_slot_count; ++i) {
                const int before = item_kind[i], now = item_slots[i].kind;
                const bool collectable = before >= item_letter_b && before <= item_last;
                if (collectable && now >= item_points) ++run.items;  // points shown
                else if (collectable && phase_before == phase_potion_bonus && now == item_none) ++run.items;
                else if (before == item_skip && game.phase == phase_stage_over && phase_before != phase_stage_over)
                    ++run.items;
                else if (before == item_potion && mode_before != mode_potion && game.mode == mode_potion) ++run.items;
            }
            if (stage_time.load() <= 0) run.clock_out = true;
            if (!last_enemy_fell && phase_before <= phase_play && game.phase > phase_play &&
                game.phase != phase_all_down + 1 && game.phase != phase_all_down) {
                // The last enemy fell (phase 200 or the item rain's 1) or a skip item was taken.
                if (game.enemies_left <= 0 || game.phase >= phase_stage_over) {
                    last_enemy_fell = true;
                    run.clear_seconds = frames * frame_ms / 1000.0;
                }
            }
        }
        if (!step.stage_over) {
            clock_running.store(0);
            run.frame_limit = true;
            break;
        }
        if (step.outcome == stage_cleared) {
            run.cleared = true;
            if (!last_enemy_fell) run.clear_seconds = frames * frame_ms / 1000.0;
            break;
        }
        if (step.outcome == stage_game_over) break;
        headless_setup_stage(a, s);
    }
    stop_headless();
    run.seconds = frames * frame_ms / 1000.0;
    return run;
}

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

bool parse_count(const char* text, int lo, int hi, int* out) {
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (!end || *end != '\0' || v < lo || v > hi) return false;
    *out = int(v);
    return true;
}

void usage() {
    std::printf(
        "usage: playtest WORLD.GLD [--seeds N] [--frames N] [--players 1|2] [--area A]\n"
        "  plays every stage (or those of area A) with the demonstration player, once per\n"
        "  seed (default 8), each run at most N frames of 34 ms (default 20000)\n");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        usage();
        return 0;
    }
    if (argc < 2) {
        usage();
        return 2;
    }
    Options opt;
    for (int i = 2; i < argc; i += 2) {
        const bool has_value = i + 1 < argc;
        bool ok = has_value;
        if (ok && std::strcmp(argv[i], "--seeds") == 0) {
            ok = parse_count(argv[i + 1], 1, 1000, &opt.seeds);
        } else if (ok && std::strcmp(argv[i], "--frames") == 0) {
            ok = parse_count(argv[i + 1], 1, 10000000, &opt.frames);
        } else if (ok && std::strcmp(argv[i], "--players") == 0) {
            ok = parse_count(argv[i + 1], 1, 2, &opt.players);
        } else if (ok && std::strcmp(argv[i], "--area") == 0) {
            ok = parse_count(argv[i + 1], 1, 65535, &opt.only_area);
            opt.only_area -= 1;
        } else {
            ok = false;
        }
        if (!ok) {
            usage();
            return 2;
        }
    }
    // Headless: no window, no sound device; nothing is drawn that anyone sees.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    if (!create_screen_surface()) {
        std::printf("cannot make the screen surface: %s\n", SDL_GetError());
        return 1;
    }
    if (!tooldata::load_world_quietly(argv[1])) return 1;
    const int areas = current_world->area_count;
    if (areas <= 0) {
        std::printf("%s: the world has no areas\n", argv[1]);
        return 1;
    }
    if (opt.only_area >= areas) {
        std::printf("%s: no area %d (the world has %d)\n", argv[1], opt.only_area + 1, areas);
        return 1;
    }
    std::printf("# %s: %d seed%s, at most %d frames (%.0f s) a run, %d player%s\n", argv[1], opt.seeds,
                opt.seeds == 1 ? "" : "s", opt.frames, opt.frames * frame_ms / 1000.0, opt.players,
                opt.players == 1 ? "" : "s");
    std::printf("%-7s %8s %9s %10s %10s %6s %9s %9s %10s\n", "stage", "cleared", "median_s", "kills/min", "lives_lost",
                "items", "clock_out", "frame_cap", "s_per_life");
    const clock_t started = clock();
    for (int a = 0; a < areas; ++a) {
        if (opt.only_area >= 0 && a != opt.only_area) continue;
        for (int s = 0; s < world_area_stages; ++s) {
            std::vector<double> clear_times;
            int cleared = 0, kills = 0, lives = 0, items = 0, clock_out = 0, capped = 0;
            double seconds = 0;
            for (int seed = 0; seed < opt.seeds; ++seed) {
                const Run r = play_stage(a, s, seed, opt);
                if (r.cleared) {
                    ++cleared;
                    clear_times.push_back(r.clear_seconds);
                }
                kills += r.kills;
                lives += r.lives_lost;
                items += r.items;
                clock_out += r.clock_out;
                capped += r.frame_limit;
                seconds += r.seconds;
            }
            char label[24], share[24], med[24];
            std::snprintf(label, sizeof label, "%d-%d", a + 1, s + 1);
            std::snprintf(share, sizeof share, "%d/%d", cleared, opt.seeds);
            if (clear_times.empty()) std::snprintf(med, sizeof med, "-");
            else std::snprintf(med, sizeof med, "%.1f", median(clear_times));
            char per_life[24];
            if (lives > 0) std::snprintf(per_life, sizeof per_life, "%.1f", seconds / lives);
            else std::snprintf(per_life, sizeof per_life, "-");
            std::printf("%-7s %8s %9s %10.2f %10.2f %6.2f %6d/%-2d %6d/%-2d %10s\n", label, share, med,
                        seconds > 0 ? kills * 60.0 / seconds : 0.0, double(lives) / opt.seeds,
                        double(items) / opt.seeds, clock_out, opt.seeds, capped, opt.seeds, per_life);
            std::fflush(stdout);
        }
    }
    std::printf("# %.1f s of processor time\n", double(clock() - started) / CLOCKS_PER_SEC);
    return 0;
}
