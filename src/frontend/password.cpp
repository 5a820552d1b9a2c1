// The password screen: a scrolling character selector that starts a game at an area.
#include <SDL.h>

#include <cstdio>
#include <cstring>

#include "audio/audio.h"
#include "frontend/frontend.h"
#include "frontend/world_screens.h"
#include "game/game.h"
#include "gfx/gfx.h"
#include "shell/settings.h"
#include "shell/shell.h"
#include "shell/controllers.h"
#include "world/world_file.h"

// Typed password; take_character stops at five characters, and confirm reads the fifth (index 4)
// as the player count, so the 16 bytes always keep a terminator.
char password_text[16];
// item_count is the charset size, so selected is always an index into password_charset;
// password_reset sets both fields again for each visit.
Menu password_menu = {"rr INSERT PASSWORD ss", menu_heading_y, menu_heading_colour, nullptr, password_charset_size, 0};

namespace {

void start_password_game(int area, int players) {
    play_whole_game(mode_normal, area, 0, players);
    keep_game_replay();
    enter_high_scores();
}

// The starter confirm calls for a valid password; set_password_game replaces it, and a null
// starter puts start_password_game back.
void (*password_game)(int area, int players) = start_password_game;

}  // namespace

void set_password_game(void (*starter)(int area, int players)) {
    password_game = starter ? starter : start_password_game;
}

// Strip of 32 characters with the selected one 17th (index 16), wrapping at both ends. Because
// C++'s % keeps the sign, selected 0 and k 0 give -16 % size, which is negative; adding the size
// and taking % again brings it into 0..size-1.
void password_selector_strip(int selected, char out[33]) {
    for (int k = 0; k < 32; k++) {
        int index = ((selected - 16 + k) % password_charset_size + password_charset_size) % password_charset_size;
        out[k] = password_charset[index];
    }
    out[32] = '\0';
}

// Clearing screen_done lets run_screen keep the screen going until confirm or Escape sets it.
void password_reset() {
    memset(password_text, 0, sizeof password_text);
    password_menu.item_count = password_charset_size;
    password_menu.selected = 0;
    screen_done = 0;
}

// Player keys are stored as scancodes; this finds one for a key even when no real scancode came
// (password_key passes SDL_SCANCODE_UNKNOWN). A key code carrying SDLK_SCANCODE_MASK is a scancode
// with the mask added. SDLK_0 is handled apart because SDL's scancode 0 follows 9 while key code
// '0' comes before '1'. Other keys go through the current layout.
int32_t key_scancode(int sym, int32_t scancode) {
    if (scancode > SDL_SCANCODE_UNKNOWN) return scancode;
    if ((sym & SDLK_SCANCODE_MASK) != 0) return sym & ~SDLK_SCANCODE_MASK;
    if (sym >= SDLK_a && sym <= SDLK_z) return SDL_SCANCODE_A + (sym - SDLK_a);
    if (sym >= SDLK_1 && sym <= SDLK_9) return SDL_SCANCODE_1 + (sym - SDLK_1);
    if (sym == SDLK_0) return SDL_SCANCODE_0;
    if (sym == SDLK_BACKSPACE) return SDL_SCANCODE_BACKSPACE;
    if (sym == SDLK_TAB) return SDL_SCANCODE_TAB;
    if (sym == SDLK_SPACE) return SDL_SCANCODE_SPACE;
    if (sym == SDLK_RETURN) return SDL_SCANCODE_RETURN;
    if (sym == SDLK_ESCAPE) return SDL_SCANCODE_ESCAPE;
    return SDL_GetScancodeFromKey(sym);
}

// Letters come out upper case. Keypad 0 is apart because SDLK_KP_0 follows SDLK_KP_9. '\0' means
// the key types nothing.
char typed_character(int sym) {
    if (sym >= SDLK_a && sym <= SDLK_z) return static_cast<char>('A' + (sym - SDLK_a));
    if (sym >= SDLK_0 && sym <= SDLK_9) return static_cast<char>('0' + (sym - SDLK_0));
    if (sym >= SDLK_KP_1 && sym <= SDLK_KP_9) return static_cast<char>('1' + (sym - SDLK_KP_1));
    if (sym == SDLK_KP_0) return '0';
    return '\0';
}

namespace {

// Appends only while the text is shorter than five; an index outside the charset is ignored.
void take_character(int index) {
    const size_t length = strnlen(password_text, sizeof password_text);
    if (length <= 4 && index >= 0 && index < password_charset_size) {
        password_text[length] = password_charset[index];
        password_text[length + 1] = '\0';
    }
}

// Nothing happens on an empty text.
void take_back() {
    const size_t length = strnlen(password_text, sizeof password_text);
    if (length > 0) password_text[length - 1] = '\0';
}

// Frames the unknown-password message stays after the invalid one (2 s in all).
constexpr int unknown_message_slots = 70;
// The key line and the unknown-password message share this row, which is why confirm redraws the
// frame without the key line.
constexpr int message_y = 138;

// Valid means find_password knows the text and its fifth character is '1' or '2'. Example: a known
// area with '3' fifth shows only INVALID PASSWORD!! for 50 frames, while an unknown one also shows
// UNKNOWN PASSWORD and stays 70 more.
void confirm() {
    int area = find_password(password_text);
    char players = password_text[4];
    if (area < 0 || (players != '1' && players != '2')) {
        play_sound(sound_confirm);
        // The frame again without the key line, which the message takes the place of.
        draw_password_frame(false);
        draw_text_centred("INVALID PASSWORD!!", 190, menu_heading_colour, menu_shadow_colour);
        if (area < 0) draw_text_centred("UNKNOWN PASSWORD", message_y, menu_heading_colour, menu_shadow_colour);
        present_frame(50);
        if (area < 0) present_frame(unknown_message_slots);
    } else {
        // '1' or '2' becomes 1 or 2 players.
        password_game(area, players - '0');
    }
    // Set after a game too, so the screen returns to its caller rather than reopening.
    screen_done = 1;
}

}  // namespace

void password_key(int key) { password_key_event(key, SDL_SCANCODE_UNKNOWN, false); }

void password_key_event(int key, int32_t scancode, bool from_controller) {
    int& selected = password_menu.selected;
    // Return and Escape first: no key set for a player can take them away.
    if (key == SDLK_RETURN || key == SDLK_KP_ENTER) {
        confirm();
        return;
    }
    if (key == SDLK_ESCAPE) {
        screen_done = 1;
        return;
    }
    // A controller's A (left Ctrl) takes and X (left Alt) takes back, whatever the keys are.
    if (from_controller && (key == SDLK_LCTRL || key == SDLK_LALT)) {
        if (key == SDLK_LCTRL) take_character(selected);
        else take_back();
        return;
    }
    // Player 1's push as set takes the selected character (left Ctrl unless OPTIONS changed it).
    if (!from_controller && key_scancode(key, scancode) == player_keys[0][binding_action]) {
        take_character(selected);
        return;
    }
    switch (key) {
    // Wrapping from the first to the last character plays no sound; Right mirrors this.
    case SDLK_LEFT:
        if (selected > 0) {
            selected--;
            play_sound(sound_select_move);
        } else {
            selected = password_charset_size - 1;
        }
        return;
    case SDLK_RIGHT:
        if (selected < password_charset_size - 1) {
            selected++;
            play_sound(sound_select_move);
        } else {
            selected = 0;
        }
        return;
    // Left Alt from the keyboard also takes back, as the controller's X does above.
    case SDLK_LALT:
    case SDLK_BACKSPACE:
    case SDLK_DELETE: take_back(); return;
    default: break;
    }
    // A letter or digit typed: selected in the strip and taken.
    const char typed = typed_character(key);
    // Controller keys never type. The '\0' test must come first, since strchr would find the
    // terminator.
    if (typed == '\0' || from_controller) return;
    const char* at = strchr(password_charset, typed);
    if (!at) return;
    selected = static_cast<int>(at - password_charset);
    take_character(selected);
}

void draw_password_frame(bool key_line) {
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
    if (!key_line) return;
    // The keys as set, and that the code can be typed.
    draw_text_centred("OR TYPE LETTERS AND DIGITS", message_y, menu_entry_colour, menu_shadow_colour);
    char name[32];
    // At most 14 characters of the key's name keep the line inside its 48 bytes.
    key_display_name(player_keys[0][binding_action], name, sizeof name);
    char line[48];
    std::snprintf(line, sizeof line, "%.14s: TAKE  BACKSPACE: UNDO", name);
    draw_text_centred(line, 190, menu_entry_colour, menu_shadow_colour);
}

void draw_password_screen() { draw_password_frame(true); }

void password_screen() {
    password_reset();
    // key_event is set as well, so the scancode and controller flag reach password_key_event; the
    // plain key handler passes neither.
    Screen screen{[](void*, int key) { password_key(key); }, [](void*) { draw_password_screen(); }, nullptr, nullptr};
    screen.key_event = [](void*, const SDL_KeyboardEvent& event) {
        password_key_event(event.keysym.sym, event.keysym.scancode, key_from_controller(event));
    };
    run_screen(screen);
    // Cleared so the screen that called this one is not ended by the same flag.
    screen_done = 0;
}
