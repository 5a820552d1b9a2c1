// Tests of the world tool: decompiling and recompiling gives the same file; bad sources are reported.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "world/world_file.h"

#include "tool_run.h"

namespace {

const std::string worldc = G2_BINARY_DIR "/tools/worldc/worldc";

std::vector<char> read_all(const std::string& path) {
    std::vector<char> out;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return out;
    int c;
    while ((c = fgetc(f)) != EOF) out.push_back(static_cast<char>(c));
    fclose(f);
    return out;
}

void write_text(const std::string& path, const std::string& text) {
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fputs(text.c_str(), f);
    fclose(f);
}

// Runs a command; returns its exit status and fills its output.
}  // namespace

TEST(WorldTool, DumpThenBuildGivesTheSameBytes) {
    TempDir tmp;
    const std::string original = G2_RUN_DIR "/world/GLIMBER2.GLD";
    std::string out;
    ASSERT_EQ(run(worldc + " dump " + original + " " + tmp.path + "/src", &out), 0) << out;
    out.clear();
    ASSERT_EQ(run(worldc + " build " + tmp.path + "/src " + tmp.path + "/again.GLD", &out), 0) << out;
    std::vector<char> a = read_all(original), b = read_all(tmp.path + "/again.GLD");
    ASSERT_FALSE(a.empty());
    EXPECT_EQ(a, b);
}

TEST(WorldTool, BadSourcesAreReportedWithFileAndLine) {
    TempDir tmp;
    const std::string src = tmp.path + "/src";
    ASSERT_EQ(system(("mkdir -p " + src + "/a").c_str()), 0);
    write_text(src + "/world.txt", "title T\nauthor A\narea a\n");
    std::string tiles;
    for (int r = 0; r < 80; r++) tiles += "0123456789abcdef\n";
    write_text(src + "/a/tiles.txt", tiles);
    std::string area = "name A\npassword ABCD\nmusic AREA1\ntext_colour 8\ntiles tiles.txt\n";
    for (int s = 0; s < 5; s++) area += "stage s.txt\n";
    write_text(src + "/a/area.txt", area);
    const std::string good_grid =
        "####################\n#P.................#\n#..................#\n#...o..1...........#\n"
        "#..................#\n#..................#\n#..................#\n#..................#\n"
        "#..................#\n#..................#\n#.................Q#\n####################\n";
    struct Case {
        std::string stage;
        std::string message;  // empty: builds
    } cases[] = {
        {"time 100\ngrid\n" + good_grid, ""},
        {"time 100\ngrid\n" + good_grid.substr(0, 21) + "#P.....X...........#\n" + good_grid.substr(42),
         "s.txt:4: unknown grid character: X"},
        {"grid\n" + good_grid, "the stage has no time"},
        {"time 100\nhide z nothing\ngrid\n" + good_grid, "s.txt:2: hide needs"},
        {"time 100\ngrid\n" + good_grid.substr(0, 100), "the grid needs 12 rows"},
        {"time 100\ngrid\n####################\n#P.................#\n" + good_grid.substr(42, 21 * 8) +
             "#..................#\n####################\n",
         "no start for player: 2"},
    };
    for (const Case& c : cases) {
        write_text(src + "/a/s.txt", c.stage);
        std::string out;
        int status = run(worldc + " build " + src + " " + tmp.path + "/out.GLD", &out);
        if (c.message.empty()) {
            EXPECT_EQ(status, 0) << out;
        } else {
            EXPECT_NE(status, 0) << c.message;
            EXPECT_NE(out.find(c.message), std::string::npos) << out;
        }
    }
}

// A source that names a device or a huge file is refused with a line, not read until memory runs out.
TEST(WorldTool, EndlessSourceIsRefused) {
    TempDir tmp;
    const std::string src = tmp.path + "/src";
    ASSERT_EQ(system(("mkdir -p " + src + "/a").c_str()), 0);
    write_text(src + "/world.txt", "title T\nauthor A\narea a\n");
    ASSERT_EQ(symlink("/dev/zero", (src + "/a/tiles.txt").c_str()), 0);
    write_text(src + "/a/area.txt", "name A\npassword ABCD\nmusic AREA1\ntext_colour 8\ntiles tiles.txt\n");
    std::string out;
    EXPECT_NE(run(worldc + " build " + src + " " + tmp.path + "/out.GLD", &out), 0);
    EXPECT_NE(out.find("tiles.txt: larger than any source can be"), std::string::npos) << out;
    EXPECT_EQ(access((tmp.path + "/out.GLD").c_str(), F_OK), -1);
}

// Values no friendly source form shows (any cell value, tile bytes outside the area colours,
// odd bytes in texts and passwords, stray enemy values) still survive a dump and a build.
TEST(WorldTool, OddWorldsSurviveDumpAndBuild) {
    TempDir tmp;
    World world{};
    Area areas[2]{};
    TileImage tiles[2]{};
    world.area_count = 2;
    world.areas = areas;
    snprintf(world.title, sizeof world.title, " LEADING\\BACK\x01");
    snprintf(world.author, sizeof world.author, "A  B");
    memset(world.passwords, ' ', sizeof world.passwords);
    memcpy(world.passwords[0], "A B ", 4);
    memcpy(world.passwords[1], "\0\xFF#e", 4);
    memcpy(world.passwords[7], "SPAR", 4);
    snprintf(world.ending_lines[5], sizeof world.ending_lines[5], "LINE SIX");
    for (int a = 0; a < 2; a++) {
        Area& area = areas[a];
        area.tiles = &tiles[a];
        for (int p = 0; p < 1280; p++) tiles[a].pixels[p] = static_cast<uint8_t>(a == 0 ? 240 + p % 16 : p * 7);
        snprintf(area.name, sizeof area.name, "AREA %d", a);
        snprintf(area.music, sizeof area.music, a == 0 ? "" : "ABCDEFGH.MID");
        area.text_colour = 65535;
        for (int c = 0; c < 16; c++) area.palette[c] = Colour{uint8_t(c * 16), 252, 0, 0};
        for (int s = 0; s < 5; s++) {
            Stage& st = area.stages[s];
            for (int c = 0; c < 240; c++) {
                uint16_t v = a == 0 ? static_cast<uint16_t>((c % 3) * 1000 + 100) : static_cast<uint16_t>(c * 271 + s);
                st.cells[c] = split_cell_value(v);
            }
            st.time = 65535 - s;
            st.enemies[3][7] = -32768;
            st.enemies[15][0] = 32767;
            st.player_start[0][0] = a == 0 ? 16 : -5;
            st.player_start[0][1] = 16;
            st.player_start[1][0] = 16;
            st.player_start[1][1] = 16;
        }
    }
    const std::string original = tmp.path + "/ODD.GLD";
    ASSERT_TRUE(write_world(world, original.c_str()));
    std::string out;
    ASSERT_EQ(run(worldc + " dump " + original + " " + tmp.path + "/src", &out), 0) << out;
    out.clear();
    ASSERT_EQ(run(worldc + " build " + tmp.path + "/src " + tmp.path + "/again.GLD", &out), 0) << out;
    std::vector<char> a = read_all(original), b = read_all(tmp.path + "/again.GLD");
    ASSERT_FALSE(a.empty());
    EXPECT_EQ(a, b);
}

// Areas past the twentieth have no password slot; their sources need none.
TEST(WorldTool, WorldsWithMoreAreasThanPasswordsRoundTrip) {
    TempDir tmp;
    std::vector<Area> areas(21);
    std::vector<TileImage> tiles(21);
    World world{};
    world.area_count = 21;
    world.areas = areas.data();
    memset(world.passwords, ' ', sizeof world.passwords);
    for (int a = 0; a < 21; a++) {
        areas[a].tiles = &tiles[a];
        char password[8];
        snprintf(password, sizeof password, "P%03d", a);
        if (a < 20) memcpy(world.passwords[a], password, 4);
    }
    const std::string original = tmp.path + "/MANY.GLD";
    ASSERT_TRUE(write_world(world, original.c_str()));
    std::string out;
    ASSERT_EQ(run(worldc + " dump " + original + " " + tmp.path + "/src", &out), 0) << out;
    out.clear();
    ASSERT_EQ(run(worldc + " build " + tmp.path + "/src " + tmp.path + "/again.GLD", &out), 0) << out;
    EXPECT_NE(out.find("areas after the 20th have no password"), std::string::npos) << out;
    EXPECT_EQ(read_all(original), read_all(tmp.path + "/again.GLD"));
}
