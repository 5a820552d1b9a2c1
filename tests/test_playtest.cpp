// Tests of playtest on tiny worlds whose outcome is known: a stage the demonstration player cannot lose, one without enemies, hostile ones.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "world/world_file.h"

#include "tool_run.h"

namespace {

const std::string playtest = G2_BINARY_DIR "/tools/playtest/playtest";

// Lays out a stage from 12 rows of 20 characters: '#' wall, 'o' block, '.' open, '1' a walker,
// 'P' both players' start.
void lay_out(Stage& s, const char* const rows[12], int time) {
    memset(&s, 0, sizeof s);
    int enemy = 0;
    for (int row = 0; row < 12; row++) {
        for (int col = 0; col < 20; col++) {
            const char c = rows[row][col];
            s.cells[row * 20 + col] = Cell{0, 1, static_cast<int8_t>(c == '#' ? 1 : c == 'o' ? 2 : 0), 0};
            if (c == '1') {
                EnemyEntry& e = s.enemies[enemy++];
                e.x = col * 16;
                e.y = row * 16;
                e.kind = enemy_walker;
                e.dir = dir_none;
                e.frame_step = 1;
            }
            if (c == 'P') {
                for (int p = 0; p < 2; p++) {
                    s.player_start[p][0] = col * 16;
                    s.player_start[p][1] = row * 16;
                }
            }
        }
    }
    s.time = time;
}

// Stage 1: the player stands boxed in above a block; below it, a walker paces a dead-end shaft.
// The walker can never reach the player, and the only thing the player can do is push the block
// down the shaft, which crushes the walker. Stage 2: an open room without enemies and 30 seconds.
const char* const boxed[12] = {
    "####################", "#P##################", "#o##################", "#.##################",
    "#.##################", "#.##################", "#1##################", "#.##################",
    "#.##################", "#.##################", "####################", "####################",
};
const char* const empty_room[12] = {
    "####################", "#P.................#", "#..................#", "#..................#",
    "#..................#", "#..................#", "#..................#", "#..................#",
    "#..................#", "#..................#", "#..................#", "####################",
};

struct TinyWorld {
    World world{};
    Area area{};
    TileImage tiles{};
    TinyWorld() {
        world.area_count = 1;
        world.areas = &area;
        memset(world.passwords, ' ', sizeof world.passwords);
        area.tiles = &tiles;
        lay_out(area.stages[0], boxed, 999);
        lay_out(area.stages[1], empty_room, 30);
        for (int s = 2; s < 5; s++) lay_out(area.stages[s], boxed, 999);
    }
};

// The row of a stage in playtest's table, split into its columns.
std::vector<std::string> row_of(const std::string& table, const std::string& label) {
    std::istringstream lines(table);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::vector<std::string> cols;
        std::string w;
        while (words >> w) cols.push_back(w);
        if (!cols.empty() && cols[0] == label) return cols;
    }
    return {};
}

// Columns of a stage's row: each averaged figure is followed by its 90 % interval.
enum Column {
    col_stage,
    col_cleared,
    col_cleared_interval,
    col_median,
    col_kills,
    col_kills_interval,
    col_lives,
    col_lives_interval,
    col_items,
    col_items_interval,
    col_clock_out,
    col_frame_cap,
    col_per_life,
    col_first_death,
    column_count
};

}  // namespace

TEST(Playtest, KnownOutcomes) {
    TempDir tmp;
    TinyWorld w;
    const std::string gld = tmp.path + "/TINY.GLD";
    ASSERT_TRUE(write_world(w.world, gld.c_str()));
    std::string out;
    ASSERT_EQ(run(playtest + " " + gld + " --seeds 4 --frames 6000", &out), 0) << out;
    std::printf("%s", out.c_str());
    const std::vector<std::string> boxed_row = row_of(out, "1-1");
    ASSERT_EQ(boxed_row.size(), size_t(column_count)) << out;
    EXPECT_EQ(boxed_row[col_cleared], "4/4") << out;
    EXPECT_EQ(boxed_row[col_cleared_interval], "1.00-1.00") << "every run cleared: no doubt\n" << out;
    EXPECT_NE(boxed_row[col_median], "-") << out;
    EXPECT_EQ(boxed_row[col_lives], "0.00") << "nobody dies\n" << out;
    EXPECT_EQ(boxed_row[col_lives_interval], "0.00-0.00") << out;
    EXPECT_EQ(boxed_row[col_clock_out], "0/4") << out;
    EXPECT_EQ(boxed_row[col_per_life], "-") << out;
    const std::vector<std::string> empty_row = row_of(out, "1-2");
    ASSERT_EQ(empty_row.size(), size_t(column_count)) << out;
    EXPECT_EQ(empty_row[col_cleared], "0/4") << "no enemy: never cleared\n" << out;
    EXPECT_EQ(empty_row[col_cleared_interval], "0.00-0.00") << out;
    EXPECT_EQ(empty_row[col_median], "-") << out;
    EXPECT_EQ(empty_row[col_kills], "0.0") << out;
    EXPECT_EQ(empty_row[col_clock_out], "4/4") << "the clock runs out\n" << out;
    EXPECT_FALSE(row_of(out, "1-5").empty()) << "one row per stage\n" << out;
}

// Runs are the same for the same seeds; the table starts with its header and the rows.
TEST(Playtest, SameSeedsSameTable) {
    TempDir tmp;
    TinyWorld w;
    const std::string gld = tmp.path + "/TINY.GLD";
    ASSERT_TRUE(write_world(w.world, gld.c_str()));
    std::string a, b;
    ASSERT_EQ(run(playtest + " " + gld + " --seeds 3 --frames 3000", &a), 0) << a;
    ASSERT_EQ(run(playtest + " " + gld + " --seeds 3 --frames 3000", &b), 0) << b;
    auto without_timing = [](const std::string& t) { return t.substr(0, t.rfind("# ")); };
    EXPECT_EQ(without_timing(a), without_timing(b));
    // However many threads share the runs, the table is the same.
    for (const char* jobs : {" --jobs 1", " --jobs 3"}) {
        std::string c;
        ASSERT_EQ(run(playtest + " " + gld + " --seeds 3 --frames 3000" + jobs, &c), 0) << c;
        EXPECT_EQ(without_timing(a), without_timing(c)) << jobs;
    }
    // --first-seed N plays seeds N, N+1, ...: the three runs one by one give the median of the
    // three together.
    std::vector<double> alone;
    for (int first = 0; first < 3; ++first) {
        std::string one;
        ASSERT_EQ(run(playtest + " " + gld + " --seeds 1 --frames 3000 --first-seed " + std::to_string(first), &one), 0)
            << one;
        EXPECT_NE(one.find("1 seed from " + std::to_string(first)), std::string::npos) << one;
        alone.push_back(std::stod(row_of(one, "1-1")[col_median]));
    }
    std::sort(alone.begin(), alone.end());
    EXPECT_DOUBLE_EQ(std::stod(row_of(a, "1-1")[col_median]), alone[1]) << a;
}

// The demonstration player and the idle one keep their tables; the curve is drawn on request.
TEST(Playtest, PlayersByNameAndTheCurve) {
    TempDir tmp;
    TinyWorld w;
    const std::string gld = tmp.path + "/TINY.GLD";
    ASSERT_TRUE(write_world(w.world, gld.c_str()));
    struct Case {
        const char* player;
        const char* boxed_cleared;
        const char* empty_clock_out;
    } cases[] = {
        {"skilled", "4/4", "4/4"},
        {"demo", "4/4", "4/4"},  // pushing the one block is all it can do
        {"idle", "0/4", "4/4"},
        {"novice", "4/4", "4/4"},  // the walker shows in the lane below it sooner or later
    };
    for (const Case& c : cases) {
        std::string out;
        const std::string png = tmp.path + "/" + c.player + ".png";
        ASSERT_EQ(run(playtest + " " + gld + " --seeds 4 --frames 6000 --player " + c.player + " --png " + png, &out),
                  0)
            << out;
        EXPECT_NE(out.find(std::string(c.player == std::string("demo") ? "demonstration" : c.player) + " player"),
                  std::string::npos)
            << out;
        const std::vector<std::string> boxed_row = row_of(out, "1-1"), empty_row = row_of(out, "1-2");
        ASSERT_EQ(boxed_row.size(), size_t(column_count)) << out;
        ASSERT_EQ(empty_row.size(), size_t(column_count)) << out;
        EXPECT_EQ(boxed_row[col_cleared], c.boxed_cleared) << c.player << "\n" << out;
        EXPECT_EQ(empty_row[col_clock_out], c.empty_clock_out) << c.player << "\n" << out;
        EXPECT_NE(out.find("# area"), std::string::npos) << "the area table\n" << out;
        const std::vector<uint8_t> bytes = test_support::read_file(png);
        ASSERT_GT(bytes.size(), 8u) << png;
        EXPECT_EQ(std::memcmp(bytes.data(), "\x89PNG", 4), 0);
    }
    std::string out;
    EXPECT_EQ(run(playtest + " " + gld + " --player genius", &out), 2);
    EXPECT_NE(out.find("usage"), std::string::npos) << out;
}

// A stage with no open cell, enemies outside the grid and a time of 0 plays to its end; broken
// files and arguments are refused with a message.
TEST(Playtest, HostileWorldsEnd) {
    TempDir tmp;
    TinyWorld w;
    for (Stage& s : w.area.stages) {
        for (Cell& c : s.cells) c = Cell{5, 9, 2, 0};
        s.time = 0;
        for (int e = 0; e < 16; e++) {
            s.enemies[e].x = -300 + 97 * e;
            s.enemies[e].y = 5000 - 999 * e;
            s.enemies[e].kind = enemy_walker + e % enemy_kind_count;
            s.enemies[e].vx = 7;
            s.enemies[e].vy = -7;
        }
        s.player_start[0][0] = -32768;
        s.player_start[0][1] = 32767;
        s.player_start[1][0] = 400;
        s.player_start[1][1] = 17;
    }
    const std::string gld = tmp.path + "/HOSTILE.GLD";
    ASSERT_TRUE(write_world(w.world, gld.c_str()));
    std::string out;
    EXPECT_EQ(run(playtest + " " + gld + " --seeds 2 --frames 2000 --players 2", &out), 0) << out;
    EXPECT_EQ(row_of(out, "1-5").size(), size_t(column_count)) << out;

    write_world(w.world, gld.c_str());
    ASSERT_EQ(truncate(gld.c_str(), 3000), 0);
    struct Case {
        std::string args;
        const char* says;
        int status;
    } cases[] = {
        {gld, "cannot be read as a world", 1},
        {tmp.path + "/NONE.GLD", "cannot be read", 1},
        {gld + " --seeds 0", "usage", 2},
        {gld + " --frames", "usage", 2},
        {gld + " --players 3", "usage", 2},
        // Asked for, the usage is an answer, not a mistake.
        {"--help", "usage: playtest WORLD.GLD", 0},
        {"-h", "usage: playtest WORLD.GLD", 0},
        {"", "usage", 2},
    };
    for (const Case& c : cases) {
        std::string text;
        EXPECT_EQ(run(playtest + " " + c.args, &text), c.status) << c.args;
        EXPECT_NE(text.find(c.says), std::string::npos) << c.args << ":\n" << text;
    }
}
