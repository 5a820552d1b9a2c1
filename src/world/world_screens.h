// The password screen and the external world browser, opened from the main menu.
#pragma once

#include <cstdint>

#include "world/world_file.h"

// Runs the password screen until it is left; may start a game and its score entry.
void password_screen();

// The index of the area whose password matches the first four characters of text, or -1.
int find_password(const char* text);

// The pieces of the password screen, for the screen itself and for tests.
struct Menu;
extern char password_text[16];  // the entry, at most five characters
extern Menu password_menu;      // heading; item_count 51 and selected index of the selector
void password_reset();          // empty entry, first character selected, screen_done cleared
void password_key(int key);     // one key-down (SDL key code)
void draw_password_screen();
// The 32 characters of the selector strip, the selected one 17th, wrapping around the set.
void password_selector_strip(int selected, char out[33]);
// Seam: what an accepted password starts (default: play_game, then the score entry).
void set_password_game(void (*starter)(int area, int players));

// One world file found by the browser.
struct WorldEntry {
    char path[256];
    char file_name[256];
    char title_line[64];
    char author_line[64];
    char areas_line[64];
};

constexpr int world_entry_slots = 256;
extern WorldEntry world_entries[world_entry_slots];
extern int world_entry_count;

// Runs the world browser until it is left; may replace the current world.
void world_browser();

// Adds the world files of folder and of every folder below it to the browser table.
void scan_world_folder(const char* folder);

// Fills the display lines of entry from the header of the world file at path.
void read_world_header(const char* path, WorldEntry* entry);

// The pieces of the browser, for the screen itself and for tests.
extern Menu browser_menu;               // heading; item_count entries found, selected shown
void browser_open(const char* folder);  // empties the table, scans folder, selects the first
void browser_key(int key);              // one key-down (SDL key code)
void draw_browser_screen();
