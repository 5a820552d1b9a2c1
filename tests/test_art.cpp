// Checks of the built data files: sprite sheet, palettes, font, pictures and sound effects.
#include <SDL.h>
#include <gtest/gtest.h>

#include "world/world_file.h"
#include "test_support.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

std::string data_path(const char* name) { return std::string(G2_RUN_DIR) + "/data/" + name; }

// Owns a surface loaded from the data folder; s stays null when loading fails, and each test
// asserts on that before calling at.
struct Surface {
    SDL_Surface* s = nullptr;
    explicit Surface(const char* name) { s = SDL_LoadBMP(data_path(name).c_str()); }
    ~Surface() {
        if (s) SDL_FreeSurface(s);
    }
    // Reads one palette index, which presumes an 8-bit surface with one byte per pixel; rows are
    // stepped by pitch, which may be wider than the picture.
    uint8_t at(int x, int y) const { return static_cast<const uint8_t*>(s->pixels)[y * s->pitch + x]; }
};

// Reads a raw palette of 256 entries of three bytes each, so any file that is not exactly 768
// bytes leaves ok false and the table zeroed.
struct Palette {
    uint8_t rgb[256][3] = {};
    bool ok = false;
    explicit Palette(const char* name) {
        std::vector<uint8_t> b = test_support::read_file(data_path(name));
        if (b.size() != 768) return;
        std::memcpy(rgb, b.data(), 768);
        ok = true;
    }
    // Perceived brightness 0..63.
    double luma(int i) const { return 0.299 * rgb[i][0] + 0.587 * rgb[i][1] + 0.114 * rgb[i][2]; }
};

// Sprite i of the sheet as 256 palette indices.
std::vector<uint8_t> sprite(const Surface& sheet, int i) {
    // Sprite i sits at column i % 20 and row i / 20: sprite 45, for example, starts at x = 16 * 5
    // = 80 and y = 16 * 2 = 32; pixels are pushed row by row.
    std::vector<uint8_t> p;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) p.push_back(sheet.at(16 * (i % 20) + x, 16 * (i / 20) + y));
    return p;
}

// The sheet is a grid of 16 x 16 sprites, 20 to a row, so 320 pixels give the width and the 240
// sprites drawn by the game need 12 rows, that is 192 pixels; index 0 at the top-left corner is
// the transparent colour the other tests compare against.
TEST(ArtSheet, IsAnEightBitSheetOfAtLeast320x192WithTheKeyTopLeft) {
    Surface sheet("sprites.bmp");
    ASSERT_NE(sheet.s, nullptr) << SDL_GetError();
    EXPECT_EQ(sheet.s->format->BitsPerPixel, 8);
    EXPECT_GE(sheet.s->w, 320);
    EXPECT_GE(sheet.s->h, 192);
    EXPECT_EQ(sheet.at(0, 0), 0) << "the colour key (top-left pixel) is index 0";
}

TEST(ArtSheet, EverySpriteTheGameDrawsHasInk) {
    Surface sheet("sprites.bmp");
    ASSERT_NE(sheet.s, nullptr);
    const uint8_t key = sheet.at(0, 0);
    // Every index 0..239 is drawn somewhere: heroes, enemies, dying enemies, shots, stunned
    // heroes, bursts, vanishing items, items, clouds, chasers, debris, shadows and tiles.
    for (int i = 0; i < 240; ++i) {
        // Counts the pixels that differ from the key colour; a sprite made only of the key would
        // be drawn as nothing.
        int ink = 0;
        for (uint8_t v : sprite(sheet, i)) ink += v != key;
        EXPECT_GT(ink, 0) << "sprite " << i << " is empty";
    }
}

TEST(ArtSheet, AreaColoursAppearOnlyInTheDefaultTiles) {
    // Entries 240..255 are replaced by each area's colours, so only the tiles may use them.
    Surface sheet("sprites.bmp");
    ASSERT_NE(sheet.s, nullptr);
    // Sprites from 235 up are left out, so they alone may use the entries 240 and above.
    for (int i = 0; i < 235; ++i)
        for (uint8_t v : sprite(sheet, i)) ASSERT_LT(v, 240) << "sprite " << i << " uses area colour " << int(v);
}

TEST(ArtSheet, AnimationFramesDiffer) {
    Surface sheet("sprites.bmp");
    ASSERT_NE(sheet.s, nullptr);
    // Groups of sprites shown one after another as one animation; each must differ from the others.
    struct Group {
        const char* what;
        int first, count, step;
    };
    // Each group is first, count and step: frame k is sprite first + k * step, so "dying kind 1"
    // compares sprites 136, 143, 150 and 157; every pair in a group is checked, not only
    // neighbours.
    const Group groups[] = {
        {"hero 1 down", 0, 4, 1},
        {"hero 1 left", 4, 4, 1},
        {"hero 1 up", 8, 4, 1},
        {"hero 1 right", 12, 4, 1},
        {"hero 1 cheer", 16, 4, 1},
        {"hero 2 down", 20, 4, 1},
        {"hero 2 right", 32, 4, 1},
        {"kind 1 down", 40, 3, 1},
        {"kind 1 left", 43, 3, 1},
        {"kind 1 up", 46, 3, 1},
        {"kind 1 right", 49, 3, 1},
        {"kind 2 rolling down", 52, 8, 1},
        {"kind 2 rolling across", 60, 8, 1},
        {"kind 3 down-left", 68, 3, 1},
        {"kind 3 up-right", 74, 3, 1},
        {"kind 4 aiming down", 80, 3, 1},
        {"kind 5 down", 92, 3, 1},
        {"kind 5 aiming", 104, 4, 1},
        {"kind 6 down", 108, 3, 1},
        {"kind 6 left", 111, 3, 1},
        {"kind 7 down", 120, 3, 1},
        {"kind 7 aiming", 132, 4, 1},
        {"dying kind 1", 136, 4, 7},
        {"dying kind 7", 142, 4, 7},
        {"fast shot", 164, 4, 1},
        {"fast shot flicker", 168, 3, 1},
        {"flash", 173, 3, 1},
        {"bouncing shot", 176, 4, 1},
        {"fireball", 180, 4, 1},
        {"explosion", 184, 3, 1},
        {"vanishing", 187, 3, 1},
        {"cloud", 223, 3, 1},
        {"chaser", 226, 4, 1},
        {"debris", 230, 3, 1},
        {"shadows", 233, 2, 1},
        {"items", 190, 33, 1},
    };
    for (const Group& g : groups)
        for (int a = 0; a < g.count; ++a)
            for (int b = a + 1; b < g.count; ++b)
                EXPECT_TRUE(sprite(sheet, g.first + a * g.step) != sprite(sheet, g.first + b * g.step))
                    << g.what << ": sprites " << g.first + a * g.step << " and " << g.first + b * g.step
                    << " are the same";
}

TEST(ArtSheet, TheTwoHeroesWearDifferentColours) {
    Surface sheet("sprites.bmp");
    ASSERT_NE(sheet.s, nullptr);
    // Compares the sets of indices used by sprite i and sprite 20 + i, not the pixels, so the
    // check only fails when both use exactly the same colours.
    for (int i = 0; i < 20; ++i) {
        std::set<uint8_t> one, two;
        for (uint8_t v : sprite(sheet, i)) one.insert(v);
        for (uint8_t v : sprite(sheet, 20 + i)) two.insert(v);
        EXPECT_TRUE(one != two) << "sprites " << i << " and " << 20 + i;
    }
}

TEST(ArtPalettes, GamePaletteHasVisibleTextGradientsAndLightning) {
    Palette game("palette0.pal");
    ASSERT_TRUE(game.ok);
    // Each palette channel must lie in 0..63; the pictures test scales these values by 4 to match
    // the 8-bit BMP palettes.
    for (int i = 0; i < 256; ++i)
        for (int c = 0; c < 3; ++c) ASSERT_LE(game.rgb[i][c], 63) << "entry " << i;
    EXPECT_EQ(game.luma(0), 0.0) << "the cleared screen is black";
    // Text drawn with a gradient uses 8 entries from its start colour; all must read on black.
    const int starts[] = {8, 22, 40, 56, 148, 149, 150, 151, 152, 192, 208};
    // For a start s the eight entries s..s+7 are checked; the luma weights add up to 1, so 63 is
    // the brightest possible value.
    for (int s : starts)
        for (int r = 0; r < 8; ++r) EXPECT_GT(game.luma(s + r), 14.0) << "gradient from " << s << ", row " << r;
    // Flat text colours (status line, point numbers) and the lightning bolts.
    const int flats[] = {8, 40, 44, 46, 48, 56, 192, 208, 240, 241, 242, 243};
    for (int c : flats) EXPECT_GT(game.luma(c), 24.0) << "colour " << c;
    // Player 1's and player 2's texts are told apart by hue.
    EXPECT_GT(game.rgb[8][0] + game.rgb[12][0], game.rgb[40][0] + game.rgb[44][0]);
    EXPECT_LT(game.rgb[8][2] + game.rgb[12][2], game.rgb[40][2] + game.rgb[44][2]);
}

TEST(ArtPalettes, MenuColoursStandOutFromTheirShadow) {
    Palette menu("palette4.pal");
    ASSERT_TRUE(menu.ok);
    // Entry 252 must be dark while 254 and 255 are bright, so the shadow and the text it lies
    // under are told apart.
    EXPECT_LT(menu.luma(252), 10.0);
    EXPECT_GT(menu.luma(254), 45.0);
    EXPECT_GT(menu.luma(255), 40.0);
    EXPECT_GT(menu.luma(83), 35.0) << "the highlight box";
}

TEST(ArtFont, HasAGlyphForEveryCharacterTheGamePrints) {
    std::vector<uint8_t> font = test_support::read_file(data_path("font.dat"));
    // 1792 bytes are 224 glyphs of 8 rows; glyph c starts at byte (c - 32) * 8, so codes 32 to 255
    // are covered and codes below 32 have no glyph.
    ASSERT_EQ(font.size(), 1792u);
    auto has_ink = [&font](unsigned char c) {
        if (c < 32) return false;
        for (int r = 0; r < 8; ++r)
            if (font[size_t(c - 32) * 8 + size_t(r)]) return true;
        return false;
    };
    // Spaces are skipped below because the space glyph must be blank; every other character of
    // these lines needs at least one set row.
    const char* texts[] = {
        "A GAME BY VARNO LESKIT",
        "NIBO & RALU ARE BACK...",
        "...AND THEY CLAIM...",
        "REVENGE!",
        "rr MAIN MENU ss",
        "START ONE PLAYER GAME",
        "START TWO PLAYERS GAME",
        "ENTER PASSWORD",
        "LOAD EXTERNAL WORLD",
        "SHOW CREDITS",
        "QUIT",
        "rr QUIT GAME ss",
        "DON'T QUIT",
        "LET ME QUIT NOW!",
        "LOOSERS CAN QUIT...",
        "THAT'S ENOUGH FOR NOW",
        "I'LL TRY THE NEXT TIME...",
        "FLEE AWAY",
        "ARRGGGHHHH!!!",
        "rr LOAD EXTERNAL WORLD ss",
        "rr INSERT PASSWORD ss",
        "PRESS LEFT/RIGHT TO SELECT",
        "<START> TO CONFIRM",
        "INVALID PASSWORD!!",
        "?????",
        "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789'!\"$%&/()-+#@e",
        "TITLE: ",
        "AUTHOR: ",
        "NUMBER OF AREAS: 12",
        "ENTERING AREA 3 ...",
        "AREA 1-5",
        "GET READY!",
        "PAUSE!",
        "ABORT CURRENT GAME (YES/NO)?",
        "GAME OVER",
        "TOTAL DESTRUCTION BONUS",
        "50000 PTS",
        "HURRY UP!!",
        "NO BONUS!",
        "POTION BONUS",
        "PERFECT!",
        "HALF BONUS",
        "NO BONUS",
        "PLAYER1",
        "70000 PTS",
        "COLLECT ALL ITEMS! - TIME: 20",
        "rr DEMO MODE ss",
        "e3 0012345 BhNhS",
        "e9 e-",
        "hhhhh",
        "TIME: 99",
        "TOP 10 BEST PLAYERS",
        "NAME                SCORE  AREA",
        "PLAYER-1          0123456   END",
        "NOBODY            0010000   1-1",
        "GLIMBER 2 REMAKE",
        "-25",
    };
    for (const char* t : texts) {
        for (const char* p = t; *p; ++p) {
            if (*p == ' ') continue;
            EXPECT_TRUE(has_ink(static_cast<unsigned char>(*p))) << "'" << *p << "' in \"" << t << "\"";
        }
    }
    // Every printable ASCII character (world texts may use any of them) has a glyph of its own.
    std::set<std::vector<uint8_t>> seen;
    // Glyph c is the eight bytes from (c - 32) * 8 up to (c - 31) * 8; inserting them into a set
    // finds two codes that share a picture.
    for (int c = 33; c < 127; ++c) {
        EXPECT_TRUE(has_ink(static_cast<unsigned char>(c))) << "code " << c;
        std::vector<uint8_t> g(font.begin() + (c - 32) * 8, font.begin() + (c - 31) * 8);
        EXPECT_TRUE(seen.insert(g).second) << "code " << c << " looks like another character";
    }
    for (int r = 0; r < 8; ++r) EXPECT_EQ(font[size_t(r)], 0) << "the space is blank";
}

TEST(ArtFont, HasAGlyphForEveryCharacterOfTheDefaultWorldsTexts) {
    // The world's title, author, area names and ending lines are printed as they are stored.
    std::vector<uint8_t> font = test_support::read_file(data_path("font.dat"));
    ASSERT_EQ(font.size(), 1792u);
    // The texts are taken from the loaded default world itself, so a change to that world's data
    // is checked without editing this test.
    World* world = load_world((std::string(G2_RUN_DIR) + "/world/GLIMBER2.GLD").c_str());
    ASSERT_NE(world, nullptr);
    std::vector<std::string> texts = {world->title, world->author};
    for (int i = 0; i < world->area_count; ++i) texts.push_back(world->areas[i].name);
    for (const auto& line : world->ending_lines) texts.push_back(line);
    for (const std::string& t : texts)
        for (unsigned char c : t) {
            if (c == ' ') continue;
            // The same rule as has_ink: codes below 32 have no glyph, and codes from 128 to 255
            // pass when their glyph has ink.
            bool ink = c >= 32;
            if (ink) {
                ink = false;
                for (int r = 0; r < 8; ++r) ink = ink || font[size_t(c - 32) * 8 + size_t(r)] != 0;
            }
            EXPECT_TRUE(ink) << "code " << int(c) << " in \"" << t << "\"";
        }
    free_world(world);
}

TEST(ArtPictures, AreEightBitFullScreenPictures) {
    for (const char* name : {"logo.bmp", "title.bmp", "theend.bmp"}) {
        Surface im(name);
        ASSERT_NE(im.s, nullptr) << name << ": " << SDL_GetError();
        EXPECT_EQ(im.s->format->BitsPerPixel, 8) << name;
        EXPECT_EQ(im.s->w, 320) << name;
        EXPECT_EQ(im.s->h, 200) << name;
    }
}

TEST(ArtPictures, LogoHoldsHeightsSeenThroughTheGreenRamp) {
    Surface logo("logo.bmp");
    ASSERT_NE(logo.s, nullptr);
    int high = 0;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) {
            // Every pixel must use the lower half of the palette; the pixels at 40 or above are
            // counted as the raised part of the picture.
            ASSERT_LE(logo.at(x, y), 127) << "at " << x << "," << y;
            high += logo.at(x, y) >= 40;
        }
    EXPECT_GT(high, 2000) << "the name stands out in relief";
    const SDL_Palette* p = logo.s->format->palette;
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < 128; ++i) {
        EXPECT_EQ(p->colors[i].r, 0);
        // Entries 0 to 63 rise in green by 4 per step, up to 252, and entries 64 to 127 stay at
        // 252; red and blue stay zero.
        EXPECT_EQ(p->colors[i].g, i < 64 ? 4 * i : 252) << "entry " << i;
        EXPECT_EQ(p->colors[i].b, 0);
    }
}

TEST(ArtPictures, PicturesAndSheetKeepTheirScreenPalettes) {
    // The title is shown under the menu palette, the ending and the sprites under the game palette
    // (whose entries 240..255 then hold the last area's colours): their own palettes match, so
    // copies keep every pixel's colour.
    struct Case {
        const char* image;
        const char* palette;
        int used_below;
    };
    // used_below is 240 for the ending, because entries 240 and above of the game palette are
    // replaced by area colours and must not be used by its pixels; with 256 the pixel check cannot
    // fail for an 8-bit index.
    for (const Case& c : {Case{"title.bmp", "palette4.pal", 256}, Case{"theend.bmp", "palette0.pal", 240},
                          Case{"sprites.bmp", "palette0.pal", 256}}) {
        Surface im(c.image);
        Palette pal(c.palette);
        ASSERT_NE(im.s, nullptr);
        ASSERT_TRUE(pal.ok);
        const SDL_Palette* p = im.s->format->palette;
        for (int i = 0; i < c.used_below; ++i) {
            // The raw palette holds 0..63 per channel and the BMP palette 0..255, hence the factor
            // 4 (63 becomes 252).
            EXPECT_EQ(p->colors[i].r, pal.rgb[i][0] * 4) << c.image << " entry " << i;
            EXPECT_EQ(p->colors[i].g, pal.rgb[i][1] * 4) << c.image << " entry " << i;
            EXPECT_EQ(p->colors[i].b, pal.rgb[i][2] * 4) << c.image << " entry " << i;
        }
        for (int y = 0; y < im.s->h; ++y)
            for (int x = 0; x < im.s->w; ++x)
                ASSERT_LT(im.at(x, y), c.used_below) << c.image << " at " << x << "," << y;
    }
}

TEST(ArtPictures, TextAreasAreDarkBehindTheirText) {
    // Menus draw in 254/255 over the title's lower half; the ending's lines in 208.. over its middle.
    struct Case {
        const char* image;
        const char* palette;
        int y0, y1;
        int text_colour;
    };
    for (const Case& c :
         {Case{"title.bmp", "palette4.pal", 106, 192, 254}, Case{"theend.bmp", "palette0.pal", 20, 180, 208}}) {
        Surface im(c.image);
        Palette pal(c.palette);
        ASSERT_NE(im.s, nullptr);
        ASSERT_TRUE(pal.ok);
        // Single stars may shine through; all but one pixel in 200 stay at less than half the
        // brightness of the text.
        int bright = 0, total = 0;
        for (int y = c.y0; y < c.y1; ++y)
            for (int x = 0; x < 320; ++x, ++total) bright += pal.luma(im.at(x, y)) * 2.0 >= pal.luma(c.text_colour);
        EXPECT_LT(bright * 200, total) << c.image << ": " << bright << " bright pixels";
    }
}

struct Wav {
    int rate = 0, channels = 0, bits = 0;
    std::vector<int16_t> samples;
};

// Walks the chunks that follow the 12-byte RIFF header and returns true at the first data chunk
// that comes after a PCM fmt chunk with 16-bit samples; a data chunk seen before fmt is passed
// over.
bool read_wav(const std::string& path, Wav& w) {
    std::vector<uint8_t> b = test_support::read_file(path);
    // Values are little-endian; le32 combines two le16 reads.
    auto le16 = [&b](size_t at) { return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8; };
    auto le32 = [&](size_t at) { return le16(at) | le16(at + 2) << 16; };
    if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) != 0 || std::memcmp(&b[8], "WAVE", 4) != 0) return false;
    size_t at = 12;
    bool fmt = false;
    while (at + 8 <= b.size()) {
        const uint32_t size = le32(at + 4);
        // A chunk whose stated size runs past the end of the file rejects the whole file, so no
        // read goes beyond the buffer.
        if (at + 8 + size > b.size()) return false;
        if (std::memcmp(&b[at], "fmt ", 4) == 0 && size >= 16) {
            if (le16(at + 8) != 1) return false;  // PCM
            w.channels = int(le16(at + 10));
            w.rate = int(le32(at + 12));
            w.bits = int(le16(at + 22));
            fmt = true;
        } else if (std::memcmp(&b[at], "data", 4) == 0 && fmt && w.bits == 16) {
            // Samples are read in pairs of bytes; an odd last byte of the chunk is dropped.
            for (uint32_t i = 0; i + 1 < size; i += 2) w.samples.push_back(int16_t(le16(at + 8 + i)));
            return true;
        }
        // Chunks are padded to an even length, so an odd size skips one more byte.
        at += 8 + size + (size & 1);
    }
    return false;
}

TEST(ArtSounds, EffectsAreShortEvenAndUnclipped) {
    std::vector<double> loudness;
    std::set<std::vector<int16_t>> distinct;
    // The effects are snd0.wav to snd18.wav, 19 files in all.
    for (int id = 0; id <= 18; ++id) {
        char name[32];
        std::snprintf(name, sizeof name, "snd%d.wav", id);
        Wav w;
        ASSERT_TRUE(read_wav(data_path(name), w)) << name;
        EXPECT_EQ(w.rate, 22050) << name;
        EXPECT_EQ(w.channels, 1) << name;
        ASSERT_FALSE(w.samples.empty()) << name;
        // The length in seconds assumes a single channel at 22050 samples per second, which the
        // two checks above require.
        const double seconds = double(w.samples.size()) / 22050.0;
        const bool jingle = id == 7 || id == 13 || id == 17;  // extra life, stage clear, "REVENGE!"
        EXPECT_LT(seconds, jingle ? 2.0 : 1.0) << name;
        int peak = 0;
        double sum = 0;
        for (int16_t s : w.samples) {
            peak = std::max(peak, std::abs(int(s)));
            sum += double(s) * s;
        }
        EXPECT_LT(peak, 32000) << name << " clips";
        // Loudness is the root mean square of the samples; identical sample lists are caught by
        // the set below.
        loudness.push_back(std::sqrt(sum / double(w.samples.size())));
        EXPECT_TRUE(distinct.insert(w.samples).second) << name << " sounds like another effect";
    }
    // Even loudness: every effect within 6 dB of the loudest.
    const double loudest = *std::max_element(loudness.begin(), loudness.end());
    // Six decibels is about a factor of 2 in amplitude, so each effect's loudness times 2 must
    // exceed that of the loudest.
    for (size_t i = 0; i < loudness.size(); ++i) EXPECT_GT(loudness[i] * 2.0, loudest) << "snd" << i << " is too quiet";
}

TEST(ArtSounds, TheMixerLoadsEveryEffect) {
    ASSERT_EQ(SDL_Init(SDL_INIT_AUDIO), 0) << SDL_GetError();
    for (int id = 0; id <= 18; ++id) {
        char name[32];
        std::snprintf(name, sizeof name, "snd%d.wav", id);
        SDL_AudioSpec spec;
        Uint8* buf = nullptr;
        Uint32 len = 0;
        // Loads each file through SDL's own WAV reader, which must accept what read_wav accepted;
        // the buffer it returns is released with SDL_FreeWAV.
        ASSERT_NE(SDL_LoadWAV(data_path(name).c_str(), &spec, &buf, &len), nullptr) << name << ": " << SDL_GetError();
        EXPECT_EQ(spec.freq, 22050);
        SDL_FreeWAV(buf);
    }
    SDL_Quit();
}

}  // namespace
