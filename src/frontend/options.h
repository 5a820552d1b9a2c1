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
// The OPTIONS menu: SOUND, DISPLAY, PLAYER 1 KEYS, PLAYER 2 KEYS, HOW TO PLAY, MUSIC.
extern Menu options_menu;

// The pages. Each runs until Escape; the sound page plays the first area's song meanwhile.
void show_sound_page();
void show_display_page();
void show_keys_page(int player);
void show_how_to_play();

// Every key of both players back to the defaults (at once, and in the settings): RESTORE
// DEFAULTS on either key page.
void restore_default_keys();

// One page's state: its entries and the line below them (a hint, or a message for a while).
enum OptionsPage { page_sound = 0, page_display = 1, page_keys1 = 2, page_keys2 = 3 };
struct OptionsPageState {
    int page;
    int selected;
    int entry_count;
    char entries[8][48];
    char message[64];  // shown instead of the hint while message_frames > 0
    int32_t message_frames;
    bool capturing;  // a key page waits for the new key of the selected action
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
void draw_options_page();

// The HOW TO PLAY pages: 0 the goal and the keys, 1 what the rules mean, 2 the items; the
// animation's frame.
constexpr int how_to_play_pages = 3;
void draw_how_to_play(int page, int frame);
