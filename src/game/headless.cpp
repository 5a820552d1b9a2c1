// Headless play: the simulated clock and presentation, snapshots of the game state, the step API.
#include "game/headless.h"

#include "game/actors.h"
#include "game/frame.h"
#include "game/random.h"
#include "gfx/gfx.h"
#include "shell/shell.h"

// Each thread plays headless on its own: the clock, hooks and switches below are per thread.
thread_local HeadlessClock headless_clock = {0, 1000, 0, 0};
// Runs after each simulated slot when set; stop_headless clears it.
thread_local void (*headless_slot_hook)() = nullptr;
thread_local bool headless_drawing = true;
thread_local uint32_t headless_slot_ms = frame_slot_ms;

namespace {

// Set only between start_headless and stop_headless; while it is false, headless_step returns its
// default result without playing.
thread_local bool running = false;

// Whole seconds only: base 1000 with ms 2500 gives 1002.
int64_t simulated_seconds() { return headless_clock.base_seconds + headless_clock.ms / 1000; }

// A slot moves the clock by headless_slot_ms (0 leaves it still), counts the slot, then calls the
// hook.
void simulated_slot() {
    advance_headless_clock(headless_slot_ms);
    headless_clock.slots += 1;
    if (headless_slot_hook) headless_slot_hook();
}

}  // namespace

// Resets the drawing switch and slot length as well, so a run never inherits the last run's
// settings. The test random source is removed before seeding.
void start_headless(int64_t base_seconds, uint32_t seed) {
    running = true;
    headless_drawing = true;
    headless_slot_ms = frame_slot_ms;
    set_headless_clock(base_seconds);
    headless_frame_slot = simulated_slot;
    wall_clock_source = simulated_seconds;
    random_source = nullptr;
    seed_random(seed);
}

void stop_headless() {
    running = false;
    headless_frame_slot = nullptr;
    wall_clock_source = nullptr;
    controls_source = nullptr;
    headless_slot_hook = nullptr;
}

void set_headless_clock(int64_t base_seconds) { headless_clock = HeadlessClock{0, 1000, base_seconds, 0}; }

// Catches up on every whole second crossed: ms 990 advanced by 2020 reaches 3010 and ticks at
// 1000, 2000 and 3000, leaving next_tick_ms at 4000. Ticks while the stage clock is stopped are
// lost, yet next_tick_ms still moves on.
void advance_headless_clock(uint32_t ms) {
    headless_clock.ms += ms;
    while (headless_clock.ms >= headless_clock.next_tick_ms) {
        count_clock_seconds(1);
        headless_clock.next_tick_ms += 1000;
    }
}

void save_game_state(GameSnapshot* s) {
    s->state = game_state;
    s->clock = headless_clock;
}

void restore_game_state(const GameSnapshot& s) {
    game_state = s.state;
    headless_clock = s.clock;
}

bool headless_new_game(int mode, int area, int stage, int player_count) {
    clear_game_state();
    game.mode = mode;
    // Any count other than 2 plays as one player.
    game.player_count = player_count == 2 ? 2 : 1;
    // Without a world the area count is 0; headless_setup_stage then returns false.
    game.area_count = current_world ? current_world->area_count : 0;
    start_players(game.player_count, area, stage);
    set_action_key(game.player_count - 1);
    return headless_setup_stage(area, stage);
}

bool headless_setup_stage(int area, int stage) {
    const World* w = current_world;
    // Every check comes before anything is changed, so a rejected stage leaves the running game as
    // it was.
    if (!w || !w->areas || area < 0 || area >= w->area_count || stage < 0 || stage >= world_area_stages) return false;
    game.area = area;
    game.stage = stage;
    install_area_graphics(w->areas[area]);
    game.area_colour = w->areas[area].text_colour;
    setup_stage(area, stage);
    clock_running = 1;
    return true;
}

StepResult headless_step(int controls_player1, int controls_player2) {
    // Returned as it stands when headless play is not running; stage_over stays false.
    StepResult r = {false, stage_cleared, 0, game.phase};
    if (!running) return r;
    // Once the phase has reached phase_stage_over, no frame is played and the stage is judged
    // again.
    if (game.phase < phase_stage_over) {
        int state_before[max_players];
        // States before the frame: a playing player who is killed or dead afterwards counts one
        // life lost, and one who is out does not.
        for (int p = 0; p < max_players; ++p) state_before[p] = players[p].state;
        // The simulated clock counts its seconds at the frame slots themselves (advance_headless_clock),
        // so none come with the input.
        FrameInput in{};
        in.controls[0] = controls_player1;
        in.controls[1] = controls_player2;
        in.wall_seconds = simulated_seconds();
        if (headless_drawing) {
            run_game_frame(in);
        } else {
            // Two slots match the two slots that present_frame(2) simulates in the drawing path,
            // so the clock advances the same way in both.
            step_game(game_state, in);
            simulated_slot();
            simulated_slot();
        }
        const int count = game.player_count < max_players ? game.player_count : max_players;
        for (int p = 0; p < count; ++p)
            if (state_before[p] == player_playing && players[p].state != player_playing &&
                players[p].state != player_out)
                ++r.lives_lost;
        r.phase = game.phase;
        if (game.phase < phase_stage_over) return r;
        // Stops the stage clock as soon as the phase reaches phase_stage_over.
        clock_running = 0;
    }
    r.stage_over = true;
    r.outcome = judge_stage();
    return r;
}
