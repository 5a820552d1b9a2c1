// Desktop icons: one sprite of the built sprite sheet, scaled up without smoothing, as RGBA PNG files.
//
// Usage: icons SPRITES.BMP SPRITE OUT_DIR NAME SIZE...
// Writes OUT_DIR/NAME-SIZE.png for every SIZE (a multiple of 16 from 16 to 512). The sheet's
// colour key (index 0) becomes transparent; the sprite keeps its own pixels, each one grown into
// a SIZE/16 square, so every size shows the same picture the game draws.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../common/image_io.h"

int main(int argc, char** argv) {
    if (argc < 6) {
        std::printf("usage: icons SPRITES.BMP SPRITE OUT_DIR NAME SIZE...\n");
        return 2;
    }
    img::Indexed sheet;
    if (!img::read_bmp8(argv[1], sheet) || sheet.width < 16 || sheet.height < 16) {
        std::printf("icons: cannot read %s\n", argv[1]);
        return 1;
    }
    const int per_row = sheet.width / 16;
    const int sprite = std::atoi(argv[2]);
    if (sprite < 0 || sprite >= per_row * (sheet.height / 16)) {
        std::printf("icons: no sprite %s in %s\n", argv[2], argv[1]);
        return 1;
    }
    const int sx = 16 * (sprite % per_row), sy = 16 * (sprite / per_row);
    for (int a = 5; a < argc; ++a) {
        const int size = std::atoi(argv[a]);
        if (size < 16 || size > 512 || size % 16 != 0) {
            std::printf("icons: size %s is not a multiple of 16 from 16 to 512\n", argv[a]);
            return 1;
        }
        const int scale = size / 16;
        std::vector<uint8_t> rgba(size_t(size) * size_t(size) * 4, 0);
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) {
                const uint8_t v = sheet.pixels[size_t(sy + y / scale) * size_t(sheet.width) + size_t(sx + x / scale)];
                if (v == 0) continue;  // the colour key stays transparent
                uint8_t* p = &rgba[(size_t(y) * size_t(size) + size_t(x)) * 4];
                p[0] = sheet.palette[v][0];
                p[1] = sheet.palette[v][1];
                p[2] = sheet.palette[v][2];
                p[3] = 255;
            }
        char path[4096];
        const int n = std::snprintf(path, sizeof path, "%s/%s-%d.png", argv[3], argv[4], size);
        if (n <= 0 || size_t(n) >= sizeof path || !img::write_png(path, size, size, rgba, 4)) {
            std::printf("icons: cannot write %s/%s-%d.png\n", argv[3], argv[4], size);
            return 1;
        }
    }
    return 0;
}
