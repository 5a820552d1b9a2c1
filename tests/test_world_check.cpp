// Tests of the world rules: a table of broken stages and the line each prints, hostile files, the default world.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "world/world_check.h"
#include "world/world_file.h"

#include "tool_run.h"

namespace {

using test_support::write_file;

// Built by joining the G2_BINARY_DIR literal with the tool's path; every command-line test below
// runs this program through run().
const std::string worldc = G2_BINARY_DIR "/tools/worldc/worldc";

// A small sound world of one area: every stage a walled room with one walker and a block.
struct TestWorld {
    // The constructor points world.areas at area and area.tiles at tiles, so a copy of a TestWorld
    // would still point into the original's members.
    World world{};
    Area area{};
    TileImage tiles{};

    // The constructor must yield a world that check_world passes with no problem at all:
    // SoundWorldChecksClean proves it, and every other test spoils one field of it.
    TestWorld() {
        world.area_count = 1;
        world.areas = &area;
        snprintf(world.title, sizeof world.title, "TEST WORLD");
        snprintf(world.author, sizeof world.author, "TESTER");
        // Unused password slots are all spaces; only area 1's slot gets a real password, and the
        // duplicate-password test sets the second slot to the same four letters.
        memset(world.passwords, ' ', sizeof world.passwords);
        memcpy(world.passwords[0], "ABCD", 4);
        snprintf(area.name, sizeof area.name, "ROOM");
        snprintf(area.music, sizeof area.music, "SONG.MID");
        area.text_colour = 22;
        area.tiles = &tiles;
        // 1280 pixels are five 256-pixel tiles, each pixel one of 240..255, which the clean check
        // accepts as the area's colours; the tile case sets pixel 256 * 2 + 7 = 519 to 12, inside
        // the third tile, and that is reported as "tile 3".
        for (int p = 0; p < 1280; p++) tiles.pixels[p] = static_cast<uint8_t>(240 + p % 16);
        for (Stage& s : area.stages) {
            // 240 cells are 20 columns by 12 rows: cell c is at column c % 20 and row c / 20, so c
            // = 239 is (19, 11). Border cells get solid 1 and inner cells 0.
            for (int c = 0; c < 240; c++) {
                const int col = c % 20, row = c / 20;
                const bool border = col == 0 || row == 0 || col == 19 || row == 11;
                s.cells[c] = Cell{0, 1, static_cast<int8_t>(border ? 1 : 0), 0};
            }
            // The one block sits at (5, 5), index 105; the "enemy on a block" case puts an enemy
            // here, and the "item that does not exist" case hides item 40 here, where only the
            // item's number is wrong.
            s.cells[5 * 20 + 5].solid = cell_block;
            // 120 s lies between the short-time warning (under 30) and the long-time one (1000 has
            // four digits).
            s.time = 120;
            // Slot 0 gets a walker of kind 1 at cell (10, 5), that is pixel 160,80, the pixel the
            // off-grid and between-cells messages show once x is changed.
            set_enemy(s, 0, 1, 10, 5);
            // Starts are in pixels: player 1 at 16,16 (cell 1,1) and player 2 at 288,160 (cell
            // 18,10); setting player 2's y to 176 moves it onto row 11, the bottom wall.
            s.player_start[0][0] = 16;
            s.player_start[0][1] = 16;
            s.player_start[1][0] = 18 * 16;
            s.player_start[1][1] = 10 * 16;
        }
    }
    // Takes a cell column and row and stores the entry make_enemy_entry builds with no direction;
    // static so the case lambdas can call it with any stage.
    static void set_enemy(Stage& s, int slot, int kind, int col, int row) {
        s.enemies[slot] = make_enemy_entry(kind, dir_none, col, row);
    }
    Stage& stage(int s) { return area.stages[s]; }
    // Same row-major index as the constructor: row * 20 + col.
    Cell& cell(int s, int col, int row) { return area.stages[s].cells[row * 20 + col]; }
};

// check_world returns the count of all problems but stores at most the capacity given, so the loop
// stops at 64 even when n is larger.
std::vector<std::string> problem_lines(const World& world, const char* music_dir) {
    WorldProblem found[64];
    const int n = check_world(world, music_dir, found, 64);
    std::vector<std::string> lines;
    for (int i = 0; i < n && i < 64; i++) {
        char line[200];
        // Formats into a fixed 200-byte buffer; the size is passed so a longer message cannot
        // overrun it.
        format_world_problem(found[i], line, sizeof line);
        lines.push_back(line);
    }
    return lines;
}

// Each line ends in a newline, so no problems gives "" and a single problem gives exactly one
// newline-terminated line, as the music test compares.
std::string joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& l : lines) out += l + "\n";
    return out;
}

}  // namespace

// With no music folder the song is not looked up, so a clean result needs no file on disk.
TEST(WorldCheck, SoundWorldChecksClean) {
    TestWorld w;
    EXPECT_EQ(joined(problem_lines(w.world, nullptr)), "");
}

// Each broken stage (or area, or header) with the one line it must print.
TEST(WorldCheck, EachBrokenRuleNamesItsPlace) {
    // spoil breaks one thing in a fresh world; line is one problem that must appear among whatever
    // lines the check prints.
    struct Case {
        const char* what;
        std::function<void(TestWorld&)> spoil;
        const char* line;
    };
    const Case cases[] = {
        {"enemy on a wall", [](TestWorld& w) { TestWorld::set_enemy(w.stage(1), 0, 1, 7, 0); },
         "area 1 stage 2 cell 7,0: enemy on a wall"},
        {"enemy on a block", [](TestWorld& w) { TestWorld::set_enemy(w.stage(0), 1, 2, 5, 5); },
         "area 1 stage 1 cell 5,5: enemy on a block"},
        {"enemy off the grid", [](TestWorld& w) { w.stage(0).enemies[0].x = 320; },
         "area 1 stage 1: enemy slot 1 at pixel 320,80 is outside the grid"},
        {"enemy between cells", [](TestWorld& w) { w.stage(0).enemies[0].x = 168; },
         "area 1 stage 1 cell 10,5: enemy slot 1 at pixel 168,80 is not on a cell: it never turns"},
        {"unknown kind", [](TestWorld& w) { w.stage(2).enemies[0].kind = 9; },
         "area 1 stage 3 cell 10,5: enemy slot 1 has kind 9 (kinds are 1..7)"},
        {"kind 3 without a diagonal",
         [](TestWorld& w) {
             // Kind 3 with speeds 2,2 but direction 0 is the mismatch the message reports; all
             // three fields are set after set_enemy so they override its defaults.
             TestWorld::set_enemy(w.stage(0), 1, 3, 8, 8);
             w.stage(0).enemies[1].vx = 2;
             w.stage(0).enemies[1].vy = 2;
             w.stage(0).enemies[1].dir = 0;
         },
         "area 1 stage 1 cell 8,8: kind 3 needs a diagonal: speeds of 2 and a direction 0..3 that matches them (has "
         "2,2 direction 0)"},
        {"animation frame out of range", [](TestWorld& w) { w.stage(0).enemies[0].frame = 40; },
         "area 1 stage 1 cell 10,5: enemy slot 1 starts at frame 40; kind 1 shows frames 0..2"},
        {"no enemy", [](TestWorld& w) { memset(w.stage(4).enemies, 0, sizeof w.stage(4).enemies); },
         "area 1 stage 5: no enemy: the stage can never be cleared"},
        {"enemy walled in",
         [](TestWorld& w) {
             // A 3 by 3 ring of walls around (14, 8) with its centre reopened: the kind 6 enemy
             // there has floor but no path to either start.
             for (int col = 13; col <= 15; col++)
                 for (int row = 7; row <= 9; row++) w.cell(0, col, row).solid = cell_wall;
             w.cell(0, 14, 8).solid = cell_open;
             TestWorld::set_enemy(w.stage(0), 0, 6, 14, 8);
         },
         "area 1 stage 1 cell 14,8: enemy walled in: the players cannot reach it"},
        {"a pocket of open cells",
         [](TestWorld& w) {
             // Walls on rows 7 and 10 across columns 2..5, and on columns 2 and 5 for rows 8..9,
             // enclose columns 3..4 of rows 8..9: four open cells, reported at the first one, 3,8.
             for (int col = 2; col <= 5; col++) w.cell(3, col, 7).solid = w.cell(3, col, 10).solid = cell_wall;
             for (int row = 8; row <= 9; row++) w.cell(3, 2, row).solid = w.cell(3, 5, row).solid = cell_wall;
         },
         "area 1 stage 4 cell 3,8: walled-in open cells (4) no player can reach; items may fall there"},
        {"player on a wall", [](TestWorld& w) { w.stage(0).player_start[1][1] = 176; },
         "area 1 stage 1 cell 18,11: player 2 starts on a wall"},
        {"player between cells", [](TestWorld& w) { w.stage(0).player_start[0][0] = 20; },
         "area 1 stage 1 cell 1,1: player 1 starts at pixel 20,16, not on a cell"},
        {"players on each other",
         [](TestWorld& w) {
             // Moving player 2 to 16,16 puts it on player 1's cell 1,1.
             w.stage(0).player_start[1][0] = 16;
             w.stage(0).player_start[1][1] = 16;
         },
         "area 1 stage 1 cell 1,1: both players start on this cell"},
        {"item in an open cell", [](TestWorld& w) { w.cell(0, 3, 3).item = item_shield; },
         "area 1 stage 1 cell 3,3: item 6 hidden outside a block"},
        {"item that does not exist", [](TestWorld& w) { w.cell(0, 5, 5).item = 40; },
         "area 1 stage 1 cell 5,5: hidden item 40 does not exist (items are 1..33)"},
        {"cell of an unknown kind", [](TestWorld& w) { w.cell(0, 4, 4).solid = 3; },
         "area 1 stage 1 cell 4,4: cell is neither open, wall nor block (solid 3)"},
        {"floor without a tile", [](TestWorld& w) { w.cell(0, 4, 4).floor = 6; },
         "area 1 stage 1 cell 4,4: floor 6 has no tile (floors are 1..3)"},
        {"open border", [](TestWorld& w) { w.cell(1, 0, 6).solid = cell_open; },
         "area 1 stage 2 cell 0,6: warning: the outer border is open here (1 open border cell)"},
        {"short time", [](TestWorld& w) { w.stage(2).time = 0; },
         "area 1 stage 3: warning: time 0 s is very short (under 30)"},
        {"long time", [](TestWorld& w) { w.stage(2).time = 1000; },
         "area 1 stage 3: warning: time 1000 s does not fit the status line's three digits"},
        {"password off the screen's set", [](TestWorld& w) { memcpy(w.world.passwords[0], "ab*D", 4); },
         "area 1: password \"ab*D\" uses characters the password screen does not offer"},
        {"music with a path", [](TestWorld& w) { snprintf(w.area.music, sizeof w.area.music, "../X.MID"); },
         "area 1: music name \"../X\" must be a plain name beside the world, without / \\ or .."},
        {"title with a control character", [](TestWorld& w) { w.world.title[2] = '\t'; },
         "world: the title has a character that cannot be shown (code 9)"},
        {"tile outside the area's colours", [](TestWorld& w) { w.tiles.pixels[256 * 2 + 7] = 12; },
         "area 1: warning: tile 3 (floor 1) uses 1 game palette entry outside the area's colours: 12"},
    };
    // Each case gets its own fresh TestWorld, so one spoil never leaks into the next case.
    for (const Case& c : cases) {
        TestWorld w;
        c.spoil(w);
        const std::vector<std::string> lines = problem_lines(w.world, nullptr);
        bool seen = false;
        // Only the wanted line must be present; extra problems a spoil causes on the side do not
        // fail the case.
        for (const std::string& l : lines) seen = seen || l == c.line;
        EXPECT_TRUE(seen) << c.what << "\nwanted: " << c.line << "\ngot:\n" << joined(lines);
    }
}

TEST(WorldCheck, DuplicatePasswordLeavesTheLaterAreaUnreachable) {
    TestWorld w;
    // Both areas are copies of the same area and share its tile pointer; only the password slots
    // differ, and here they are made equal.
    Area areas[2] = {w.area, w.area};
    w.world.areas = areas;
    w.world.area_count = 2;
    memcpy(w.world.passwords[1], "ABCD", 4);
    const std::string out = joined(problem_lines(w.world, nullptr));
    EXPECT_NE(out.find("area 2: password \"ABCD\" is already area 1's: this area cannot be chosen"), std::string::npos)
        << out;
}

// The song is found beside the world under any extension the game tries; a missing one is named.
TEST(WorldCheck, MusicMustLieBesideTheWorld) {
    // An empty temporary folder: the song cannot be found, which gives the one line compared next.
    TempDir tmp;
    TestWorld w;
    EXPECT_EQ(
        joined(problem_lines(w.world, tmp.path.c_str())),
        "area 1: music \"SONG\" not found in " + tmp.path + " (tried SONG.mid, .MID, .ogg and the other extensions)\n");
    // The area names SONG.MID, yet a SONG.ogg beside the world is enough, since the check tries
    // other extensions.
    ASSERT_TRUE(write_file(tmp.path + "/SONG.ogg", std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(joined(problem_lines(w.world, tmp.path.c_str())), "");
    // With an empty music name nothing is looked up, so even a folder that does not exist gives no
    // problem.
    snprintf(w.area.music, sizeof w.area.music, "%s", "");  // "none"
    EXPECT_EQ(joined(problem_lines(w.world, "/nonexistent")), "");
}

// Only the first `capacity` problems are stored, all are counted.
TEST(WorldCheck, CountsPastTheCallersArray) {
    TestWorld w;
    // A time of 5 is under 30, so each stage gives one warning; 5 problems are counted in all.
    for (Stage& s : w.area.stages) s.time = 5;
    WorldProblem two[2];
    // Two stored and five counted; a null array of capacity 0 still counts all five.
    EXPECT_EQ(check_world(w.world, nullptr, two, 2), 5);
    EXPECT_EQ(check_world(w.world, nullptr, nullptr, 0), 5);
    // The two stored problems are warnings, so no error is counted.
    EXPECT_EQ(count_world_errors(two, 2), 0);
}

// The command line: problems of the file on standard output, exit status 1 on an error; hostile
// files are named for what is wrong with them.
TEST(WorldCheck, CommandReportsHostileFiles) {
    TempDir tmp;
    TestWorld w;
    const std::string good = tmp.path + "/GOOD.GLD";
    // The song file is written beside the world, in the same folder, so the check finds it and
    // prints nothing.
    ASSERT_TRUE(write_world(w.world, good.c_str()));
    ASSERT_TRUE(write_file(tmp.path + "/SONG.MID", std::vector<uint8_t>{0}));
    std::string out;
    EXPECT_EQ(run(worldc + " check " + good, &out), 0) << out;
    EXPECT_EQ(out, "");

    // Every case spoils its own copy of these bytes; from the messages the one-area file is 6475
    // bytes: a 737-byte header and 5738 bytes per area.
    std::vector<uint8_t> bytes = test_support::read_file(good);
    ASSERT_FALSE(bytes.empty());
    // The sizes follow from that layout: 65535 areas need 737 + 65535 * 5738 = 376040567 bytes.
    // The title starts at byte 7, so a zero at byte 9 cuts it at character 3. Area colours start
    // 30 bytes into the area, three bytes each, and the middle one is changed.
    struct Case {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> spoil;
        const char* line;
    } cases[] = {
        {"CUT.GLD", [](std::vector<uint8_t>& b) { b.resize(3000); },
         "world: 1 areas need 6475 bytes, the file has 3000"},
        {"HUGE.GLD", [](std::vector<uint8_t>& b) { b[5] = 0xFF, b[6] = 0xFF; },
         "world: 65535 areas need 376040567 bytes, the file has 6475"},
        {"MAGIC.GLD", [](std::vector<uint8_t>& b) { b[4] = 0; },
         "world: not a world file: it does not start with G2LD and the byte 0xFE"},
        {"HEAD.GLD", [](std::vector<uint8_t>& b) { b.resize(100); },
         "world: the header is cut short: 100 bytes of 737"},
        {"COLOUR.GLD", [](std::vector<uint8_t>& b) { b[737 + 30 + 3 * 4 + 1] = 64; },
         "area 1: colour 4 has a component above 63 (0 64 0): it wraps to a dark value"},
        {"ZERO.GLD", [](std::vector<uint8_t>& b) { b[7 + 2] = 0; },
         "world: the title is cut short by a zero byte at character 3"},
        {"ENEMY.GLD",
         [](std::vector<uint8_t>& b) {
             // Stage 1, enemy slot 1, x = -16.
             const size_t at = 737 + 1368 + 482;
             // x is stored low byte first: 0xF0, 0xFF read as a signed 16-bit value is -16, one
             // cell left of the grid.
             b[at] = 0xF0, b[at + 1] = 0xFF;
         },
         "area 1 stage 1: enemy slot 1 at pixel -16,80 is outside the grid"},
    };
    // Each spoilt file is written under its own name, so the expected line is prefixed with that
    // path and a colon.
    for (const Case& c : cases) {
        std::vector<uint8_t> spoilt = bytes;
        c.spoil(spoilt);
        const std::string path = tmp.path + "/" + c.name;
        ASSERT_TRUE(write_file(path, spoilt));
        std::string text;
        EXPECT_EQ(run(worldc + " check " + path, &text), 1) << c.name;
        EXPECT_NE(text.find(path + ": " + c.line + "\n"), std::string::npos) << c.name << ":\n" << text;
    }
    std::string missing;
    // A file that does not exist also ends with status 1.
    EXPECT_EQ(run(worldc + " check " + tmp.path + "/NONE.GLD", &missing), 1);
}

// The default world the build makes keeps every rule.
TEST(WorldCheck, DefaultWorldChecksClean) {
    std::string out;
    // G2_RUN_DIR and the file name are joined as string literals; status 0 means no errors, and
    // the next check means not even an area-level warning is printed.
    EXPECT_EQ(run(worldc + " check " G2_RUN_DIR "/world/GLIMBER2.GLD", &out), 0) << out;
    EXPECT_EQ(out.find(": area"), std::string::npos) << out;
}

// The build runs the same checks: an error stops it, and a dumped world that breaks rules
// still rebuilds byte for byte, its errors shown as warnings.
TEST(WorldCheck, BuildStopsOnErrorsAndDumpRebuildsLeniently) {
    TempDir tmp;
    TestWorld w;
    // The same enemy-on-a-wall error as the first rule case, now written to a file.
    TestWorld::set_enemy(w.stage(1), 0, 1, 7, 0);
    const std::string broken = tmp.path + "/BROKEN.GLD";
    ASSERT_TRUE(write_world(w.world, broken.c_str()));
    std::string out;
    // dump succeeds on a world with an error, and the sources it writes contain a "lenient" line
    // in world.txt, the line the sed command below removes.
    ASSERT_EQ(run(worldc + " dump " + broken + " " + tmp.path + "/src", &out), 0) << out;
    out.clear();
    EXPECT_EQ(run(worldc + " build " + tmp.path + "/src " + tmp.path + "/again.GLD", &out), 0) << out;
    // The build names the source file the problem came from, here the dumped stage 2 text, and
    // reports the error as a warning.
    EXPECT_NE(out.find("src/area1/stage2.txt: area 1 stage 2 cell 7,0: warning: enemy on a wall"), std::string::npos)
        << out;
    // Without the lenient line the same sources do not build.
    ASSERT_EQ(system(("sed -i '/^lenient$/d' " + tmp.path + "/src/world.txt").c_str()), 0);
    out.clear();
    // Without that line the same error fails the build with status 1, and access() then shows no
    // output file was written.
    EXPECT_EQ(run(worldc + " build " + tmp.path + "/src " + tmp.path + "/third.GLD", &out), 1) << out;
    EXPECT_NE(out.find("src/area1/stage2.txt: area 1 stage 2 cell 7,0: enemy on a wall"), std::string::npos) << out;
    EXPECT_NE(access((tmp.path + "/third.GLD").c_str(), F_OK), 0) << "nothing written";
    // Warnings alone do not stop it; the songs folder is checked when given.
    TestWorld fine;
    // A time of 20 is under 30: a warning only, so the build still succeeds.
    fine.stage(0).time = 20;
    ASSERT_TRUE(write_world(fine.world, broken.c_str()));
    ASSERT_EQ(run(worldc + " dump " + broken + " " + tmp.path + "/fine", &out), 0) << out;
    out.clear();
    EXPECT_EQ(run(worldc + " build " + tmp.path + "/fine " + tmp.path + "/fine.GLD", &out), 0) << out;
    EXPECT_NE(out.find("warning: time 20 s"), std::string::npos) << out;
    out.clear();
    // With --songs the music is looked up in that folder; the temporary folder has no song file
    // here, and the missing song stops the build with status 1.
    EXPECT_EQ(run(worldc + " build " + tmp.path + "/fine " + tmp.path + "/fine.GLD --songs " + tmp.path, &out), 1)
        << out;
    EXPECT_NE(out.find("music \"SONG\" not found"), std::string::npos) << out;
}

// dump then build gives back the same bytes except exactly the fields the loader cannot keep:
// a colour component above 63, a text cut by a zero byte, a music field of spaces, extra bytes.
TEST(WorldCheck, RoundTripNormalisesOnlyWhatTheLoaderCannotKeep) {
    TempDir tmp;
    // The default world must hold one header and at least one whole area, as the next size check
    // requires.
    std::vector<uint8_t> bytes = test_support::read_file(G2_RUN_DIR "/world/GLIMBER2.GLD");
    ASSERT_FALSE(bytes.empty());
    ASSERT_GT(bytes.size(), 737u + 5738u);
    const size_t area = 737;
    // Component 64 is above 63; after the round trip it reads back as 0.
    bytes[area + 30 + 3] = 64;            // colour 1, red
    memset(&bytes[area + 1358], ' ', 8);  // music of spaces
    // A zero at byte 10 leaves "GLI" of the 30-byte title; the 'X' at byte 36 after it does not
    // survive.
    bytes[7 + 3] = 0;                     // title cut after three characters
    bytes[7 + 29] = 'X';
    const size_t size = bytes.size();
    // size keeps the length before this extra byte, which the rebuilt file must match.
    bytes.push_back('x');
    const std::string odd = tmp.path + "/ODD.GLD";
    ASSERT_TRUE(write_file(odd, bytes));
    std::string out;
    ASSERT_EQ(run(worldc + " dump " + odd + " " + tmp.path + "/src", &out), 0) << out;
    out.clear();
    ASSERT_EQ(run(worldc + " build " + tmp.path + "/src " + tmp.path + "/again.GLD", &out), 0) << out;
    std::vector<uint8_t> again = test_support::read_file(tmp.path + "/again.GLD");
    ASSERT_FALSE(again.empty());
    ASSERT_EQ(again.size(), size) << "the extra byte is dropped";
    // Every byte outside the title tail (10..36), the one colour byte and the eight music bytes
    // must come back unchanged.
    for (size_t i = 0; i < size; i++) {
        const bool title = i >= 7 + 3 && i < 7 + 30;
        const bool colour = i == area + 30 + 3;
        const bool music = i >= area + 1358 && i < area + 1366;
        if (title || colour || music) continue;
        ASSERT_EQ(again[i], bytes[i]) << "byte " << i;
    }
    EXPECT_EQ(again[area + 30 + 3], 0);
    // A music field of spaces comes back as "none" padded with spaces to eight bytes.
    EXPECT_EQ(std::string(again.begin() + area + 1358, again.begin() + area + 1366), "none    ");
    // The cut title comes back as its three characters padded with 27 spaces.
    EXPECT_EQ(std::string(again.begin() + 7, again.begin() + 37), "GLI" + std::string(27, ' '));
}

// The start rule: an enemy nearer a start than 6 steps of open floor (8 for the fast kinds), or
// in a straight open lane to it, is a warning; one behind a block or far enough is not.
TEST(WorldCheck, EnemiesNearerAStartThanTheStartRuleAreWarned) {
    // Only row 5 is laid out; every other row is wall, so enemies and starts can only be on that
    // row.
    struct Case {
        const char* row;  // row 5 of a stage walled elsewhere; P the starts (both), digits enemies
        const char* warning;  // with %d for the player; "" for none
    } cases[] = {
        {"#P....1............#", "enemy slot 1 starts 5 steps from player %d's start (the start rule asks 6)"},
        {"#P.....1...........#", "enemy slot 1 starts in a straight open lane to player %d's start"},
        {"#P.o..1............#", ""},  // a block between: no open way, no lane
        {"#P.o....6..........#", ""},
        {"#P.....6...........#", "enemy slot 1 starts 6 steps from player %d's start (the start rule asks 8)"},
    };
    for (const Case& c : cases) {
        TestWorld w;
        Stage& st = w.stage(0);
        // The enemies are cleared first so the only enemies are the row's digits, from slot 0
        // upward: "slot 1" in the messages.
        memset(st.enemies, 0, sizeof st.enemies);
        int slot = 0;
        for (int row = 0; row < 12; ++row)
            for (int col = 0; col < 20; ++col) {
                // Both starts share the P cell, so each enemy is measured from both starts and
                // every warning appears twice.
                const char ch = row == 5 ? c.row[col] : '#';
                w.cell(0, col, row) = Cell{0, 1, static_cast<int8_t>(ch == '#' ? 1 : ch == 'o' ? 2 : 0), 0};
                if (ch >= '1' && ch <= '7') TestWorld::set_enemy(st, slot++, ch - '0', col, row);
                if (ch == 'P')
                    for (int p = 0; p < 2; ++p) {
                        st.player_start[p][0] = col * 16;
                        st.player_start[p][1] = row * 16;
                    }
            }
        WorldProblem found[64];
        const int n = check_world(w.world, nullptr, found, 64);
        int start_warnings = 0;
        for (int i = 0; i < n && i < 64; ++i) {
            // Only start-rule messages of area 1 stage 1 are counted; the "both players start"
            // problem, caused by the shared cell, is skipped.
            if (std::strstr(found[i].message, "start") == nullptr || found[i].area != 0 || found[i].stage != 0) continue;
            if (std::strstr(found[i].message, "both players start") != nullptr) continue;
            ++start_warnings;
            char want[160];
            // The running count fills in the player number, so the warning for player 1 must come
            // before the one for player 2.
            std::snprintf(want, sizeof want, c.warning, start_warnings);
            EXPECT_EQ(found[i].severity, problem_warning) << c.row;
            EXPECT_STREQ(found[i].message, want) << c.row;
        }
        // Worked numbers: an enemy at column 6 is 5 steps from P at column 1, under 6; at column 7
        // it is 6 steps but in an open lane; kind 6 at column 7 is 6 steps, under 8.
        EXPECT_EQ(start_warnings, c.warning[0] ? 2 : 0) << c.row;  // once for each player's start
    }
}

// check --play: a stage the skilled player cannot clear and one that kills a player who stands
// still are named; fair stages are not; a world that breaks the rules is not played.
TEST(WorldCheck, PlayNamesStagesTooHardOrUnsafeAtTheStart) {
    TempDir tmp;
    TestWorld w;
    // Same layout as above, but over all 12 given rows, and with the second start moved one cell
    // right.
    auto lay_out = [&](int s, const char* const rows[12]) {
        Stage& st = w.stage(s);
        memset(st.enemies, 0, sizeof st.enemies);
        int slot = 0;
        for (int row = 0; row < 12; ++row)
            for (int col = 0; col < 20; ++col) {
                const char c = rows[row][col];
                w.cell(s, col, row) = Cell{0, 1, static_cast<int8_t>(c == '#' ? 1 : c == 'o' ? 2 : 0), 0};
                if (c >= '1' && c <= '7') TestWorld::set_enemy(st, slot++, c - '0', col, row);
                if (c == 'P') {
                    st.player_start[0][0] = st.player_start[1][0] = col * 16;
                    st.player_start[0][1] = st.player_start[1][1] = row * 16;
                }
            }
        // 16 pixels is one cell, so player 2 starts at the next column and is not on player 1's
        // cell.
        st.player_start[1][0] += 16;  // the second start on the next cell
    };
    // A corridor: the block pushed along it crushes the walker, who can never pass it.
    const char* const corridor[12] = {
        "####################", "#P.o.......1.......#", "####################", "####################",
        "####################", "####################", "####################", "####################",
        "####################", "####################", "####################", "####################",
    };
    // An open room with runners and no block: nobody can win it.
    const char* const hopeless[12] = {
        "####################", "#P.................#", "#..................#", "#..................#",
        "#..........6.....6.#", "#..................#", "#......6...........#", "#..........6.....6.#",
        "#..................#", "#.....6............#", "#..................#", "####################",
    };
    // A short corridor with a runner: it is on the start as soon as the start's shield is gone.
    const char* const cramped[12] = {
        "####################", "#P..6.##############", "####################", "####################",
        "####################", "####################", "####################", "####################",
        "####################", "####################", "####################", "####################",
    };
    // Stages 1, 4 and 5 use the corridor, whose block lies between the start and the walker; stage
    // 2 is the hopeless room and stage 3 the cramped one.
    lay_out(0, corridor);
    lay_out(1, hopeless);
    lay_out(2, cramped);
    lay_out(3, corridor);
    lay_out(4, corridor);
    const std::string path = tmp.path + "/PLAY.GLD";
    ASSERT_TRUE(write_world(w.world, path.c_str()));
    ASSERT_TRUE(write_file(tmp.path + "/SONG.MID", std::vector<uint8_t>{0}));
    std::string out;
    // Warnings only, so status 0 even for the cramped stage.
    ASSERT_EQ(run(worldc + " check " + path, &out), 0) << out;
    // The rules alone find only the cramped stage's runner, nearer both starts than the start rule
    // allows.
    EXPECT_EQ(out, path + ": area 1 stage 3 cell 4,1: warning: enemy slot 1 starts 3 steps from player 1's start "
                          "(the start rule asks 8)\n" +
                   path + ": area 1 stage 3 cell 4,1: warning: enemy slot 1 starts 2 steps from player 2's start "
                          "(the start rule asks 8)\n");
    out.clear();
    // --play adds the play results on top of the rules' lines and still ends with 0 when all are
    // warnings.
    ASSERT_EQ(run(worldc + " check " + path + " --play", &out), 0) << out;
    EXPECT_NE(out.find(path + ": area 1 stage 2: warning: the skilled player clears it in 0 of 8 runs\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find(path + ": area 1 stage 3: warning: a player who stands still loses a life 4."),
              std::string::npos)
        << out;
    // The three corridor stages get no line of their own, from the rules or from play.
    for (const char* fair : {"stage 1:", "stage 4:", "stage 5:"}) EXPECT_EQ(out.find(fair), std::string::npos) << out;

    // A world with an error is not played.
    w.cell(0, 0, 5).solid = cell_open;
    w.cell(0, 1, 5).solid = cell_open;
    w.stage(0).enemies[1].x = 0;  // an enemy on the wall of the border
    w.stage(0).enemies[1].y = 0;
    w.stage(0).enemies[1].kind = enemy_walker;
    ASSERT_TRUE(write_world(w.world, path.c_str()));
    out.clear();
    EXPECT_EQ(run(worldc + " check " + path + " --play", &out), 1) << out;
    EXPECT_NE(out.find("not played"), std::string::npos) << out;
    // No skilled-player line appears, since stage 2's play result is no longer printed.
    EXPECT_EQ(out.find("skilled player"), std::string::npos) << out;
}
