// Headless play: the simulated clock and presentation, snapshots of the game state, the step API.
#include "game/headless.h"

#include <cstring>
#include <initializer_list>

#include "game/actors.h"
#include "game/random.h"
#include "gfx/gfx.h"
#include "shell/shell.h"

HeadlessClock headless_clock = {0, 1000, 0, 0};
void (*headless_slot_hook)() = nullptr;
bool headless_drawing = true;
uint32_t headless_slot_ms = frame_slot_ms;

namespace {

bool running = false;
int step_controls[max_players] = {0, 0};

int64_t simulated_seconds() { return headless_clock.base_seconds + headless_clock.ms / 1000; }

void simulated_slot() {
    advance_headless_clock(headless_slot_ms);
    headless_clock.slots += 1;
    if (headless_slot_hook) headless_slot_hook();
}

int stepped_controls(int player) { return player >= 0 && player < max_players ? step_controls[player] : 0; }

// FNV-1a, fed field by field so that padding never counts.
struct Hash {
    uint64_t h = 0xcbf29ce484222325ull;
    void bytes(const void* p, size_t n) {
        const auto* b = static_cast<const uint8_t*>(p);
        for (size_t i = 0; i < n; ++i) {
            h ^= b[i];
            h *= 0x100000001b3ull;
        }
    }
    void i32(int32_t v) { bytes(&v, sizeof v); }
    void f32(float v) { bytes(&v, sizeof v); }
};

}  // namespace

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

void advance_headless_clock(uint32_t ms) {
    headless_clock.ms += ms;
    while (headless_clock.ms >= headless_clock.next_tick_ms) {
        clock_tick(1000, nullptr);
        headless_clock.next_tick_ms += 1000;
    }
}

void save_game_state(GameSnapshot* s) {
    s->game = game;
    std::memcpy(s->players, players, sizeof players);
    std::memcpy(s->grid, grid, sizeof grid);
    std::memcpy(s->sliding_blocks, sliding_blocks, sizeof sliding_blocks);
    std::memcpy(s->enemies, enemies, sizeof enemies);
    std::memcpy(s->enemy_shots, enemy_shots, sizeof enemy_shots);
    std::memcpy(s->item_slots, item_slots, sizeof item_slots);
    std::memcpy(s->chasers, chasers, sizeof chasers);
    s->stage_time = stage_time.load();
    s->clock_running = clock_running.load();
    s->random_state = random_generator_state();
    s->hurry_up_shown = hurry_up_shown;
    s->hurry_up_warnings = hurry_up_warnings;
    s->clock = headless_clock;
}

void restore_game_state(const GameSnapshot& s) {
    game = s.game;
    std::memcpy(players, s.players, sizeof players);
    std::memcpy(grid, s.grid, sizeof grid);
    std::memcpy(sliding_blocks, s.sliding_blocks, sizeof sliding_blocks);
    std::memcpy(enemies, s.enemies, sizeof enemies);
    std::memcpy(enemy_shots, s.enemy_shots, sizeof enemy_shots);
    std::memcpy(item_slots, s.item_slots, sizeof item_slots);
    std::memcpy(chasers, s.chasers, sizeof chasers);
    stage_time.store(s.stage_time);
    clock_running.store(s.clock_running);
    set_random_generator_state(s.random_state);
    hurry_up_shown = s.hurry_up_shown;
    hurry_up_warnings = s.hurry_up_warnings;
    headless_clock = s.clock;
}

uint64_t game_state_hash() {
    Hash h;
    const Game& g = game;
    for (int32_t v : {g.mode, g.player_count, g.area, g.stage, g.area_count, g.enemies_left, g.phase, g.items_on_field,
                      g.area_colour, g.rain_kind})
        h.i32(v);
    for (const Player& p : players) {
        for (int32_t v : {p.state, p.x, p.y, p.dir, p.action, p.anim, p.anim_step, p.speed, p.timer, p.score,
                          p.next_life, p.lives, p.bonus_items, p.stage_reached})
            h.i32(v);
        h.bytes(p.letters, sizeof p.letters);
    }
    for (const Cell& c : grid) {
        for (int8_t v : {c.item, c.floor, c.solid, c.unused}) h.i32(v);
    }
    for (const SlidingBlock& b : sliding_blocks)
        for (int32_t v : {b.col, b.row, b.dx, b.dy, b.pusher, b.points, b.item}) h.i32(v);
    for (const Enemy& e : enemies)
        for (int32_t v : {e.x, e.y, e.vx, e.vy, e.count, e.count_step, e.kind, e.dir, e.timer, e.frame, e.frame_step,
                          e.pending_kind})
            h.i32(v);
    for (const EnemyShot& s : enemy_shots)
        for (int32_t v : {s.x, s.y, s.dx, s.dy, s.kind, s.frame}) h.i32(v);
    for (const ItemSlot& s : item_slots)
        for (int32_t v : {s.col, s.row, s.kind, s.age}) h.i32(v);
    for (const Chaser& c : chasers) {
        h.f32(c.x);
        h.f32(c.y);
        h.i32(c.frame);
        h.f32(c.speed);
    }
    h.i32(stage_time.load());
    h.i32(clock_running.load());
    h.i32(static_cast<int32_t>(random_generator_state()));
    h.i32(hurry_up_shown ? 1 : 0);
    h.i32(hurry_up_warnings);
    h.i32(static_cast<int32_t>(headless_clock.ms));
    h.i32(static_cast<int32_t>(headless_clock.next_tick_ms));
    h.bytes(&headless_clock.base_seconds, sizeof headless_clock.base_seconds);
    return h.h;
}

bool headless_new_game(int mode, int area, int stage, int player_count) {
    clear_game_state();
    game.mode = mode;
    game.player_count = player_count == 2 ? 2 : 1;
    game.area_count = current_world ? current_world->area_count : 0;
    start_players(game.player_count, area, stage);
    set_action_key(game.player_count - 1);
    return headless_setup_stage(area, stage);
}

bool headless_setup_stage(int area, int stage) {
    const World* w = current_world;
    if (!w || !w->areas || area < 0 || area >= w->area_count || stage < 0 || stage >= world_area_stages) return false;
    game.area = area;
    game.stage = stage;
    install_area_graphics(w->areas[area]);
    game.area_colour = w->areas[area].text_colour;
    setup_stage(area, stage);
    clock_running.store(1);
    return true;
}

StepResult headless_step(int controls_player1, int controls_player2) {
    StepResult r = {false, stage_cleared, 0, game.phase};
    if (!running) return r;
    if (game.phase < phase_stage_over) {
        int state_before[max_players];
        for (int p = 0; p < max_players; ++p) state_before[p] = players[p].state;
        step_controls[0] = controls_player1;
        step_controls[1] = controls_player2;
        int (*const previous)(int) = controls_source;
        controls_source = stepped_controls;
        if (headless_drawing) {
            run_game_frame();
        } else {
            update_game_frame();
            simulated_slot();
            simulated_slot();
        }
        controls_source = previous;
        const int count = game.player_count < max_players ? game.player_count : max_players;
        for (int p = 0; p < count; ++p)
            if (state_before[p] == player_playing && players[p].state != player_playing &&
                players[p].state != player_out)
                ++r.lives_lost;
        r.phase = game.phase;
        if (game.phase < phase_stage_over) return r;
        clock_running.store(0);
    }
    r.stage_over = true;
    r.outcome = judge_stage();
    return r;
}
