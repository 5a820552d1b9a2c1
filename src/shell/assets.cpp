// Loading of the data files at start-up: palettes, font, images, sprite sheet, sound effects and
// the default world.
#include "shell/shell.h"

#include "audio/audio.h"
#include "base/file_io.h"
#include "base/log.h"
#include "gfx/gfx.h"
#include "world/world_file.h"

#include <cstdio>
#include <cstdlib>

namespace {

// A data file's bytes as a stream the media library reads (and closes); null when the file is
// missing or cannot be read. A pipe, device, folder or huge file is said and treated as missing.
SDL_RWops* open_data_stream(const char* path, FileBytes* bytes) {
    const FileResult read = read_file_bytes(path, file_size_limit, bytes);
    if (read.status == file_not_regular || read.status == file_too_large) {
        char why[64];
        log_line("Data file %s is %s\n", path, file_problem(read, file_size_limit, why, sizeof why));
    }
    if (read.status != file_ok) return nullptr;
    return SDL_RWFromConstMem(bytes->data, static_cast<int>(bytes->size));
}

SDL_Surface* load_image(const char* path) {
    FileBytes bytes{};
    SDL_RWops* stream = open_data_stream(path, &bytes);
    SDL_Surface* image = stream ? SDL_LoadBMP_RW(stream, 1) : nullptr;
    std::free(bytes.data);
    return image;
}

// An image the program reads as 8-bit indices must be 8-bit and at least this large.
bool indexed_at_least(const SDL_Surface* image, int w, int h) {
    return image && image->format && image->format->BitsPerPixel == 8 && image->w >= w && image->h >= h;
}

int fail(const char* path, int status) {
    log_line("Missing or damaged data file: %s\n", path);
    std::fflush(stdout);
    return status;
}

void load_sound_effects() {
    for (int i = 0; i < SOUND_EFFECT_COUNT; ++i) {
        char path[32];
        std::snprintf(path, sizeof path, "data/snd%i.wav", i);
        FileBytes bytes{};
        SDL_RWops* stream = open_data_stream(path, &bytes);
        // A missing effect leaves its slot empty: that sound stays silent, nothing is said.
        sound_effects[i] = stream ? Mix_LoadWAV_RW(stream, 1) : nullptr;
        std::free(bytes.data);
    }
}

}  // namespace

int load_assets() {
    if (read_palette_file("data/palette0.pal", game_palette, 256) < palette_file_size)
        return fail("data/palette0.pal", 5);
    if (read_palette_file("data/palette4.pal", menu_palette, 256) < palette_file_size)
        return fail("data/palette4.pal", 5);
    if (read_font_file("data/font.dat") < font_file_size) return fail("data/font.dat", 6);
    if (!create_screen_surface()) {
        log_line("Failed to create screen surface\n");
        std::fflush(stdout);
        return 3;
    }
    logo_image = load_image("data/logo.bmp");
    if (!indexed_at_least(logo_image, screen_width, screen_height)) return fail("data/logo.bmp", 7);
    title_image = load_image("data/title.bmp");
    ending_image = load_image("data/theend.bmp");
    SDL_Surface* sheet = load_image("data/sprites.bmp");
    if (!indexed_at_least(sheet, 320, 192)) return fail("data/sprites.bmp", 8);
    set_sprite_sheet(sheet);
    load_sound_effects();
    if (World* world = load_world("./world/GLIMBER2.GLD")) set_current_world(world);
    return 0;
}
