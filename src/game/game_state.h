// The records of a running game (one per thread) and the small shared operations on them.
#pragma once

#include <cstdint>

#include "world/world_file.h"

// Slot counts of the fixed collections.
constexpr int max_players = 2;
constexpr int sliding_block_slots = 8;
constexpr int enemy_slots = 16;
constexpr int enemy_shot_slots = 16;
constexpr int item_slot_count = 48;
constexpr int chaser_count = 2;

// Game modes.
constexpr int mode_normal = 0;
constexpr int mode_demo = 1;
constexpr int mode_potion = 2;

// Steps of the directions 0 down, 1 left, 2 up, 3 right, 4 none (dir_down.. in the world's words).
extern const int direction_dx[5];
extern const int direction_dy[5];

// Stage phases (`game.phase`): 0 is normal play; the others are the item effects running and
// the closing counts of a stage.
constexpr int phase_play = 0;
constexpr int phase_killer = -1;            // the enemy killer: every enemy dies next frame
constexpr int phase_lightning = -2;         // the lightning strikes, then every enemy dies
constexpr int phase_freeze = -500;          // enemies frozen while the phase counts up to 0
constexpr int phase_potion_bonus = -501;    // the potion bonus runs
constexpr int phase_rain = 1;               // counting up after the last enemy, rain falling
constexpr int phase_last_enemy = 200;       // counting up after the last enemy, no rain
constexpr int phase_all_down = 400;         // every player is down; the count runs on to the end
constexpr int phase_stage_over = 500;       // the stage ends at the end of this frame (above 499)
constexpr int phase_potion_over = 501;      // the potion bonus result was shown
constexpr int phase_celebration_end = 515;  // the stage-clear celebration runs up to here

// Where a game stands between its frames (GameState::flow): the screens the step goes through
// frame by frame, driven by the frame's input.
constexpr int flow_play = 0;    // frames of play
constexpr int flow_paused = 1;  // paused in the middle of a frame: the rest of it is played when a fresh pause ends it
constexpr int flow_asking = 2;  // the abort question waits for its answer
constexpr int flow_area_page = 3;    // the "ENTERING AREA" page, screen_frame 0..199 (any key ends it)
constexpr int flow_stage_intro = 4;  // "GET READY!" blinking: screen_frame 0..7, 24 slots each
constexpr int flow_celebrating = 5;  // the stage-clear celebration: the phase counting up to 516
constexpr int flow_bonus_hold = 6;   // its last picture held, with the total-destruction bonus when screen_frame is 1
constexpr int flow_game_over = 7;    // "GAME OVER": screen_frame 0..149 (any key ends it)
constexpr int flow_finished = 8;     // the game has ended: GameState::outcome says how
constexpr int area_page_frames = 200;
constexpr int stage_intro_frames = 8;
constexpr int game_over_frames = 150;

// Player actions (`Player.action`).
constexpr int action_ready = 0;
constexpr int action_walk = 1;
constexpr int action_push_start = 2;   // 2..11: the push sequence
constexpr int action_push_moment = 6;  // the block moves at this step
constexpr int action_push_end = 12;    // back to ready on reaching this

// Player timers (`Player.timer`): below 0 invulnerable, counting up; 1..199 stunned, counting
// up to 200; 201 falling after death.
constexpr int timer_stun_over = 200;
constexpr int timer_killed = 201;
constexpr int timer_stage_start = -120;  // invulnerable at every stage start
constexpr int timer_shield = -600;       // invulnerable after the shield
constexpr int timer_stunned = 120;       // a fast shot stuns from here up to 200

// Enemy shot kinds (`EnemyShot.kind`).
constexpr int shot_free = 0;
constexpr int shot_fast = 1;      // stuns the player it hits
constexpr int shot_bouncing = 2;  // rebounds from walls and blocks
constexpr int shot_exploding = 3;
constexpr int shot_fast_burst = 4;         // a fast shot ending
constexpr int shot_exploding_burst = 5;    // an exploding shot bursting
constexpr int shot_bouncing_frames = 200;  // a bouncing shot lives this long
constexpr int shot_burst_frames = 6;

// Kinds of an item slot beside the world's item kinds 1..33 (item_none.. in world/vocabulary.h).
constexpr int item_cloud = 97;              // an enemy appearing, 12 frames
constexpr int item_vanishing = 98;          // an item vanishing, 12 frames
constexpr int item_debris = 99;             // a block's debris, 9 frames
constexpr int item_points = 100;            // 100 and up: a rising point number
constexpr int item_points_player2 = 10000;  // added to the points of player 2's numbers
constexpr int item_lifetime = 500;          // frames an item lies before it vanishes
constexpr int item_points_frames = 40;
// Starting ages: an item that comes out of a block lies for less than the full lifetime.
constexpr int item_age_broken_block = 420;
constexpr int item_age_bombed_block = 220;
constexpr int item_age_landed_fruit = 100;

// The cells inside the border: columns 1..18, rows 1..10.
constexpr int inner_col_first = 1;
constexpr int inner_col_last = world_cols - 2;
constexpr int inner_row_first = 1;
constexpr int inner_row_last = world_rows - 2;

// The game as a whole. The stage clock is `stage_time` with `clock_running` in GameState.
struct Game {
    int32_t mode;            // 0 normal, 1 demonstration, 2 potion bonus running
    int32_t player_count;    // 1 or 2
    int32_t area;            // current area, 0-based
    int32_t stage;           // current stage within the area, 0..4
    int32_t area_count;      // areas of the current world, copied at game start
    int32_t enemies_left;    // living enemies counted at set-up, minus those killed
    int32_t phase;           // phase counter of the stage (0 normal play)
    int32_t items_on_field;  // collectable items lying on the playfield
    int32_t area_colour;     // palette index of the area's texts
    int32_t rain_kind;       // kind of the items that rain when the last enemy falls, 0 none
};

// Player states.
constexpr int player_playing = 0;
constexpr int player_killed = 1;
constexpr int player_dead = 2;
constexpr int player_out = 3;

// A new player's spare lives and extra lives: the first comes at 30000 points, then one every
// 100000 more.
constexpr int start_lives = 3;
constexpr int first_extra_life_score = 30000;
constexpr int extra_life_step = 100000;

struct Player {
    int32_t state;      // 0 playing, 1 killed, 2 dead (waiting for stage end), 3 out of the game
    int32_t x, y;       // position in pixels (top-left of the picture)
    int32_t dir;        // facing 0..3; while killed: vertical speed of the death fall
    int32_t action;     // 0 ready, 1 walking, 2..11 push sequence (push at 6)
    int32_t anim;       // walking phase 0..5
    int32_t anim_step;  // +1 or -1
    int32_t speed;      // pixels per walking frame: 1, 2 or 4
    int32_t timer;      // <0 invulnerable, 0 normal, 1..199 stunned, 201 killed
    int32_t score;
    int32_t next_life;      // score of the next extra life
    int32_t lives;          // spare lives; -1 when the last life is lost
    char letters[6];        // collected bonus letters, 'h' for a missing one, zero-terminated
    int32_t bonus_items;    // items taken in the current potion bonus
    int32_t stage_reached;  // area * 5 + stage reached, for the score table
};

struct SlidingBlock {
    int32_t col;  // cell occupied now; -1 marks a free slot
    int32_t row;
    int32_t dx, dy;  // step per frame in cells
    int32_t pusher;  // player who pushed it
    int32_t points;  // points for the next enemy crushed (200..6400)
    int32_t item;    // item value carried along
};

// A running enemy: the fields of the stage's enemy entry it started from.
using Enemy = EnemyEntry;

struct EnemyShot {
    int32_t x, y;
    int32_t dx, dy;
    int32_t kind;  // 0 free; 1 fast, 2 bouncing, 3 shot, 4 and 5 bursts
    int32_t frame;
};

struct ItemSlot {
    int32_t col, row;
    int32_t kind;  // 0 free
    int32_t age;
};

struct Chaser {
    float x, y;
    int32_t frame;
    float speed;
};

constexpr SlidingBlock free_block = {-1, 0, 0, 0, 0, 0, 0};

// Everything a running game holds: every record that play changes, the stage clock, the
// generator and the clock events' flags. Taking a snapshot is an assignment, clearing is
// GameState{}; game_state_hash covers every field (for_each_field lists them once).
struct GameState {
    Game game;
    Player players[max_players];
    Cell grid[world_cells];
    SlidingBlock sliding_blocks[sliding_block_slots] = {free_block, free_block, free_block, free_block,
                                                        free_block, free_block, free_block, free_block};
    Enemy enemies[enemy_slots];
    EnemyShot enemy_shots[enemy_shot_slots];
    ItemSlot item_slots[item_slot_count];
    Chaser chasers[chaser_count];
    int32_t stage_time;         // seconds left on the stage clock (may fall below 0)
    int32_t clock_running;      // non-zero while the stage clock counts down
    uint32_t random_state = 1;  // the generator (random.h)
    int32_t hurry_up_shown;     // the warning was shown for this pass of the clock through 15 s
    int32_t hurry_up_warnings;  // "HURRY UP!!" warnings shown in this game (tests count them)
    int32_t flow;               // flow_play, flow_paused, ...: the screen the game is on
    int32_t abort_yes;          // the abort question's selection: YES while non-zero
    int32_t screen_frame;       // the picture of the screen being shown (area page, stage intro, game over)
    int32_t outcome;            // once finished: how the game ended (GameOutcome of game.h)
};
static_assert(sliding_block_slots == 8, "one free-slot initialiser per sliding block");

// Calls f(field) for every field of the state, down to single values and arrays of them, in a
// fixed order: the hash is fed from this list, and a check beside it makes sure that the fields
// listed fill the whole record, so a field added to GameState and not here stops the build.
template <class State, class F>
constexpr void for_each_field(State& s, F&& f) {
    auto& g = s.game;
    for (auto* v : {&g.mode, &g.player_count, &g.area, &g.stage, &g.area_count, &g.enemies_left, &g.phase,
                    &g.items_on_field, &g.area_colour, &g.rain_kind})
        f(*v);
    for (auto& p : s.players) {
        for (auto* v : {&p.state, &p.x, &p.y, &p.dir, &p.action, &p.anim, &p.anim_step, &p.speed, &p.timer, &p.score,
                        &p.next_life, &p.lives, &p.bonus_items, &p.stage_reached})
            f(*v);
        f(p.letters);
    }
    for (auto& c : s.grid)
        for (auto* v : {&c.item, &c.floor, &c.solid, &c.unused}) f(*v);
    for (auto& b : s.sliding_blocks)
        for (auto* v : {&b.col, &b.row, &b.dx, &b.dy, &b.pusher, &b.points, &b.item}) f(*v);
    for (auto& e : s.enemies)
        for (auto* v : {&e.x, &e.y, &e.vx, &e.vy, &e.count, &e.count_step, &e.kind, &e.dir, &e.timer, &e.frame,
                        &e.frame_step, &e.pending_kind})
            f(*v);
    for (auto& t : s.enemy_shots)
        for (auto* v : {&t.x, &t.y, &t.dx, &t.dy, &t.kind, &t.frame}) f(*v);
    for (auto& t : s.item_slots)
        for (auto* v : {&t.col, &t.row, &t.kind, &t.age}) f(*v);
    for (auto& c : s.chasers) {
        f(c.x);
        f(c.y);
        f(c.frame);
        f(c.speed);
    }
    for (auto* v : {&s.stage_time, &s.clock_running, &s.hurry_up_shown, &s.hurry_up_warnings, &s.flow, &s.abort_yes,
                    &s.screen_frame, &s.outcome})
        f(*v);
    f(s.random_state);
}

// The running game of this thread: each thread has one of its own, so that games can be played
// side by side in threads (tools that play several games in one thread save and restore it).
extern thread_local GameState game_state;

// Short names for its parts, as the engine uses them (each thread's names are its own game's).
extern thread_local Game& game;
extern thread_local Player (&players)[max_players];
extern thread_local Cell (&grid)[world_cells];
extern thread_local SlidingBlock (&sliding_blocks)[sliding_block_slots];
extern thread_local Enemy (&enemies)[enemy_slots];
extern thread_local EnemyShot (&enemy_shots)[enemy_shot_slots];
extern thread_local ItemSlot (&item_slots)[item_slot_count];
extern thread_local Chaser (&chasers)[chaser_count];
extern thread_local int32_t& stage_time;
extern thread_local int32_t& clock_running;

// Binds this thread's short names (and hurry_up_shown, hurry_up_warnings) to its game_state. A
// thread calls it before anything else it runs reads a name: the compiler may read a reference
// before the call that would bind it lazily. The main thread's are bound at start-up; binding
// again does nothing.
void bind_game_names();

// A 64-bit hash (FNV-1a) of every field of a state, padding excluded: two states whose hashes
// differ differ in their records.
uint64_t game_state_hash(const GameState& state);
// The same of the running game.
uint64_t game_state_hash();

// The stage clock's seconds that fell: counted off stage_time while the clock runs.
void count_clock_seconds(int seconds);

// col + 20 * row. Only meaningful for cells inside the grid; see cell_inside.
int cell_index(int col, int row);

// True when (col, row) is one of the 240 cells.
bool cell_inside(int col, int row);

// The cell at (col, row); every cell outside the grid reads as a wall (solid 1, no item).
Cell cell_at(int col, int row);

// Writable cell, or nullptr outside the grid (writes outside are dropped by the caller).
Cell* cell_ptr(int col, int row);

// solid of the cell at (col, row), 1 (wall) outside the grid.
int cell_solid(int col, int row);

// First playing, non-invulnerable, not killed player within 11 pixels of (x, y) on both axes; -1 if none.
int player_at(int x, int y);

// The target player of an enemy at (col, row).
int nearest_player(int col, int row);

// True when the enemy shares the player's pixel row or column and faces toward it.
bool enemy_faces_player(int enemy, int player);

// First item slot with kind 0; the last slot (47) when all are taken.
int free_item_slot();

// Gives one extra life when the score has reached next_life (sound 7).
void check_extra_life(int player);

// Starts the death of a player (sound 16). Checks nothing itself.
void kill_player(int player);

// Clears every record of the running game (all slots free), keeping the generator where it is.
// Used at game start and by tests.
void clear_game_state();

// Gives each of the first `player_count` players the values of a game that starts at `area`,
// `stage`: facing down, walking phase 2, speed 2, no score, three lives, no letters. The other
// fields are left for the stage set-up.
void start_players(int player_count, int area, int stage);
