// The words a world is made of, defined once for the game, the tools and the tests: the grid,
// what fills a cell, the enemy kinds and an enemy entry's fields, the items and their names,
// the password characters and the world file's magic (no SDL).
#pragma once

#include <cstddef>
#include <cstdint>

// The grid of a stage: 20 x 12 cells of 16 x 16 pixels, row-major from the top-left corner.
constexpr int world_cols = 20;
constexpr int world_rows = 12;
constexpr int world_cells = world_cols * world_rows;
constexpr int cell_size = 16;

// What fills a cell: its `solid` value.
constexpr int cell_open = 0;
constexpr int cell_wall = 1;
constexpr int cell_block = 2;  // a block that can be pushed

// Enemy kinds (`kind` of an enemy entry; negative while a running enemy is dying).
constexpr int enemy_none = 0;
constexpr int enemy_walker = 1;  // charges when it faces its player
constexpr int enemy_roller = 2;
constexpr int enemy_flyer = 3;    // flies diagonally
constexpr int enemy_gunner = 4;   // fires fast shots
constexpr int enemy_bouncer = 5;  // fires bouncing shots
constexpr int enemy_runner = 6;   // walks two pixels a frame
constexpr int enemy_bomber = 7;   // fires exploding shots
constexpr int enemy_kind_count = 7;

// Directions: 0 down, 1 left, 2 up, 3 right, 4 none. A flyer's direction 0..3 names its
// diagonal instead: 0 down-left, 1 up-left, 2 up-right, 3 down-right.
constexpr int dir_down = 0;
constexpr int dir_left = 1;
constexpr int dir_up = 2;
constexpr int dir_right = 3;
constexpr int dir_none = 4;

// One enemy of a stage: the twelve values of the world file's entry, in file order. A running
// enemy slot starts as a copy of its entry and keeps the same fields.
struct EnemyEntry {
    int32_t x, y;    // pixels (top-left of the picture)
    int32_t vx, vy;  // a flyer's speeds; for the others the cell last decided on (the start cell at first)
    int32_t count;
    int32_t count_step;
    int32_t kind;  // 0 empty, 1..7 alive, negative dying
    int32_t dir;
    int32_t timer;
    int32_t frame;
    int32_t frame_step;
    int32_t pending_kind;  // >0: becomes this kind with an appearing effect
};
constexpr int enemy_entry_fields = 12;

// True when the entry holds no enemy, now or later (kind and pending kind both 0).
bool enemy_entry_empty(const EnemyEntry& entry);

// An enemy of `kind` standing on (col, row) as a stage starts it: a flyer on the diagonal `dir`
// (anything outside 0..3 gives 3) with speeds of 2, every other kind without a direction.
EnemyEntry make_enemy_entry(int kind, int dir, int col, int row);

// The twelve values in file order, and back; for the file codec and raw text forms.
void enemy_entry_values(const EnemyEntry& entry, int32_t out[enemy_entry_fields]);
EnemyEntry enemy_entry_from_values(const int32_t values[enemy_entry_fields]);

// Item kinds (a cell's hidden `item`, and the kind of an item lying on the playfield).
constexpr int item_none = 0;
constexpr int item_letter_b = 1;  // 1..5: the letters of BONUS
constexpr int item_letter_s = 5;
constexpr int item_shield = 6;
constexpr int item_speed = 7;
constexpr int item_killer = 8;
constexpr int item_lightning = 9;
constexpr int item_freeze = 10;
constexpr int item_life = 11;
constexpr int item_skip = 12;
constexpr int item_bomb = 13;
constexpr int item_potion = 14;
constexpr int item_rain = 15;
constexpr int item_points9000 = 16;
constexpr int item_surprise = 17;
constexpr int item_fruit_first = 18;     // 18..25 fruit, 100..800 points
constexpr int item_treasure_first = 26;  // 26..33 treasures, 100..800 points
constexpr int item_last = 33;

// The name of each item kind 1..33 in world sources ("letter_b", "shield", ... "treasure8");
// entry 0 is null.
extern const char* const item_names[item_last + 1];

// The item kind a name stands for, or -1.
int item_by_name(const char* name);

// The 51 characters a password is typed with, in the password screen's order.
extern const char password_charset[];
constexpr int password_charset_size = 51;

// The first bytes of every world file: "G2LD" and the byte 0xFE.
constexpr size_t world_magic_size = 5;
bool has_world_magic(const uint8_t* bytes, size_t size);
void put_world_magic(uint8_t* out);
