// World files: the in-memory records of a world, its loader, releaser and writer (no SDL).
#pragma once

#include "base/file_io.h"

#include <cstddef>
#include <cstdint>

#include "world/vocabulary.h"

// Byte layout of a world file: a header followed by one fixed-size block per area.
constexpr int world_header_size = 737;
constexpr int world_area_size = 5738;
constexpr int world_stage_size = 874;
constexpr int world_area_stages = 5;
constexpr int world_password_count = 20;
constexpr int world_ending_lines = 20;
constexpr int world_enemy_slots = 16;
constexpr int world_area_colours = 16;
constexpr int world_tile_width = 16;
constexpr int world_tile_height = 80;  // five 16 x 16 tiles one above the other

// One cell of a stage grid, four bytes: item kind, floor variant, solid (0 open, 1 wall, 2 block).
struct Cell {
    int8_t item;
    int8_t floor;
    int8_t solid;
    int8_t unused;
};

// One palette colour: red, green, blue (8-bit each) and a fourth byte kept 0.
struct Colour {
    uint8_t r, g, b, unused;
};

// An 8-bit indexed image of an area's five tiles, with its own 256-entry palette.
struct TileImage {
    int32_t width;
    int32_t height;
    uint8_t pixels[world_tile_width * world_tile_height];
    Colour palette[256];
};

struct Stage {
    Cell cells[world_cells];
    int32_t time;
    EnemyEntry enemies[world_enemy_slots];
    int32_t player_start[2][2];  // player 1 x, y; player 2 x, y (pixels)
};

struct Area {
    char name[32];
    Colour palette[world_area_colours];
    TileImage* tiles;  // owned
    char music[64];
    int32_t text_colour;
    Stage stages[world_area_stages];
};

struct World {
    int32_t area_count;
    char title[32];
    char author[32];
    char passwords[world_password_count][4];  // exactly as stored: not trimmed, not terminated
    char ending_lines[world_ending_lines][32];
    Area* areas;  // owned array of area_count records
    char file_name[64];
    char directory[256];
};

// The world everything plays, shows and scores, made so by set_current_world.
extern World* current_world;

// Makes `world` the current world (null: none). The caller keeps owning it and the world it
// replaces; free_world of the current world leaves none current.
void set_current_world(World* world);

// Reads a world file whole and decodes it (decode_world). Returns the new world, or nullptr (after
// a line saying why) when the file cannot be read, is not a regular file (a pipe would never
// open), has the wrong magic or is too short for the areas it announces. The current world stays.
World* load_world(const char* path);

// Releases every area's tile image, the area array and the record. Null is ignored.
void free_world(World* world);

// The index of the current world's area whose password matches the first four characters of
// text (never beyond its 20 stored passwords), or -1.
int find_password(const char* text);

// Removes trailing 0x20 characters from a terminated text, in place.
void trim_trailing_spaces(char* text);

// Splits a packed cell value (solid * 1000 + floor * 100 + item) into a Cell.
Cell split_cell_value(uint16_t value);

// Packs a cell back into its 16-bit value (the inverse of split_cell_value for valid cells).
uint16_t pack_cell_value(const Cell& cell);

// Encodes a world in the file layout. out must hold world_file_size(world) bytes.
// Returns the number of bytes written, or 0 when the world cannot be encoded.
size_t world_file_size(const World& world);
size_t encode_world(const World& world, uint8_t* out, size_t capacity);

// Writes a world file in place of whatever file path names (through a symbolic link to its target),
// keeping that file's mode; the old file is left whole when the new one cannot be written. Returns
// true on success; result, when given, says what went wrong.
bool write_world(const World& world, const char* path, FileResult* result = nullptr);

// Decodes a world from bytes in memory (the loader's core). path gives file_name and
// directory. Returns nullptr (after printing why) for a file that is not a valid world.
World* decode_world(const uint8_t* bytes, size_t size, const char* path);

// The header's fields of the world file whose first world_header_size bytes `header` holds: the
// area count (0..65535), title, author, passwords and ending lines. The areas are left alone.
void decode_world_header(const uint8_t* header, World* world);
