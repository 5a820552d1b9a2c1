// Ending sequence after the last area: the chase, the block strike, the heroes' return and pose, the last page.
#include "frontend/frontend.h"

#include "audio/audio.h"
#include "game/game.h"
#include "game/game_state.h"
#include "game/random.h"
#include "game/turn_buffer.h"
#include "gfx/gfx.h"
#include "shell/settings.h"
#include "shell/shell.h"
#include "world/world_file.h"

#include <cstdio>

// Shared by reset_ending_figures, ending_chase_frame and show_ending, whose walk after the chase
// keeps animating figure 0's counter.
EndingFigure ending_figures[ending_figure_count];
FallingFigure falling_figures[falling_figure_count];
// Tests can replace this pointer to record the ending's sounds instead of playing them.
void (*ending_sound)(int id) = play_sound;

namespace {

constexpr int flung_sprite = sprite_enemy_dying;  // + kind index + 7 x frame
constexpr int block_sprite = sprite_block;
constexpr int last_page_frames = 32000;

// Only enemies (figures 2 to 8) can be struck. A walking counter stays within 0..8, so a counter
// above 9 can only come from a strike, which sets it to 10 and then only raises it.
bool struck(int k) { return k >= 2 && ending_figures[k].counter > 9; }

// Walking figures swing their counter between 0 and `top`.
void swing(EndingFigure& f, int top) {
    // The counter turns at either end. With top 5 and step 1 from 0 it runs 1,2,3,4,5, then
    // 4,3,2,1,0, then up again. A counter outside 0..top, or a step other than ±1, would never
    // turn.
    f.counter += f.step;
    if (f.counter == 0 || f.counter == top) f.step = -f.step;
}

void random_start(FallingFigure& f) {
    // Kind 0..6, speed 1 or 2, x -16..319, y -16..199 and frame 0..3, so a new figure may start
    // anywhere on the screen.
    f.kind = random_int() % 7;
    f.speed = static_cast<float>(random_int() % 2 + 1);
    f.x = random_int() % 336 - 16;
    f.y = random_int() % 216 - 16;
    f.frame = random_int() % 4;
}

void draw_last_page() {
    copy_image(ending_image);
    if (current_world) {
        for (int j = 0; j < world_ending_lines; ++j) {
            char line[sizeof current_world->ending_lines[j]];
            // The %.*s precision copies at most one byte less than the line's storage, so an
            // ending line that fills its array without a terminator is still cut and terminated.
            std::snprintf(line, sizeof line, "%.*s", static_cast<int>(sizeof line - 1), current_world->ending_lines[j]);
            draw_text(line, centred_text_x(line), 20 + 8 * j, colour_ending_text);
        }
    }
    for (FallingFigure& f : falling_figures) {
        // Frame runs 0..7 and is halved, so each of the four pictures stays up for two frames.
        draw_sprite(flung_sprite + f.kind + 7 * (f.frame / 2), f.x, f.y);
        f.y = static_cast<int>(static_cast<float>(f.y) + f.speed);
        f.frame = (f.frame + 1) % 8;
        // Once below y 199 a figure restarts at a random position, which keeps all sixteen figures
        // in use.
        if (f.y > 199) random_start(f);
    }
}

}  // namespace

void draw_ending_backdrop() {
    clear_screen();
    for (int x = 0; x < screen_width; x += 16) {
        // A corridor of the current area: a row of walls, the floor with their shadow, walls.
        draw_sprite(sprite_floor + 1, x, 76);
        draw_sprite(sprite_wall, x, 76);
        draw_sprite(sprite_floor + 1, x, 92);
        draw_sprite(sprite_shadow + cell_wall, x, 92);
        draw_sprite(sprite_floor + 1, x, 108);
        draw_sprite(sprite_wall, x, 108);
    }
}

void reset_ending_figures() {
    // Counter 0 and step 1 give every walker the start of its swing; a zero counter keeps struck()
    // false.
    for (EndingFigure& f : ending_figures) f = EndingFigure{0, 1, 0};
}

// Enemies move 1 pixel left per frame as b falls, and the heroes, at 2b minus an offset, move 2.
// At b 392 player 1 is at x 320; at b 52 it is at x -360.
void ending_chase_frame(int b) {
    draw_ending_backdrop();
    for (int k = 0; k < ending_figure_count; ++k) {
        EndingFigure& f = ending_figures[k];
        if (struck(k)) {
            // Flung up 12 pixels per frame from y 80, tumbling; gone once above y -15.
            const int h = f.counter;
            f.counter += 12;
            if (90 - h >= -15) draw_sprite(flung_sprite + f.step + 7 * ((f.counter / 10) % 4), f.flight_x, 90 - h);
            continue;
        }
        switch (k) {
        case 2:
        // Figures 2 and 5 swing over 0..8, figure 3 counts down 7..0 and wraps to 7, and the
        // others swing over 0..5.
        case 5: swing(f, 8); break;
        case 3:
            f.counter -= 1;
            if (f.counter < 0) f.counter = 7;
            break;
        default: swing(f, 5); break;
        }
        const int c = f.counter;
        switch (k) {
        // Everyone runs to the left: the heroes first, then one enemy of each kind.
        case 0: draw_sprite(sprite_player1 + 4 * dir_left + c / 2, 2 * b - 464, 92); break;
        case 1: draw_sprite(sprite_player2 + 4 * dir_left + c / 2, 2 * b - 440, 92); break;
        case 2: draw_sprite(sprite_walker + 3 * dir_left + c % 3, b, 91 + c / 3); break;
        case 3: draw_sprite(sprite_roller_horizontal + c, b + 24, 92); break;
        case 4: draw_sprite(sprite_flyer + c / 2, b + 48, 92); break;
        case 5: draw_sprite(sprite_gunner + 3 * dir_left, b + 72, 91 + c / 3); break;
        case 6: draw_sprite(sprite_bouncer + 3 * dir_left + c / 2, b + 96, 92); break;
        case 7: draw_sprite(sprite_runner + 3 * dir_left + c / 2, b + 120, 92); break;
        default: draw_sprite(sprite_bomber + 3 * dir_left + c / 2, b + 144, 92); break;
        }
    }
    if (b < 102) {
        // The block slides in from the left, 16 pixels per frame, and knocks the enemies up.
        const int block_x = 1616 - 16 * b;
        draw_sprite(block_sprite, block_x, 92);
        for (int j = 0; j < 7; ++j) {
            EndingFigure& f = ending_figures[j + 2];
            // An enemy is struck once its x is left of the block's x. For enemy 0 at b 95 the
            // block is at 96, so 95 < 96 strikes it; at b 96 the block is at 80 and misses.
            if (struck(j + 2) || b + 24 * j >= block_x) continue;
            // The enemy was already drawn walking this frame. From the next frame it flies, with
            // step holding its kind for the tumbling picture and flight_x fixing its x.
            f.counter = 10;
            f.step = j;
            f.flight_x = b + 24 * j;
            // Struck enemies are skipped above, so each enemy sounds once.
            ending_sound(sound_enemy_destroyed);
        }
    }
}

void show_ending() {
    load_music("./world/THEEND.MID");
    start_music();

    reset_ending_figures();
    // 341 chase frames. The heroes then walk right on figure 0's counter, cheer, and hold for 40
    // slots.
    for (int b = 392; b >= 52; --b) {
        ending_chase_frame(b);
        present_frame(2);
    }

    EndingFigure& hero = ending_figures[0];
    for (int x = -40; x <= 140; x += 2) {
        draw_ending_backdrop();
        swing(hero, 5);
        draw_sprite(sprite_player1 + 4 * dir_right + hero.counter / 2, x, 92);
        draw_sprite(sprite_player2 + 4 * dir_right + hero.counter / 2, x + 24, 92);
        present_frame(2);
    }

    ending_sound(sound_stage_clear);
    for (int j = 0; j <= 2; ++j) {
        draw_ending_backdrop();
        draw_sprite(sprite_player_cheer + j, 140, 92);
        draw_sprite(sprite_player_cheer + sprite_player2 + j, 164, 92);
        present_frame(2);
    }
    present_frame(40);

    // Fresh random starts each time. Flushing keeps a key pressed during the earlier scenes from
    // ending the last page at once.
    reseed_random_from_clock();
    flush_events();
    for (FallingFigure& f : falling_figures) random_start(f);
    for (int frame = 0; frame < last_page_frames; ++frame) {
        draw_last_page();
        // A key ends the page before that frame is presented. Otherwise the page runs for
        // last_page_frames frames.
        if (poll_key_pressed()) return;
        present_frame(2);
    }
}

GameOutcome play_whole_game(int mode, int area, int stage, int player_count) {
    // The players' turn buffer as OPTIONS sets it (a demonstration's players need none).
    turn_buffer_on = mode != mode_demo && player_settings.turn_buffer;
    // The buffer is emptied before every game, and it is switched off afterwards whatever the
    // outcome.
    clear_turn_buffer(&turn_buffer);
    const GameOutcome outcome = play_game(mode, area, stage, player_count);
    turn_buffer_on = false;
    if (outcome == outcome_world_finished) {
        // The ending and end_game run only after a finished world; every outcome is returned.
        show_ending();
        end_game();
    }
    return outcome;
}
