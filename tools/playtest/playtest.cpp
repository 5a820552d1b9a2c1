// playtest: plays every stage of a world headless with a computer player under fixed seeds and prints how each one went.
#include <SDL.h>
#include <getopt.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../autoplay/autoplay.h"
#include "../common/game_data.h"
#include "../common/image_io.h"
#include "../common/wall_watch.h"
#include "game/game_state.h"
#include "gfx/gfx.h"
#include "shell/shell.h"
#include "world/world_file.h"

namespace {

// Settings from the command line. seeds is how many runs each stage gets, with seeds first_seed,
// first_seed+1 and so on. frames caps each run. only_area and only_stage are stored 0-based,
// though they are typed 1-based. png and data stay null unless --png and --data are given.
struct Options {
    int seeds = 8;
    int first_seed = 0;
    int frames = 20000;
    int players = 1;
    int only_area = -1;   // 0-based, -1 for all
    int only_stage = -1;  // 0-based, -1 for all
    int jobs = 0;         // 0: one per processor
    Autoplayer who = Autoplayer::skilled;
    const char* png = nullptr;
    const char* data = nullptr;
};

// Any value not listed, Autoplayer::skilled included, is named "skilled".
const char* player_name(Autoplayer who) {
    switch (who) {
    case Autoplayer::demo: return "demonstration";
    case Autoplayer::idle: return "idle";
    case Autoplayer::novice: return "novice";
    default: return "skilled";
    }
}

// One stage of the table and the runs played on it, one per seed.
struct StageRow {
    // area and stage are 0-based and are printed with 1 added. runs stays empty until play_all
    // fills it with one entry per seed, in seed order.
    int area, stage;
    std::vector<StageRun> runs;
};

// Plays every (stage, seed) run, shared among `jobs` threads.
bool play_all(std::vector<StageRow>& rows, const Options& opt, int jobs) {
    // Every task shares the same RunOptions, so the runs differ only in stage and seed.
    RunOptions ro;
    ro.who = opt.who;
    ro.players = opt.players;
    ro.frames = opt.frames;
    // Tasks are laid out row by row, with a row's seeds next to each other. Example: 3 rows and 8
    // seeds give 24 tasks, and tasks 8 to 15 belong to row 1, seeds first_seed to first_seed+7.
    std::vector<RunTask> tasks;
    for (const StageRow& row : rows)
        for (int k = 0; k < opt.seeds; ++k) tasks.push_back(RunTask{row.area, row.stage, opt.first_seed + k, ro});
    std::vector<StageRun> results;
    if (!play_runs(tasks, jobs, &results)) return false;
    // Row i takes results i*seeds up to (i+1)*seeds. This slicing takes the results to come back
    // in task order, so a run's index within a row is its seed minus first_seed.
    for (size_t i = 0; i < rows.size(); ++i)
        rows[i].runs.assign(results.begin() + long(i) * opt.seeds, results.begin() + long(i + 1) * opt.seeds);
    return true;
}

// v is taken by value, so sorting it leaves the caller's vector in its order. An empty vector
// gives 0. Example: {3, 1, 2, 4} sorts to 1 2 3 4, and since n is even the result is (2+3)/2 =
// 2.5.
double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Sums over one stage's runs. clock_out and capped count runs that ended on the game clock or on
// the frame cap. first_death stays -1 when no run lost a life. clear_times holds only the cleared
// runs' times.
struct Totals {
    int cleared = 0, kills = 0, lives = 0, items = 0, clock_out = 0, capped = 0;
    double seconds = 0;
    double first_death = -1;  // earliest over the runs
    std::vector<double> clear_times;
};

Totals totals_of(const StageRow& row) {
    Totals t;
    for (const StageRun& r : row.runs) {
        if (r.cleared) {
            ++t.cleared;
            t.clear_times.push_back(r.clear_seconds);
        }
        t.kills += r.kills;
        t.lives += r.lives_lost;
        t.items += r.items;
        t.clock_out += r.clock_out;
        t.capped += r.frame_limit;
        t.seconds += r.seconds;
        // A negative first_death_seconds marks a run with no life lost. Such runs are skipped, so
        // the minimum is taken over real deaths only.
        if (r.first_death_seconds >= 0 && (t.first_death < 0 || r.first_death_seconds < t.first_death))
            t.first_death = r.first_death_seconds;
    }
    return t;
}

// The mean of f over a resampling of the runs.
double resampled_mean(const std::vector<StageRun>& runs, Resample* r, double (*f)(const StageRun&)) {
    // As many picks are drawn as there are runs, and each pick goes through r. With no runs the
    // loop does nothing, and the check below keeps the division from being by zero.
    double sum = 0;
    for (size_t k = 0; k < runs.size(); ++k) sum += f(runs[r->pick(runs.size())]);
    return runs.empty() ? 0 : sum / double(runs.size());
}

// These adapters let resampled_mean, which takes a plain function pointer, average one field at a
// time.
double cleared_of(const StageRun& r) { return r.cleared ? 1 : 0; }
double lives_of(const StageRun& r) { return r.lives_lost; }
double items_of(const StageRun& r) { return r.items; }

// A figure and its 90 % interval in one column: "0.25 0.12-0.38".
std::string with_interval(double value, Interval i, const char* format) {
    // Each part is limited to 24 characters, and out (80) holds three parts plus the space and the
    // dash.
    char v[24], lo[24], hi[24], out[80];
    std::snprintf(v, sizeof v, format, value);
    std::snprintf(lo, sizeof lo, format, i.low);
    std::snprintf(hi, sizeof hi, format, i.high);
    std::snprintf(out, sizeof out, "%s %s-%s", v, lo, hi);
    return out;
}

// Prints one table line, with its columns in the order of the header printed in main. Counts are
// shown against seeds, which equals runs.size() once play_all has filled the row.
void print_row(const StageRow& row, int seeds) {
    const Totals t = totals_of(row);
    char label[24], share[24], med[24], per_life[24], first[24];
    std::snprintf(label, sizeof label, "%d-%d", row.area + 1, row.stage + 1);
    std::snprintf(share, sizeof share, "%d/%d", t.cleared, seeds);
    if (t.clear_times.empty()) std::snprintf(med, sizeof med, "-");
    else std::snprintf(med, sizeof med, "%.1f", median(t.clear_times));
    // Seconds per life is the total play time over all runs divided by the total lives lost.
    // Example: 900 s over 6 lives gives 150.0. With no life lost it shows "-".
    if (t.lives > 0) std::snprintf(per_life, sizeof per_life, "%.1f", t.seconds / t.lives);
    else std::snprintf(per_life, sizeof per_life, "-");
    if (t.first_death >= 0) std::snprintf(first, sizeof first, "%.1f", t.first_death);
    else std::snprintf(first, sizeof first, "-");
    const std::vector<StageRun>& runs = row.runs;
    // Each resampling statistic passed to interval_90 picks its own runs from the Resample it is
    // handed.
    const Interval clear_i = interval_90([&](Resample* r) { return resampled_mean(runs, r, cleared_of); });
    // Kills and seconds are summed over the same picked runs and only then divided, so the rate is
    // one ratio of sums, as in the main figure. Example: 30 kills in 600 s gives 3.0 kills per
    // minute.
    const Interval kills_i = interval_90([&](Resample* r) {
        double kills = 0, seconds = 0;
        for (size_t k = 0; k < runs.size(); ++k) {
            const StageRun& run = runs[r->pick(runs.size())];
            kills += run.kills;
            seconds += run.seconds;
        }
        return seconds > 0 ? kills * 60.0 / seconds : 0.0;
    });
    const Interval lives_i = interval_90([&](Resample* r) { return resampled_mean(runs, r, lives_of); });
    const Interval items_i = interval_90([&](Resample* r) { return resampled_mean(runs, r, items_of); });
    // The clear column shows only the interval, because the share itself is already in the count
    // column.
    char clear_s[48];
    std::snprintf(clear_s, sizeof clear_s, "%.2f-%.2f", clear_i.low, clear_i.high);
    const std::string kills_s = with_interval(t.seconds > 0 ? t.kills * 60.0 / t.seconds : 0.0, kills_i, "%.1f");
    // Lives and items are means per run, found by dividing the totals by seeds.
    const std::string lives_s = with_interval(double(t.lives) / seeds, lives_i, "%.2f");
    const std::string items_s = with_interval(double(t.items) / seeds, items_i, "%.1f");
    std::printf("%-6s %7s %-9s %8s %-16s %-16s %-14s %4d/%-3d %4d/%-3d %9s %9s\n", label, share, clear_s, med,
                kills_s.c_str(), lives_s.c_str(), items_s.c_str(), t.clock_out, seeds, t.capped, seeds, per_life, first);
}

// The figures of the whole table: clears, the curve of lives lost area by area, spawn safety.
void print_summary(const std::vector<StageRow>& rows, const Options& opt) {
    // An empty table prints no summary at all.
    if (rows.empty()) return;
    // Stages cleared least often.
    int fewest = opt.seeds + 1;
    std::string fewest_at;
    int below_three_quarters = 0;
    for (const StageRow& row : rows) {
        const Totals t = totals_of(row);
        char label[24];
        std::snprintf(label, sizeof label, "%d-%d", row.area + 1, row.stage + 1);
        // The test is kept in whole numbers: cleared/seeds < 3/4 becomes cleared*4 < seeds*3.
        // Example with 8 seeds: 6 clears gives 24 < 24, which is false, while 5 clears counts.
        if (t.cleared * 4 < opt.seeds * 3) ++below_three_quarters;
        if (t.cleared < fewest) {
            fewest = t.cleared;
            fewest_at = label;
        } else if (t.cleared == fewest) {
            fewest_at += std::string(" ") + label;
        }
    }
    std::printf("# clears: fewest %d/%d (%s); stages cleared in fewer than three runs in four: %d\n", fewest, opt.seeds,
                fewest_at.c_str(), below_three_quarters);

    // Area by area: runs, clears, lives lost per run and per cleared stage, median clear time; the
    // shares and means with their 90 % intervals (each stage's runs resampled).
    std::vector<std::vector<const StageRow*>> areas;
    for (const StageRow& row : rows) {
        // A new group begins whenever the area changes. This relies on the rows for one area being
        // next to each other, and main builds them that way, area by area.
        if (areas.empty() || areas.back().front()->area != row.area) areas.emplace_back();
        areas.back().push_back(&row);
    }
    // One area's share of clears and lives lost per run, over a resampling of each stage's runs
    // (r null: the runs as they are).
    auto area_figures = [](const std::vector<const StageRow*>& area, Resample* r, double* share, double* lives) {
        double runs = 0, cleared = 0, lost = 0;
        for (const StageRow* row : area) {
            const size_t n = row->runs.size();
            for (size_t k = 0; k < n; ++k) {
                const StageRun& run = row->runs[r ? r->pick(n) : k];
                cleared += run.cleared;
                lost += run.lives_lost;
                runs += 1;
            }
        }
        *share = runs > 0 ? cleared / runs : 0;
        *lives = runs > 0 ? lost / runs : 0;
    };
    // area_fails holds 1 - share, the failed fraction. area_numbers keeps the 1-based area for
    // each entry so an index can be turned back into an area.
    std::vector<double> area_means, area_fails;
    std::vector<int> area_numbers;
    std::printf("# %-5s %8s %-16s %-16s %12s %9s\n", "area", "cleared", "share", "lives/run", "lives/clear",
                "median_s");
    for (const auto& area : areas) {
        int runs = 0, cleared = 0, lives = 0;
        std::vector<double> times;
        for (const StageRow* row : area) {
            const Totals t = totals_of(*row);
            runs += int(row->runs.size());
            cleared += t.cleared;
            lives += t.lives;
            times.insert(times.end(), t.clear_times.begin(), t.clear_times.end());
        }
        // These are the plain figures, with each run used once (r is null), shown beside the
        // resampled intervals.
        double share = 0, per_run = 0;
        area_figures(area, nullptr, &share, &per_run);
        const Interval share_i = interval_90([&](Resample* r) {
            double sh, lv;
            area_figures(area, r, &sh, &lv);
            return sh;
        });
        const Interval lives_i = interval_90([&](Resample* r) {
            double sh, lv;
            area_figures(area, r, &sh, &lv);
            return lv;
        });
        char per_clear[24], med[24];
        // Lives per cleared stage divides lives lost in all runs, cleared or not, by the number of
        // clears. With no clears it shows "-".
        if (cleared) std::snprintf(per_clear, sizeof per_clear, "%.2f", double(lives) / cleared);
        else std::snprintf(per_clear, sizeof per_clear, "-");
        if (times.empty()) std::snprintf(med, sizeof med, "-");
        else std::snprintf(med, sizeof med, "%.1f", median(times));
        std::printf("# %-5d %4d/%-4d %-16s %-16s %12s %9s\n", area.front()->area + 1, cleared, runs,
                    with_interval(share, share_i, "%.2f").c_str(), with_interval(per_run, lives_i, "%.2f").c_str(),
                    per_clear, med);
        area_means.push_back(per_run);
        area_fails.push_back(1 - share);
        area_numbers.push_back(area.front()->area + 1);
    }
    // A rank correlation needs at least two areas. With only one, the whole block is skipped.
    if (area_means.size() >= 2) {
        // The rank correlations again on every resampling of the runs: their 90 % intervals.
        auto rho_interval = [&](bool fails) {
            return interval_90([&](Resample* r) {
                std::vector<double> v;
                for (const auto& area : areas) {
                    double sh, lv;
                    area_figures(area, r, &sh, &lv);
                    v.push_back(fails ? 1 - sh : lv);
                }
                return rank_correlation(v);
            });
        };
        // worst is filled in by places_out_of_order and is used again for the failed-runs line. A
        // negative value prints "none".
        int worst = -1;
        const double off = places_out_of_order(area_means, &worst);
        const Interval rho_i = rho_interval(false);
        std::printf(
            "# lives lost per run rising area by area: Spearman's rank correlation %.3f (90 %% interval %.3f to "
            "%.3f); furthest out of order: ",
            rank_correlation(area_means), rho_i.low, rho_i.high);
        if (worst >= 0) std::printf("area %d, %.1f places\n", area_numbers[size_t(worst)], off);
        else std::printf("none\n");
        const double off_fails = places_out_of_order(area_fails, &worst);
        const Interval fail_i = rho_interval(true);
        std::printf(
            "# clears falling area by area (failed runs rising): Spearman's rank correlation %.3f (90 %% interval "
            "%.3f to %.3f); furthest out of order: ",
            rank_correlation(area_fails), fail_i.low, fail_i.high);
        if (worst >= 0) std::printf("area %d, %.1f places\n", area_numbers[size_t(worst)], off_fails);
        else std::printf("none\n");
    }

    // Enemies no block could reach: a live enemy inside a wall or off the grid for over a second.
    std::string stuck;
    int stuck_runs = 0;
    for (const StageRow& row : rows)
        for (size_t k = 0; k < row.runs.size(); ++k) {
            const StageRun& r = row.runs[k];
            // Only runs above wallwatch::frame_limit count. The first 8 of them are listed, but
            // all are counted.
            if (r.wall_frames <= wallwatch::frame_limit) continue;
            if (++stuck_runs <= 8) {
                char item[64];
                // The seed shown is first_seed+k, because play_all stores a row's runs in seed
                // order. The time is wall_frames times two frame slots, in seconds.
                std::snprintf(item, sizeof item, " %d-%d seed %d cell %d,%d %.1f s", row.area + 1, row.stage + 1,
                              opt.first_seed + int(k), r.wall_col, r.wall_row,
                              r.wall_frames * 2 * frame_slot_ms / 1000.0);
                stuck += item;
            }
        }
    std::printf("# runs with an enemy inside a wall for over a second: %d%s\n", stuck_runs, stuck.c_str());

    // Spawn safety (for the idle player): the earliest first life lost, and the stages where it
    // comes sooner than 10 s (areas 1-10) or 5 s (later areas).
    if (opt.who != Autoplayer::idle) return;
    double earliest = -1;
    std::string earliest_at, early;
    int early_count = 0;
    for (const StageRow& row : rows) {
        const Totals t = totals_of(row);
        if (t.first_death < 0) continue;
        char label[24];
        std::snprintf(label, sizeof label, "%d-%d", row.area + 1, row.stage + 1);
        if (earliest < 0 || t.first_death < earliest) {
            earliest = t.first_death;
            earliest_at = label;
        }
        // row.area is 0-based, so row.area < 10 covers areas 1 to 10, which get the 10 s limit.
        const double limit = row.area < 10 ? 10.0 : 5.0;
        if (t.first_death < limit) {
            char item[48];
            std::snprintf(item, sizeof item, " %s %.1f", label, t.first_death);
            early += item;
            ++early_count;
        }
    }
    if (earliest < 0) {
        std::printf("# first life lost: never\n");
    } else {
        std::printf("# first life lost: earliest %.1f s (%s); sooner than 10 s in areas 1-10 or 5 s later: %d%s\n",
                    earliest, earliest_at.c_str(), early_count, early.c_str());
    }
}

// --- the picture of the curve --------------------------------------------------------------

struct Canvas {
    // The canvas is packed RGB, three bytes per pixel, row after row, and starts out all white
    // (255).
    int w, h;
    std::vector<uint8_t> rgb;
    Canvas(int width, int height) : w(width), h(height), rgb(size_t(width) * size_t(height) * 3, 255) {}
    // The colour is 0xRRGGBB. Points off the canvas are dropped, so callers may draw past the
    // edges.
    void put(int x, int y, uint32_t c) {
        if (x < 0 || y < 0 || x >= w || y >= h) return;
        uint8_t* p = &rgb[(size_t(y) * size_t(w) + size_t(x)) * 3];
        p[0] = uint8_t(c >> 16);
        p[1] = uint8_t(c >> 8);
        p[2] = uint8_t(c);
    }
    // Both corners are included and may come in either order. When y0 equals y1 the box is a
    // one-pixel line.
    void box(int x0, int y0, int x1, int y1, uint32_t c) {
        for (int y = std::min(y0, y1); y <= std::max(y0, y1); ++y)
            for (int x = std::min(x0, x1); x <= std::max(x0, x1); ++x) put(x, y, c);
    }
    // Text in the game's 8 x 8 font (blank when the font was not found).
    void text(const char* s, int x, int y, uint32_t c) {
        // Glyphs start at the space character, and each is 8 bytes, one per row, with the high bit
        // as the leftmost pixel. Characters outside the font are skipped, but x still moves on by
        // 8.
        for (; *s; ++s, x += 8) {
            const int g = (unsigned char)*s - 32;
            if (g < 0 || g >= font_glyph_count) continue;
            for (int r = 0; r < 8; ++r)
                for (int b = 0; b < 8; ++b)
                    if (font_glyphs[g * 8 + r] & (0x80 >> b)) put(x + b, y + r, c);
        }
    }
};

// Lives lost per run (bars) and median clear time (bars) of every stage, area by area, with the
// area means of lives lost as a line.
bool write_curve(const char* path, const std::vector<StageRow>& rows, const Options& opt, const char* world_name) {
    // The layout is a lives panel on top and a time panel below it, each 150 px tall. Each stage
    // takes 10 px (an 8 px bar and a 2 px gap).
    const int bar = 8, gap = 2, left = 48, top = 28, panel = 150, between = 40, bottom = 30;
    const int n = int(rows.size());
    // Example: 40 stages give a width of 48 + 400 + 24 = 472. Fewer stages are widened to 420 so
    // the title fits. The height is 28 + 150 + 40 + 150 + 30 = 398.
    const int width = left + n * (bar + gap) + 24;
    const int height = top + panel + between + panel + bottom;
    Canvas cv(std::max(width, 420), height);
    const uint32_t ink = 0x202020, grid = 0xdddddd, lives_c = 0xc03030, time_c = 0x3060b0, mean_c = 0x000000;
    // The scales start at 1 life and 60 s, so a table of very low figures still gets usable axes.
    double max_lives = 1, max_time = 60;
    for (const StageRow& row : rows) {
        const Totals t = totals_of(row);
        max_lives = std::max(max_lives, double(t.lives) / opt.seeds);
        if (!t.clear_times.empty()) max_time = std::max(max_time, median(t.clear_times));
    }
    // The lives scale rounds up to a whole number, and the time scale rounds up to a multiple of
    // 30 s. Example: a largest median of 95 s gives 120.
    max_lives = std::ceil(max_lives);
    max_time = std::ceil(max_time / 30) * 30;
    char title[160];
    std::snprintf(title, sizeof title, "%s: %s PLAYER, %d SEEDS", world_name, player_name(opt.who), opt.seeds);
    for (char* c = title; *c; ++c) *c = char(std::toupper((unsigned char)*c));
    cv.text(title, left, 6, ink);
    const int y_lives = top, y_time = top + panel + between;
    cv.text("LIVES LOST PER RUN", left, y_lives - 10 + 2, lives_c);
    cv.text("MEDIAN CLEAR TIME (S)", left, y_time - 10, time_c);
    // Five grid lines mark 0, 1/4, 1/2, 3/4 and the full scale of each panel, each with its value
    // printed at the left.
    for (int k = 0; k <= 4; ++k) {
        const int y1 = y_lives + panel - k * panel / 4, y2 = y_time + panel - k * panel / 4;
        cv.box(left, y1, left + n * (bar + gap), y1, grid);
        cv.box(left, y2, left + n * (bar + gap), y2, grid);
        char v[16];
        std::snprintf(v, sizeof v, "%.1f", max_lives * k / 4);
        cv.text(v, 4, y1 - 4, ink);
        std::snprintf(v, sizeof v, "%.0f", max_time * k / 4);
        cv.text(v, 4, y2 - 4, ink);
    }
    int prev_mean_x = -1, prev_mean_y = 0;
    // i is moved forward only by the inner loop, which eats one area's run of rows at a time.
    // first remembers where that area starts.
    for (int i = 0; i < n;) {
        const int area = rows[size_t(i)].area;
        const int first = i;
        int lives = 0, runs = 0;
        for (; i < n && rows[size_t(i)].area == area; ++i) {
            const Totals t = totals_of(rows[size_t(i)]);
            lives += t.lives;
            runs += int(rows[size_t(i)].runs.size());
            const int x = left + i * (bar + gap);
            // The bar height is the per-run lives scaled to the panel. Example: 1.5 lives with a
            // scale of 3 gives lround(150 * 0.5) = 75 px. A height of 0 draws nothing.
            const int hl = int(std::lround(panel * (double(t.lives) / opt.seeds) / max_lives));
            if (hl > 0) cv.box(x, y_lives + panel - hl, x + bar - 1, y_lives + panel - 1, lives_c);
            if (!t.clear_times.empty()) {
                const int ht = int(std::lround(panel * median(t.clear_times) / max_time));
                cv.box(x, y_time + panel - ht, x + bar - 1, y_time + panel - 1, time_c);
            }
            // A red mark under the time axis flags stages cleared in fewer than three runs in
            // four, the same test used in print_summary.
            if (t.cleared * 4 < opt.seeds * 3) cv.box(x, y_time + panel + 2, x + bar - 1, y_time + panel + 4, lives_c);
        }
        // x1 is the last pixel of the area's last bar. The grey separator is drawn just past it.
        const int x0 = left + first * (bar + gap), x1 = left + i * (bar + gap) - gap;
        cv.box(x1 + 1, y_lives, x1 + 1, y_lives + panel, 0x999999);
        cv.box(x1 + 1, y_time, x1 + 1, y_time + panel, 0x999999);
        char label[16];
        std::snprintf(label, sizeof label, "%d", area + 1);
        // Each glyph is 8 px wide, so the label is moved left by 4 px per character to centre it.
        cv.text(label, (x0 + x1) / 2 - 4 * int(std::strlen(label)), y_time + panel + 8, ink);
        // The area's mean, a level line across its stages joined to the last area's.
        const double mean = runs ? double(lives) / runs : 0;
        // The mean line is 2 px thick. A vertical piece at the previous area's right edge joins it
        // to the last area's level. prev_mean_x of -1 means this is the first area, which has
        // nothing to join.
        const int my = y_lives + panel - int(std::lround(panel * mean / max_lives));
        cv.box(x0, my - 1, x1, my, mean_c);
        if (prev_mean_x >= 0)
            cv.box(prev_mean_x, std::min(prev_mean_y, my), prev_mean_x + 1, std::max(prev_mean_y, my), mean_c);
        prev_mean_x = x1;
        prev_mean_y = my;
    }
    cv.box(left, y_lives + panel, left + n * (bar + gap), y_lives + panel, ink);
    cv.box(left, y_time + panel, left + n * (bar + gap), y_time + panel, ink);
    return img::write_png_rgb(path, cv.w, cv.h, cv.rgb);
}

// The checks reject empty input, anything after the digits, and values outside lo..hi. Example:
// "12x" fails. The range is checked on the long before it is narrowed to int.
bool parse_count(const char* text, int lo, int hi, int* out) {
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (!end || end == text || *end != '\0' || v < lo || v > hi) return false;
    *out = int(v);
    return true;
}

void usage() {
    // %% is needed here because the text goes through printf.
    std::printf(
        "usage: playtest WORLD.GLD [--player skilled|novice|demo|idle] [--seeds N] [--first-seed N]\n"
        "                [--frames N] [--players 1|2] [--area A] [--stage S] [--jobs N] [--png FILE]\n"
        "                [--data DIR]\n"
        "  plays every stage (or those of area A; --stage S: only stage S of each) with a computer\n"
        "  player, once for each of N seeds (default 8) counted from --first-seed (default 0), each\n"
        "  run at most N frames of 34 ms (default 20000), in N threads (default: one per\n"
        "  processor); figures come with their 90 %% intervals; --png draws the curve of lives lost and\n"
        "  clear times (font from --data DIR)\n");
}

}  // namespace

int main(int argc, char** argv) {
    Options opt;
    static const option long_options[] = {
        {"seeds", required_argument, nullptr, 's'},
        {"first-seed", required_argument, nullptr, 'F'},
        {"frames", required_argument, nullptr, 'f'},
        {"players", required_argument, nullptr, 'n'},
        {"area", required_argument, nullptr, 'a'},
        {"stage", required_argument, nullptr, 't'},
        {"player", required_argument, nullptr, 'p'},
        {"jobs", required_argument, nullptr, 'j'},
        {"png", required_argument, nullptr, 'g'},
        {"data", required_argument, nullptr, 'd'},
        {"help", no_argument, nullptr, 'h'},
        {nullptr, 0, nullptr, 0},
    };
    // getopt prints nothing itself. An unknown option or a missing argument comes back as a
    // default case, which prints usage and exits with status 2.
    opterr = 0;
    int c;
    bool ok = true;
    // The loop stops at the first bad option. Area and stage are decremented even on a failed
    // parse, but ok being false ends the run before those values are used.
    while (ok && (c = getopt_long(argc, argv, "h", long_options, nullptr)) != -1) {
        switch (c) {
        case 'h': usage(); return 0;
        case 's': ok = parse_count(optarg, 1, 1000, &opt.seeds); break;
        case 'F': ok = parse_count(optarg, 0, 1000000, &opt.first_seed); break;
        case 'f': ok = parse_count(optarg, 1, 10000000, &opt.frames); break;
        case 'n': ok = parse_count(optarg, 1, 2, &opt.players); break;
        case 'a':
            ok = parse_count(optarg, 1, 65535, &opt.only_area);
            opt.only_area -= 1;
            break;
        case 't':
            ok = parse_count(optarg, 1, world_area_stages, &opt.only_stage);
            opt.only_stage -= 1;
            break;
        case 'j': ok = parse_count(optarg, 1, 64, &opt.jobs); break;
        case 'g': opt.png = optarg; break;
        case 'd': opt.data = optarg; break;
        case 'p':
            if (std::strcmp(optarg, "skilled") == 0) opt.who = Autoplayer::skilled;
            else if (std::strcmp(optarg, "demo") == 0) opt.who = Autoplayer::demo;
            else if (std::strcmp(optarg, "idle") == 0) opt.who = Autoplayer::idle;
            else if (std::strcmp(optarg, "novice") == 0) opt.who = Autoplayer::novice;
            else ok = false;
            break;
        default: ok = false;
        }
    }
    // Exactly one world file must be left after the options.
    if (!ok || optind + 1 != argc) {
        usage();
        return 2;
    }
    const char* world_path = argv[optind];
    // What is wrong with the files given is said as the other tools say it.
    set_log_hook(print_log_line);
    // Headless: no window, no sound device; nothing is drawn that anyone sees.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    // The dummy drivers must be set before the screen surface is made, because SDL reads these
    // variables when its video and audio start.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    if (!create_screen_surface()) {
        std::printf("cannot make the screen surface: %s\n", SDL_GetError());
        return 1;
    }
    if (!tooldata::load_world_quietly(world_path)) return 1;
    const int areas = current_world->area_count;
    if (areas <= 0) {
        std::printf("%s: the world has no areas\n", world_path);
        return 1;
    }
    // The area can only be checked once the world is loaded and its area count is known. The stage
    // was already bounded when it was parsed.
    if (opt.only_area >= areas) {
        std::printf("%s: no area %d (the world has %d)\n", world_path, opt.only_area + 1, areas);
        return 1;
    }
    int jobs = opt.jobs;
    // A jobs value of 0 (the default) means one thread per processor.
    if (jobs <= 0) jobs = processor_count();

    // Rows are built area by area, with stages in order inside each area. print_summary and
    // write_curve group the rows into areas by this order.
    std::vector<StageRow> rows;
    for (int a = 0; a < areas; ++a) {
        if (opt.only_area >= 0 && a != opt.only_area) continue;
        for (int s = 0; s < world_area_stages; ++s)
            if (opt.only_stage < 0 || s == opt.only_stage) rows.push_back(StageRow{a, s, {}});
    }
    // The time cap is frames times two frame slots, in seconds, matching the time shown for a
    // stuck enemy.
    std::printf("# %s: %s player, %d seed%s from %d, at most %d frames (%.0f s) a run, %d player%s\n", world_path,
                player_name(opt.who), opt.seeds, opt.seeds == 1 ? "" : "s", opt.first_seed, opt.frames,
                opt.frames * 2 * frame_slot_ms / 1000.0, opt.players, opt.players == 1 ? "" : "s");
    const auto started = std::chrono::steady_clock::now();
    // The game's own lines while it plays (each area's music loading) would bury the table.
    const LogHook shown = set_log_hook(nullptr);
    const bool played = play_all(rows, opt, jobs);
    set_log_hook(shown);
    if (!played) {
        std::printf("the runs could not be played\n");
        return 1;
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

    std::printf("# figures with a 90 %% interval beside them (the bootstrap over the runs)\n");
    std::printf("%-6s %7s %-9s %8s %-16s %-16s %-14s %8s %8s %9s %9s\n", "stage", "cleared", "90%", "median_s",
                "kills/min", "lives_lost", "items", "clock_out", "frame_cap", "s_per_life", "first_dth");
    for (const StageRow& row : rows) print_row(row, opt.seeds);
    print_summary(rows, opt);
    if (opt.png) {
        const std::string data = tooldata::find_data_dir(opt.data);
        // A short font read is only warned about. The picture is still drawn, just without text.
        if (read_font_file((data + "/font.dat").c_str()) < font_file_size)
            std::printf("# %s/font.dat not found: the picture has no labels\n", data.c_str());
        // Only the world file's name, the part after the last '/', goes into the picture's title.
        const char* slash = std::strrchr(world_path, '/');
        if (!write_curve(opt.png, rows, opt, slash ? slash + 1 : world_path)) {
            std::printf("cannot write %s\n", opt.png);
            return 1;
        }
        std::printf("# curve drawn into %s\n", opt.png);
    }
    // User CPU time of this process, with all its threads, is added to that of any children it has
    // waited for. Set against the wall clock it shows how well the jobs were spread.
    rusage self{}, children{};
    getrusage(RUSAGE_SELF, &self);
    getrusage(RUSAGE_CHILDREN, &children);
    const double cpu =
        self.ru_utime.tv_sec + self.ru_utime.tv_usec / 1e6 + children.ru_utime.tv_sec + children.ru_utime.tv_usec / 1e6;
    std::printf("# %d runs in %.1f s (wall clock) with %d job%s, %.1f s of processor time\n",
                int(rows.size()) * opt.seeds, wall, jobs, jobs == 1 ? "" : "s", cpu);
    return 0;
}
