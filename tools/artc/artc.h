// Shared records and helpers of the art compiler (palettes, font, sprite sheet, pictures).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "../common/image_io.h"
#include "../common/text_words.h"

namespace artc {

constexpr int kSheetW = 320;
constexpr int kSheetH = 192;
constexpr int kSprites = 240;
constexpr uint8_t kKey = 0;  // transparent index of the sprite sheet (its top-left pixel)

// 256 colours of 6-bit components, as a palette file holds them.
struct Palette {
    uint8_t rgb[256][3] = {};
};

// A small indexed picture; index kKey is see-through when it is drawn onto another.
struct Pic {
    int w = 0, h = 0;
    std::vector<uint8_t> px;
    Pic() = default;
    Pic(int width, int height, uint8_t fill = kKey) : w(width), h(height), px(size_t(width) * size_t(height), fill) {}
    uint8_t at(int x, int y) const {
        return (x < 0 || y < 0 || x >= w || y >= h) ? kKey : px[size_t(y) * size_t(w) + size_t(x)];
    }
    void set(int x, int y, uint8_t v) {
        if (x >= 0 && y >= 0 && x < w && y < h) px[size_t(y) * size_t(w) + size_t(x)] = v;
    }
};

// Everything the compiler has read so far.
struct Art {
    Palette game, menu;
    uint8_t font[224][8] = {};
    bool glyph_defined[224] = {};
    std::map<std::string, Pic> pics;  // named pictures from the sprite scripts and generators
    Pic sheet{kSheetW, kSheetH};
    bool sprite_defined[kSprites] = {};
    int errors = 0;
};

// Text sources.
bool read_lines(const std::string& path, std::vector<std::string>& lines);
std::string strip_comment(const std::string& line);
void error_at(Art& art, const std::string& file, int line, const std::string& what);

bool load_palette(Art& art, const std::string& path, Palette& pal);
bool load_font(Art& art, const std::string& path);
bool load_sprite_script(Art& art, const std::string& path);

// The art read so far, for generators that draw glyphs.
extern const Art* g_art;

// Procedural pictures: fills `out` (16 x 16) for generator `name` with arguments; false if unknown.
bool generate(const std::string& name, const std::vector<int>& args, Pic& out);

// Sprite sheet access.
Pic sprite_pic(const Art& art, int index);
void put_sprite(Art& art, int index, const Pic& p);

// The three full-screen pictures.
img::Indexed make_logo(const Art& art);
img::Indexed make_title(const Art& art);
img::Indexed make_ending(const Art& art);

// Drawing helpers shared by the pictures.
void palette_to_image(const Palette& pal, img::Indexed& im);
void blit(img::Indexed& im, const Pic& p, int x, int y, const uint8_t* remap = nullptr);
void draw_glyph_text(img::Indexed& im, const Art& art, const char* text, int x, int y, uint8_t colour);

}  // namespace artc
