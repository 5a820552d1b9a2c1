// Measures the CPU time of one game frame on a busy stage: sixteen enemies, shots and items, two
// computer players, every update and all drawing, played headless on the simulated clock; then what
// recording a replay costs per frame and how large a replay grows per minute of two skilled players.
#include "../tools/autoplay/autoplay.h"
#include "base/replay_file.h"
#include "game/game.h"
#include "game/headless.h"
#include "game/random.h"
#include "gfx/gfx.h"
#include "shell/shell.h"
#include "world/world_file.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include <unistd.h>

namespace {

double cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec * 1e-9;
}

// A sprite sheet with a pattern in every sprite (key colour 0 here and there) and an inked font.
void make_graphics() {
    for (int i = 0; i < 256; ++i)
        game_palette[i] = SDL_Color{static_cast<Uint8>(i), static_cast<Uint8>(i), static_cast<Uint8>(i), 0};
    for (int i = 0; i < font_file_size; ++i) font_glyphs[i] = static_cast<uint8_t>(0x5A ^ i);
    create_screen_surface();
    SDL_Surface* sheet = SDL_CreateRGBSurface(0, 320, 192, 8, 0, 0, 0, 0);
    SDL_SetPaletteColors(sheet->format->palette, game_palette, 0, 256);
    auto* px = static_cast<uint8_t*>(sheet->pixels);
    for (int y = 0; y < 192; ++y)
        for (int x = 0; x < 320; ++x)
            px[y * sheet->pitch + x] = static_cast<uint8_t>((x * 7 + y * 3) % 17 == 0 ? 0 : x ^ y);
    set_sprite_sheet(sheet);
}

// One area whose every stage is the busy stage: walls round the edge, rows of blocks, sixteen
// enemies of every kind on open cells, the players in two corners.
World* make_world() {
    World* w = static_cast<World*>(std::calloc(1, sizeof(World)));
    w->area_count = 1;
    w->areas = static_cast<Area*>(std::calloc(1, sizeof(Area)));
    Area& a = w->areas[0];
    std::snprintf(a.name, sizeof a.name, "BUSY");
    a.text_colour = 22;
    for (Stage& s : a.stages) {
        for (int row = 0; row < world_rows; ++row)
            for (int col = 0; col < world_cols; ++col) {
                const bool edge = row == 0 || col == 0 || row == world_rows - 1 || col == world_cols - 1;
                const bool block = row % 3 == 2 && col % 4 == 1;
                s.cells[col + world_cols * row] = Cell{static_cast<int8_t>(block ? 20 : 0), 1,
                                                       static_cast<int8_t>(edge        ? 1
                                                                               : block ? 2
                                                                                       : 0),
                                                       0};
            }
        s.time = 200;
        for (int i = 0; i < world_enemy_slots; ++i) {
            const int kind = enemy_walker + i % enemy_kind_count;
            const int col = 2 + (i % 8) * 2;
            const int row = i < 8 ? 3 : 7;
            s.enemies[i] = make_enemy_entry(kind, 3, col, row);  // a flyer on its diagonal 3, down-right
        }
        s.player_start[0][0] = 16;
        s.player_start[0][1] = 16;
        s.player_start[1][0] = 18 * 16;
        s.player_start[1][1] = 10 * 16;
    }
    return w;
}

// The stage afresh, with items on many open cells and shots in flight.
void start_busy_stage() {
    setup_stage(0, 0);
    for (Player& p : players) p.timer = 0;
    int slot = 0;
    for (int row = 1; row < world_rows - 1 && slot < 20; row += 2)
        for (int col = 3; col < world_cols - 1 && slot < 20; col += 3)
            if (cell_solid(col, row) == 0) {
                item_slots[slot] = ItemSlot{col, row, 18 + slot % 16, 0};
                ++slot;
            }
    game.items_on_field = slot;
    for (int i = 0; i < 10; ++i) {
        const int row = 1 + i;
        enemy_shots[i] = EnemyShot{16 * (1 + i), 16 * row, i % 2 ? 4 : -4, 0, 2, 0};
    }
}

// The replay of the runs' frames as the game records them: both players' keys, the other keys (none
// here), the stage clock's seconds and the wall clock's second, a state hash every 150 frames. The
// stage clock ticks half a second out of step with the wall clock, as the timer thread does.
struct ReplayFigures {
    double minutes;
    size_t bytes;
    double record_us;  // per frame, the hash every 150 frames included
};

ReplayFigures measure_replays(FILE* report) {
    std::vector<uint8_t> masks;
    std::vector<uint64_t> hashes;
    RunOptions options;
    options.players = 2;
    options.frames = 6000;
    for (int stage = 0; stage < world_area_stages; ++stage)
        for (int seed = 0; seed < 2; ++seed) {
            RunRecord record;
            play_stage_run(0, stage, seed, options, &record);
            masks.insert(masks.end(), record.masks.begin(), record.masks.end());
            hashes.insert(hashes.end(), record.hashes.begin(), record.hashes.end());
        }
    const size_t frames = masks.size() / 2;
    ReplayHeader header{};
    header.player_count = 2;
    header.field_count = 5;
    ReplayRecorder recorder;
    std::vector<uint8_t> bytes;
    const int passes = 20;
    double spent = 0;
    for (int pass = 0; pass < passes; ++pass) {
        replay_begin(&recorder, header);
        const double start = cpu_seconds();
        for (size_t f = 0; f < frames; ++f) {
            const uint32_t ms = static_cast<uint32_t>(f) * 34;
            const int32_t row[5] = {masks[2 * f], masks[2 * f + 1], 0,
                                    static_cast<int32_t>((ms + 34 + 500) / 1000 - (ms + 500) / 1000),
                                    static_cast<int32_t>(ms / 1000)};
            replay_add_frame(&recorder, row);
            if (f % 150 == 0) replay_add_checkpoint(&recorder, game_state_hash());
        }
        replay_encode(recorder, &bytes);
        spent += cpu_seconds() - start;
    }
    (void)report;
    return ReplayFigures{frames * 0.034 / 60.0, bytes.size(), spent / passes / static_cast<double>(frames) * 1e6};
}

}  // namespace

int main(int, char**) {
    // The figures go to standard output; the game's own lines go nowhere (no log hook).
    FILE* report = stdout;
    SDL_setenv("SDL_VIDEODRIVER", "dummy", 0);
    make_graphics();
    start_headless(1700000000, 1);
    current_world = make_world();

    clear_game_state();
    game.mode = mode_demo;
    game.player_count = 2;
    game.area_count = 1;
    start_players(max_players, 0, 0);
    setup_area(0);

    // Busy frames only: the stage starts again every 150 frames (not timed), and the players
    // cannot die in between.
    const int rounds = 40;
    const int frames_per_round = 150;
    double spent = 0.0;
    long enemies_seen = 0, shots_seen = 0, items_seen = 0;
    double updates_only = 0.0;
    for (int r = 0; r < rounds + 2; ++r) {
        start_busy_stage();
        const double start = cpu_seconds();
        for (int f = 0; f < frames_per_round; ++f) {
            for (Player& p : players)
                if (p.state == player_playing && p.timer == 0) p.timer = -50;
            run_game_frame();
        }
        if (r >= 2) spent += cpu_seconds() - start;
        // The same frames again as a computer player's look-ahead plays them: updates only.
        start_busy_stage();
        const double again = cpu_seconds();
        for (int f = 0; f < frames_per_round; ++f) {
            for (Player& p : players)
                if (p.state == player_playing && p.timer == 0) p.timer = -50;
            update_game_frame();
        }
        if (r < 2) continue;  // warm-up
        updates_only += cpu_seconds() - again;
        for (const Enemy& e : enemies) enemies_seen += e.kind > 0;
        for (const EnemyShot& s : enemy_shots) shots_seen += s.kind > 0;
        for (const ItemSlot& s : item_slots) items_seen += s.kind > 0;
    }
    const int frames = rounds * frames_per_round;
    std::fprintf(report, "frames: %d, cpu seconds: %.3f\n", frames, spent);
    std::fprintf(report, "at the end of a round, on average: %.1f enemies, %.1f shots, %.1f items\n",
                 static_cast<double>(enemies_seen) / rounds, static_cast<double>(shots_seen) / rounds,
                 static_cast<double>(items_seen) / rounds);
    std::fprintf(report, "game_frame_us: %d\n", static_cast<int>(spent / frames * 1e6 + 0.5));
    std::fprintf(report, "updates_only_frame_us: %.1f\n", updates_only / frames * 1e6);

    // A snapshot taken and restored, as a look-ahead does for every move it tries.
    const int copies = 200000;
    GameSnapshot snapshot;
    const double copy_start = cpu_seconds();
    for (int i = 0; i < copies; ++i) {
        save_game_state(&snapshot);
        restore_game_state(snapshot);
    }
    std::fprintf(report, "snapshot_save_restore_us: %.2f (%zu bytes)\n", (cpu_seconds() - copy_start) / copies * 1e6,
                 sizeof snapshot);

    // Replays: two skilled players on every stage of the busy area.
    const ReplayFigures replay = measure_replays(report);
    std::fprintf(report, "replay_record_frame_us: %.3f (the state hash every 150 frames and the final deflate included)\n",
                 replay.record_us);
    std::fprintf(report, "replay_bytes_per_minute: %.0f (%.1f minutes of two skilled players: %zu bytes)\n",
                 replay.bytes / replay.minutes, replay.minutes, replay.bytes);
    std::fflush(report);
    return 0;
}
