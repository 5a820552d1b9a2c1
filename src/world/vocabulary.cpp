// The world's shared words: enemy entries, item names, password characters, the file magic.
#include "world/vocabulary.h"

#include <cstring>

// Indexed by item kind, so `item_names[item_shield]` is "shield". Entry 0 stays null to keep each
// index equal to its kind; `item_by_name` starts at 1 so it never compares against it.
const char* const item_names[item_last + 1] = {
    nullptr,     "letter_b",  "letter_o",   "letter_n",  "letter_u",  "letter_s",  "shield",
    "speed",     "killer",    "lightning",  "freeze",    "life",      "skip",      "bomb",
    "potion",    "rain",      "points9000", "surprise",  "fruit1",    "fruit2",    "fruit3",
    "fruit4",    "fruit5",    "fruit6",     "fruit7",    "fruit8",    "treasure1", "treasure2",
    "treasure3", "treasure4", "treasure5",  "treasure6", "treasure7", "treasure8",
};

const char password_charset[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789'!\"$%&/()-+#@e ";
// `sizeof` counts the terminating zero, so 51 characters make an array of 52. The assert breaks
// the build if the string and `password_charset_size` drift apart.
static_assert(sizeof password_charset == password_charset_size + 1, "51 password characters");

int item_by_name(const char* name) {
    if (!name) return -1;
    // A linear search that returns the first matching kind: "shield" gives 6, while a null or
    // unknown name gives -1.
    for (int i = 1; i <= item_last; i++) {
        if (strcmp(name, item_names[i]) == 0) return i;
    }
    return -1;
}

bool enemy_entry_empty(const EnemyEntry& entry) { return entry.kind == enemy_none && entry.pending_kind == 0; }

EnemyEntry make_enemy_entry(int kind, int dir, int col, int row) {
    EnemyEntry e{};
    // The pixel position is the cell's top-left corner, so column 3, row 2 gives x 48, y 32.
    e.x = col * cell_size;
    e.y = row * cell_size;
    e.count = 1;
    e.kind = kind;
    e.frame_step = 1;
    if (kind == enemy_flyer) {
        // The diagonal fixes the signs of the two speeds.
        static const int dx[4] = {-2, -2, 2, 2};
        static const int dy[4] = {2, -2, -2, 2};
        // A direction outside 0..3 becomes 3. Direction 1, for example, gives vx -2, vy -2
        // (up-left).
        const int d = dir >= 0 && dir <= 3 ? dir : 3;
        e.dir = d;
        e.vx = dx[d];
        e.vy = dy[d];
    } else {
        e.dir = dir_none;
        // Every kind but the flyer keeps its start cell in vx and vy instead of speeds.
        e.vx = col;
        e.vy = row;
    }
    return e;
}

void enemy_entry_values(const EnemyEntry& e, int32_t out[enemy_entry_fields]) {
    // This order is the file order and must match the argument order of `enemy_entry_from_values`
    // exactly.
    const int32_t values[enemy_entry_fields] = {e.x,    e.y,   e.vx,    e.vy,    e.count,      e.count_step,
                                                e.kind, e.dir, e.timer, e.frame, e.frame_step, e.pending_kind};
    memcpy(out, values, sizeof values);
}

EnemyEntry enemy_entry_from_values(const int32_t v[enemy_entry_fields]) {
    // Aggregate initialisation fills the fields in declaration order, so v[0] becomes x and v[11]
    // becomes pending_kind.
    return EnemyEntry{v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10], v[11]};
}

bool has_world_magic(const uint8_t* bytes, size_t size) {
    // A null pointer or fewer than five bytes gives false before any byte is read.
    return bytes && size >= world_magic_size && memcmp(bytes, "G2LD", 4) == 0 && bytes[4] == 0xFE;
}

// Writes exactly world_magic_size bytes, so `out` must hold at least five.
void put_world_magic(uint8_t* out) {
    memcpy(out, "G2LD", 4);
    out[4] = 0xFE;
}
