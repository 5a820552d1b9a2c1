// A whole game: the frame loop, the stage flow, pause, the abort question and the stage outcome.
#include <cstdio>

#include "audio/audio.h"
#include "game/actors.h"
#include "game/frame.h"
#include "game/game.h"
#include "game/headless.h"
#include "game/replay_play.h"
#include "game/random.h"
#include "gfx/gfx.h"
#include "shell/controllers.h"
#include "shell/shell.h"

void present_game_frame(int frames) {
    present_frame(frames);
    // The timer's seconds reach the game through the next frame's input; those that fell while
    // the clock stood (a pause, the abort question, the intros) are dropped now.
    if (clock_running == 0) take_clock_ticks();
}

bool no_blocks_left() {
    for (const Cell& c : grid)
        if (c.solid == cell_block) return false;
    return true;
}

StageOutcome judge_stage() {
    if (game.player_count < 2) {
        if (players[0].lives == -1) return stage_game_over;
        if (players[0].state != player_playing) return stage_lost;
        players[0].timer = 0;
        return stage_cleared;
    }
    if (players[0].lives == -1 && players[1].lives == -1) return stage_game_over;
    if (players[0].state != player_playing && players[1].state != player_playing) return stage_lost;
    players[0].timer = 0;
    players[1].timer = 0;
    return stage_cleared;
}

// Deaths of this frame; returns true when the phase task is to be skipped.
static bool handle_deaths() {
    Player& p0 = players[0];
    Player& p1 = players[1];
    if (game.player_count < 2) {
        if (p0.state == player_killed) {
            p0.state = player_dead;
            game.phase = phase_all_down + 1;  // the count for this frame is done here
            return true;
        }
        return false;
    }
    if (p0.state == player_killed) {
        p0.state = player_dead;
        if (p1.state > player_killed) game.phase = phase_all_down;
    }
    if (p1.state == player_killed) {
        p1.state = player_dead;
        if (p0.state > player_killed) {
            game.phase = phase_all_down + 1;
            return true;
        }
    }
    return false;
}

// Now and then an item falls onto a random open cell.
static void random_item_drop() {
    if (game.items_on_field > 2 || game.phase == phase_potion_bonus || game.phase > phase_play) return;
    if (stage_time <= 15) return;
    if (random_int() % 100 != 0) return;
    const int index = free_item_slot();
    ItemSlot& slot = item_slots[index];
    slot.col = random_int() % world_cols;
    slot.row = random_int() % world_rows;
    // A cell that already holds an item counts as blocked: within one second the generator,
    // re-seeded from the clock, offers the same cell frame after frame.
    if (cell_solid(slot.col, slot.row) != cell_open || item_lies_at(slot.col, slot.row, index)) return;
    slot.age = 0;
    slot.kind = item_treasure_first + random_int() % 8;
    if (random_int() % 2 == 0) {
        const int col = random_int() % world_cols;
        const int row = random_int() % world_rows;
        const int item = cell_at(col, row).item;
        if (item > 0) slot.kind = item;
        if (game.mode == mode_demo && slot.kind == item_potion) slot.kind = item_none;
    }
    if (random_int() % 3 == 0) slot.kind = item_letter_b + random_int() % item_last;
    game.items_on_field += 1;
}

static void kill_all_enemies() {
    for (int i = 0; i < enemy_slots; ++i)
        if (enemies[i].kind > 0) kill_enemy(i);
}

static void advance_phase() {
    const int ph = game.phase;
    if (ph == phase_lightning) {
        if (headless_drawing)
            for (int i = 0; i < 80; ++i) draw_objects();
        lightning_random_draws();
        game.phase = phase_play;
        kill_all_enemies();
    } else if (ph == phase_killer) {
        game.phase = phase_play;
        kill_all_enemies();
    } else if (ph >= 1) {
        game.phase = ph + 1;
    } else if (ph >= phase_freeze && ph < phase_lightning) {
        // The freeze counts up and ends at 0, never passing through the lightning's phase.
        game.phase = ph + 1 == phase_lightning ? phase_play : ph + 1;
    }
}

// A pause key (Return by default, or a controller's Start) pauses; so does the window losing
// focus or a controller being pulled out. The pause stops the frame where it is: the rest of it
// (the clock events, the Escape test) is played in the frame whose fresh pause press ends it.
static void start_pause() {
    if (game.mode == mode_demo) return;
    if (!frame_pause_asked()) return;
    forget_pause();
    play_sound(sound_confirm);
    clock_running = 0;
    game_state.flow = flow_paused;
}

void end_pause() {
    forget_pause();
    clear_pause_request();
    game_state.flow = flow_play;
    if (game.enemies_left > 0) clock_running = 1;
}

void update_stage_flow() {
    if (!handle_deaths()) {
        random_item_drop();
        advance_phase();
    }
    start_pause();
}

void ask_abort() {
    clock_running = 0;
    play_sound(sound_abort_question);
    forget_key(SDL_SCANCODE_ESCAPE);
    game_state.flow = flow_asking;
    game_state.abort_yes = 0;
}

int answer_abort(int32_t keys) {
    int answer = 0;
    if ((keys & frame_key_yes) != 0) {
        game_state.abort_yes = 1;
        return -1;
    } else if ((keys & frame_key_no) != 0) {
        game_state.abort_yes = 0;
        return -1;
    } else if ((keys & frame_key_escape) != 0) {
        answer = 0;
    } else if ((keys & frame_key_answer) != 0) {
        answer = game_state.abort_yes != 0 ? 1 : 0;
    } else {
        return -1;
    }
    forget_key(SDL_SCANCODE_ESCAPE);
    game_state.flow = flow_play;
    game_state.abort_yes = 0;
    if (game.enemies_left > 0) clock_running = 1;
    return answer;
}

void update_game_frame() {
    update_players();
    update_sliding_blocks();
    update_enemies();
    update_chasers();
    update_shots();
    if (game.phase == phase_potion_bonus) update_potion_bonus();
    else update_items();
    update_stage_flow();
    if (game_state.flow == flow_play) update_clock_events();
}

// The frame of play itself: every update, then (unless a pause stopped it) the Escape test.
static void play_frame(const FrameInput& input, FrameResult* result);

namespace {

// The frame's Escape test: a demonstration (or the editor's test play) ends, a game asks whether
// to abort, and the question takes the keys of this frame at once.
void test_escape(FrameResult* result) {
    if (frame_escape_live) {
        result->keys &= ~frame_key_escape;
        if (key_held(SDL_SCANCODE_ESCAPE)) result->keys |= frame_key_escape;
    }
    if ((result->keys & frame_key_escape) == 0) return;
    if (game.mode == mode_demo || !escape_asks_to_abort) {
        result->game_ends = true;
        return;
    }
    ask_abort();
    // The question's first look at the keys, Escape just forgotten.
    if (frame_escape_live) {
        result->keys &= ~(frame_key_yes | frame_key_no | frame_key_answer);
        if (key_held(SDL_SCANCODE_LEFT)) result->keys |= frame_key_yes;
        if (key_held(SDL_SCANCODE_RIGHT)) result->keys |= frame_key_no;
        if (key_held(SDL_SCANCODE_LCTRL) || key_held(SDL_SCANCODE_RETURN)) result->keys |= frame_key_answer;
    }
    if (answer_abort(result->keys & ~frame_key_escape) == 1) result->game_ends = true;
}

void finish_game(int outcome) {
    clock_running = 0;
    game_state.flow = flow_finished;
    game_state.outcome = outcome;
}

void enter_stage() {
    setup_stage(game.area, game.stage);
    game_state.flow = flow_stage_intro;
    game_state.screen_frame = 0;
}

void enter_area(bool with_page, FrameResult* result) {
    setup_area_graphics(game.area);
    result->effects |= frame_load_music;
    if (!with_page) {
        enter_stage();
        return;
    }
    game_state.flow = flow_area_page;
    game_state.screen_frame = 0;
    result->effects |= frame_flush_keys;
}

void enter_game_over(FrameResult* result) {
    game_state.flow = flow_game_over;
    game_state.screen_frame = 0;
    result->effects |= frame_flush_keys;
}

// The stage ended in the frame before: judged, then game over, the stage again or the celebration.
void end_stage(FrameResult* result) {
    clock_running = 0;
    result->effects |= frame_stop_music;
    const StageOutcome outcome = judge_stage();
    if (outcome == stage_game_over) {
        if (game.mode == mode_normal) enter_game_over(result);
        else finish_game(outcome_game_over);
    } else if (outcome == stage_lost) {
        if (game.mode == mode_demo) finish_game(outcome_demo_ended);
        else enter_stage();
    } else {
        play_sound(sound_stage_clear);
        game.phase += 1;
        game_state.flow = flow_celebrating;
    }
}

// After the celebration's hold: the next stage, the next area, or the end of the world.
void next_stage(FrameResult* result) {
    game.stage += 1;
    if (game.stage < world_area_stages) {
        if (game.mode == mode_demo) finish_game(outcome_demo_ended);
        else enter_stage();
        return;
    }
    game.stage = 0;
    game.area += 1;
    if (game.area < game.area_count) {
        enter_area(true, result);
        return;
    }
    for (int p = 0; p < game.player_count; ++p)
        if (players[p].lives >= 0) players[p].stage_reached = game.area * world_area_stages;
    finish_game(outcome_world_finished);  // the ending and end_game follow in the caller
}

// The end of the celebration: its last picture is held, in a normal game without a block left
// with the total-destruction bonus.
void hold_celebration() {
    game_state.flow = flow_bonus_hold;
    game_state.screen_frame = 0;
    if (!no_blocks_left() || game.mode != mode_normal) return;
    play_sound(sound_bonus);
    const int count = game.player_count < max_players ? game.player_count : max_players;
    for (int p = 0; p < count; ++p) {
        if (players[p].lives < 0) continue;
        players[p].score += 50000;
        check_extra_life(p);
    }
    clamp_scores();
    game_state.screen_frame = 1;
}

}  // namespace

void step_flow(const FrameInput& input, FrameResult* result) {
    GameState& s = game_state;
    switch (s.flow) {
    case flow_play:
        if (game.phase >= phase_stage_over) end_stage(result);
        else play_frame(input, result);
        break;
    case flow_paused:
        // The paused frame is played on from where it stopped once a fresh press ends the pause.
        if ((input.keys & frame_key_pause) != 0) {
            end_pause();
            update_clock_events();
            test_escape(result);
        }
        break;
    case flow_asking:
        if (answer_abort(input.keys) == 1) result->game_ends = true;
        break;
    case flow_area_page:
        if ((input.keys & frame_key_any) != 0 || s.screen_frame + 1 >= area_page_frames) enter_stage();
        else s.screen_frame += 1;
        break;
    case flow_stage_intro:
        if (s.screen_frame + 1 < stage_intro_frames) {
            s.screen_frame += 1;
            break;
        }
        // The intro's last picture was shown: play starts in this same frame.
        result->effects |= frame_start_music;
        clock_running = 1;
        s.flow = flow_play;
        play_frame(input, result);
        break;
    case flow_celebrating:
        if (game.phase <= phase_celebration_end) game.phase += 1;
        else hold_celebration();
        break;
    case flow_bonus_hold:
        next_stage(result);
        break;
    case flow_game_over:
        if ((input.keys & frame_key_any) != 0 || s.screen_frame + 1 >= game_over_frames) finish_game(outcome_game_over);
        else s.screen_frame += 1;
        break;
    default:
        break;
    }
    if (result->game_ends && s.flow != flow_finished) {
        finish_game(outcome_aborted);
        result->effects |= frame_stop_music;
    }
}

static void play_frame(const FrameInput& input, FrameResult* result) {
    count_clock_seconds(input.clock_seconds);
    update_game_frame();
    if (game_state.flow == flow_play) test_escape(result);
}

bool step_plays(const GameState& s) {
    return (s.flow == flow_play && s.game.phase < phase_stage_over) ||
           (s.flow == flow_stage_intro && s.screen_frame + 1 >= stage_intro_frames);
}

bool step_takes_any_key(const GameState& s) {
    return (s.flow == flow_area_page && s.screen_frame + 1 < area_page_frames) ||
           (s.flow == flow_game_over && s.screen_frame + 1 < game_over_frames);
}

int flow_slots(const GameState& s) {
    if (s.flow == flow_stage_intro) return 24;
    if (s.flow == flow_bonus_hold) return 100;
    return 2;
}

void draw_game_frame() {
    switch (game_state.flow) {
    case flow_paused:
        // Drawn afresh: the frame's playfield was drawn before the blocks moved, and a sliding
        // block would stand in the still picture twice.
        draw_playfield();
        draw_objects();
        draw_text("PAUSE!", 136, 96, game.area_colour);
        break;
    case flow_asking:
        draw_playfield();
        draw_objects();
        draw_text("ABORT CURRENT GAME (YES/NO)?", 60, 96, game.area_colour);
        if (game_state.abort_yes != 0) draw_box(219, 95, 244, 104, colour_box);
        else draw_box(251, 95, 268, 104, colour_box);
        break;
    case flow_area_page:
        draw_area_page(game_state.screen_frame);
        break;
    case flow_stage_intro:
        draw_stage_intro(game_state.screen_frame);
        break;
    case flow_celebrating:
        draw_playfield();
        draw_objects();
        break;
    case flow_bonus_hold:
        if (game_state.screen_frame == 1) {
            draw_objects();
            draw_text("TOTAL DESTRUCTION BONUS", 68, 92, game.area_colour);
            draw_text("50000 PTS", 124, 101, game.area_colour);
        }
        break;
    case flow_game_over:
        if (game_state.screen_frame == 0) draw_text("GAME OVER", 124, 96, colour_white);
        break;
    case flow_finished:
        break;
    default:
        draw_objects();
        break;
    }
}

void draw_whole_game_frame() {
    const int frame = game_state.screen_frame;
    switch (game_state.flow) {
    case flow_area_page:
        draw_area_page(0);
        if (frame > 0) draw_area_page(frame);
        break;
    case flow_stage_intro:
        draw_playfield();
        draw_stage_intro(frame);
        break;
    case flow_bonus_hold:
    case flow_game_over:
        draw_playfield();
        draw_objects();
        if (game_state.flow == flow_game_over) draw_text("GAME OVER", 124, 96, colour_white);
        else draw_game_frame();
        break;
    case flow_play:
    case flow_celebrating:
    case flow_finished:
        draw_playfield();
        draw_objects();
        break;
    default:
        draw_game_frame();
        break;
    }
}

// What the step asks of the window: the music and the key queue.
static void apply_frame_effects(int32_t effects) {
    if ((effects & frame_stop_music) != 0) stop_music();
    if ((effects & frame_load_music) != 0) load_area_music(game.area);
    if ((effects & frame_start_music) != 0) start_music();
    if ((effects & frame_flush_keys) != 0) flush_events();
}

bool run_game_frame(const FrameInput& input, FrameResult* result) {
    // Play draws its playfield before the step: a message held inside the frame shows over it. A
    // frame that ends a pause or the question plays on over their picture.
    if (step_plays(game_state)) draw_playfield();
    const FrameResult r = step_game(game_state, input);
    if (result) *result = r;
    apply_frame_effects(r.effects);
    if (r.game_ends || game_state.flow == flow_finished) return r.game_ends;
    draw_game_frame();
    present_game_frame(flow_slots(game_state));
    return false;
}

bool run_game_frame() {
    const bool live_before = frame_escape_live;
    frame_escape_live = frame_input_source == nullptr;
    const FrameInput input = frame_input_source ? frame_input_source() : read_frame_input();
    FrameResult result{};
    const bool ends = run_game_frame(input, &result);
    frame_escape_live = live_before;
    game_frame_played(input, result);
    return ends;
}

static void leave_game() {
    flush_events();
    install_palette(menu_palette, 0, 256);
}

bool show_start_area_intro = true;
bool escape_asks_to_abort = true;

static bool start_exists(int area, int stage) {
    return current_world && current_world->areas && area >= 0 && area < current_world->area_count && stage >= 0 &&
           stage < world_area_stages;
}

bool start_game(int mode, int area, int stage, int player_count) {
    clear_game_state();
    game.mode = mode;
    game.area = area;
    game.stage = stage;
    game.player_count = player_count == 2 ? 2 : 1;
    start_players(game.player_count, area, stage);
    game.phase = phase_play;
    game.area_count = current_world ? current_world->area_count : 0;
    if (!start_exists(area, stage)) {
        game_state.flow = flow_finished;
        game_state.outcome = outcome_demo_ended;
        return false;
    }
    FrameResult start{};
    enter_area(show_start_area_intro, &start);
    return true;
}

GameOutcome play_game(int mode, int area, int stage, int player_count) {
    clear_pause_request();  // focus lost or a controller pulled out before the game: not its pause
    install_palette(game_palette, 0, 256);
    clear_screen();
    // The recording starts from the generator as it stands before the game's first draws.
    const int count = player_count == 2 ? 2 : 1;
    begin_loop_recording(start_exists(area, stage) ? mode : mode_demo, area, stage, count);  // demo: nothing to keep
    const bool started = start_game(mode, area, stage, player_count);
    set_action_key(game.player_count - 1);
    if (started) {
        // The first picture: the area page or the stage intro, as start_game entered it.
        load_area_music(game.area);
        if (game_state.flow == flow_area_page) flush_events();
        loop_frames_begin();
        draw_game_frame();
        present_game_frame(flow_slots(game_state));
        while (game_state.flow != flow_finished) run_game_frame();
    }
    const GameOutcome outcome = static_cast<GameOutcome>(game_state.outcome);
    if (outcome != outcome_world_finished) leave_game();
    end_loop_recording();
    return outcome;
}

void end_game() {
    if (game.mode == mode_normal) {
        game_state.flow = flow_game_over;
        game_state.screen_frame = 0;
        draw_game_frame();
        flush_events();
        present_game_frame(flow_slots(game_state));
        while (game_state.flow != flow_finished) run_game_frame();
    }
    leave_game();
}
