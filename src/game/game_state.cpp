// The running game's record (one per thread), its hash and the shared operations on it.
#include "game/game_state.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

#include "audio/audio.h"
#include "game/actors.h"

// Indexed by direction number, with y growing downward: direction 1 (left) steps x by -1 and y by
// 0, direction 0 (down) steps y by +1, and direction 4 gives no step at all.
const int direction_dx[5] = {0, -1, 0, 1, 0};
const int direction_dy[5] = {1, 0, -1, 0, 0};

// The braces make it a constant initialisation: other files reach it without a call that first
// initialises the thread's copy (the references below need that call).
thread_local GameState game_state{};

// Each reference is thread_local and bound to its own thread's game_state. Binding them is dynamic
// initialisation, which is why bind_game_names must run in a thread before anything there reads
// one of these names.
thread_local Game& game = game_state.game;
thread_local Player (&players)[max_players] = game_state.players;
thread_local Cell (&grid)[world_cells] = game_state.grid;
thread_local SlidingBlock (&sliding_blocks)[sliding_block_slots] = game_state.sliding_blocks;
thread_local Enemy (&enemies)[enemy_slots] = game_state.enemies;
thread_local EnemyShot (&enemy_shots)[enemy_shot_slots] = game_state.enemy_shots;
thread_local ItemSlot (&item_slots)[item_slot_count] = game_state.item_slots;
thread_local Chaser (&chasers)[chaser_count] = game_state.chasers;
thread_local int32_t& stage_time = game_state.stage_time;
thread_local int32_t& clock_running = game_state.clock_running;
thread_local int32_t& hurry_up_shown = game_state.hurry_up_shown;
thread_local int32_t& hurry_up_warnings = game_state.hurry_up_warnings;

// The thread's initialisation runs once, so later calls only read the address again. The volatile
// store keeps the compiler from dropping the read that triggers it.
void bind_game_names() {
    // Taking one name's address runs this thread's initialisation of all the names of this file.
    const void* volatile bound = &game;
    (void)bound;
}

namespace {

// The main thread's names are bound before main runs.
[[maybe_unused]] const bool main_thread_bound = (bind_game_names(), true);

}  // namespace

namespace {

// Sums the sizes of the fields for_each_field lists.
struct FieldBytes {
    // Adds sizeof of each visited value; an array such as letters is passed whole and adds all of
    // its bytes as one field.
    size_t n = 0;
    template <class T>
    constexpr void operator()(const T&) {
        n += sizeof(T);
    }
};

// Evaluated at compile time: a default GameState is walked with FieldBytes, giving the bytes of
// the listed fields with no padding.
constexpr size_t listed_field_bytes() {
    GameState s{};
    FieldBytes sum;
    for_each_field(s, sum);
    return sum.n;
}

// The only padding of the record: after each player's letters.
constexpr size_t player_padding = offsetof(Player, bonus_items) - offsetof(Player, letters) - sizeof(Player::letters);

// The listed bytes plus each player's gap after letters must equal the whole record, so a field
// left out of for_each_field, or any padding elsewhere, stops the build.
static_assert(listed_field_bytes() + max_players * player_padding == sizeof(GameState),
              "a field of GameState is missing from for_each_field (and so from the hash)");

// FNV-1a, fed field by field so that padding never counts.
struct FieldHash {
    uint64_t h = 0xcbf29ce484222325ull;
    template <class T>
    void operator()(const T& v) {
        // Hashes the value's raw bytes, so the result depends on the machine's byte order and on
        // the bit patterns of the float fields.
        const auto* b = reinterpret_cast<const uint8_t*>(&v);
        for (size_t i = 0; i < sizeof v; ++i) {
            h ^= b[i];
            h *= 0x100000001b3ull;
        }
    }
};

}  // namespace

// Fed in for_each_field's fixed order, so equal field values give equal hashes whatever the
// padding bytes hold.
uint64_t game_state_hash(const GameState& state) {
    FieldHash hash;
    for_each_field(state, hash);
    return hash.h;
}

uint64_t game_state_hash() { return game_state_hash(game_state); }

// Ignored while the clock is stopped, and nothing clamps the result: stage_time 1 less 3 seconds
// gives -2.
void count_clock_seconds(int seconds) {
    if (game_state.clock_running != 0) game_state.stage_time -= seconds;
}

// Row-major with no bounds check: (3, 2) gives 3 + 2 * world_cols, and a column past the edge
// lands in the next row.
int cell_index(int col, int row) { return col + world_cols * row; }

bool cell_inside(int col, int row) { return col >= 0 && col < world_cols && row >= 0 && row < world_rows; }

// The cell is returned by value, so writing to the result never reaches the grid (cell_ptr does).
Cell cell_at(int col, int row) {
    if (!cell_inside(col, row)) {
        Cell wall = {0, 0, cell_wall, 0};
        return wall;
    }
    return grid[cell_index(col, row)];
}

// Callers must test for nullptr before writing.
Cell* cell_ptr(int col, int row) {
    if (!cell_inside(col, row)) return nullptr;
    return &grid[cell_index(col, row)];
}

int cell_solid(int col, int row) { return cell_at(col, row).solid; }

static int abs_int(int v) { return v < 0 ? -v : v; }

// Stunned players (timer 1..200) can still be found; invulnerable ones (below 0) and killed ones
// (above 200) cannot. The box is inclusive: a player at x 100 is found from x 89 to 111. Player 0
// wins when both qualify.
int player_at(int x, int y) {
    for (int p = 0; p < max_players; ++p) {
        const Player& pl = players[p];
        if (pl.state != player_playing || pl.timer < 0 || pl.timer > timer_stun_over) continue;
        if (abs_int(x - pl.x) <= 11 && abs_int(y - pl.y) <= 11) return p;
    }
    return -1;
}

// Distances are squared and measured in whole cells, taken from the pixel positions by integer
// division. Equal distances pick player 1. When the picked player is down (state above playing),
// the other one is taken, even if it is down too.
int nearest_player(int col, int row) {
    if (game.player_count < 2) return 0;
    int d[2];
    for (int p = 0; p < 2; ++p) {
        int dc = players[p].x / cell_size - col;
        int dr = players[p].y / cell_size - row;
        d[p] = dc * dc + dr * dr;
    }
    int pick = d[1] <= d[0] ? 1 : 0;
    if (players[pick].state > player_playing) pick = 1 - pick;
    return pick;
}

// Needs exact pixel alignment. An enemy at x 80 and a player at x 40 on the same y match only with
// dir_left. The same position, or indexes out of range, give false.
bool enemy_faces_player(int e, int p) {
    if (e < 0 || e >= enemy_slots || p < 0 || p >= max_players) return false;
    const Enemy& en = enemies[e];
    const Player& pl = players[p];
    if (en.y == pl.y && en.x != pl.x) return en.dir == (en.x > pl.x ? dir_left : dir_right);
    if (en.x == pl.x && en.y != pl.y) return en.dir == (en.y > pl.y ? dir_up : dir_down);
    return false;
}

// With every slot taken it returns the last slot, so a new item overwrites whatever lies there
// instead of failing.
int free_item_slot() {
    for (int i = 0; i < item_slot_count; ++i)
        if (item_slots[i].kind == item_none) return i;
    return item_slot_count - 1;
}

// Gives at most one life per call. next_life goes 30000, then 100000, then 200000, 300000 and so
// on.
void check_extra_life(int p) {
    if (p < 0 || p >= max_players) return;
    Player& pl = players[p];
    if (pl.score < pl.next_life) return;
    pl.lives += 1;
    pl.next_life = pl.next_life == first_extra_life_score ? extra_life_step : pl.next_life + extra_life_step;
    play_sound(sound_extra_life);
}

void kill_player(int p) {
    if (p < 0 || p >= max_players) return;
    Player& pl = players[p];
    pl.timer = timer_killed;
    // While the player is killed, dir holds the vertical speed of the fall, not a facing.
    pl.dir = -8;  // the fall starts rising at 8 pixels a frame
    pl.speed = 2;
    pl.state = player_killed;
    pl.lives -= 1;
    // Recorded only when the last spare life goes (lives 0 to -1): area 2, stage 3 gives 13.
    if (pl.lives == -1) pl.stage_reached = game.area * 5 + game.stage;
    play_sound(sound_player_dies);
}

// GameState{} would set random_state back to 1, so the generator is saved and restored and the
// random sequence carries on. Sliding blocks come back as free_block.
void clear_game_state() {
    const uint32_t generator = game_state.random_state;
    game_state = GameState{};
    game_state.random_state = generator;
}

void start_players(int player_count, int area, int stage) {
    for (int p = 0; p < player_count && p < max_players; ++p) {
        Player& pl = players[p];
        pl.dir = dir_down;
        pl.anim = 2;
        pl.anim_step = 1;
        pl.speed = 2;
        pl.timer = 0;
        pl.score = 0;
        pl.next_life = first_extra_life_score;
        pl.lives = start_lives;
        // Five 'h' and the terminator fill all six bytes of letters.
        std::snprintf(pl.letters, sizeof pl.letters, "hhhhh");
        pl.stage_reached = area * world_area_stages + stage;
    }
}
