// What the world tools draw and play with: the game's palettes, font and sprite sheet from data/, loaded without a window.
#pragma once

#include <SDL.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "base/log.h"
#include "gfx/gfx.h"
#include "world/world_file.h"

namespace tooldata {

// The data folder: the one given, else ./data when it holds a sprite sheet, else the build's
// run folder (G2_DEFAULT_DATA_DIR).
inline std::string find_data_dir(const char* given) {
    if (given) return given;
    struct stat st;
    if (stat("./data/sprites.bmp", &st) == 0) return "./data";
#ifdef G2_DEFAULT_DATA_DIR
    return G2_DEFAULT_DATA_DIR;
#else
    return "./data";
#endif
}

// Palettes, font, screen surface and sprite sheet. Says what is missing (through the log hook) and
// returns false.
inline bool load_game_graphics(const std::string& dir) {
    const std::string pal0 = dir + "/palette0.pal", pal4 = dir + "/palette4.pal";
    const std::string font = dir + "/font.dat", sprites = dir + "/sprites.bmp";
    if (read_palette_file(pal0.c_str(), game_palette, 256) < palette_file_size ||
        read_palette_file(pal4.c_str(), menu_palette, 256) < palette_file_size) {
        log_line("%s: missing or short palette files\n", dir.c_str());
        return false;
    }
    if (read_font_file(font.c_str()) < font_file_size) {
        log_line("%s: missing or short font\n", font.c_str());
        return false;
    }
    if (!create_screen_surface()) {
        log_line("cannot make the screen surface: %s\n", SDL_GetError());
        return false;
    }
    SDL_Surface* sheet = SDL_LoadBMP(sprites.c_str());
    if (!sheet || !sheet->format || sheet->format->BitsPerPixel != 8 || sheet->w < 320 || sheet->h < 192) {
        log_line("%s: missing or not an 8-bit sprite sheet\n", sprites.c_str());
        if (sheet) SDL_FreeSurface(sheet);
        return false;
    }
    set_sprite_sheet(sheet);
    return true;
}

// Loads a world without the loader's "World filename" lines (they say nothing to a tool's user) and
// makes it the current world. Says why a file is refused (through the log hook); returns null then.
inline World* load_world_quietly(const char* path) {
    std::string p = path;
    if (p.find('/') == std::string::npos) p = "./" + p;
    const LogHook shown = set_log_hook(nullptr);
    World* world = load_world(p.c_str());
    set_log_hook(shown);
    if (!world) log_line("%s: cannot be read as a world (worldc check tells why)\n", path);
    else set_current_world(world);
    return world;
}

// The screen surface as 8-bit RGB, 320 x 200, through its current palette.
inline void screen_to_rgb(uint8_t* rgb) {
    SDL_Surface* s = screen_surface;
    if (!s || !s->format || !s->format->palette) return;
    const SDL_Color* colours = s->format->palette->colors;
    const int ncolours = s->format->palette->ncolors;
    SDL_LockSurface(s);
    for (int y = 0; y < screen_height; ++y) {
        const uint8_t* row = static_cast<const uint8_t*>(s->pixels) + y * s->pitch;
        for (int x = 0; x < screen_width; ++x) {
            const int i = row[x] < ncolours ? row[x] : 0;
            uint8_t* out = rgb + 3 * (y * screen_width + x);
            out[0] = colours[i].r;
            out[1] = colours[i].g;
            out[2] = colours[i].b;
        }
    }
    SDL_UnlockSurface(s);
}

}  // namespace tooldata
