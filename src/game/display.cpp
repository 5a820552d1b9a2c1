// The playfield (cells, walls, blocks, shadows), the objects over it and the status line.
#include <cstdio>
#include <cstring>

#include "game/actors.h"
#include "game/game.h"
#include "game/random.h"
#include "gfx/gfx.h"
#include "shell/shell.h"

void draw_playfield() {
    clear_screen();
    // Rows go bottom to top, so a shadow drawn onto the row below lands over that row's floor and
    // is not overwritten by it.
    for (int row = world_rows - 1; row >= 0; --row) {
        for (int col = 0; col < world_cols; ++col) {
            const Cell& c = grid[cell_index(col, row)];
            const int x = cell_size * col;
            const int y = cell_size * row;
            draw_sprite(sprite_floor + c.floor, x, y);
            if (c.solid > 0) {
                draw_sprite(sprite_tile + c.solid, x, y);
                // A shadow is cast only onto an open cell below, and never from the last row.
                if (row < world_rows - 1 && grid[cell_index(col, row + 1)].solid == cell_open)
                    draw_sprite(sprite_shadow + c.solid, x, y + cell_size);
            }
        }
    }
}

bool player_picture(int p, int* sprite, int* y) {
    if (p < 0 || p >= max_players) return false;
    const Player& pl = players[p];
    if (pl.state != player_playing && pl.state != player_dead) return false;
    // This span between the two players' sprite blocks is used as the per-player sprite offset.
    const int player_sprites = sprite_player2 - sprite_player1;
    const int base = sprite_player_cheer + player_sprites * p;
    int n;
    if (pl.action == action_ready || pl.action == action_walk) n = pl.anim / 2;
    else if (pl.action == action_push_start + 1 || pl.action == action_push_end - 1) n = 1;
    else n = 3;
    // Each direction has four poses, and n picks one of them.
    const int pose = sprite_player1 + 4 * pl.dir + player_sprites * p + n;
    const int t = pl.timer;
    *y = pl.y;
    if (t == 0) {
        *sprite = game.phase > phase_stage_over ? base + (game.phase - phase_stage_over) / 8 : pose;
    } else if (t < 0) {
        // A negative timer blinks the player in runs of three frames: t -1 and -2 are shown, and
        // -3 to -5 are hidden.
        if ((-t / 3) % 2 != 0) return false;
        *sprite = pose;
    } else if (t <= 189) {
        *sprite = sprite_stunned_player1 - p;
        // While stunned (t 1..189), the picture is lifted by 1 pixel during alternate runs of 8
        // timer values.
        if ((t / 8) % 2 == 0) *y = pl.y - 1;
    } else if (t <= 195) {
        *sprite = base + 2;
    } else if (t <= 197) {
        *sprite = base + 1;
    } else if (t <= 199) {
        *sprite = base;
    } else if (t == timer_killed) {
        *sprite = base + 3;
    } else {
        // Any other positive timer hides the player.
        return false;
    }
    return true;
}

void format_player_status(int p, char* text, size_t size) {
    if (size == 0) return;
    // The text is emptied first, so an invalid player leaves an empty string.
    text[0] = 0;
    if (p < 0 || p >= max_players) return;
    const Player& pl = players[p];
    const int score = pl.score > max_shown_score ? max_shown_score : pl.score;
    char lives[8];
    // Lives show as one character after 'e': above 9 as 9, and below 0 as '-'.
    if (pl.lives > 9) std::snprintf(lives, sizeof lives, "e9");
    else if (pl.lives < 0) std::snprintf(lives, sizeof lives, "e-");
    else std::snprintf(lives, sizeof lives, "e%i", static_cast<int>(pl.lives));
    // The score is zero-padded to 7 digits, followed by at most 5 characters of letters. For
    // example, 3 lives and a score of 1234 give "e3 0001234" followed by the letters.
    std::snprintf(text, size, "%s %07i %.5s", lives, score, pl.letters);
}

static void draw_status_line() {
    // The status rows 192..199 are cleared to colour 0 before drawing.
    for (int y = 192; y < 200; ++y) draw_line(0, y, 319, y, 0);
    char text[64];
    if (game.mode == mode_demo) {
        draw_text("rr DEMO MODE ss", 100, 192, colour_white);
        return;
    }
    const int time = stage_time;
    if (game.phase == phase_potion_bonus) {
        std::snprintf(text, sizeof text, "COLLECT ALL ITEMS! - TIME: %i", time);
        draw_text(text, 28, 192, colour_white);
        return;
    }
    const int count = game.player_count < max_players ? game.player_count : max_players;
    for (int p = 0; p < count; ++p) {
        format_player_status(p, text, sizeof text);
        draw_text(text, 192 * p, 192, colour_player1 + colour_player_step * p);
    }
    // With two players the clock has only the eight characters between their texts
    // (x 128..191): a longer clock first loses the space after its label, then the label
    // shrinks to "T:".
    const int shown = time < 0 ? 0 : time;
    const char* const formats[] = {"TIME: %i", "TIME:%i", "T: %i"};
    // For example, with two players a time of 120 gives "TIME: 120" (9 characters), so "TIME:120"
    // (8) is used instead. A time of 12345 ends at "T: 12345"; the last format is kept even when
    // it is still longer than 8.
    for (const char* format : formats) {
        std::snprintf(text, sizeof text, format, shown);
        if (count < 2 || std::strlen(text) <= 8) break;
    }
    draw_text(text, 128, 192, colour_white);
}

void clamp_scores() {
    // Scores are not clamped in demo mode or during the potion bonus.
    if (game.mode == mode_demo || game.phase == phase_potion_bonus) return;
    const int count = game.player_count < max_players ? game.player_count : max_players;
    for (int p = 0; p < count; ++p)
        if (players[p].score > max_shown_score) players[p].score = max_shown_score;
}

void draw_objects() {
    // The lightning's picture and the enemies shaking under it draw random numbers; the
    // generator is left as it was (the step makes the same draws, lightning_random_draws).
    const uint32_t generator = random_generator_state();
    draw_shots();
    draw_items();
    if (game.phase == phase_lightning) draw_lightning();
    draw_enemies();
    for (const SlidingBlock& s : sliding_blocks) {
        if (s.col < 0) continue;
        draw_sprite(sprite_block, cell_size * s.col, cell_size * s.row);
        // A sliding block casts its shadow only onto an open cell below it.
        if (s.row < world_rows - 1 && cell_solid(s.col, s.row + 1) == cell_open)
            draw_sprite(sprite_block_shadow, cell_size * s.col, cell_size * s.row + cell_size);
    }
    const int count = game.player_count < max_players ? game.player_count : max_players;
    for (int p = 0; p < count; ++p) {
        int sprite, y;
        if (player_picture(p, &sprite, &y)) draw_sprite(sprite, players[p].x, y);
    }
    const int time = stage_time;
    if (time <= 0 && game.phase >= phase_freeze && game.phase <= phase_play) draw_chasers();
    draw_status_line();
    // Restoring the saved state means drawing never changes the game's later random draws.
    set_random_generator_state(generator);
}
