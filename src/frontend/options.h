// OPTIONS from the main menu: sound, display and key pages, and the HOW TO PLAY pages; their
// pieces are open to tests.
#pragma once

#include <cstdint>

struct Menu;
struct Settings;

// Runs OPTIONS until it is left with Escape; saves the settings when a page is left with them
// changed. The first save of a run that fails is also said on the OPTIONS menu until it is left.
void show_options();
// For tests: the next failed save is said on screen again.
void forget_options_save_failure();
// The OPTIONS menu: SOUND, DISPLAY, PLAYER 1 KEYS, PLAYER 2 KEYS, HOW TO PLAY, MUSIC, PLAYERS.
extern Menu options_menu;

// The pages. Each runs until Escape; the sound page plays the first area's song meanwhile.
void show_sound_page();
void show_display_page();
void show_keys_page(int player);
void show_players_page();
void show_how_to_play();

// Every key of both players back to the defaults (at once, and in the settings): RESTORE
// DEFAULTS on either key page.
void restore_default_keys();

// One page's state: its entries and the line below them (a hint, or a message for a while).
enum OptionsPage { page_sound = 0, page_display = 1, page_keys1 = 2, page_keys2 = 3, page_players = 4 };
struct OptionsPageState {
    int page;
    int selected;
    int entry_count;
    char entries[8][48];
    char message[64];  // shown instead of the hint while message_frames > 0
    int32_t message_frames;
    bool capturing;  // a key page waits for the new key of the selected action
    int pick;        // the players page: the character picked in its strip (name_characters)
};
extern OptionsPageState options_page;

// Opens a page: entries filled from the settings, first entry selected, no message.
void options_page_open(int page);
// One key-down on the page (SDL key code); sets screen_done on Escape. A key page's Return
// starts capturing; options_page_capture then takes the new key.
void options_page_key(int key);
// A key page's new key for the selected action (an SDL scancode; Escape cancels): accepted
// and applied, or refused with a message. Returns true when the key was taken.
bool options_page_capture(int32_t scancode);
// One key-down with its scancode and whether a controller sent it. On the players page (entries:
// player 1's name, player 2's, TURN BUFFER; Left, Right, Return or the push switch the buffer;
// on a name entry, the selected player's name is typed): a typed letter or digit is added, Left and
// Right pick a character in the strip and player 1's push as set (a controller's A) adds it,
// Backspace, Delete and left Alt (a controller's X) take the last one back; Return and Escape
// leave. A 16th character is refused with a message: the score table holds 15. When player 1's
// push is a letter or digit key, typing that key types it. Other pages take options_page_key.
void options_page_key_event(int key, int32_t scancode, bool from_controller);
// The characters of a name, in the strip's order: A to Z, then 0 to 9.
extern const char name_characters[];
constexpr int name_character_count = 36;
// The 32 characters of the players page's strip, the picked one 17th, wrapping around.
void name_strip(int pick, char out[33]);
void draw_options_page();

// The HOW TO PLAY pages: 0 the goal and the keys, 1 what the rules mean, 2 the items; the
// animation's frame.
constexpr int how_to_play_pages = 3;
void draw_how_to_play(int page, int frame);
