// Tests of worldc render and sheet: the pixels of a wall, a block, an open floor and a player start.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../tools/common/image_io.h"
#include "world/world_file.h"

#include "tool_run.h"

namespace {

const std::string worldc = G2_BINARY_DIR "/tools/worldc/worldc";
const std::string data = " --data " G2_RUN_DIR "/data";

// One area whose tiles are flat colours: wall red, block green, floors blue. Stage 1 is a walled
// room with a block at 5,5, a walker at 10,5 and the players at 1,1 and 18,10.
struct FlatWorld {
    World world{};
    Area area{};
    TileImage tiles{};
    FlatWorld() {
        world.area_count = 1;
        world.areas = &area;
        snprintf(world.title, sizeof world.title, "FLAT");
        memset(world.passwords, ' ', sizeof world.passwords);
        memcpy(world.passwords[0], "FLAT", 4);
        snprintf(area.name, sizeof area.name, "FLAT ROOM");
        area.text_colour = 22;
        area.tiles = &tiles;
        area.palette[1] = Colour{252, 0, 0, 0};
        area.palette[2] = Colour{0, 252, 0, 0};
        area.palette[3] = Colour{0, 0, 252, 0};
        for (int p = 0; p < 1280; p++) tiles.pixels[p] = static_cast<uint8_t>(p < 256 ? 241 : p < 512 ? 242 : 243);
        for (Stage& s : area.stages) {
            for (int c = 0; c < 240; c++) {
                const int col = c % 20, row = c / 20;
                const bool border = col == 0 || row == 0 || col == 19 || row == 11;
                s.cells[c] = Cell{0, 1, static_cast<int8_t>(border ? 1 : 0), 0};
            }
            s.cells[5 * 20 + 5].solid = cell_block;
            s.time = 120;
            EnemyEntry& e = s.enemies[0];
            e.x = 160;
            e.y = 80;
            e.kind = enemy_walker;
            e.dir = dir_none;
            s.player_start[0][0] = 16;
            s.player_start[0][1] = 16;
            s.player_start[1][0] = 288;
            s.player_start[1][1] = 160;
        }
    }
};

struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
    uint32_t at(int x, int y) const {
        const uint8_t* p = &rgb[3 * (size_t(y) * width + x)];
        return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    }
    // Pixels of the 16 x 16 cell (col, row) that differ from `colour`.
    int cell_pixels_not(int left, int top, int col, int row, uint32_t colour) const {
        int n = 0;
        for (int y = 0; y < 16; y++)
            for (int x = 0; x < 16; x++) n += at(left + col * 16 + x, top + row * 16 + y) != colour;
        return n;
    }
};

constexpr uint32_t red = 0xFC0000, green = 0x00FC00, blue = 0x0000FC;

}  // namespace

TEST(WorldRender, StageShowsWallsBlocksFloorsAndStarts) {
    TempDir tmp;
    FlatWorld w;
    const std::string gld = tmp.path + "/FLAT.GLD", png = tmp.path + "/stage.png";
    ASSERT_TRUE(write_world(w.world, gld.c_str()));
    std::string out;
    ASSERT_EQ(run(worldc + " render " + gld + " 1 1 " + png + data, &out), 0) << out;
    Picture pic;
    ASSERT_TRUE(img::read_png_rgb(png, pic.width, pic.height, pic.rgb));
    ASSERT_EQ(pic.width, 320);
    ASSERT_EQ(pic.height, 200);
    EXPECT_EQ(pic.cell_pixels_not(0, 0, 0, 0, red), 0) << "the corner wall is the wall tile";
    EXPECT_EQ(pic.cell_pixels_not(0, 0, 5, 5, green), 0) << "the block is the block tile";
    EXPECT_EQ(pic.cell_pixels_not(0, 0, 8, 3, blue), 0) << "an open cell is floor 1";
    EXPECT_GT(pic.cell_pixels_not(0, 0, 5, 6, blue), 0) << "the block casts its shadow below";
    EXPECT_GT(pic.cell_pixels_not(0, 0, 18, 10, blue), 40) << "player 2 stands at its start";
    EXPECT_GT(pic.cell_pixels_not(0, 0, 10, 5, blue), 40) << "the walker stands at its start";
    int lit = 0;
    for (int x = 0; x < 320; x++) lit += pic.at(x, 195) != 0;
    EXPECT_GT(lit, 20) << "the status line is drawn";
}

// Every stage on one sheet: the world's first stage appears under its label, hostile requests fail.
TEST(WorldRender, SheetHoldsEveryStageAndBadRequestsFail) {
    TempDir tmp;
    FlatWorld w;
    const std::string gld = tmp.path + "/FLAT.GLD", png = tmp.path + "/sheet.png";
    ASSERT_TRUE(write_world(w.world, gld.c_str()));
    std::string out;
    ASSERT_EQ(run(worldc + " sheet " + gld + " " + png + data, &out), 0) << out;
    Picture pic;
    ASSERT_TRUE(img::read_png_rgb(png, pic.width, pic.height, pic.rgb));
    ASSERT_GE(pic.width, 5 * 320);
    // Each stage's block stands somewhere on the sheet at a pixel-perfect green square.
    int blocks = 0;
    for (int y = 0; y + 16 <= pic.height; y++)
        for (int x = 0; x + 16 <= pic.width; x++)
            if (pic.at(x, y) == green && pic.cell_pixels_not(x, y, 0, 0, green) == 0) {
                blocks++;
                x += 15;
            }
    EXPECT_EQ(blocks, 5);

    struct Case {
        std::string args;
        const char* says;
    } cases[] = {
        {"render " + gld + " 2 1 " + png, "no area 2"},
        {"render " + gld + " 1 6 " + png, "no stage 6"},
        {"render " + gld + " 1 x " + png, "no stage x"},
        {"render " + tmp.path + "/NONE.GLD 1 1 " + png, "cannot be read"},
        {"render " + gld + " 1 1 " + tmp.path + "/no/such/dir.png", "cannot write"},
        {"sheet " + gld + " " + png + " --data " + tmp.path, "missing"},
    };
    for (const Case& c : cases) {
        std::string text;
        EXPECT_EQ(run(worldc + " " + c.args + (c.args.find("--data") == std::string::npos ? data : ""), &text), 1)
            << c.args;
        EXPECT_NE(text.find(c.says), std::string::npos) << c.args << ":\n" << text;
    }
}

// What check finds is marked on the sheet: the cell of an enemy on a wall is framed in red.
TEST(WorldRender, SheetFramesProblemCells) {
    TempDir tmp;
    FlatWorld w;
    w.area.stages[1].enemies[1].x = 64;  // on the top wall of stage 2, cell 4,0
    w.area.stages[1].enemies[1].y = 0;
    w.area.stages[1].enemies[1].kind = enemy_roller;
    const std::string gld = tmp.path + "/FLAT.GLD", png = tmp.path + "/sheet.png";
    ASSERT_TRUE(write_world(w.world, gld.c_str()));
    std::string out;
    ASSERT_EQ(run(worldc + " sheet " + gld + " " + png + data, &out), 0) << out;
    Picture pic;
    ASSERT_TRUE(img::read_png_rgb(png, pic.width, pic.height, pic.rgb));
    // Stage 2's picture: its block (green, cell 5,5) gives its corner.
    int left = -1, top = -1;
    for (int y = 0; y + 16 <= pic.height && left < 0; y++)
        for (int x = 330; x + 16 <= pic.width; x++)
            if (pic.cell_pixels_not(x, y, 0, 0, green) == 0) {
                left = x - 5 * 16;
                top = y - 5 * 16;
                break;
            }
    ASSERT_GE(left, 0);
    EXPECT_EQ(pic.at(left + 4 * 16, top), 0xFF3030u) << "frame of cell 4,0";
    int red_pixels = 0;
    for (int y = 0; y < top; y++)
        for (int x = left; x < left + 320; x++) red_pixels += pic.at(x, y) == 0xFF3030u;
    EXPECT_GT(red_pixels, 0) << "the label counts the error";
    int elsewhere = 0;
    for (int y = 0; y < pic.height; y++)
        for (int x = 0; x < left - 8; x++) elsewhere += pic.at(x, y) == 0xFF3030u;
    EXPECT_EQ(elsewhere, 0) << "stage 1 keeps every rule: nothing marked";
}
