// Contact sheet: the whole sprite sheet scaled by three, each sprite labelled with its index, as PNG.
//
// Usage: contactsheet SPRITES.BMP FONT.DAT OUT.PNG [FLOOR]
// With FLOOR (a sprite index, e.g. 237) every sprite is drawn at x2 over that floor tile instead,
// the way players see it in a game.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "../common/image_io.h"

int main(int argc, char** argv) {
    // Exit code 2 means wrong arguments; 1 below means a file could not be read or written.
    if (argc != 4 && argc != 5) {
        std::printf("usage: contactsheet SPRITES.BMP FONT.DAT OUT.PNG [FLOOR]\n");
        return 2;
    }
    img::Indexed sheet;
    // Sprites are taken 20 per row of 16-pixel squares, so the sheet must be at least 320 pixels
    // wide; 192 high gives at least 12 rows.
    if (!img::read_bmp8(argv[1], sheet) || sheet.width < 320 || sheet.height < 192) {
        std::printf("contactsheet: cannot read %s\n", argv[1]);
        return 1;
    }
    std::vector<uint8_t> font;
    // Each glyph is 8 bytes, one per row, starting at character 32: 1792 bytes hold 224 glyphs,
    // enough for the digit labels.
    if (!img::read_file(argv[2], font) || font.size() < 1792) {
        std::printf("contactsheet: cannot read %s\n", argv[2]);
        return 1;
    }
    const int floor = argc == 5 ? std::atoi(argv[4]) : -1;
    const int scale = floor >= 0 ? 2 : 3;
    // The cell has room for the scaled sprite plus a margin, and 14 extra rows for the label. At
    // scale 3 a cell is 56 by 62.
    const int cell_w = 16 * scale + 8, cell_h = 16 * scale + 14;
    const int cols = 20, rows = sheet.height / 16;
    // For example, a 192-high sheet gives 12 rows, so at scale 3 the image is 1124 by 748,
    // including a 4-pixel border.
    const int W = cols * cell_w + 4, H = rows * cell_h + 4;
    std::vector<uint8_t> rgb(size_t(W) * size_t(H) * 3, 0);
    auto put = [&](int x, int y, uint8_t r, uint8_t g, uint8_t b) {
        if (x < 0 || y < 0 || x >= W || y >= H) return;
        uint8_t* p = &rgb[(size_t(y) * size_t(W) + size_t(x)) * 3];
        p[0] = r;
        p[1] = g;
        p[2] = b;
    };
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) put(x, y, 40, 40, 48);
    // The sheet's top-left pixel sets the transparent colour index.
    const uint8_t key = sheet.pixels[0];
    auto sheet_px = [&](int i, int x, int y) {
        return sheet.pixels[size_t(16 * (i / 20) + y) * size_t(sheet.width) + size_t(16 * (i % 20) + x)];
    };
    for (int i = 0; i < cols * rows; ++i) {
        const int ox = 4 + (i % cols) * cell_w, oy = 4 + (i / cols) * cell_h;
        for (int y = 0; y < 16 * scale; ++y)
            for (int x = 0; x < 16 * scale; ++x) {
                // Dividing by scale repeats each source pixel in a scale-by-scale block, with no
                // smoothing.
                uint8_t v = sheet_px(i, x / scale, y / scale);
                if (v == key && floor >= 0) v = sheet_px(floor, x / scale, y / scale);
                if (v == key) {
                    // Transparent pixels show a two-tone checkerboard of 6-pixel squares.
                    const bool light = ((x / 6) + (y / 6)) & 1;
                    put(ox + x, oy + y, light ? 96 : 80, light ? 96 : 80, light ? 104 : 88);
                } else {
                    put(ox + x, oy + y, sheet.palette[v][0], sheet.palette[v][1], sheet.palette[v][2]);
                }
            }
        char label[12];
        std::snprintf(label, sizeof label, "%d", i);
        for (int c = 0; label[c]; ++c) {
            const uint8_t* g = &font[size_t(label[c] - 32) * 8];
            // Bit 0x80 is a glyph row's leftmost column; labels sit 3 pixels below the sprite, 8
            // pixels per character.
            for (int r = 0; r < 8; ++r)
                for (int k = 0; k < 8; ++k)
                    if (g[r] & (0x80 >> k)) put(ox + 8 * c + k, oy + 16 * scale + 3 + r, 230, 230, 160);
        }
    }
    if (!img::write_png_rgb(argv[3], W, H, rgb)) {
        std::printf("contactsheet: cannot write %s\n", argv[3]);
        return 1;
    }
    return 0;
}
