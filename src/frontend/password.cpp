// The password screen: a scrolling character selector that starts a game at an area.
#include <SDL.h>

#include <cstring>

#include "audio/audio.h"
#include "frontend/frontend.h"
#include "frontend/world_screens.h"
#include "game/game.h"
#include "gfx/gfx.h"
#include "shell/shell.h"
#include "world/world_file.h"

char password_text[16];
Menu password_menu = {"rr INSERT PASSWORD ss", menu_heading_y, menu_heading_colour, nullptr, password_charset_size, 0};

namespace {

void start_password_game(int area, int players) {
    play_whole_game(mode_normal, area, 0, players);
    enter_high_scores();
}

void (*password_game)(int area, int players) = start_password_game;

}  // namespace

void set_password_game(void (*starter)(int area, int players)) {
    password_game = starter ? starter : start_password_game;
}

void password_selector_strip(int selected, char out[33]) {
    for (int k = 0; k < 32; k++) {
        int index = ((selected - 16 + k) % password_charset_size + password_charset_size) % password_charset_size;
        out[k] = password_charset[index];
    }
    out[32] = '\0';
}

void password_reset() {
    memset(password_text, 0, sizeof password_text);
    password_menu.item_count = password_charset_size;
    password_menu.selected = 0;
    screen_done = 0;
}

void password_key(int key) {
    int& selected = password_menu.selected;
    size_t length = strnlen(password_text, sizeof password_text);
    switch (key) {
    case SDLK_LEFT:
        if (selected > 0) {
            selected--;
            play_sound(sound_select_move);
        } else {
            selected = password_charset_size - 1;
        }
        break;
    case SDLK_RIGHT:
        if (selected < password_charset_size - 1) {
            selected++;
            play_sound(sound_select_move);
        } else {
            selected = 0;
        }
        break;
    case SDLK_LCTRL:
        if (length <= 4 && selected >= 0 && selected < password_charset_size) {
            password_text[length] = password_charset[selected];
            password_text[length + 1] = '\0';
        }
        break;
    case SDLK_LALT:
        if (length > 0) password_text[length - 1] = '\0';
        break;
    case SDLK_RETURN: {
        int area = find_password(password_text);
        char players = password_text[4];
        if (area < 0 || (players != '1' && players != '2')) {
            play_sound(sound_confirm);
            draw_text_centred("INVALID PASSWORD!!", 190, menu_heading_colour, menu_shadow_colour);
            present_frame(50);
        } else {
            password_game(area, players - '0');
        }
        screen_done = 1;
        break;
    }
    case SDLK_ESCAPE: screen_done = 1; break;
    default: break;
    }
}

void draw_password_screen() {
    copy_image(title_image);
    draw_text_centred(password_menu.title, password_menu.title_y, password_menu.title_colour, menu_shadow_colour);
    char strip[33];
    password_selector_strip(password_menu.selected, strip);
    draw_text_centred(strip, 125, menu_heading_colour, menu_shadow_colour);
    draw_text_centred(password_text, 150, menu_heading_colour, menu_shadow_colour);
    draw_box(158, 123, 168, 135, menu_box_colour);
    draw_box(134, 148, 184, 160, menu_box_colour);
    draw_text_centred("PRESS LEFT/RIGHT TO SELECT", 170, menu_heading_colour, menu_shadow_colour);
    draw_text_centred("<START> TO CONFIRM", 180, menu_heading_colour, menu_shadow_colour);
}

void password_screen() {
    password_reset();
    run_screen(
        Screen{[](void*, int key) { password_key(key); }, [](void*) { draw_password_screen(); }, nullptr, nullptr});
    screen_done = 0;
}
