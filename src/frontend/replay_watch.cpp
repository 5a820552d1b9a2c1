// Watching a replay in the window: the recorded game played again frame by frame on its world, drawn
// at the speed the keys ask for, with the replay's note on the status line.
#include <SDL.h>

#include <cstdio>
#include <cstring>

#include "base/log.h"
#include "base/replay_file.h"
#include "frontend/frontend.h"
#include "frontend/replay_watch.h"
#include "game/game.h"
#include "game/headless.h"
#include "game/replay.h"
#include "game/replay_play.h"
#include "game/turn_buffer.h"
#include "gfx/gfx.h"
#include "shell/shell.h"

namespace {

// Shows a refusal for a moment over a black screen (the line also went to standard output).
void show_refusal(const char* line) {
    std::printf("%s\n", line);
    install_palette(menu_palette, 0, 256);
    clear_screen();
    draw_text_centred("THIS REPLAY CANNOT BE PLAYED", 92, menu_heading_colour, menu_shadow_colour);
    flush_events();
    for (int i = 0; i < 120 && !poll_key_pressed(); ++i) present_frame(1);
    flush_events();
}

// The status line's note: after the players' texts with one player, in place of the clock every
// other second with two.
void draw_watch_note(const WatchControls& controls, long slot) {
    char note[32];
    format_watch_note(controls, note, sizeof note);
    if (game.player_count < 2) {
        const int x = screen_width - 8 * static_cast<int>(std::strlen(note));
        draw_text(note, x, 192, colour_white);
        return;
    }
    if ((slot / 60) % 2 == 0) return;
    if (std::strlen(note) > 8) std::snprintf(note, sizeof note, controls.paused ? "PAUSED" : "%dX", controls.speed);
    for (int y = 192; y < 200; ++y) draw_line(128, y, 191, y, 0);
    draw_text(note, 128, 192, colour_white);
}

// Draws the game as it stands. Drawing re-seeds the generator for the lightning and clamps the
// status line's score; the replay's game must not see either, so the state is put back after.
void draw_watched_game(const WatchControls& controls, long slot) {
    GameSnapshot before;
    save_game_state(&before);
    draw_whole_game_frame();
    draw_watch_note(controls, slot);
    restore_game_state(before);
}

void show_and_wait() {
    show_screen();
    SDL_PumpEvents();
    wait_frame();
}

}  // namespace

bool watch_replay(const char* path, bool find_world) {
    Replay replay;
    char message[1024];
    if (replay_read_file(path, &replay, message, sizeof message) != replay_ok) {
        show_refusal(message);
        return false;
    }
    // The replay's world: the current one when it is that world, else the one of its name and
    // contents below ./world, which then becomes current.
    if (!replay_fits(replay, path, current_world, replay_columns, message, sizeof message)) {
        if (!find_world) {
            show_refusal(message);
            return false;
        }
        char found[512];
        char why[1024];
        if (!find_replay_world(replay.header, path, nullptr, "./world", found, sizeof found, why, sizeof why)) {
            show_refusal(std::strstr(message, "world") ? why : message);
            return false;
        }
        const LogHook shown = set_log_hook(nullptr);
        World* world = load_world(found);
        set_log_hook(shown);
        if (!world) {
            std::snprintf(message, sizeof message, "Replay %s: its world %s cannot be loaded", path, found);
            show_refusal(message);
            return false;
        }
        free_world(current_world);
        set_current_world(world);
        if (!replay_fits(replay, path, current_world, replay_columns, message, sizeof message)) {
            show_refusal(message);
            return false;
        }
    }

    const ReplayHeader& h = replay.header;
    // The replay's stage clock runs on its own simulated time: the timer must not count it down too.
    stop_clock();
    install_palette(game_palette, 0, 256);
    clear_screen();
    const bool loop = (h.flags & replay_flag_loop) != 0;
    // The frames hold the keys as pressed: the turn buffer plays them as it did when recorded.
    turn_buffer_on = (h.flags & replay_flag_turn_buffer) != 0;
    clear_turn_buffer(&turn_buffer);
    if (!(loop ? start_loop_replay_game(h.mode, h.area, h.stage, h.player_count, h.start_seconds, h.seed)
               : start_headless_game(h.mode, h.area, h.stage, h.player_count, h.start_seconds, h.seed))) {
        stop_headless();
        turn_buffer_on = false;
        start_clock();
        std::snprintf(message, sizeof message, "Replay %s is damaged (a start this world does not have)", path);
        show_refusal(message);
        return false;
    }
    WatchControls controls;
    start_watch_controls(&controls);
    ReplayCursor cursor;
    replay_start(replay, &cursor);
    size_t next_hash = 0;
    bool told = false;
    bool ended = false;
    uint32_t frame = 0;
    int32_t row[replay_max_fields];
    // One game frame of the replay; false when it has no more.
    auto play_frame = [&]() {
        if (ended || !replay_next_frame(replay, &cursor, row)) {
            ended = true;
            return GameFrameResult{};
        }
        const GameFrameResult r = loop ? loop_game_frame(replay_row_input(h, row))
                                       : headless_game_frame(row[replay_keys_player1], row[replay_keys_player2]);
        ++frame;
        while (next_hash < replay.checkpoints.size() && replay.checkpoints[next_hash].frame <= frame) {
            if (replay.checkpoints[next_hash].frame == frame && replay.checkpoints[next_hash].hash != game_state_hash() &&
                !told) {
                std::printf("Replay %s differs from the recorded game from frame %u on\n", path, frame);
                told = true;
            }
            ++next_hash;
        }
        if (r.game_over) ended = true;
        return r;
    };

    flush_events();
    for (long slot = 0; !controls.leave; ++slot) {
        SDL_Event event;
        while (SDL_PollEvent(&event))
            if (event.type == SDL_KEYDOWN) watch_key(&controls, event.key.keysym.sym);
        if (controls.leave) break;
        if (controls.to_next_stage) {
            // On without pictures until a stage ends (a lost attempt counts), or the replay does.
            controls.to_next_stage = false;
            while (!ended && !play_frame().stage_over) {}
        }
        for (int n = watch_frames_in_slot(&controls, slot); n > 0 && !ended; --n) play_frame();
        draw_watched_game(controls, slot);
        if (ended) {
            draw_text("END OF REPLAY", 108, 96, colour_white);
            show_screen();
            flush_events();
            for (int i = 0; i < 300 && !poll_key_pressed(); ++i) show_and_wait();
            break;
        }
        show_and_wait();
    }
    stop_headless();
    turn_buffer_on = false;
    start_clock();
    flush_events();
    install_palette(menu_palette, 0, 256);
    return true;
}
