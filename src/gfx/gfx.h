// Graphics and assets: data files, the 320 x 200 screen surface, palettes and drawing primitives.
#pragma once

#include <SDL.h>

#include <cstdint>

#include "gfx/sprite_sheet.h"

struct Area;

constexpr int screen_width = 320;
constexpr int screen_height = 200;
constexpr int font_glyph_count = 224;
constexpr int font_file_size = font_glyph_count * 8;
constexpr int palette_file_size = 768;
constexpr int first_area_colour = 240;  // palette entries 240..255 hold the area's colours

// Palette entries the game draws its texts with (each starts a gradient of 8 colours).
constexpr int colour_white = 56;   // headings, the status line's clock, "GAME OVER"
constexpr int colour_player1 = 8;  // player 1's status; player 2's is 32 further on
constexpr int colour_player_step = 32;
constexpr int colour_points1 = 12;          // rising point numbers of player 1
constexpr int colour_points2 = 44;          // and of player 2
constexpr int colour_box = 83;              // the abort question's answer box
constexpr int colour_wave = 192;            // the area name and "REVENGE!"
constexpr int colour_ending_text = 208;     // the ending's lines
constexpr int colour_table_heading = 22;    // the score table's column heading
constexpr int colour_table_rows = 152;      // its rows, one step darker every second row
constexpr int colour_lightning_first = 48;  // the bolt: 48, 46, 44 down to here
constexpr int colour_lightning_last = 44;
constexpr int colour_fireworks = 240;  // + firework 0..3 on the score screen

extern SDL_Color game_palette[256];
extern SDL_Color menu_palette[256];
extern uint8_t font_glyphs[font_file_size];  // glyph g draws character code g + 32

// The screen surface everything draws into (8-bit indexed, pixel (x, y) at x + 320 y when the
// pitch is 320). Created by create_screen_surface (load_assets in the shell calls it). Per thread,
// as the sprite sheet: a game played in another thread draws into surfaces of its own.
extern thread_local SDL_Surface* screen_surface;

// Images loaded at start-up (load_assets in the shell); each keeps its own palette. Null when not loaded.
extern SDL_Surface* logo_image;
extern SDL_Surface* title_image;
extern SDL_Surface* ending_image;
extern thread_local SDL_Surface* sprite_sheet;  // the area's colours and tiles are installed into it

// A thread's screen surface and sprite sheet.
struct DrawingSurfaces {
    SDL_Surface* screen;
    SDL_Surface* sprites;
};

// Copies of this thread's screen surface and sprite sheet (pixels, palette, colour key), each with
// a palette of its own, for another thread to draw with. A member is null where this thread has no
// such surface or SDL could not make the copy.
DrawingSurfaces copy_drawing_surfaces();

// Makes `surfaces` this thread's screen surface and sprite sheet.
void use_drawing_surfaces(const DrawingSurfaces& surfaces);

// Frees copies made by copy_drawing_surfaces and sets them to null.
void free_drawing_surfaces(DrawingSurfaces* surfaces);

// Reads a palette file of 6-bit components into `table` (count entries, at most 256), each
// component times 4 kept to 8 bits. Entries the file does not reach become black.
// Returns the number of bytes read (768 for a whole file), -1 when it cannot be opened.
int read_palette_file(const char* path, SDL_Color* table, int count);

// Reads up to 1792 bytes into font_glyphs; glyphs a shorter file does not reach stay blank.
// Returns the number of bytes read, -1 when it cannot be opened.
int read_font_file(const char* path);

// Creates the screen surface (if not there yet) with its palette set from game_palette.
// Returns false when SDL cannot make it.
bool create_screen_surface();

// Makes `sheet` the sprite sheet and switches its colour key on with its top-left pixel.
void set_sprite_sheet(SDL_Surface* sheet);

// Whole-screen steps.
void clear_screen();
void install_palette(const SDL_Color* colours, int first, int count);
void copy_image(SDL_Surface* image);  // null draws nothing

// Text in the 8 x 8 font. draw_text paints glyph row r in colour + r (a vertical gradient).
// No clipping: callers keep text on the screen.
void draw_text_flat(const char* text, int x, int y, int colour);
void draw_text(const char* text, int x, int y, int colour);
// Centred on the width, with a one-pixel shadow below and to the right unless shadow is 255.
void draw_text_centred(const char* text, int y, int colour, int shadow);
int centred_text_x(const char* text);  // (320 - 8 n) / 2
// The value in decimal, drawn flat in colour - 4.
void draw_number(int value, int x, int y, int colour);

// Sprite `index` of the sheet at (x, y), colour-key pixels left out, clipped to the screen.
void draw_sprite(int index, int x, int y);

// One-pixel line, both ends included, clipped pixel by pixel.
void draw_line(int x1, int y1, int x2, int y2, int colour);
// Outline of the rectangle with corners (x1, y1) and (x2, y2).
void draw_box(int x1, int y1, int x2, int y2, int colour);
// Sets one pixel if it lies on the screen.
void put_pixel(int x, int y, int colour);
// Reads one pixel of the screen surface; 0 off the screen (for tests and effects).
int get_pixel(int x, int y);

// Area set-up: writes `count` colours into the sprite sheet's palette from entry `first`.
void set_sprite_sheet_colours(const SDL_Color* colours, int first, int count);
// Copies a 16 x 16 square of palette indices (rows `pitch` bytes apart) over sprite `index`.
void copy_tile_to_sprite(const uint8_t* pixels, int pitch, int index);
// Both steps for an area: its 16 colours into entries 240..255 of the sprite sheet's palette and
// of the screen palette, and its five tiles over sprites 235..239.
void install_area_graphics(const Area& area);
