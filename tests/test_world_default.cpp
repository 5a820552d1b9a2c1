// Tests of the default world as built into the run folder: it loads and its stages are playable.
#include <gtest/gtest.h>

#include <cstdio>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "log_capture.h"
#include "world/world_file.h"

namespace {

World* load_quietly(const char* path) {
    capture_log();
    World* world = load_world(path);
    captured_log();
    return world;
}

World* load_default() { return load_quietly(G2_RUN_DIR "/world/GLIMBER2.GLD"); }

// The second world, in a folder of its own below the world folder.
World* load_second() { return load_quietly(G2_RUN_DIR "/world/LIGHTHOUSE/LIGHTHOUSE.GLD"); }

bool open_cell(const Stage& stage, int x, int y) {
    if (x < 0 || y < 0 || x % 16 || y % 16 || x / 16 >= world_cols || y / 16 >= world_rows) return false;
    return stage.cells[(y / 16) * world_cols + x / 16].solid == cell_open;
}

// Steps along open cells from a start cell to every cell (-1 where no open path leads).
std::vector<int> open_steps_from(const Stage& stage, int start) {
    std::vector<int> steps(world_cells, -1);
    std::vector<int> todo{start};
    steps[start] = 0;
    for (size_t i = 0; i < todo.size(); i++) {
        int c = todo[i];
        const int moves[4][2] = {{0, 1}, {-1, 0}, {0, -1}, {1, 0}};
        for (const auto& m : moves) {
            int col = c % world_cols + m[0], row = c / world_cols + m[1];
            if (col < 0 || row < 0 || col >= world_cols || row >= world_rows) continue;
            int n = row * world_cols + col;
            if (steps[n] < 0 && stage.cells[n].solid == cell_open) {
                steps[n] = steps[c] + 1;
                todo.push_back(n);
            }
        }
    }
    return steps;
}

// True when every cell on the straight line between two cells of one row or column is open.
bool open_lane(const Stage& stage, int a, int b) {
    int ca = a % world_cols, ra = a / world_cols, cb = b % world_cols, rb = b / world_cols;
    if (ra != rb && ca != cb) return false;
    int step = ra == rb ? 1 : world_cols;
    for (int c = std::min(a, b); c <= std::max(a, b); c += step) {
        if (stage.cells[c].solid != cell_open) return false;
    }
    return true;
}

// Cells reachable from a start cell through cells that are not walls, or through open cells only.
int reachable_from(const Stage& stage, int start, bool through_blocks) {
    std::vector<bool> seen(world_cells, false);
    std::vector<int> todo{start};
    seen[start] = true;
    int count = 0;
    while (!todo.empty()) {
        int c = todo.back();
        todo.pop_back();
        count++;
        const int steps[4][2] = {{0, 1}, {-1, 0}, {0, -1}, {1, 0}};
        for (const auto& s : steps) {
            int col = c % world_cols + s[0], row = c / world_cols + s[1];
            if (col < 0 || row < 0 || col >= world_cols || row >= world_rows) continue;
            int n = row * world_cols + col;
            bool passable = through_blocks ? stage.cells[n].solid != cell_wall : stage.cells[n].solid == cell_open;
            if (!seen[n] && passable) {
                seen[n] = true;
                todo.push_back(n);
            }
        }
    }
    return count;
}

}  // namespace

TEST(DefaultWorld, LoadsWithAreasPasswordsAndMusic) {
    World* world = load_default();
    ASSERT_NE(world, nullptr);
    EXPECT_STREQ(world->file_name, "GLIMBER2.GLD");
    EXPECT_GT(strlen(world->title), 0u);
    ASSERT_GE(world->area_count, 1);
    ASSERT_LE(world->area_count, world_password_count);
    const char* charset = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789'!\"$%&/()-+#@";
    for (int a = 0; a < world->area_count; a++) {
        const Area& area = world->areas[a];
        EXPECT_GT(strlen(area.name), 0u) << a;
        // An area plays its own song, or none until that song is written (the song before
        // then plays on); the first area always has one.
        char music[16];
        snprintf(music, sizeof music, "AREA%d.MID", a + 1);
        if (a == 0 || area.music[0] != '\0') EXPECT_STREQ(area.music, music);
        ASSERT_NE(area.tiles, nullptr);
        for (int p = 0; p < world_tile_width * world_tile_height; p++) {
            ASSERT_GE(area.tiles->pixels[p], 240) << "area " << a << " pixel " << p;
        }
        for (int k = 0; k < 4; k++) {
            EXPECT_NE(strchr(charset, world->passwords[a][k]), nullptr) << "area " << a;
        }
        for (int b = 0; b < a; b++) EXPECT_NE(memcmp(world->passwords[a], world->passwords[b], 4), 0);
    }
    free_world(world);
}

TEST(DefaultWorld, EveryStageIsClosedTimedAndPopulated) {
    World* world = load_default();
    ASSERT_NE(world, nullptr);
    for (int a = 0; a < world->area_count; a++) {
        for (int s = 0; s < world_area_stages; s++) {
            const Stage& stage = world->areas[a].stages[s];
            SCOPED_TRACE("area " + std::to_string(a + 1) + " stage " + std::to_string(s + 1));
            EXPECT_GE(stage.time, 60);
            EXPECT_LE(stage.time, 300);
            for (int c = 0; c < world_cells; c++) {
                int col = c % world_cols, row = c / world_cols;
                const Cell& cell = stage.cells[c];
                if (col == 0 || row == 0 || col == world_cols - 1 || row == world_rows - 1) {
                    EXPECT_EQ(cell.solid, 1) << "border cell " << col << "," << row;
                }
                EXPECT_LE(cell.solid, 2);
                // Floor variant 0 would show the block tile: open and block cells use 1..3.
                if (cell.solid != cell_wall) {
                    EXPECT_GE(cell.floor, 1);
                    EXPECT_LE(cell.floor, 3);
                }
                if (cell.item != 0) {
                    EXPECT_EQ(cell.solid, 2) << "items hide in blocks";
                    EXPECT_LE(cell.item, 33);
                }
            }
            int starts[2];
            for (int p = 0; p < 2; p++) {
                ASSERT_TRUE(open_cell(stage, stage.player_start[p][0], stage.player_start[p][1])) << "player " << p + 1;
                starts[p] = stage.player_start[p][1] / 16 * world_cols + stage.player_start[p][0] / 16;
            }
            EXPECT_NE(starts[0], starts[1]);
            int enemies = 0;
            for (int e = 0; e < world_enemy_slots; e++) {
                const EnemyEntry& v = stage.enemies[e];
                if (v.kind == 0 && v.pending_kind == 0) continue;
                enemies++;
                EXPECT_GE(v.kind, enemy_walker);
                EXPECT_LE(v.kind, enemy_kind_count);
                EXPECT_TRUE(open_cell(stage, v.x, v.y)) << "enemy " << e;
                if (v.kind == enemy_flyer) {
                    EXPECT_TRUE((v.vx == 2 || v.vx == -2) && (v.vy == 2 || v.vy == -2)) << "enemy " << e;
                }
                EXPECT_NE(v.frame_step, 0) << "animation step of enemy " << e;
            }
            EXPECT_GE(enemies, 3);
            // No sealed pockets: with every block pushed away, each cell that is not a wall can be
            // reached; and each player has room to walk before the first push.
            int not_walls = 0;
            for (const Cell& cell : stage.cells) not_walls += cell.solid != cell_wall;
            for (int p = 0; p < 2; p++) {
                EXPECT_EQ(reachable_from(stage, starts[p], true), not_walls) << "player " << p + 1;
                EXPECT_GE(reachable_from(stage, starts[p], false), 6) << "player " << p + 1;
            }
        }
    }
    free_world(world);
}

TEST(DefaultWorld, HoldsTwentyAreasWithTheirOwnLook) {
    World* world = load_default();
    ASSERT_NE(world, nullptr);
    ASSERT_EQ(world->area_count, 20);
    for (int a = 0; a < world->area_count; a++) {
        for (int b = 0; b < a; b++) {
            SCOPED_TRACE(std::string(world->areas[a].name) + " / " + world->areas[b].name);
            EXPECT_STRNE(world->areas[a].name, world->areas[b].name);
            EXPECT_NE(memcmp(world->areas[a].palette, world->areas[b].palette, sizeof world->areas[a].palette), 0);
            EXPECT_NE(memcmp(world->areas[a].tiles->pixels, world->areas[b].tiles->pixels,
                             world_tile_width * world_tile_height),
                      0);
        }
    }
    // The ending tells of the whole journey: most of its twenty lines hold text.
    int lines = 0;
    for (const auto& line : world->ending_lines) lines += line[0] != 0;
    EXPECT_GE(lines, 14);
    free_world(world);
}

TEST(SecondWorld, LoadsWithItsOwnTitleAndPasswords) {
    World* second = load_second();
    ASSERT_NE(second, nullptr);
    World* first = load_default();
    ASSERT_NE(first, nullptr);
    EXPECT_GE(second->area_count, 2);
    EXPECT_LE(second->area_count, 3);
    EXPECT_STRNE(second->title, first->title);
    for (int a = 0; a < second->area_count; a++) {
        for (int b = 0; b < first->area_count; b++) {
            EXPECT_NE(memcmp(second->passwords[a], first->passwords[b], 4), 0) << a << " " << b;
        }
        for (int b = 0; b < a; b++) EXPECT_NE(memcmp(second->passwords[a], second->passwords[b], 4), 0);
    }
    free_world(first);
    free_world(second);
}

// The stage restarts with every enemy in its place after a death: no enemy may start near a
// start along open floor, nor on an open lane that runs straight to a start.
TEST(DefaultWorld, EnemiesStartAwayFromThePlayers) {
    for (World* world : {load_default(), load_second()}) {
        ASSERT_NE(world, nullptr);
        for (int a = 0; a < world->area_count; a++) {
            for (int s = 0; s < world_area_stages; s++) {
                const Stage& stage = world->areas[a].stages[s];
                SCOPED_TRACE(std::string(world->title) + " area " + std::to_string(a + 1) + " stage " +
                             std::to_string(s + 1));
                for (int p = 0; p < 2; p++) {
                    int start = stage.player_start[p][1] / 16 * world_cols + stage.player_start[p][0] / 16;
                    std::vector<int> steps = open_steps_from(stage, start);
                    for (int e = 0; e < world_enemy_slots; e++) {
                        const EnemyEntry& v = stage.enemies[e];
                        if (v.kind == enemy_none) continue;
                        int cell = v.y / 16 * world_cols + v.x / 16;
                        bool fast = v.kind == enemy_flyer || v.kind == enemy_bouncer || v.kind == enemy_runner;
                        if (steps[cell] >= 0) {
                            EXPECT_GE(steps[cell], fast ? 8 : 6) << "enemy " << e << " of kind " << v.kind;
                        }
                        EXPECT_FALSE(open_lane(stage, cell, start)) << "enemy " << e << ", player " << p + 1;
                    }
                }
            }
        }
        free_world(world);
    }
}
