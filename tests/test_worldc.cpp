// Tests of the world tool: decompiling and recompiling gives the same file; bad sources are reported.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "world/world_file.h"

#include "file_faults.h"

namespace {

using test_support::write_file;

const std::string worldc = G2_BINARY_DIR "/tools/worldc/worldc";

// Runs a command; returns its exit status and fills its output.
}  // namespace

TEST(WorldTool, DumpThenBuildGivesTheSameBytes) {
    TempDir tmp;
    const std::string original = G2_RUN_DIR "/world/GLIMBER2.GLD";
    std::string out;
    ASSERT_EQ(run(worldc + " dump " + original + " " + tmp.path + "/src", &out), 0) << out;
    out.clear();
    ASSERT_EQ(run(worldc + " build " + tmp.path + "/src " + tmp.path + "/again.GLD", &out), 0) << out;
    std::vector<uint8_t> a = test_support::read_file(original), b = test_support::read_file(tmp.path + "/again.GLD");
    ASSERT_FALSE(a.empty());
    EXPECT_EQ(a, b);
}

TEST(WorldTool, BadSourcesAreReportedWithFileAndLine) {
    TempDir tmp;
    const std::string src = tmp.path + "/src";
    ASSERT_EQ(system(("mkdir -p " + src + "/a").c_str()), 0);
    ASSERT_TRUE(write_file(src + "/world.txt", "title T\nauthor A\narea a\n"));
    std::string tiles;
    for (int r = 0; r < 80; r++) tiles += "0123456789abcdef\n";
    ASSERT_TRUE(write_file(src + "/a/tiles.txt", tiles));
    std::string area = "name A\npassword ABCD\nmusic AREA1\ntext_colour 8\ntiles tiles.txt\n";
    for (int s = 0; s < 5; s++) area += "stage s.txt\n";
    ASSERT_TRUE(write_file(src + "/a/area.txt", area));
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
        ASSERT_TRUE(write_file(src + "/a/s.txt", c.stage));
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
    const struct {
        const char* what;
        std::string says;
    } cases[] = {
        {"device", "tiles.txt: cannot open: not a regular file"},
        {"huge", "tiles.txt: larger than any source can be (16 MiB)"},
    };
    for (const auto& c : cases) {
        const std::string src = tmp.path + "/" + c.what;
        ASSERT_EQ(system(("mkdir -p " + src + "/a").c_str()), 0);
        ASSERT_TRUE(write_file(src + "/world.txt", "title T\nauthor A\narea a\n"));
        if (std::string(c.what) == "device") {
            ASSERT_EQ(symlink("/dev/zero", (src + "/a/tiles.txt").c_str()), 0);
        } else {
            ASSERT_TRUE(write_file(src + "/a/tiles.txt", "0123456789abcdef\n"));
            ASSERT_EQ(truncate((src + "/a/tiles.txt").c_str(), (16 << 20) + 1), 0);
        }
        ASSERT_TRUE(
            write_file(src + "/a/area.txt", "name A\npassword ABCD\nmusic AREA1\ntext_colour 8\ntiles tiles.txt\n"));
        std::string out;
        EXPECT_NE(run(worldc + " build " + src + " " + src + "/out.GLD", &out), 0);
        EXPECT_NE(out.find(c.says), std::string::npos) << out;
        EXPECT_EQ(access((src + "/out.GLD").c_str(), F_OK), -1);
    }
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
            st.enemies[3].dir = -32768;
            st.enemies[15].x = 32767;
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
    std::vector<uint8_t> a = test_support::read_file(original), b = test_support::read_file(tmp.path + "/again.GLD");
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
    EXPECT_EQ(test_support::read_file(original), test_support::read_file(tmp.path + "/again.GLD"));
}

// Every world the game can load dumps to sources that build: rules the build applies to a whole
// world give way to lenient, which the dump writes for a world that breaks a rule.
TEST(WorldTool, WorldsThatBreakRulesStillBuildBackFromTheirDump) {
    TempDir tmp;
    struct Case {
        const char* what;
        int areas;
        const char* passwords[2];
        const char* music;  // as the file holds it, "" for none
        bool same_bytes;    // else only the music field differs: it comes back as none
    } cases[] = {
        {"two areas sharing a password", 2, {"SAME", "SAME"}, "", true},
        {"no areas at all", 0, {"    ", "    "}, "", true},
        {"a music name the loader refuses", 1, {"ABCD", "    "}, "../../x", false},
    };
    for (const Case& c : cases) {
        World world{};
        Area areas[2]{};
        TileImage tiles[2]{};
        world.area_count = c.areas;
        world.areas = areas;
        memset(world.passwords, ' ', sizeof world.passwords);
        for (int a = 0; a < 2; a++) {
            areas[a].tiles = &tiles[a];
            memcpy(world.passwords[a], c.passwords[a], 4);
            snprintf(areas[a].music, sizeof areas[a].music, "%s", c.music);
        }
        const std::string dir = tmp.path + "/" + c.what;
        ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
        const std::string original = dir + "/W.GLD";
        ASSERT_TRUE(write_world(world, original.c_str()));
        std::string out;
        ASSERT_EQ(run(worldc + " dump '" + original + "' '" + dir + "/src'", &out), 0) << c.what << "\n" << out;
        out.clear();
        EXPECT_EQ(run(worldc + " build '" + dir + "/src' '" + dir + "/again.GLD'", &out), 0) << c.what << "\n" << out;
        std::vector<uint8_t> a = test_support::read_file(original), b = test_support::read_file(dir + "/again.GLD");
        ASSERT_FALSE(a.empty()) << c.what;
        if (!c.same_bytes) {
            ASSERT_EQ(a.size(), b.size()) << c.what;
            const size_t music = world_header_size + 1358;
            EXPECT_EQ(std::string(a.begin() + music, a.begin() + music + 8), "../../x ");
            EXPECT_EQ(std::string(b.begin() + music, b.begin() + music + 8), "none    ");
            std::copy(a.begin() + music, a.begin() + music + 8, b.begin() + music);
        }
        EXPECT_EQ(a, b) << c.what;
    }
}

// Pipes, devices and full disks: nothing hangs, nothing fails in silence, no old file is lost.
TEST(WorldTool, SpecialFilesAndFullDisks) {
    TempDir tmp;
    const std::string world = G2_RUN_DIR "/world/GLIMBER2.GLD";
    std::string out;
    ASSERT_EQ(run(worldc + " dump " + world + " " + tmp.path + "/src", &out), 0) << out;

    // A source that is a pipe is refused unread, as is a world file that is one.
    ASSERT_EQ(system(("cp -r " + tmp.path + "/src " + tmp.path + "/piped").c_str()), 0);
    ASSERT_EQ(unlink((tmp.path + "/piped/area1/stage3.txt").c_str()), 0);
    ASSERT_EQ(mkfifo((tmp.path + "/piped/area1/stage3.txt").c_str(), 0600), 0);
    ASSERT_EQ(mkfifo((tmp.path + "/pipe.GLD").c_str(), 0600), 0);
    const struct {
        std::string args, says;
    } refused[] = {
        {"build " + tmp.path + "/piped " + tmp.path + "/out.GLD",
         tmp.path + "/piped/area1/stage3.txt: cannot open: not a regular file\n"},
        {"check " + tmp.path + "/pipe.GLD", tmp.path + "/pipe.GLD: cannot open: not a regular file\n"},
        {"dump " + tmp.path + "/pipe.GLD " + tmp.path + "/out",
         "World file " + tmp.path + "/pipe.GLD is not a regular file\n"},
        {"build " + tmp.path + "/src /dev/full", "worldc: cannot write /dev/full: not a regular file\n"},
    };
    for (const auto& c : refused) {
        out.clear();
        EXPECT_EQ(run_within(60, worldc + " " + c.args, &out), 1) << c.args << "\n" << out;
        EXPECT_NE(out.find(c.says), std::string::npos) << c.args << "\n" << out;
    }
    EXPECT_NE(access((tmp.path + "/out.GLD").c_str(), F_OK), 0);

    // A build over an old world on a disk that fills up: the old world stays whole (a partial
    // file in its place would differ from it).
    const std::string old = tmp.path + "/old.GLD";
    ASSERT_EQ(system(("cp " + world + " " + old).c_str()), 0);
    out.clear();
    EXPECT_EQ(run_on_full_disk(32 * 1024, worldc + " build " + tmp.path + "/src " + old, &out), 1) << out;
    EXPECT_NE(out.find("worldc: cannot write " + old + ": File too large\n"), std::string::npos) << out;
    EXPECT_EQ(test_support::read_file(old), test_support::read_file(world));

    // A dump on a disk that fills up says so and ends with status 1; every file it leaves is whole.
    out.clear();
    EXPECT_EQ(run_on_full_disk(1024, worldc + " dump " + world + " " + tmp.path + "/full", &out), 1) << out;
    EXPECT_NE(out.find(": File too large\n"), std::string::npos) << out;
    out.clear();
    run("find " + tmp.path + " -name '*.new-*'", &out);
    EXPECT_EQ(out, "") << "no temporary file is left";
    out.clear();
    run("cd " + tmp.path + "/full && for f in $(find . -type f); do cmp -s $f ../src/$f || echo $f; done", &out);
    EXPECT_EQ(out, "") << "files that differ from a whole dump";
}

// Under ulimit -f the system ends a process that writes past the limit (SIGXFSZ) unless it takes
// care: the build must fail as on a full disk instead, old world kept and no temporary file left.
TEST(WorldTool, TheFileSizeLimitIsAFailedWrite) {
    TempDir tmp;
    const std::string world = G2_RUN_DIR "/world/GLIMBER2.GLD";
    std::string out;
    ASSERT_EQ(run(worldc + " dump " + world + " " + tmp.path + "/src", &out), 0) << out;
    const std::string old = tmp.path + "/OUT.GLD";
    test_support::write_file(old, std::string("an old world"));
    out.clear();
    EXPECT_EQ(run("ulimit -f 50 && exec " + worldc + " build " + tmp.path + "/src " + old, &out), 1) << out;
    EXPECT_NE(out.find("worldc: cannot write " + old + ": File too large\n"), std::string::npos) << out;
    EXPECT_EQ(test_support::read_text(old), "an old world");
    out.clear();
    run("ls " + tmp.path, &out);
    EXPECT_EQ(out, "OUT.GLD\nsrc\n");
}

// --songs belongs to build and --data to the pictures, each anywhere on the line; any other
// option, or one given to the wrong verb, is answered by the usage and status 2.
TEST(WorldTool, OptionsGoAnywhereButOnlyWithTheirVerb) {
    TempDir tmp;
    const std::string src = tmp.path + "/src", out = tmp.path + "/out.GLD";
    std::string text;
    ASSERT_EQ(run(worldc + " dump " G2_RUN_DIR "/world/GLIMBER2.GLD " + src, &text), 0) << text;
    const std::string songs = " --songs " G2_RUN_DIR "/world";
    struct Case {
        std::string args;
        int status;
    } cases[] = {
        {"build " + src + " " + out + songs, 0},
        {songs + " build " + src + " " + out, 0},
        {"build " + src + songs + " " + out, 0},
        {"build --songs=" G2_RUN_DIR "/world " + src + " " + out, 0},
        {"build " + src + " " + out + " --data " + tmp.path, 2},
        {"check " + out + songs, 2},
        {"dump " + out + " " + tmp.path + "/again --data " + tmp.path, 2},
        {"build " + src + " " + out + " --colour red", 2},
        {"build " + src + " " + out + " --songs", 2},
        {"build " + src, 2},
        {"", 2},
    };
    for (const Case& c : cases) {
        text.clear();
        EXPECT_EQ(run(worldc + " " + c.args, &text), c.status) << c.args << ":\n" << text;
        if (c.status == 2) {
            EXPECT_NE(text.find("usage: worldc"), std::string::npos) << c.args << ":\n" << text;
        }
    }
}

// --help is answered with the usage on standard output and status 0; a flag that is wrong is
// named for what is wrong with it, then the usage, status 2.
TEST(WorldTool, HelpAndWrongFlagsAreAnsweredInWords) {
    struct Case {
        std::string args;
        int status;
        std::string first_line;
    } cases[] = {
        {"--help", 0, "usage: worldc build SRC_DIR OUT.GLD [--songs DIR]"},
        {"-h", 0, "usage: worldc build SRC_DIR OUT.GLD [--songs DIR]"},
        {"--he", 0, "usage: worldc build SRC_DIR OUT.GLD [--songs DIR]"},
        {"--help=1", 2, "worldc: --help takes no value"},
        {"--play=yes check x.GLD", 2, "worldc: --play takes no value"},
        {"--colour red", 2, "worldc: unknown flag '--colour'"},
        {"build a b --songs", 2, "worldc: --songs needs a value"},
        {"-x", 2, "worldc: unknown flag '-x'"},
    };
    for (const Case& c : cases) {
        std::string out;
        // Standard output alone: the usage of --help goes there.
        EXPECT_EQ(run("(" + worldc + " " + c.args + " 2>/dev/null)", &out), c.status) << c.args << ":\n" << out;
        EXPECT_EQ(out.substr(0, out.find('\n')), c.first_line) << c.args;
        EXPECT_NE(out.find("usage: worldc"), std::string::npos) << c.args;
    }
}
