// The logo sequence (rolling lenses over the logo, then a fade-in) and the title story.
#include "frontend/frontend.h"

#include "audio/audio.h"
#include "game/game_state.h"
#include "gfx/gfx.h"
#include "shell/shell.h"

#include <cmath>
#include <cstring>

// Filled by build_logo_tables and added to the logo's values by draw_lens.
int32_t lens_heights[lens_size][lens_size];
SDL_Color logo_ramp[256];

namespace {

const char* const story_captions[3] = {
    "A GAME BY VARNO LESKIT",
    "NIBO & RALU ARE BACK...",
    "...AND THEY CLAIM...",
};

}  // namespace

void build_logo_tables() {
    for (int r = 0; r < lens_size; ++r) {
        for (int c = 0; c < lens_size; ++c) {
            const double dx = c - 15;
            const double dy = r - 15;
            // The height is 56 minus 7 per pixel of distance from the centre (15, 15), truncated
            // toward zero. The centre gives 56, a distance of 8 gives 0, and a corner at about
            // 21.2 gives -92, so a lens sinks the logo near its corners.
            lens_heights[r][c] = static_cast<int32_t>(56.0 - 7.0 * std::sqrt(dx * dx + dy * dy));
        }
    }
    for (int i = 0; i < 256; ++i) {
        uint8_t green = 0;
        // Steps of 4 reach 252 at i 63, so every target is a multiple of 4. This lets the fade
        // below land on it exactly.
        if (i < 64) green = static_cast<uint8_t>(4 * i);
        else if (i < 128) green = 252;
        logo_ramp[i] = SDL_Color{0, green, 0, 0};
    }
}

void draw_lens(int x, int y) {
    if (!logo_image || !screen_surface) return;
    // When the logo surface needs a lock and the lock fails, nothing is drawn.
    if (SDL_MUSTLOCK(logo_image) && SDL_LockSurface(logo_image) != 0) return;
    const uint8_t* logo = static_cast<const uint8_t*>(logo_image->pixels);
    for (int r = 0; r < lens_size; ++r) {
        const int sy = y + r;
        if (sy < 0 || sy >= screen_height || sy >= logo_image->h) continue;
        for (int c = 0; c < lens_size; ++c) {
            const int sx = x + c;
            if (sx < 2 || sx > 317 || sx >= logo_image->w) continue;
            // The logo byte is read as signed, so bytes of 128 and over count as negative before
            // the height is added.
            const int base = static_cast<int8_t>(logo[sy * logo_image->pitch + sx]);
            int value = base + lens_heights[r][c];
            if (value < 0) value = 0;
            // For example, a byte of 20 under the centre gives 76, inside the 128 ramp entries
            // installed by show_logo.
            if (value > 127) value = 127;
            put_pixel(sx, sy, value);
        }
    }
    if (SDL_MUSTLOCK(logo_image)) SDL_UnlockSurface(logo_image);
}

void show_logo() {
    build_logo_tables();
    install_palette(logo_ramp, 0, 128);

    // Three lenses bounce along the bottom while they roll from left to right.
    int position[3] = {60, 70, 96};
    int speed[3] = {0, -4, -8};
    // Lenses trail 31 pixels apart, and bx advances 3 per frame from -30 to 384.
    for (int bx = -30;;) {
        clear_screen();
        for (int k = 0; k < 3; ++k) {
            position[k] += speed[k];
            draw_lens(bx - 31 * k, position[k]);
            if (position[k] > 115) speed[k] = -speed[k];
            else ++speed[k];
        }
        present_frame(2);
        if (poll_key_pressed()) {
            flush_events();
            return;
        }
        bx += 3;
        if (bx >= 384) break;
    }

    // Fade the whole logo in from black towards the ramp, four steps per colour component.
    SDL_Color working[256];
    std::memset(working, 0, sizeof working);
    install_palette(working, 0, 256);
    copy_image(logo_image);
    // 63 steps of 4 take a component from 0 to 252. Red and blue targets are 0, so only green
    // rises.
    for (int step = 0; step < 63; ++step) {
        for (int i = 0; i < 256; ++i) {
            if (working[i].r < logo_ramp[i].r) working[i].r = static_cast<uint8_t>(working[i].r + 4);
            if (working[i].g < logo_ramp[i].g) working[i].g = static_cast<uint8_t>(working[i].g + 4);
            if (working[i].b < logo_ramp[i].b) working[i].b = static_cast<uint8_t>(working[i].b + 4);
        }
        install_palette(working, 0, 256);
        // The logo is copied again after each palette change.
        copy_image(logo_image);
        present_frame(1);
        if (poll_key_pressed()) {
            flush_events();
            return;
        }
    }

    // The finished logo holds for up to 150 slots; a key cuts the hold short, and flush_events
    // then drops it.
    for (int i = 0; i < 150; ++i) {
        if (poll_key_pressed()) break;
        present_frame(1);
    }
    flush_events();
}

namespace {

// Clears the screen and shows the last caption, the background of the walk-in and the pose.
void draw_story_caption() {
    clear_screen();
    // Only the last caption stays behind the walk-in and the pose.
    draw_text(story_captions[2], 80, 96, colour_white);
}

// True when a key ended the story.
bool story_body() {
    for (const char* caption : story_captions) {
        clear_screen();
        const int n = static_cast<int>(std::strlen(caption));
        // Centred at 8 pixels a character on a 320-pixel screen; each caption then holds for 200
        // slots.
        draw_text(caption, (320 - 8 * n) / 2, 96, colour_white);
        for (int i = 0; i < 200; ++i) {
            present_frame(1);
            if (poll_key_pressed()) return true;
        }
    }
    // The heroes walk in from both sides.
    int frame = 0;
    int step = 1;
    // 78 frames. Player 1 goes from x -16 to 138 and player 2 from 320 to 166, the positions of
    // the cheer that follows. The walking picture steps 0,1,2,1,0, changing every second frame.
    for (int i = 0; i <= 154; i += 2) {
        draw_story_caption();
        draw_sprite(sprite_player1 + 4 * dir_right + frame, i - 16, 92);
        draw_sprite(sprite_player2 + 4 * dir_left + frame, 320 - i, 92);
        if (i % 4 == 0) {
            frame += step;
            if (frame == 0 || frame == 2) step = -step;
        }
        present_frame(2);
        if (poll_key_pressed()) return true;
    }
    for (int j = 0; j <= 2; ++j) {
        draw_story_caption();
        draw_sprite(sprite_player_cheer + j, 138, 92);
        draw_sprite(sprite_player_cheer + sprite_player2 + j, 166, 92);
        present_frame(8);
        if (poll_key_pressed()) return true;
    }
    play_sound(sound_revenge);
    // The text goes over the last cheer picture and stays for the hold below.
    draw_text("REVENGE!", 128, 80, colour_wave);
    for (int i = 0; i < 150; ++i) {
        if (poll_key_pressed()) return true;
        present_frame(1);
    }
    return false;
}

}  // namespace

void show_title_story() {
    install_palette(game_palette, 0, 256);
    // Whether a key cut the story short, the queue is flushed, so that key does not reach the
    // menu.
    story_body();
    flush_events();
}
