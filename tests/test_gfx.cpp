// Tests of the palettes, the font and the drawing primitives on the 320 x 200 screen surface.
#include "gfx/gfx.h"
#include "shell/shell.h"
#include "world/world_file.h"
#include "file_faults.h"
#include "test_support.h"
#include "log_capture.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <memory>
#include <vector>

namespace {

// Screen surface with a palette of distinct colours, a small font and a sprite sheet whose
// palette equals the screen's, so that copies keep their indices.
struct Screen : ::testing::Test {
    SDL_Color colours[256];
    void SetUp() override {
        for (int i = 0; i < 256; ++i)
            colours[i] =
                SDL_Color{static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i), static_cast<uint8_t>(i * 7), 0};
        std::memcpy(game_palette, colours, sizeof colours);
        ASSERT_TRUE(create_screen_surface());
        clear_screen();
        std::memset(font_glyphs, 0, sizeof font_glyphs);
        // 'A' (code 65): a full top row, a single left pixel in rows 1..6, a full bottom row.
        uint8_t* a = &font_glyphs[(65 - 32) * 8];
        a[0] = 0xFF;
        for (int r = 1; r < 7; ++r) a[r] = 0x80;
        a[7] = 0xFF;
        // '-' and the digits 2 and 5: one distinct pixel each, so their places show.
        font_glyphs[('-' - 32) * 8 + 3] = 0x80;
        font_glyphs[('2' - 32) * 8 + 2] = 0x40;
        font_glyphs[('5' - 32) * 8 + 5] = 0x20;
    }
    void TearDown() override {
        SDL_FreeSurface(screen_surface);
        screen_surface = nullptr;
        if (sprite_sheet) SDL_FreeSurface(sprite_sheet);
        sprite_sheet = nullptr;
    }
    // A 320 x 192 sheet: every pixel of sprite i holds (i + 1) & 255, except the given
    // top-left pixel that sets the colour key.
    void make_sheet(uint8_t top_left) {
        SDL_Surface* sheet = SDL_CreateRGBSurface(0, 320, 192, 8, 0, 0, 0, 0);
        SDL_SetPaletteColors(sheet->format->palette, colours, 0, 256);
        uint8_t* p = static_cast<uint8_t*>(sheet->pixels);
        for (int y = 0; y < 192; ++y)
            for (int x = 0; x < 320; ++x)
                p[y * sheet->pitch + x] = static_cast<uint8_t>((x / 16 + 20 * (y / 16) + 1) & 255);
        p[0] = top_left;
        set_sprite_sheet(sheet);
    }
    int count(int colour) {
        int n = 0;
        for (int y = 0; y < screen_height; ++y)
            for (int x = 0; x < screen_width; ++x) n += get_pixel(x, y) == colour;
        return n;
    }
    std::vector<uint8_t> snapshot() {
        std::vector<uint8_t> bytes;
        for (int y = 0; y < screen_height; ++y)
            for (int x = 0; x < screen_width; ++x) bytes.push_back(static_cast<uint8_t>(get_pixel(x, y)));
        return bytes;
    }
};

// A file of the given bytes in a scratch folder of this test program's own.
std::string temp_file(const char* name, const std::vector<uint8_t>& bytes) {
    static test_support::TempDir scratch("g2gfx");
    const std::string path = scratch / name;
    test_support::write_file(path, bytes);
    return path;
}

}  // namespace

TEST(Palette, SixBitComponentsAreScaledAndWrapAt8Bits) {
    std::vector<uint8_t> bytes(768, 0);
    bytes[0] = 63;     // 252
    bytes[1] = 64;     // wraps to 0
    bytes[2] = 1;      // 4
    bytes[3] = 65;     // wraps to 4
    bytes[765] = 255;  // 1020 & 255 = 252
    const std::string path = temp_file("test_gfx_palette.pal", bytes);
    SDL_Color table[256];
    ASSERT_EQ(read_palette_file(path.c_str(), table, 256), 768);
    EXPECT_EQ(table[0].r, 252);
    EXPECT_EQ(table[0].g, 0);
    EXPECT_EQ(table[0].b, 4);
    EXPECT_EQ(table[1].r, 4);
    EXPECT_EQ(table[255].r, 252);
    std::remove(path.c_str());
}

TEST(Palette, ShortAndMissingFilesAreReported) {
    const std::string path = temp_file("test_gfx_short.pal", std::vector<uint8_t>(10, 63));
    SDL_Color table[256];
    std::memset(table, 7, sizeof table);
    EXPECT_EQ(read_palette_file(path.c_str(), table, 300), 10);  // count capped at 256
    EXPECT_EQ(table[2].r, 252);
    EXPECT_EQ(table[3].r, 252);
    EXPECT_EQ(table[3].g, 0);  // byte 10 is not there: black, never stale memory
    EXPECT_EQ(table[3].b, 0);
    EXPECT_EQ(table[255].r, 0);
    EXPECT_EQ(read_palette_file("no/such/file.pal", table, 256), -1);
    EXPECT_EQ(read_font_file("no/such/font.dat"), -1);
    std::remove(path.c_str());
}

TEST_F(Screen, GradientTextRunsFromColourToColourPlus7) {
    draw_text("A", 10, 20, 56);
    for (int k = 0; k < 8; ++k) {
        EXPECT_EQ(get_pixel(10 + k, 20), 56);
        EXPECT_EQ(get_pixel(10 + k, 27), 63);
    }
    EXPECT_EQ(get_pixel(10, 23), 59);
    EXPECT_EQ(get_pixel(11, 23), 0);  // clear bits leave the screen alone
    draw_text("A", 100, 20, 250);     // colour + row wraps at 8 bits
    EXPECT_EQ(get_pixel(100, 27), 1);
    draw_text_flat("AA", 200, 50, 9);
    EXPECT_EQ(get_pixel(200, 57), 9);
    EXPECT_EQ(get_pixel(208, 51), 9);  // the pen advances 8 pixels
    EXPECT_EQ(count(9), 2 * 22);
}

TEST_F(Screen, CentredTextPositions) {
    struct Case {
        int length;
        int x;
    };
    const Case cases[] = {{40, 0}, {1, 156}, {21, 76}, {2, 152}, {0, 160}};
    for (const Case& c : cases) {
        std::string text(c.length, 'A');
        EXPECT_EQ(centred_text_x(text.c_str()), c.x) << c.length;
    }
    draw_text_centred("A", 100, 30, 255);
    EXPECT_EQ(get_pixel(156, 100), 30);
    EXPECT_EQ(get_pixel(155, 100), 0);
    EXPECT_EQ(count(30), 22);  // shadow 255: the text alone
}

TEST_F(Screen, ShadowShowsBelowAndRightOfTheStrokes) {
    draw_text_centred("A", 50, 30, 252);
    // Ink of the glyph: top row y 50 and bottom row y 57 (x 156..163), left column x 156.
    const struct {
        int x, y, colour;
    } expected[] = {
        {156, 53, 30},  {157, 53, 252}, {158, 53, 0},   {155, 53, 0},    // right of the left column
        {163, 50, 30},  {164, 50, 252}, {163, 51, 252}, {163, 49, 0},    // top row
        {163, 58, 252}, {164, 57, 252}, {164, 58, 0},   {156, 58, 252},  // bottom row
        {157, 51, 252},  // below the top row and right of the column at once
    };
    for (const auto& e : expected) EXPECT_EQ(get_pixel(e.x, e.y), e.colour) << e.x << "," << e.y;
}

TEST_F(Screen, NumbersAreDrawnFourBelowTheirColour) {
    draw_number(-25, 10, 10, 12);
    EXPECT_EQ(get_pixel(10, 13), 8);  // '-'
    EXPECT_EQ(get_pixel(19, 12), 8);  // '2'
    EXPECT_EQ(get_pixel(28, 15), 8);  // '5'
    EXPECT_EQ(count(8), 3);
    EXPECT_EQ(count(12), 0);
}

TEST_F(Screen, LineClipping) {
    struct Case {
        int x1, y1, x2, y2;
        int pixels;  // how many pixels the line sets
        int px, py;  // one pixel that must be set (-1: none)
    };
    const Case cases[] = {
        {5, 5, 5, 5, 1, 5, 5},
        {-5, 10, 400, 10, 320, 319, 10},
        {400, 10, -5, 10, 320, 0, 10},
        {320, 0, 320, 199, 0, -1, -1},
        {-1, 0, -1, 199, 0, -1, -1},
        {0, -1, 319, -1, 0, -1, -1},
        {0, 200, 319, 200, 0, -1, -1},
        {7, -50, 7, 500, 200, 7, 199},
        {7, 250, 7, 210, 0, -1, -1},
        {-10, -10, 10, 10, 11, 10, 10},
        {0, 0, 3, 1, 4, 3, 1},
        {310, 190, 330, 210, 10, 319, 199},
        {-100000, 5, 100000, 6, 320, 0, 5},
    };
    for (const Case& c : cases) {
        clear_screen();
        draw_line(c.x1, c.y1, c.x2, c.y2, 77);
        EXPECT_EQ(count(77), c.pixels) << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2;
        if (c.px >= 0) {
            EXPECT_EQ(get_pixel(c.px, c.py), 77);
        }
    }
}

TEST_F(Screen, DiagonalCoversBothEnds) {
    draw_line(2, 3, 12, 7, 5);
    EXPECT_EQ(get_pixel(2, 3), 5);
    EXPECT_EQ(get_pixel(12, 7), 5);
    EXPECT_EQ(count(5), 11);  // one pixel per column of the longer axis
}

TEST_F(Screen, NothingDrawnOffScreenLeavesTheSurfaceUsable) {
    const std::vector<uint8_t> before = snapshot();
    draw_line(320, 5, 320, 100, 9);
    draw_line(5, -1, 100, -1, 9);
    put_pixel(320, 0, 9);
    put_pixel(0, -1, 9);
    put_pixel(-1, 0, 9);
    put_pixel(0, 200, 9);
    EXPECT_EQ(snapshot(), before);
    make_sheet(0);
    draw_sprite(0, 0, 0);
    EXPECT_EQ(get_pixel(1, 1), 1);
    put_pixel(319, 199, 9);
    EXPECT_EQ(get_pixel(319, 199), 9);
}

TEST_F(Screen, BoxOutline) {
    draw_box(10, 20, 30, 25, 83);
    EXPECT_EQ(count(83), 2 * 21 + 2 * 4);
    EXPECT_EQ(get_pixel(10, 20), 83);
    EXPECT_EQ(get_pixel(30, 25), 83);
    EXPECT_EQ(get_pixel(20, 22), 0);
}

TEST_F(Screen, SpriteAddressingAndEdgeClipping) {
    make_sheet(0);
    draw_sprite(21, 100, 100);  // the square at (16, 16): value 22
    EXPECT_EQ(get_pixel(100, 100), 22);
    EXPECT_EQ(get_pixel(115, 115), 22);
    EXPECT_EQ(get_pixel(116, 100), 0);
    draw_sprite(20, 100, 150);  // the square at (0, 16): value 21
    EXPECT_EQ(get_pixel(100, 150), 21);
    clear_screen();
    draw_sprite(3, -10, 50);  // only the right six columns show
    EXPECT_EQ(count(4), 6 * 16);
    EXPECT_EQ(get_pixel(5, 50), 4);
    EXPECT_EQ(get_pixel(6, 50), 0);
    clear_screen();
    draw_sprite(3, 310, 190);
    EXPECT_EQ(count(4), 10 * 10);
    clear_screen();
    draw_sprite(3, -20, 0);
    draw_sprite(3, 0, 300);
    draw_sprite(-1, 0, 0);
    draw_sprite(400, 0, 0);  // below the sheet's last row
    EXPECT_EQ(count(0), 320 * 200);
}

TEST_F(Screen, ColourKeyIsTheSheetsTopLeftPixel) {
    // Top-left 0: index 0 is transparent everywhere on the sheet.
    make_sheet(0);
    EXPECT_EQ(sprite_sheet->pixels != nullptr, true);
    static_cast<uint8_t*>(sprite_sheet->pixels)[5] = 0;  // a key pixel inside sprite 0
    put_pixel(5, 0, 99);
    draw_sprite(0, 0, 0);
    EXPECT_EQ(get_pixel(5, 0), 99);
    EXPECT_EQ(get_pixel(6, 0), 1);
    SDL_FreeSurface(sprite_sheet);
    sprite_sheet = nullptr;
    // Top-left 200: index 200 is left out and index 0 is ink.
    make_sheet(200);
    uint8_t* p = static_cast<uint8_t*>(sprite_sheet->pixels);
    p[1] = 0;
    p[2] = 200;
    clear_screen();
    put_pixel(0, 0, 99);
    put_pixel(1, 0, 99);
    put_pixel(2, 0, 99);
    draw_sprite(0, 0, 0);
    EXPECT_EQ(get_pixel(0, 0), 99);
    EXPECT_EQ(get_pixel(1, 0), 0);
    EXPECT_EQ(get_pixel(2, 0), 99);
    EXPECT_EQ(get_pixel(3, 0), 1);
}

TEST_F(Screen, ImagesKeepTheirColoursNotTheirIndices) {
    SDL_Surface* image = SDL_CreateRGBSurface(0, 320, 200, 8, 0, 0, 0, 0);
    SDL_Color own[2] = {colours[40], colours[41]};  // the image's 0 and 1 are screen 40 and 41
    SDL_SetPaletteColors(image->format->palette, own, 0, 2);
    SDL_FillRect(image, nullptr, 1);
    copy_image(image);
    EXPECT_EQ(get_pixel(0, 0), 41);
    EXPECT_EQ(get_pixel(319, 199), 41);
    copy_image(nullptr);  // an image that failed to load draws nothing
    EXPECT_EQ(get_pixel(0, 0), 41);
    SDL_FreeSurface(image);
}

TEST_F(Screen, AreaGraphicsReplaceSprites235To239AndColours240To255) {
    make_sheet(0);
    TileImage tiles{};
    tiles.width = 16;
    tiles.height = 80;
    for (int i = 0; i < 16 * 80; ++i) tiles.pixels[i] = static_cast<uint8_t>(240 + i / 256);
    Area area{};
    area.tiles = &tiles;
    for (int i = 0; i < 16; ++i) area.palette[i] = Colour{static_cast<uint8_t>(4 * i), 8, 12, 0};
    install_area_graphics(area);
    SDL_Color screen_colour = screen_surface->format->palette->colors[243];
    SDL_Color sheet_colour = sprite_sheet->format->palette->colors[243];
    EXPECT_EQ(screen_colour.r, 12);
    EXPECT_EQ(sheet_colour.r, 12);
    EXPECT_EQ(screen_surface->format->palette->colors[239].r, 239);  // below 240 untouched
    for (int i = 0; i < 5; ++i) {
        clear_screen();
        draw_sprite(235 + i, 0, 0);
        EXPECT_EQ(get_pixel(0, 0), 240 + i) << i;
        EXPECT_EQ(get_pixel(15, 15), 240 + i) << i;
    }
    clear_screen();
    draw_sprite(234, 0, 0);  // its neighbour keeps its picture
    EXPECT_EQ(get_pixel(0, 0), 235);
}

namespace {

// A data folder of minimal but valid files in a scratch directory; the test runs load_assets
// there after damaging one file.
struct AssetFolder : ::testing::Test {
    std::unique_ptr<test_support::TempDir> folder;
    std::string root;
    char previous[1024] = {};
    void SetUp() override {
        folder = std::make_unique<test_support::TempDir>("g2assets");
        ASSERT_TRUE(folder->ok());
        root = folder->path;
        ASSERT_EQ(mkdir((root + "/data").c_str(), 0755), 0);
        test_support::write_file(root + "/data/palette0.pal", std::vector<uint8_t>(768, 10));
        test_support::write_file(root + "/data/palette4.pal", std::vector<uint8_t>(768, 20));
        test_support::write_file(root + "/data/font.dat", std::vector<uint8_t>(1792, 0x81));
        save_bmp("logo.bmp", 320, 200, 1);
        save_bmp("title.bmp", 320, 200, 2);
        save_bmp("theend.bmp", 320, 200, 3);
        save_bmp("sprites.bmp", 320, 192, 7);
        ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    }
    void TearDown() override {
        ASSERT_EQ(chdir(previous), 0);
        for (SDL_Surface** s : {&logo_image, &title_image, &ending_image, &sprite_sheet, &screen_surface}) {
            if (*s) SDL_FreeSurface(*s);
            *s = nullptr;
        }
        folder.reset();
    }
    void save_bmp(const char* name, int w, int h, uint8_t value) {
        SDL_Surface* s = SDL_CreateRGBSurface(0, w, h, 8, 0, 0, 0, 0);
        SDL_FillRect(s, nullptr, value);
        SDL_SaveBMP(s, (root + "/data/" + name).c_str());
        SDL_FreeSurface(s);
    }
    int load_in_folder(std::string* printed) {
        EXPECT_EQ(chdir(root.c_str()), 0);
        capture_log();
        const int status = load_assets();
        *printed = captured_log();
        return status;
    }
};

}  // namespace

TEST_F(AssetFolder, CompleteFolderLoads) {
    std::string printed;
    EXPECT_EQ(load_in_folder(&printed), 0);
    EXPECT_EQ(game_palette[5].r, 40);
    EXPECT_EQ(menu_palette[5].r, 80);
    EXPECT_EQ(font_glyphs[1791], 0x81);
    ASSERT_NE(sprite_sheet, nullptr);
    Uint32 key = 0;
    EXPECT_EQ(SDL_GetColorKey(sprite_sheet, &key), 0);
    EXPECT_EQ(key, 7u);
    ASSERT_NE(screen_surface, nullptr);
    EXPECT_EQ(screen_surface->format->palette->colors[5].r, 40);
    EXPECT_EQ(printed.find("data/"), std::string::npos) << printed;
}

TEST_F(AssetFolder, MissingOrShortFilesAreNamedAndEndTheProgram) {
    struct Case {
        const char* file;
        size_t keep;  // bytes kept; 0 removes the file
        int status;
    };
    const Case cases[] = {
        {"palette0.pal", 0, 5}, {"palette4.pal", 767, 5}, {"font.dat", 1000, 6}, {"font.dat", 0, 6},
        {"logo.bmp", 0, 7},     {"logo.bmp", 500, 7},     {"sprites.bmp", 0, 8}, {"sprites.bmp", 40, 8},
    };
    for (const Case& c : cases) {
        TearDown();
        SetUp();
        const std::string path = root + "/data/" + c.file;
        if (c.keep == 0) {
            std::remove(path.c_str());
        } else {
            ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(c.keep)), 0);
        }
        std::string printed;
        EXPECT_EQ(load_in_folder(&printed), c.status) << c.file << " " << c.keep;
        EXPECT_NE(printed.find(std::string("data/") + c.file), std::string::npos) << printed;
    }
}

TEST_F(AssetFolder, PipesAndFoldersAreNamedAndTakenAsMissing) {
    // A pipe in data/ would hold start-up up for good: it is named, then it is a missing file
    // (the program ends for a file it needs, an effect stays silent, a picture stays empty).
    struct Case {
        const char* file;
        bool folder;
        int status;
    };
    const Case cases[] = {
        {"palette0.pal", false, 5}, {"font.dat", false, 6},  {"logo.bmp", false, 7},
        {"sprites.bmp", true, 8},   {"title.bmp", false, 0}, {"snd5.wav", false, 0},
    };
    for (const Case& c : cases) {
        TearDown();
        SetUp();
        const std::string path = root + "/data/" + c.file;
        std::remove(path.c_str());
        ASSERT_EQ(c.folder ? mkdir(path.c_str(), 0700) : mkfifo(path.c_str(), 0600), 0);
        std::string expected = std::string("Data file data/") + c.file + " is not a regular file\n";
        if (c.status != 0) expected += std::string("Missing or damaged data file: data/") + c.file + "\n";
        const int status = exit_status_within(10, [&] {
            std::string printed;
            if (load_in_folder(&printed) != c.status) return 1;
            return printed == expected ? 0 : 2;
        });
        EXPECT_EQ(status, 0) << c.file;
    }
}

TEST_F(AssetFolder, OptionalPicturesMayBeMissing) {
    std::remove((root + "/data/title.bmp").c_str());
    std::remove((root + "/data/theend.bmp").c_str());
    std::string printed;
    EXPECT_EQ(load_in_folder(&printed), 0);
    EXPECT_EQ(title_image, nullptr);
    EXPECT_EQ(ending_image, nullptr);
}
