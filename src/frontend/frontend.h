// Front end: logo and title story, menus and the attract cycle, credits, and the score and
// ending screens.
#pragma once

#include <SDL.h>

#include <cstdint>

struct MenuItem {
    const char* text;
    int32_t y;
    int32_t colour;
    void (*action)();  // may be null
};

struct Menu {
    const char* title;
    int32_t title_y;
    int32_t title_colour;
    MenuItem* items;  // may be null
    int32_t item_count;
    int32_t selected;
};

// Colours of the menus (menu palette indices).
constexpr int menu_heading_colour = 255;
constexpr int menu_entry_colour = 254;
constexpr int menu_shadow_colour = 252;
constexpr int menu_box_colour = 83;
constexpr int menu_heading_y = 110;

// Frame slots without a cursor move before a menu runs the attract cycle.
constexpr int menu_idle_frames = 1000;

// Setting it asks the running screen to end; screens clear it when they start.
extern int32_t screen_done;

extern Menu main_menu;
extern Menu quit_menu;

// The six texts of the quit menu's first entry.
extern const char* const quit_texts[6];

// Logo sequence and title story shown once at start-up; a key press cuts each short.
void show_logo();
void show_title_story();

// The logo sequence's tables: the dome of a lens (31 x 31, 56 at the centre) and the green ramp
// (0..63 rising green, 64..127 full green, the rest black), built by build_logo_tables.
constexpr int lens_size = 31;
extern int32_t lens_heights[lens_size][lens_size];
extern SDL_Color logo_ramp[256];
void build_logo_tables();
// One lens with its top-left corner at (x, y): the logo's values raised by the dome, 0..127.
void draw_lens(int x, int y);

// Installs the menu palette and runs the main menu until Escape is pressed in it.
void show_main_menu();

// One frame of a menu: title image, heading, entries and the highlight box.
void draw_menu(const Menu* menu);

// Drives a menu until screen_done is set (Up, Down, Return or left Ctrl, Escape; attract cycle
// after menu_idle_frames idle frames).
void run_menu(Menu* menu);

// Menu actions.
void start_game();
void show_quit_menu();
void show_credits_page();
void show_credits();  // same as show_credits_page

// Demonstration game at a random area, stage and player count, then the score screen.
void run_attract_cycle();

// Seam for tests: replaces the attract cycle that run_menu runs (nullptr restores it), and the
// way the quit menu ends the process (exit by default).
void set_attract_cycle(void (*cycle)());
void set_quit_exit(void (*quit)(int status));

// Score entry after a normal game and the score screen (markers: rows of the new entries of
// player 1 and 2, -1 for none).
void enter_high_scores();
void show_high_scores(int marker1, int marker2);

// The ending after the last area.
void show_ending();
