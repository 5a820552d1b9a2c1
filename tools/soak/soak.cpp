// soak: plays seeded random worlds, plausible and hostile, through the game headless and checks the game's records every frame.
//
//   soak --frames N --seed S [--frame-ms MS] [--quiet]
//
// Each game gets a new world built from the seed: half of them plausible (walls round the edge,
// enemies on open cells, sensible times), half hostile (wild cell values, enemies anywhere with odd
// kinds and fields, starts off the grid, times 0 and 65535, no open cell, an open border). The
// world goes through the world file writer and reader, then play_game plays it as a demonstration
// or as a normal game with random keys for both players. At every presented frame the records are
// checked; the first broken rule ends the run with its seed, frame and a description (status 1).
// A frame that takes more than MS milliseconds of CPU (default 5), and does so again when its game
// is played once more, counts as broken too, as does a game that stops presenting frames for a
// minute. --game G starts at game G (every game follows from the seed and its number alone).
// Status 0 when N frames were played without a fault.
#include <SDL.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <thread>
#include <vector>

#include <getopt.h>
#include <sys/wait.h>
#include <unistd.h>

#include "frontend/frontend.h"
#include "game/game.h"
#include "game/headless.h"
#include "game/random.h"
#include "gfx/gfx.h"
#include "shell/shell.h"
#include "world/world_file.h"

#include "../common/wall_watch.h"

namespace {

// ---------------------------------------------------------------------------------------------
// Settings and progress

uint64_t frame_limit = 100000;
uint32_t run_seed = 1;
double frame_budget_ms = 5.0;
bool quiet = false;
bool replaying = false;  // a child run that plays one slow game again
int slow_frames_not_repeated = 0;

uint64_t frames = 0;                   // frames presented so far in the whole run
std::atomic<uint64_t> frames_seen{0};  // the same, for the watchdog thread
int game_number = 0;                   // the current game, counted from 1
uint64_t game_frames = 0;              // frames of the current game
uint64_t game_frame_cap = 0;           // after this many the game is ended with the abort keys
bool hostile = false;
double last_cpu = 0.0;
uint64_t worst_frame_us = 0;

// The run's own generator (worlds and keys); the game keeps its own.
uint64_t rng_state = 0;
uint32_t next_random() {
    // splitmix64
    uint64_t z = (rng_state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return static_cast<uint32_t>((z ^ (z >> 31)) >> 32);
}
int below(int n) { return n > 0 ? static_cast<int>(next_random() % static_cast<uint32_t>(n)) : 0; }
bool chance(int one_in) { return below(one_in) == 0; }
int between(int lo, int hi) { return lo + below(hi - lo + 1); }

double cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The records worth seeing when a rule breaks.
void dump_state() {
    std::fprintf(stderr, "  area %d stage %d phase %d time %d enemies_left %d items_on_field %d\n", game.area,
                 game.stage, game.phase, static_cast<int>(stage_time), game.enemies_left, game.items_on_field);
    for (int p = 0; p < game.player_count && p < max_players; ++p)
        std::fprintf(stderr, "  player %d: state %d x %d y %d dir %d action %d timer %d\n", p, players[p].state,
                     players[p].x, players[p].y, players[p].dir, players[p].action, players[p].timer);
    for (int i = 0; i < enemy_slots; ++i) {
        const Enemy& e = enemies[i];
        if (enemy_entry_empty(e)) continue;
        std::fprintf(stderr, "  enemy %d: kind %d pending %d x %d y %d vx %d vy %d dir %d timer %d\n", i, e.kind,
                     e.pending_kind, e.x, e.y, e.vx, e.vy, e.dir, e.timer);
    }
    for (int i = 0; i < enemy_shot_slots; ++i) {
        const EnemyShot& s = enemy_shots[i];
        if (s.kind != shot_free)
            std::fprintf(stderr, "  shot %d: kind %d x %d y %d dx %d dy %d frame %d\n", i, s.kind, s.x, s.y, s.dx, s.dy,
                         s.frame);
    }
}

[[noreturn]] void breach(const char* what, int slot, long long value) {
    std::fprintf(stderr,
                 "soak: FAULT at seed %u, frame %llu (game %d, %s world, %s, frame %llu of the game): "
                 "%s (slot %d, value %lld)\n"
                 "  (soak --seed S --game G plays that game again first)\n",
                 run_seed, static_cast<unsigned long long>(frames), game_number, hostile ? "hostile" : "plausible",
                 game.mode == mode_demo ? "demonstration" : "normal game", static_cast<unsigned long long>(game_frames),
                 what, slot, value);
    dump_state();
    std::fflush(stderr);
    std::_Exit(1);
}

// ---------------------------------------------------------------------------------------------
// Worlds

int16_t wild16() {
    switch (below(6)) {
    case 0: return static_cast<int16_t>(next_random());
    case 1: return static_cast<int16_t>(between(-3, 3));
    case 2: return static_cast<int16_t>(chance(2) ? 32767 : -32768);
    case 3: return static_cast<int16_t>(between(-40, 400));
    default: return static_cast<int16_t>(between(0, 20));
    }
}

void plausible_stage(Stage& s) {
    for (int row = 0; row < world_rows; ++row) {
        for (int col = 0; col < world_cols; ++col) {
            Cell& c = s.cells[col + world_cols * row];
            c = Cell{item_none, static_cast<int8_t>(between(1, 3)), cell_open, 0};
            const bool edge = row == 0 || col == 0 || row == world_rows - 1 || col == world_cols - 1;
            const int r = below(100);
            if (edge || r < 12) {
                c.solid = cell_wall;
            } else if (r < 40) {
                c.solid = cell_block;
                if (chance(4)) c.item = static_cast<int8_t>(between(item_letter_b, item_last));
            }
        }
    }
    s.time = chance(5) ? between(14, 20) : between(30, 200);
    std::memset(s.enemies, 0, sizeof s.enemies);
    const int count = between(1, world_enemy_slots);
    for (int i = 0; i < count; ++i) {
        const int col = between(1, world_cols - 2);
        const int row = between(1, world_rows - 2);
        s.cells[col + world_cols * row].solid = cell_open;
        const int kind = between(enemy_walker, enemy_kind_count);
        const int dir = kind == enemy_flyer ? below(4) : dir_none;
        s.enemies[i] = make_enemy_entry(kind, dir, col, row);
    }
    for (int p = 0; p < 2; ++p) {
        const int col = between(1, world_cols - 2);
        const int row = between(1, world_rows - 2);
        s.cells[col + world_cols * row] = Cell{item_none, 1, cell_open, 0};
        s.player_start[p][0] = col * cell_size;
        s.player_start[p][1] = row * cell_size;
    }
}

void hostile_stage(Stage& s) {
    plausible_stage(s);  // a base to spoil
    const int grid_style = below(6);
    for (int i = 0; i < world_cells; ++i) {
        Cell& c = s.cells[i];
        const int col = i % world_cols;
        const int row = i / world_cols;
        const bool edge = row == 0 || col == 0 || row == world_rows - 1 || col == world_cols - 1;
        switch (grid_style) {
        case 0: c = split_cell_value(static_cast<uint16_t>(next_random())); break;  // wild values
        case 1:
            c = Cell{item_none, 1, static_cast<int8_t>(chance(3) ? cell_block : cell_wall), 0};
            break;  // no open cell
        case 2:
            if (edge) c = Cell{item_none, 1, cell_open, 0};
            break;  // open border
        case 3:
            c = Cell{static_cast<int8_t>(below(100)), static_cast<int8_t>(below(10)), static_cast<int8_t>(below(3)), 0};
            break;
        case 4: c = Cell{item_none, 1, cell_open, 0}; break;  // all open
        default:
            if (chance(10)) c = split_cell_value(static_cast<uint16_t>(next_random()));
            break;
        }
    }
    s.time = chance(3) ? 0 : chance(2) ? 65535 : between(0, 300);
    for (int i = 0; i < world_enemy_slots; ++i) {
        EnemyEntry& e = s.enemies[i];
        if (chance(3)) {
            int32_t values[enemy_entry_fields];
            for (int32_t& v : values) v = wild16();
            e = enemy_entry_from_values(values);
        } else if (chance(2)) {
            e.x = wild16();
            e.y = wild16();
            e.kind = chance(2) ? between(-9, 12) : wild16();
            e.pending_kind = chance(3) ? between(enemy_none, 9) : e.pending_kind;
        }
    }
    for (int p = 0; p < 2; ++p) {
        if (chance(2)) {
            s.player_start[p][0] = wild16();
            s.player_start[p][1] = wild16();
        }
    }
}

// A new world, written and read back through the world file format like any file on disk.
World* make_world() {
    World w{};
    w.area_count = between(1, 3);
    std::snprintf(w.title, sizeof w.title, "SOAK %u", run_seed);
    std::snprintf(w.author, sizeof w.author, "GAME %d", game_number);
    std::memset(w.passwords, 'A', sizeof w.passwords);
    for (int a = 0; a < world_password_count; ++a) w.passwords[a][3] = static_cast<char>('A' + a);
    std::snprintf(w.ending_lines[0], sizeof w.ending_lines[0], "THE END");
    std::vector<Area> areas(static_cast<size_t>(w.area_count));
    std::vector<TileImage> tiles(areas.size());
    for (size_t a = 0; a < areas.size(); ++a) {
        Area& area = areas[a];
        std::memset(&area, 0, sizeof area);
        std::snprintf(area.name, sizeof area.name, "AREA %zu", a + 1);
        for (Colour& c : area.palette)
            c = Colour{static_cast<uint8_t>(below(64) * 4), static_cast<uint8_t>(below(64) * 4),
                       static_cast<uint8_t>(below(64) * 4), 0};
        TileImage& t = tiles[a];
        std::memset(&t, 0, sizeof t);
        t.width = world_tile_width;
        t.height = world_tile_height;
        for (uint8_t& px : t.pixels) px = static_cast<uint8_t>(240 + below(16));
        area.tiles = &t;
        area.text_colour = hostile && chance(2) ? wild16() : between(8, 200);
        for (Stage& s : area.stages) (hostile && !chance(4)) ? hostile_stage(s) : plausible_stage(s);
    }
    w.areas = areas.data();
    std::vector<uint8_t> bytes(world_file_size(w));
    if (bytes.empty() || encode_world(w, bytes.data(), bytes.size()) != bytes.size())
        breach("a generated world cannot be encoded", -1, 0);
    World* loaded = decode_world(bytes.data(), bytes.size(), "/nonexistent/SOAK.GLD");
    if (!loaded) breach("a generated world does not load", -1, 0);
    set_current_world(loaded);
    return loaded;
}

// ---------------------------------------------------------------------------------------------
// Keys

const SDL_Scancode menu_keys[] = {SDL_SCANCODE_ESCAPE, SDL_SCANCODE_RETURN, SDL_SCANCODE_LEFT, SDL_SCANCODE_RIGHT,
                                  SDL_SCANCODE_LCTRL};
int held[2] = {0, 0};  // control bits held by each player
int ending_step = 0;

void set_key(int scancode, bool down) {
    if (scancode > 0 && scancode < SDL_NUM_SCANCODES) keyboard_state[scancode] = down ? 1 : 0;
}

void press_any_key() {
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.keysym.scancode = SDL_SCANCODE_SPACE;
    SDL_PushEvent(&event);
}

void choose_keys() {
    std::memset(keyboard_state, 0, SDL_NUM_SCANCODES);
    if (game_frames > game_frame_cap) {
        // Enough of this game: Return (leaves a pause), Escape, Left (YES), Ctrl (answer), and a key
        // for the waits that end on any key.
        static const SDL_Scancode steps[] = {SDL_SCANCODE_RETURN, SDL_SCANCODE_ESCAPE, SDL_SCANCODE_LEFT,
                                             SDL_SCANCODE_LCTRL};
        set_key(steps[ending_step++ % 4], true);
        press_any_key();
        return;
    }
    if (game.mode == mode_demo) {
        if (chance(3000)) set_key(SDL_SCANCODE_ESCAPE, true);
        if (chance(400)) press_any_key();
        return;
    }
    for (int p = 0; p < 2; ++p) {
        if (chance(6)) held[p] = below(32);
        for (int b = 0; b < 5; ++b)
            if (held[p] & (1 << b)) set_key(key_bindings[p][b], true);
    }
    if (chance(2500)) set_key(menu_keys[below(5)], true);
    if (chance(400)) press_any_key();
}

// ---------------------------------------------------------------------------------------------
// The rules checked every frame

const Stage* stage_at(int area, int stage) {
    const World* w = current_world;
    if (!w || !w->areas || area < 0 || area >= w->area_count || stage < 0 || stage >= world_area_stages) return nullptr;
    return &w->areas[area].stages[stage];
}

const Stage* current_stage() { return stage_at(game.area, game.stage); }

// The stage played before the current one: between a cleared stage and the next one's set-up (the
// next area's introduction, the ending) the players still stand where that stage put them.
const Stage* previous_stage() {
    return game.stage > 0 ? stage_at(game.area, game.stage - 1) : stage_at(game.area - 1, world_area_stages - 1);
}

bool pixel_inside_grid(int x, int y) {
    return x >= 0 && x <= (world_cols - 1) * cell_size && y >= 0 && y <= (world_rows - 1) * cell_size;
}

int32_t snapped(int32_t v) {
    int32_t r = v % cell_size;
    if (r < 0) r += cell_size;
    return v - r;
}

wallwatch::Watch wall_watch;

void check_game() {
    if (game.mode < mode_normal || game.mode > mode_potion) breach("game mode", -1, game.mode);
    if (game.player_count < 1 || game.player_count > 2) breach("player count", -1, game.player_count);
    if (game.area < 0 || game.area > game.area_count) breach("area", -1, game.area);
    if (game.stage < 0 || game.stage >= world_area_stages) breach("stage", -1, game.stage);
    // A slot that appears later is not counted at set-up but still lowers the count when crushed,
    // and each slot is crushed at most once more than it was counted: the count stays within
    // one stage's slots either way.
    if (game.enemies_left < -enemy_slots || game.enemies_left > enemy_slots)
        breach("enemies left", -1, game.enemies_left);
    // The count drifts by design (standing on a point number lowers it every frame), but only by
    // one a frame: it stays far from overflow.
    if (game.items_on_field < -1000000 || game.items_on_field > 1000000)
        breach("items on the field", -1, game.items_on_field);
    if (game.phase < phase_potion_bonus || game.phase > phase_celebration_end + 2)
        breach("phase counter", -1, game.phase);
    if (game.rain_kind != item_none && (game.rain_kind < item_fruit_first || game.rain_kind > item_last))
        breach("rain kind", -1, game.rain_kind);
    const int32_t time = stage_time;
    if (time > 65535 || time < -100000) breach("stage clock", -1, time);

    const Stage* stage = current_stage();
    const Stage* before = previous_stage();
    for (int p = 0; p < game.player_count; ++p) {
        const Player& pl = players[p];
        if (pl.state < player_playing || pl.state > player_out) breach("player state", p, pl.state);
        if (pl.lives < -1 || pl.lives > 1000) breach("player lives", p, pl.lives);
        if (pl.score < 0 || pl.score > 2000000000) breach("player score", p, pl.score);
        if (pl.action < action_ready || pl.action >= action_push_end) breach("player action", p, pl.action);
        if (pl.anim < 0 || pl.anim > 5) breach("player walking phase", p, pl.anim);
        if (pl.speed != 1 && pl.speed != 2 && pl.speed != 4) breach("player speed", p, pl.speed);
        if (pl.letters[5] != 0) breach("player letters not terminated", p, pl.letters[5]);
        for (int i = 0; i < 5; ++i)
            if (pl.letters[i] != 'h' && pl.letters[i] != "BONUS"[i]) breach("player letter", p, pl.letters[i]);
        if (pl.state == player_playing) {
            if (pl.dir < dir_down || pl.dir > dir_right) breach("player facing", p, pl.dir);
            // A player walks only into open cells of the grid; one that started off the grid stays
            // there, unless it started right next to an open border cell and walks in.
            auto started_at = [&](const Stage* s) {
                return s && pl.x == snapped(s->player_start[p][0]) && pl.y == snapped(s->player_start[p][1]);
            };
            const bool at_start = started_at(stage) || started_at(before);
            const bool near_grid = pl.x >= -cell_size && pl.x <= world_cols * cell_size && pl.y >= -cell_size &&
                pl.y <= world_rows * cell_size;
            if (!near_grid && !at_start) breach("player off the grid", p, pl.x * 100000LL + pl.y);
        }
    }
    for (int i = 0; i < sliding_block_slots; ++i) {
        const SlidingBlock& b = sliding_blocks[i];
        if (b.col == -1) continue;
        if (!cell_inside(b.col, b.row)) breach("sliding block off the grid", i, b.col * 1000LL + b.row);
        if (b.dx < -1 || b.dx > 1 || b.dy < -1 || b.dy > 1) breach("sliding block step", i, b.dx * 10 + b.dy);
    }
    for (int i = 0; i < enemy_slots; ++i) {
        const Enemy& e = enemies[i];
        // Kinds the game does not know come only from the world (as the kind, or as the pending kind
        // that appears), and die as their negatives; all others are -7..7.
        // Until the next stage is set up the slots still hold what the previous one loaded.
        auto loaded_kind = [&](int32_t kind) {
            for (const Stage* s : {stage, before}) {
                if (!s) continue;
                const int32_t k = s->enemies[i].kind, pending = s->enemies[i].pending_kind;
                if (kind == k || kind == pending || kind == -k || kind == -pending) return true;
            }
            return false;
        };
        auto loaded_pending = [&](int32_t pending) {
            return (stage && pending == stage->enemies[i].pending_kind) ||
                (before && pending == before->enemies[i].pending_kind);
        };
        if ((e.kind < -enemy_kind_count || e.kind > enemy_kind_count) && !loaded_kind(e.kind))
            breach("enemy kind", i, e.kind);
        if ((e.pending_kind < enemy_none || e.pending_kind > enemy_kind_count) && !loaded_pending(e.pending_kind))
            breach("enemy pending kind", i, e.pending_kind);
        // In a plausible world a live enemy that began on the grid stays on it (a hostile world may
        // give it any speed).
        if (!hostile && stage && e.kind >= enemy_walker && e.kind <= enemy_kind_count &&
            pixel_inside_grid(stage->enemies[i].x, stage->enemies[i].y) && !pixel_inside_grid(e.x, e.y))
            breach("enemy left the grid", i, e.x * 100000LL + e.y);
    }
    // No live enemy that started sanely on a closed stage stays inside a wall or off the grid for
    // more than a second: no block could reach it there, and the stage could never be cleared.
    if (wall_watch.look(stage))
        breach("enemy inside a wall for over a second (x * 100000 + y)", wall_watch.slot,
               wall_watch.x * 100000LL + wall_watch.y);
    for (int i = 0; i < enemy_shot_slots; ++i) {
        const EnemyShot& s = enemy_shots[i];
        if (s.kind < shot_free || s.kind > shot_exploding_burst) breach("shot kind", i, s.kind);
        if (s.kind >= shot_fast && s.kind <= shot_exploding &&
            (s.x < -40 || s.x > screen_width + 24 || s.y < -40 || s.y > screen_height + 24))
            breach("flying shot far off the screen", i, s.x * 100000LL + s.y);
        if ((s.kind == shot_fast_burst || s.kind == shot_exploding_burst) &&
            (s.frame < 1 || s.frame > shot_burst_frames))
            breach("burst frame", i, s.frame);
        if (s.kind == shot_bouncing && s.frame > shot_bouncing_frames + 1) breach("bouncing shot too old", i, s.frame);
    }
    for (int i = 0; i < item_slot_count; ++i) {
        const ItemSlot& s = item_slots[i];
        if (s.kind < item_none || s.kind > item_points_player2 + 10000) breach("item kind", i, s.kind);
        if (s.age < 0) breach("item age", i, s.age);
    }
    for (int i = 0; i < chaser_count; ++i) {
        const Chaser& c = chasers[i];
        if (!std::isfinite(c.x) || !std::isfinite(c.y) || !std::isfinite(c.speed)) breach("chaser position", i, 0);
    }
}

// ---------------------------------------------------------------------------------------------
// The frame hook and the game's clocks

// Each game has its own simulated clock, so that any game can be played again alone (--game).
int64_t game_clock_base() { return 1000000 + game_number * 100000LL; }

// Plays game `game` again in a child process up to a few frames past `frame`; true when that run
// breaks a rule (a slow frame included).
const char* program_path = "/proc/self/exe";
bool slow_again(int game, uint64_t frame) {
    std::fflush(stderr);
    const pid_t child = fork();
    if (child < 0) return true;
    if (child == 0) {
        char seed[16], first[16], count[24], budget[32];
        std::snprintf(seed, sizeof seed, "%u", run_seed);
        std::snprintf(first, sizeof first, "%d", game);
        std::snprintf(count, sizeof count, "%llu", static_cast<unsigned long long>(frame + 3));
        std::snprintf(budget, sizeof budget, "%g", frame_budget_ms);
        char* args[] = {const_cast<char*>(program_path),
                        const_cast<char*>("--seed"),
                        seed,
                        const_cast<char*>("--game"),
                        first,
                        const_cast<char*>("--frames"),
                        count,
                        const_cast<char*>("--frame-ms"),
                        budget,
                        const_cast<char*>("--replay"),
                        nullptr};
        execv(program_path, args);
        std::_Exit(3);
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child) return true;
    return !(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

void on_frame() {
    const double now = cpu_seconds();
    const uint64_t spent_us = static_cast<uint64_t>((now - last_cpu) * 1e6);
    if (frames > 0 && game_frames > 0 && spent_us > frame_budget_ms * 1000.0) {
        // On a shared machine a frame is now and then charged time it did not use; only a slow frame
        // that is slow again when its game is played once more counts.
        if (replaying || slow_again(game_number, game_frames))
            breach("frame took too much CPU time (microseconds)", -1, static_cast<long long>(spent_us));
        ++slow_frames_not_repeated;
    } else if (game_frames > 0 && spent_us > worst_frame_us) {
        worst_frame_us = spent_us;
    }
    check_game();
    ++frames;
    ++game_frames;
    frames_seen.store(frames, std::memory_order_relaxed);
    // The game's clock: one game frame of 34 ms per picture, whatever the picture's wait.
    advance_headless_clock(2 * frame_slot_ms);
    if (frames >= frame_limit) {
        const double cpu = cpu_seconds();
        if (replaying) std::exit(0);
        std::fprintf(stderr,
                     "soak: %llu frames in %d games, seed %u, no fault; worst frame %llu us of CPU "
                     "(%d slower frames were not slow when played again)\n",
                     static_cast<unsigned long long>(frames), game_number, run_seed,
                     static_cast<unsigned long long>(worst_frame_us), slow_frames_not_repeated);
        (void)cpu;
        std::fflush(stderr);
        std::exit(0);
    }
    choose_keys();
    last_cpu = cpu_seconds();  // the checks themselves are not the game's time
}

void watchdog() {
    uint64_t last = 0;
    int still = 0;
    for (;;) {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        const uint64_t seen = frames_seen.load(std::memory_order_relaxed);
        still = seen == last ? still + 1 : 0;
        last = seen;
        if (still >= 60) {
            std::fprintf(stderr, "soak: FAULT at seed %u, frame %llu (game %d): no frame for 60 seconds\n", run_seed,
                         static_cast<unsigned long long>(seen), game_number);
            std::fflush(stderr);
            std::_Exit(1);
        }
    }
}

// A sprite sheet of 320 x 192 indices with a pattern in every sprite, and a font with ink.
void make_graphics() {
    for (int i = 0; i < 256; ++i)
        game_palette[i] = menu_palette[i] =
            SDL_Color{static_cast<Uint8>(i), static_cast<Uint8>(i), static_cast<Uint8>(i), 0};
    for (int i = 0; i < font_file_size; ++i) font_glyphs[i] = static_cast<uint8_t>(0x5A ^ i);
    if (!create_screen_surface()) breach("no screen surface", -1, 0);
    SDL_Surface* sheet = SDL_CreateRGBSurface(0, 320, 192, 8, 0, 0, 0, 0);
    if (!sheet) breach("no sprite sheet", -1, 0);
    SDL_SetPaletteColors(sheet->format->palette, game_palette, 0, 256);
    auto* px = static_cast<uint8_t*>(sheet->pixels);
    for (int y = 0; y < 192; ++y)
        for (int x = 0; x < 320; ++x)
            px[y * sheet->pitch + x] = static_cast<uint8_t>((x * 7 + y * 3) % 17 == 0 ? 0 : x ^ y);
    set_sprite_sheet(sheet);
}

// The usage on standard output: status 0 when asked for with --help, 2 after a refused flag.
void usage(int status) {
    std::printf("usage: soak --frames N --seed S [--game G] [--frame-ms MS] [--quiet]\n");
    std::exit(status);
}

// Names what is wrong with a flag, then the usage.
void refuse(const char* flag, bool has_value) {
    const bool takes_value = std::strcmp(flag, "--frames") == 0 || std::strcmp(flag, "--seed") == 0 ||
                             std::strcmp(flag, "--game") == 0 || std::strcmp(flag, "--frame-ms") == 0;
    if (takes_value && !has_value) {
        std::printf("soak: %s needs a value\n", flag);
    } else if (std::strncmp(flag, "--help=", 7) == 0) {
        std::printf("soak: --help takes no value\n");
    } else {
        std::printf("soak: unknown flag '%s'\n", flag);
    }
    usage(2);
}

}  // namespace

int main(int argc, char** argv) {
    static const option long_options[] = {
        {"frames", required_argument, nullptr, 'f'},
        {"seed", required_argument, nullptr, 's'},
        {"game", required_argument, nullptr, 'g'},
        {"frame-ms", required_argument, nullptr, 'm'},
        {"replay", no_argument, nullptr, 'r'},
        {"quiet", no_argument, nullptr, 'q'},
        {"help", no_argument, nullptr, 'h'},
        {nullptr, 0, nullptr, 0},
    };
    opterr = 0;  // a refused flag is named by refuse() below, on standard output
    for (int c; (c = getopt_long(argc, argv, ":h", long_options, nullptr)) != -1;) {
        switch (c) {
        case 'f': frame_limit = std::strtoull(optarg, nullptr, 10); break;
        case 's': run_seed = static_cast<uint32_t>(std::strtoul(optarg, nullptr, 10)); break;
        case 'g': game_number = std::atoi(optarg) - 1; break;
        case 'm': frame_budget_ms = std::atof(optarg); break;
        case 'r': replaying = quiet = true; break;
        case 'q': quiet = true; break;
        case 'h': usage(0); break;
        case ':': refuse(argv[optind - 1], false); break;
        default: refuse(argv[optind - 1], true); break;
        }
    }
    if (optind != argc) refuse(argv[optind], true);
    if (frame_limit == 0) usage(2);
    // The game's own lines (music that cannot be found and so on) would bury the soak's: no log
    // hook is installed, so they are dropped.
    SDL_setenv("SDL_VIDEODRIVER", "dummy", 0);
    SDL_setenv("SDL_AUDIODRIVER", "dummy", 0);
    if (SDL_Init(SDL_INIT_EVENTS) != 0) return 2;
    make_graphics();

    start_headless(game_clock_base(), 1);
    headless_slot_ms = 0;  // on_frame moves the clock
    present_frame_hook = on_frame;
    std::thread(watchdog).detach();

    const auto started = std::chrono::steady_clock::now();
    const double cpu_start = cpu_seconds();
    last_cpu = cpu_start;
    for (;;) {
        ++game_number;
        // Everything random about a game follows from the seed and the game's number.
        rng_state = (static_cast<uint64_t>(run_seed) << 32) ^ static_cast<uint64_t>(game_number);
        set_headless_clock(game_clock_base());
        seed_random(next_random());
        hostile = game_number % 2 == 0;
        World* world = make_world();
        const int mode = chance(2) ? mode_demo : mode_normal;
        const int area = below(world->area_count);
        const int stage = below(world_area_stages);
        const int player_count = chance(2) ? 2 : 1;
        game_frames = 0;
        game_frame_cap = static_cast<uint64_t>(between(500, 40000));
        ending_step = 0;
        if (!quiet && game_number % 100 == 0) {
            const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
            std::fprintf(stderr, "soak: game %d, frame %llu, %.0f frames per second\n", game_number,
                         static_cast<unsigned long long>(frames), wall > 0 ? frames / wall : 0.0);
        }
        wall_watch.reset_slots();
        play_whole_game(mode, area, stage, player_count);
        free_world(world);
    }
}
