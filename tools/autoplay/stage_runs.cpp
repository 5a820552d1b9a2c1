// Runs of one stage played headless by a computer player, attempt after attempt as a game goes on.
#include <algorithm>

#include "autoplay.h"
#include "../common/wall_watch.h"
#include "game/game.h"
#include "game/game_state.h"
#include "game/headless.h"
#include "shell/shell.h"

namespace {

// A game frame is two frame slots of simulated time.
constexpr double frame_seconds = 2 * frame_slot_ms / 1000.0;

}  // namespace

// Each seed gets its own starting clock, spaced 86413 seconds apart: seed 2 starts at 1000000 + 2
// * 86413 = 1172826.
int64_t run_base_seconds(int seed) { return 1000000 + int64_t(seed) * 86413; }

// The product wraps modulo 2^32 because it is unsigned, so large seeds are well defined; seed 0
// gives 1 and seed 1 gives 2654435762.
uint32_t run_generator_seed(int seed) { return uint32_t(seed) * 2654435761u + 1; }

// Plays frames with the chosen autoplayer and restarts the stage after each lost attempt. It stops
// on a clear, a game over, the frame budget or, when asked, the first death. When a record is
// given, it gets two mask bytes and one state hash per frame.
StageRun play_stage_run(int area, int stage, int seed, const RunOptions& opt, RunRecord* record) {
    StageRun run;
    // Any players value other than 2 plays one player.
    const int player_count = opt.players == 2 ? 2 : 1;
    start_headless(run_base_seconds(seed), run_generator_seed(seed));
    headless_drawing = false;  // the records come out the same without the pictures
    const int mode = opt.who == Autoplayer::demo ? mode_demo : mode_normal;
    // If the game cannot start, the run comes back with its default fields and no frames played.
    if (!headless_new_game(mode, area, stage, player_count)) {
        stop_headless();
        return run;
    }
    SkilledPlayer skilled[max_players];
    for (SkilledPlayer& sp : skilled) reset_skilled_player(&sp);
    NovicePlayer novice[max_players];
    int attempt = 0;
    // Seeds differ by player and attempt: with seed 0, player 1 on attempt 2, the seed is 1 + 7919
    // + 209458 = 217378. The lambda captures attempt by reference, so the increment must come
    // before each call.
    auto reset_novices = [&]() {
        for (int p = 0; p < max_players; ++p)
            reset_novice_player(&novice[p], run_generator_seed(seed) + 7919u * uint32_t(p) + 104729u * uint32_t(attempt));
    };
    reset_novices();
    int frames = 0;
    // attempt_start holds the frame count at which each attempt begins.
    if (record) record->attempt_start.push_back(0);
    wallwatch::Watch wall_watch;
    const Stage* stage_record = &current_world->areas[area].stages[stage];
    for (;;) {
        bool clear_seen = false;
        StepResult step{};
        while (!step.stage_over && frames < opt.frames) {
            // These kinds, the mode and the phase are copied before the step, so the changes it
            // makes can be counted afterwards.
            int item_kind[item_slot_count];
            for (int i = 0; i < item_slot_count; ++i) item_kind[i] = item_slots[i].kind;
            int enemy_kind[enemy_slots];
            for (int i = 0; i < enemy_slots; ++i) enemy_kind[i] = enemies[i].kind;
            const int mode_before = game.mode;
            const int phase_before = game.phase;

            // Slots past player_count stay 0, and idle and demo runs send 0 for every player.
            int masks[max_players] = {0, 0};
            if (opt.who == Autoplayer::skilled)
                for (int p = 0; p < player_count; ++p) masks[p] = skilled_controls(&skilled[p], p);
            else if (opt.who == Autoplayer::novice)
                for (int p = 0; p < player_count; ++p) masks[p] = novice_controls(&novice[p], p);
            step = headless_step(masks[0], masks[1]);
            ++frames;
            if (record) {
                record->masks.push_back(uint8_t(masks[0]));
                record->masks.push_back(uint8_t(masks[1]));
                record->hashes.push_back(game_state_hash());
            }

            wall_watch.look(stage_record);
            // A kill is a slot whose kind was positive before the step and is negative after it.
            for (int i = 0; i < enemy_slots; ++i)
                if (enemy_kind[i] > 0 && enemies[i].kind < 0) ++run.kills;
            // first_death_seconds stays negative until a life is lost; a loss on frame 300 records
            // 300 * frame_seconds.
            if (step.lives_lost > 0 && run.first_death_seconds < 0) run.first_death_seconds = frames * frame_seconds;
            run.lives_lost += step.lives_lost;
            // This leaves only the frame loop; the matching test after the loop ends the run.
            if (step.lives_lost > 0 && opt.until_first_death) break;
            // The else-if chain counts a slot at most once per frame. It counts a collectable
            // turned to points, one gone during the potion bonus, a skip item when stage over
            // begins, or a potion when potion mode begins.
            for (int i = 0; i < item_slot_count; ++i) {
                const int before = item_kind[i], now = item_slots[i].kind;
                const bool collectable = before >= item_letter_b && before <= item_last;
                if (collectable && now >= item_points) ++run.items;  // points shown
                else if (collectable && phase_before == phase_potion_bonus && now == item_none) ++run.items;
                else if (before == item_skip && game.phase == phase_stage_over && phase_before != phase_stage_over)
                    ++run.items;
                else if (before == item_potion && mode_before != mode_potion && game.mode == mode_potion) ++run.items;
            }
            // clock_out stays set once the stage clock reaches zero in any attempt.
            if (stage_time <= 0) run.clock_out = true;
            // clear_seen is reset each attempt, so only the first move past play in an attempt
            // sets the clear time; the two all-down phases are not clears.
            if (!clear_seen && phase_before <= phase_play && game.phase > phase_play &&
                game.phase != phase_all_down + 1 && game.phase != phase_all_down) {
                // The last enemy fell (phase 200 or the item rain's 1) or a skip item was taken.
                if (game.enemies_left <= 0 || game.phase >= phase_stage_over) {
                    clear_seen = true;
                    run.clear_seconds = frames * frame_seconds;
                }
            }
        }
        if (run.lives_lost > 0 && opt.until_first_death) break;
        // Without stage_over, the frame budget ran out, since frames is never reset and so the
        // budget covers all attempts together.
        if (!step.stage_over) {
            clock_running = 0;
            run.frame_limit = true;
            break;
        }
        if (step.outcome == stage_cleared) {
            run.cleared = true;
            // If no clear showed in the phases, the clear time is taken at the frame the stage
            // ended.
            if (!clear_seen) run.clear_seconds = frames * frame_seconds;
            break;
        }
        if (step.outcome == stage_game_over) break;
        // Any other outcome replays the same stage, with fresh autoplayers and wall slots.
        headless_setup_stage(area, stage);
        wall_watch.reset_slots();
        for (SkilledPlayer& sp : skilled) reset_skilled_player(&sp);
        ++attempt;
        reset_novices();
        if (record) record->attempt_start.push_back(frames);
    }
    stop_headless();
    run.seconds = frames * frame_seconds;
    run.wall_frames = wall_watch.longest;
    if (wall_watch.slot >= 0) {
        // Adding half a cell before dividing rounds the position to the nearest cell, with halves
        // rounding up.
        run.wall_col = (wall_watch.x + cell_size / 2) / cell_size;
        run.wall_row = (wall_watch.y + cell_size / 2) / cell_size;
    }
    return run;
}

// Each seed adds three tasks in a fixed order: skilled, idle until its first death, then novice. A
// seeds value of zero or less adds none.
void add_trial_tasks(std::vector<RunTask>* tasks, int area, int stage, int seeds) {
    for (int seed = 0; seed < seeds; ++seed) {
        RunTask skilled{area, stage, seed, RunOptions{}};
        RunTask idle = skilled;
        idle.options.who = Autoplayer::idle;
        idle.options.until_first_death = true;
        RunTask novice = skilled;
        novice.options.who = Autoplayer::novice;
        tasks->push_back(skilled);
        tasks->push_back(idle);
        tasks->push_back(novice);
    }
}

// Out-of-range input or no current world returns the default trial.
StageTrial try_stage(int area, int stage, int seeds) {
    StageTrial t;
    if (!current_world || area < 0 || area >= current_world->area_count || stage < 0 || stage >= world_area_stages)
        return t;
    RunOptions skilled;
    RunOptions idle;
    idle.who = Autoplayer::idle;
    idle.until_first_death = true;
    RunOptions novice;
    novice.who = Autoplayer::novice;
    for (int seed = 0; seed < seeds; ++seed) {
        const StageRun r = play_stage_run(area, stage, seed, skilled);
        ++t.runs;
        t.cleared += r.cleared;
        t.lives_lost += r.lives_lost;
        const StageRun i = play_stage_run(area, stage, seed, idle);
        // Keeps the earliest idle death over all seeds; it stays negative if no idle run died.
        if (i.first_death_seconds >= 0 && (t.idle_first_death < 0 || i.first_death_seconds < t.idle_first_death))
            t.idle_first_death = i.first_death_seconds;
        t.novice_cleared += play_stage_run(area, stage, seed, novice).cleared;
    }
    return t;
}
