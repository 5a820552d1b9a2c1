// Fuzz entry for the font reader: any bytes are read as the font, and every character is drawn with
// it, also partly and wholly off the screen.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fuzz_file.h"
#include "gfx/gfx.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = fuzz_write_file("font.dat", data, size);
    const int got = read_font_file(path.c_str());
    const size_t expected = size < font_file_size ? size : font_file_size;
    if (got != static_cast<int>(expected)) std::abort();
    if (std::memcmp(font_glyphs, data, expected) != 0) std::abort();
    for (size_t i = expected; i < font_file_size; ++i)
        if (font_glyphs[i] != 0) std::abort();  // glyphs the file does not reach stay blank
    if (!screen_surface && !create_screen_surface()) std::abort();
    // Every byte value but the terminator, control characters included.
    char all[256];
    for (int c = 1; c < 256; ++c) all[c - 1] = static_cast<char>(c);
    all[255] = 0;
    const int places[][2] = {{0, 0}, {316, 196}, {-2040, -3}};
    for (const auto& p : places) {
        draw_text(all, p[0], p[1], 200);
        draw_text_flat(all + 100, p[0], p[1], 7);
    }
    draw_text_centred(all + 200, 96, 15, 0);
    draw_number(-2147483647 - 1, 300, 190, 3);
    return 0;
}
