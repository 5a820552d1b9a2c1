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
// focus or a controller being pulled out. Only a fresh press ends the pause.
static void pause_game() {
    if (game.mode == mode_demo) return;
    if (!frame_pause_asked()) return;
    forget_pause();
    play_sound(sound_confirm);
    clock_running = 0;
    // The frame's playfield was drawn before the blocks moved: a sliding block would stand in the
    // still picture twice, in the cell it left and in the one it reached. Drawn afresh, it stands
    // where it is.
    draw_playfield();
    draw_objects();
    draw_text("PAUSE!", 136, 96, game.area_colour);
    // A replay's pause ends within its frame: the frames it lasted are not the game's.
    if (!frame_waits_from_input)
        while (!pause_held()) present_game_frame(2);
    forget_pause();
    clear_pause_request();
    if (game.enemies_left > 0) clock_running = 1;
}

void update_stage_flow() {
    if (!handle_deaths()) {
        random_item_drop();
        advance_phase();
    }
    pause_game();
}

int ask_abort() {
    clock_running = 0;
    play_sound(sound_abort_question);
    forget_key(SDL_SCANCODE_ESCAPE);
    bool yes = false;
    int answer = 0;
    if (frame_waits_from_input) answer = frame_abort_answer();
    while (!frame_waits_from_input) {
        if (key_held(SDL_SCANCODE_LEFT)) {
            yes = true;
        } else if (key_held(SDL_SCANCODE_RIGHT)) {
            yes = false;
        } else if (key_held(SDL_SCANCODE_ESCAPE)) {
            answer = 0;
            break;
        } else if (key_held(SDL_SCANCODE_LCTRL) || key_held(SDL_SCANCODE_RETURN)) {
            answer = yes ? 1 : 0;
            break;
        }
        draw_playfield();
        draw_objects();
        draw_text("ABORT CURRENT GAME (YES/NO)?", 60, 96, game.area_colour);
        if (yes) draw_box(219, 95, 244, 104, colour_box);
        else draw_box(251, 95, 268, 104, colour_box);
        present_game_frame(2);
    }
    forget_key(SDL_SCANCODE_ESCAPE);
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
    update_clock_events();
}

bool run_game_frame(const FrameInput& input, FrameResult* result) {
    draw_playfield();
    const FrameResult r = step_game(game_state, input);
    if (result) *result = r;
    if (r.game_ends) return true;
    draw_objects();
    present_game_frame(2);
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

// The stage-clear celebration and, in a normal game without a block left, the total-destruction bonus.
static void celebrate_stage() {
    play_sound(sound_stage_clear);
    do {
        game.phase += 1;
        draw_playfield();
        draw_objects();
        present_game_frame(2);
    } while (game.phase <= phase_celebration_end);
    if (no_blocks_left() && game.mode == mode_normal) {
        play_sound(sound_bonus);
        const int count = game.player_count < max_players ? game.player_count : max_players;
        for (int p = 0; p < count; ++p) {
            if (players[p].lives < 0) continue;
            players[p].score += 50000;
            check_extra_life(p);
        }
        clamp_scores();
        draw_objects();
        draw_text("TOTAL DESTRUCTION BONUS", 68, 92, game.area_colour);
        draw_text("50000 PTS", 124, 101, game.area_colour);
    }
    present_game_frame(100);
}

static void show_game_over() {
    if (game.mode != mode_normal) return;
    draw_text("GAME OVER", 124, 96, colour_white);
    flush_events();
    for (int i = 0; i < 150; ++i) {
        if (poll_key_pressed()) break;
        present_game_frame(2);
    }
}

static void leave_game() {
    flush_events();
    install_palette(menu_palette, 0, 256);
}

bool show_start_area_intro = true;
bool escape_asks_to_abort = true;

static GameOutcome play_stages(int mode, int area, int stage, int player_count) {
    clear_game_state();
    game.mode = mode;
    game.area = area;
    game.stage = stage;
    game.player_count = player_count == 2 ? 2 : 1;
    clear_pause_request();  // focus lost or a controller pulled out before the game: not its pause
    install_palette(game_palette, 0, 256);
    clear_screen();
    start_players(game.player_count, area, stage);
    set_action_key(game.player_count - 1);
    game.phase = phase_play;
    game.area_count = current_world ? current_world->area_count : 0;
    if (!current_world || !current_world->areas || area < 0 || area >= game.area_count || stage < 0 ||
        stage >= world_area_stages) {
        begin_loop_recording(mode_demo, area, stage, game.player_count);  // nothing to keep
        leave_game();
        return outcome_demo_ended;
    }
    begin_loop_recording(mode, area, stage, game.player_count);

    bool new_area = true;
    bool start_area = true;
    GameOutcome result = outcome_demo_ended;
    for (;;) {
        if (new_area) {
            setup_area(game.area);
            if (!start_area || show_start_area_intro) show_area_intro();
            new_area = false;
            start_area = false;
        }
        setup_stage(game.area, game.stage);
        show_stage_intro();
        start_music();
        clock_running = 1;
        loop_frames_begin();

        bool aborted = false;
        for (;;) {
            if (run_game_frame()) {
                aborted = true;
                break;
            }
            if (game.phase >= phase_stage_over) break;
        }
        clock_running = 0;
        stop_music();
        if (aborted) {
            result = outcome_aborted;
            break;
        }

        const StageOutcome outcome = judge_stage();
        if (outcome == stage_game_over) {
            show_game_over();
            result = outcome_game_over;
            break;
        }
        if (outcome == stage_lost) {
            if (game.mode == mode_demo) break;
            continue;
        }
        celebrate_stage();
        game.stage += 1;
        if (game.stage < world_area_stages) {
            if (game.mode == mode_demo) break;
            continue;
        }
        game.stage = 0;
        game.area += 1;
        if (game.area < game.area_count) {
            new_area = true;
            continue;
        }
        for (int p = 0; p < game.player_count; ++p)
            if (players[p].lives >= 0) players[p].stage_reached = game.area * world_area_stages;
        return outcome_world_finished;  // the ending and end_game follow in the caller
    }
    leave_game();
    return result;
}

GameOutcome play_game(int mode, int area, int stage, int player_count) {
    const GameOutcome outcome = play_stages(mode, area, stage, player_count);
    end_loop_recording();
    return outcome;
}

void end_game() {
    show_game_over();
    leave_game();
}
