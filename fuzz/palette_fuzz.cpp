// Fuzz entry for the palette reader: any bytes are read as a palette file into the game's table and
// installed on the screen surface.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fuzz_file.h"
#include "gfx/gfx.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = fuzz_write_file("palette.pal", data, size);
    // The caller's count decides how many entries are written; the first byte picks one of the
    // counts the game could ask for, the table itself is always 256 entries.
    const int counts[] = {256, 16, 1, 0, 1000};
    const int count = counts[size ? data[0] % 5 : 0];
    SDL_Color table[256];
    std::memset(table, 0x77, sizeof table);
    const int got = read_palette_file(path.c_str(), table, count);
    const size_t expected = size < palette_file_size ? size : palette_file_size;
    if (got != static_cast<int>(expected)) std::abort();
    const int written = count < 256 ? count : 256;
    for (int i = 0; i < written; ++i) {
        // Six-bit components times four, and black where the file ends.
        const size_t at = 3 * static_cast<size_t>(i);
        const uint8_t r = at < expected ? static_cast<uint8_t>(data[at] * 4) : 0;
        if (table[i].r != r || table[i].a != 0) std::abort();
    }
    for (int i = written; i < 256; ++i)
        if (table[i].r != 0x77) std::abort();
    std::memcpy(game_palette, table, sizeof table);
    if (!create_screen_surface()) std::abort();
    install_palette(table, first_area_colour, 16);
    return 0;
}
