// Stage clock events: the hurry-up warning, the potion bonus time-out and the time-out chasers.
#include <cmath>

#include "audio/audio.h"
#include "game/actors.h"
#include "game/game.h"
#include "game/game_state.h"
#include "game/random.h"
#include "gfx/gfx.h"
#include "shell/shell.h"

// hurry_up_shown (game_state.cpp) is set once per pass of the clock through 15 seconds, so that a
// clock held at 15 (stopped, or not running in a test) does not warn again and again.

namespace {

// Chasers exist only once the clock has reached zero or below, and only in phases freeze through
// play.
bool chasers_active(int time) { return time <= 0 && game.phase >= phase_freeze && game.phase <= phase_play; }

// One chaser serves each player; any player count other than 2 gets a single chaser.
int chaser_players() { return game.player_count == 2 ? 2 : 1; }

void end_potion_bonus_without_bonus() {
    const int c = game.area_colour;
    draw_objects();
    draw_text("POTION BONUS", 112, 50, c);
    draw_line(110, 59, 208, 59, c);
    draw_text("NO BONUS!", 124, 83, c);
    draw_line(110, 115, 208, 115, c);
    present_game_frame(200);
    // After the no-bonus screen, the phase moves to phase_potion_over.
    game.phase = phase_potion_over;
}

void place_chasers() {
    play_sound(sound_time_out);
    reseed_random_from_clock();
    for (int j = 0; j < chaser_players(); ++j) {
        Chaser& ch = chasers[j];
        const int whole = random_below(6);
        const float r = static_cast<float>(random_int());
        // The angle is a whole 0..5 plus random_int()/0.28, in radians. It places the chaser on a
        // circle of radius 200 around (160,100); for example, angle 0 puts it at (360,100).
        const float a = static_cast<float>(whole + r / 0.28);
        ch.x = static_cast<float>(std::cos(a) * 200 + 160);
        ch.y = static_cast<float>(std::sin(a) * 200 + 100);
        // The speed starts at 0.5 and grows by 0.02 on each update while the clock is negative.
        ch.speed = 0.5f;
        ch.frame = random_below(3);
    }
}

void warn_hurry_up() {
    ++hurry_up_warnings;
    draw_playfield();
    draw_objects();
    play_sound(sound_hurry_up);
    // The warning flashes four times: one frame with the text, then one without.
    for (int n = 0; n < 4; ++n) {
        draw_text("HURRY UP!!", 120, 90, game.area_colour);
        present_game_frame(24);
        draw_playfield();
        draw_objects();
        present_game_frame(24);
    }
}

}  // namespace

void update_clock_events() {
    if (game.phase > phase_play) {
        // Leaving play clears the flag, so the next stage can warn at 15 again.
        hurry_up_shown = 0;  // the stage is ending: the next one may start at 15 seconds
        return;
    }
    const int time = stage_time;
    // Any time other than 15 rearms the warning.
    if (time != 15) hurry_up_shown = 0;
    // Below zero, the chasers only speed up; the zero and 15 checks are skipped.
    if (time < 0) {
        for (int j = 0; j < chaser_players(); ++j) chasers[j].speed += 0.02f;
        return;
    }
    if (time == 0) {
        if (game.phase == phase_potion_bonus) end_potion_bonus_without_bonus();
        else place_chasers();
    }
    if (time == 15 && game.phase >= phase_freeze && game.phase <= phase_play && !hurry_up_shown) {
        hurry_up_shown = 1;
        warn_hurry_up();
    }
}

void reset_clock_events() { hurry_up_shown = 0; }

void update_chasers() {
    if (!chasers_active(stage_time)) return;
    for (int j = 0; j < chaser_players(); ++j) {
        Chaser& ch = chasers[j];
        const Player& p = players[j];
        const float px = static_cast<float>(p.x), py = static_cast<float>(p.y);
        // Each axis steps by speed toward the player on its own, so a chaser closes in diagonally.
        if (ch.x > px) ch.x = ch.x - ch.speed;
        if (px > ch.x) ch.x = ch.x + ch.speed;
        if (ch.y > py) ch.y = ch.y - ch.speed;
        if (py > ch.y) ch.y = ch.y + ch.speed;
        ch.frame = (ch.frame + 1) % 4;
        // A catch needs a playing player inside a strict 12-pixel box around the player.
        if (p.state == player_playing && px - 12 < ch.x && ch.x < px + 12 && py - 12 < ch.y && ch.y < py + 12)
            kill_player(j);
    }
}

void draw_chasers() {
    if (!chasers_active(stage_time)) return;
    for (int j = 0; j < chaser_players(); ++j) {
        if (players[j].state != player_playing) continue;
        const Chaser& ch = chasers[j];
        // A frame outside 0..3 is drawn as frame 0.
        int frame = ch.frame >= 0 && ch.frame <= 3 ? ch.frame : 0;
        draw_sprite(sprite_chaser + frame, static_cast<int>(ch.x), static_cast<int>(ch.y));
    }
}
