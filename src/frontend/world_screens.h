// The password screen and the external world browser, opened from the main menu.
#pragma once

#include <cstdint>

#include "world/world_file.h"
#include "world/world_folder.h"

// Runs the password screen until it is left; may start a game and its score entry.
void password_screen();

// The pieces of the password screen, for the screen itself and for tests.
struct Menu;
extern char password_text[16];  // the entry, at most five characters
extern Menu password_menu;      // heading; item_count 51 and selected index of the selector
void password_reset();          // empty entry, first character selected, screen_done cleared
void password_key(int key);     // one key-down (SDL key code) from the keyboard
// One key-down with its scancode (SDL_SCANCODE_UNKNOWN: the one its key code stands for) and
// whether a controller sent it. Player 1's push as set takes the selected character (a
// controller's A always does), a typed letter or digit is selected and taken, Backspace, Delete
// and left Alt take the last one back (a controller's X too).
void password_key_event(int key, int32_t scancode, bool from_controller);
void draw_password_screen();
// The screen's frame; with key_line, the lines that name the keys as set.
void draw_password_frame(bool key_line);
// The 32 characters of the selector strip, the selected one 17th, wrapping around the set.
void password_selector_strip(int selected, char out[33]);
// Seam: what an accepted password starts (default: play_game, then the score entry).
void set_password_game(void (*starter)(int area, int players));

// Runs the world browser until it is left; may replace the current world.
void world_browser();

// Loads the world at path and makes it the current one, releasing the one before. A world that
// cannot be loaded, or that has no areas to play, leaves the current world as it was.
enum WorldChoice { world_chosen = 0, world_unreadable, world_without_areas };
WorldChoice choose_world(const char* path);

// The pieces of the browser, for the screen itself and for tests.
extern Menu browser_menu;               // heading; item_count entries found, selected shown
// Empties the table, scans folder and selects the entry of the world being played (the same
// file), or the first entry when it is not among them.
void browser_open(const char* folder);
extern char browser_problem[41];        // why the chosen world did not load ("" while none)
void browser_key(int key);              // one key-down (SDL key code)
void draw_browser_screen();
