// Screen surface, palettes and the drawing primitives that every screen uses.
#include "gfx/gfx.h"

#include "base/file_io.h"
#include "base/log.h"
#include "world/world_file.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

SDL_Color game_palette[256];
SDL_Color menu_palette[256];
uint8_t font_glyphs[font_file_size];

thread_local SDL_Surface* screen_surface = nullptr;
SDL_Surface* logo_image = nullptr;
SDL_Surface* title_image = nullptr;
SDL_Surface* ending_image = nullptr;
thread_local SDL_Surface* sprite_sheet = nullptr;

namespace {

// Holds the screen surface locked for one drawing operation and unlocks it on every exit.
struct ScreenLock {
    // Stays null when there is no screen surface or SDL cannot lock it, and every drawing call
    // checks it before it touches the pixels; the destructor unlocks only when this is set, so a
    // failed lock is never unlocked.
    uint8_t* pixels = nullptr;
    int pitch = 0;
    explicit ScreenLock() {
        if (!screen_surface) return;
        if (SDL_MUSTLOCK(screen_surface) && SDL_LockSurface(screen_surface) != 0) return;
        pixels = static_cast<uint8_t*>(screen_surface->pixels);
        pitch = screen_surface->pitch;
    }
    ~ScreenLock() {
        if (pixels && SDL_MUSTLOCK(screen_surface)) SDL_UnlockSurface(screen_surface);
    }
    ScreenLock(const ScreenLock&) = delete;
    ScreenLock& operator=(const ScreenLock&) = delete;
    // Bounds come from the screen size rather than the surface's own width and height, which match
    // because create_screen_surface makes the surface 320 x 200.
    void set(int x, int y, int colour) {
        if (x >= 0 && x < screen_width && y >= 0 && y < screen_height)
            pixels[y * pitch + x] = static_cast<uint8_t>(colour);
    }
};

void draw_text_style(const char* text, int x, int y, int colour, bool gradient) {
    if (!text) return;
    ScreenLock lock;
    if (!lock.pixels) return;
    int pen = x;
    // The pen moves on 8 pixels for every byte, so a control character skipped below still takes a
    // cell's width.
    for (const unsigned char* c = reinterpret_cast<const unsigned char*>(text); *c; ++c, pen += 8) {
        if (*c < 32) continue;  // no glyph below the space
        // Codes 32..255 give offsets 0..1784, all inside the 224 glyphs of font_glyphs.
        const uint8_t* glyph = &font_glyphs[(*c - 32) * 8];
        for (int r = 0; r < 8; ++r) {
            // The ink wraps within the 256 entries: colour 250 on row 7 gives (250 + 7) & 0xFF =
            // 1.
            const int ink = gradient ? (colour + r) & 0xFF : colour;
            for (int k = 0; k < 8; ++k) {
                // Text is not clipped by design; set() still keeps every write on the screen.
                if (glyph[r] & (0x80 >> k)) lock.set(pen + k, y + r, ink);
            }
        }
    }
}

}  // namespace

namespace {

// Opens a data file; a pipe, device or folder is said and then treated as a missing file.
FILE* open_data_file(const char* path) {
    // Starts null, so the caller gets null unless the open hands back a file.
    FILE* file = nullptr;
    const FileResult opened = open_regular_file(path, &file, nullptr);
    if (opened.status == file_not_regular) log_line("Data file %s is not a regular file\n", path);
    return file;
}

}  // namespace

int read_palette_file(const char* path, SDL_Color* table, int count) {
    const int n = count < 256 ? count : 256;
    FILE* file = open_data_file(path);
    if (!file) return -1;
    // Zeroed first, so a short file leaves the entries it does not reach black; n is at most 256,
    // so index 3 * i + 2 never passes 767.
    uint8_t bytes[palette_file_size] = {};
    const size_t got = std::fread(bytes, 1, sizeof bytes, file);
    std::fclose(file);
    for (int i = 0; i < n; ++i) {
        // A 6-bit component of 63 becomes 252; the cast keeps the low 8 bits.
        table[i].r = static_cast<uint8_t>(bytes[3 * i] * 4);
        table[i].g = static_cast<uint8_t>(bytes[3 * i + 1] * 4);
        table[i].b = static_cast<uint8_t>(bytes[3 * i + 2] * 4);
        table[i].a = 0;
    }
    return static_cast<int>(got);
}

int read_font_file(const char* path) {
    FILE* file = open_data_file(path);
    if (!file) return -1;
    std::memset(font_glyphs, 0, sizeof font_glyphs);
    const size_t got = std::fread(font_glyphs, 1, sizeof font_glyphs, file);
    std::fclose(file);
    return static_cast<int>(got);
}

bool create_screen_surface() {
    if (!screen_surface) {
        // An 8-bit surface with zero masks gets an indexed palette of its own, which
        // install_palette fills.
        screen_surface = SDL_CreateRGBSurface(0, screen_width, screen_height, 8, 0, 0, 0, 0);
        if (!screen_surface) return false;
    }
    // Runs on every call, even when the surface already exists, so calling this again puts
    // game_palette back on the screen.
    install_palette(game_palette, 0, 256);
    return true;
}

void set_sprite_sheet(SDL_Surface* sheet) {
    // The sheet is taken even when it is not 8-bit or cannot be locked; only the colour key is
    // skipped then.
    sprite_sheet = sheet;
    if (!sheet || !sheet->format || sheet->format->BitsPerPixel != 8) return;
    if (SDL_MUSTLOCK(sheet) && SDL_LockSurface(sheet) != 0) return;
    // The key is the palette index of pixel (0, 0), so every pixel of that index on the sheet is
    // left out when blitted.
    const Uint32 key = static_cast<const uint8_t*>(sheet->pixels)[0];
    if (SDL_MUSTLOCK(sheet)) SDL_UnlockSurface(sheet);
    SDL_SetColorKey(sheet, SDL_TRUE, key);
}

namespace {

// An 8-bit surface like `from` with its own palette: same size, pixels, colours and colour key.
SDL_Surface* copy_indexed_surface(SDL_Surface* from) {
    if (!from || !from->format || from->format->BitsPerPixel != 8 || !from->format->palette) return nullptr;
    SDL_Surface* copy = SDL_CreateRGBSurfaceWithFormat(0, from->w, from->h, 8, SDL_PIXELFORMAT_INDEX8);
    if (!copy) return nullptr;
    const SDL_Palette* colours = from->format->palette;
    SDL_SetPaletteColors(copy->format->palette, colours->colors, 0, colours->ncolors);
    Uint32 key = 0;
    // SDL_GetColorKey returns 0 only when `from` has a key switched on, so a surface without one
    // gives a copy without one.
    if (SDL_GetColorKey(from, &key) == 0) SDL_SetColorKey(copy, SDL_TRUE, key);
    if (SDL_MUSTLOCK(from) && SDL_LockSurface(from) != 0) {
        SDL_FreeSurface(copy);
        return nullptr;
    }
    const auto* source = static_cast<const uint8_t*>(from->pixels);
    auto* target = static_cast<uint8_t*>(copy->pixels);
    // Copied row by row because the two pitches can differ; each row moves w bytes, one per pixel.
    for (int row = 0; row < from->h; ++row)
        std::memcpy(target + row * copy->pitch, source + row * from->pitch, size_t(from->w));
    if (SDL_MUSTLOCK(from)) SDL_UnlockSurface(from);
    return copy;
}

}  // namespace

// Each copy has its own palette, so an area's colours installed in one thread do not change the
// other thread's surfaces.
DrawingSurfaces copy_drawing_surfaces() { return {copy_indexed_surface(screen_surface), copy_indexed_surface(sprite_sheet)}; }

void use_drawing_surfaces(const DrawingSurfaces& surfaces) {
    // The surfaces these pointers replaced are not freed here; the caller still holds them.
    screen_surface = surfaces.screen;
    sprite_sheet = surfaces.sprites;
}

void free_drawing_surfaces(DrawingSurfaces* surfaces) {
    if (surfaces->screen) SDL_FreeSurface(surfaces->screen);
    if (surfaces->sprites) SDL_FreeSurface(surfaces->sprites);
    *surfaces = DrawingSurfaces{nullptr, nullptr};
}

void clear_screen() {
    if (screen_surface) SDL_FillRect(screen_surface, nullptr, 0);
}

void install_palette(const SDL_Color* colours, int first, int count) {
    if (!screen_surface || !colours || first < 0 || count <= 0 || first >= 256) return;
    // Clipped to the palette's end: first 240 with count 32 writes only the 16 entries 240..255.
    if (first + count > 256) count = 256 - first;
    SDL_SetPaletteColors(screen_surface->format->palette, colours, first, count);
}

void copy_image(SDL_Surface* image) {
    if (!image || !screen_surface) return;
    SDL_BlitSurface(image, nullptr, screen_surface, nullptr);
}

void draw_text_flat(const char* text, int x, int y, int colour) { draw_text_style(text, x, y, colour, false); }

void draw_text(const char* text, int x, int y, int colour) { draw_text_style(text, x, y, colour, true); }

int centred_text_x(const char* text) {
    const int n = text ? static_cast<int>(std::strlen(text)) : 0;
    const int width = screen_width - 8 * n;
    // Rounded down, also for texts wider than the screen.
    return width >= 0 ? width / 2 : -((1 - width) / 2);
}

void draw_text_centred(const char* text, int y, int colour, int shadow) {
    const int x = centred_text_x(text);
    if (shadow != 255) {
        draw_text_flat(text, x, y + 1, shadow);
        draw_text_flat(text, x + 1, y, shadow);
    }
    draw_text_flat(text, x, y, colour);
}

void draw_number(int value, int x, int y, int colour) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%d", value);
    draw_text_flat(digits, x, y, colour - 4);
}

void draw_sprite(int index, int x, int y) {
    // Sprite 235 sits in column 235 % 20 = 15 and row 235 / 20 = 11, so its source square starts
    // at (240, 176); the blit clips the target to the screen.
    if (!sprite_sheet || !screen_surface || index < 0) return;
    SDL_Rect source{sprite_size * (index % sprites_per_row), sprite_size * (index / sprites_per_row), sprite_size,
                    sprite_size};
    SDL_Rect target{x, y, sprite_size, sprite_size};
    SDL_BlitSurface(sprite_sheet, &source, screen_surface, &target);
}

void draw_line(int x1, int y1, int x2, int y2, int colour) {
    ScreenLock lock;
    if (!lock.pixels) return;
    // Vertical and horizontal lines are clamped to the screen first, so a long straight line costs
    // only the pixels that are on it.
    if (x1 == x2) {
        if (x1 < 0 || x1 >= screen_width) return;
        int top = y1 < y2 ? y1 : y2;
        int bottom = y1 < y2 ? y2 : y1;
        if (top < 0) top = 0;
        if (bottom > screen_height - 1) bottom = screen_height - 1;
        for (int y = top; y <= bottom; ++y) lock.set(x1, y, colour);
        return;
    }
    if (y1 == y2) {
        if (y1 < 0 || y1 >= screen_height) return;
        int left = x1 < x2 ? x1 : x2;
        int right = x1 < x2 ? x2 : x1;
        if (left < 0) left = 0;
        if (right > screen_width - 1) right = screen_width - 1;
        for (int x = left; x <= right; ++x) lock.set(x, y1, colour);
        return;
    }
    // Bresenham, widened to 64 bits so that far-off end points cannot overflow the error term.
    const int64_t dx = x2 > x1 ? int64_t(x2) - x1 : int64_t(x1) - x2;
    const int64_t dy = y2 > y1 ? int64_t(y2) - y1 : int64_t(y1) - y2;
    const int sx = x2 > x1 ? 1 : -1;
    const int sy = y2 > y1 ? 1 : -1;
    // Starts at dx - dy; each step moves x while the doubled error exceeds -dy and y while it
    // stays below dx, so both axes can move in one step on a diagonal.
    int64_t err = dx - dy;
    // The loop below stops on reaching the end point without drawing it, so the end point is drawn
    // here. From (0, 0) to (3, 1) the loop draws (0, 0), (1, 0) and (2, 1), and this line draws
    // (3, 1).
    lock.set(x2, y2, colour);
    int x = x1;
    int y = y1;
    // Every step goes through set(), so a line with ends far off the screen still walks every step
    // and draws only what lands on it.
    while (!(x == x2 && y == y2)) {
        lock.set(x, y, colour);
        const int64_t e2 = 2 * err;
        if (e2 > -dy) {
            err -= dy;
            x += sx;
        }
        if (e2 < dx) {
            err += dx;
            y += sy;
        }
    }
}

// Works for corners in any order, as draw_line sorts or steps either way; each corner pixel is
// simply drawn twice.
void draw_box(int x1, int y1, int x2, int y2, int colour) {
    draw_line(x1, y1, x2, y1, colour);
    draw_line(x1, y2, x2, y2, colour);
    draw_line(x1, y1, x1, y2, colour);
    draw_line(x2, y1, x2, y2, colour);
}

void put_pixel(int x, int y, int colour) {
    ScreenLock lock;
    if (lock.pixels) lock.set(x, y, colour);
}

int get_pixel(int x, int y) {
    ScreenLock lock;
    // A surface that cannot be locked also reads as 0.
    if (!lock.pixels || x < 0 || x >= screen_width || y < 0 || y >= screen_height) return 0;
    return lock.pixels[y * lock.pitch + x];
}

void set_sprite_sheet_colours(const SDL_Color* colours, int first, int count) {
    if (!sprite_sheet || !sprite_sheet->format->palette || !colours || first < 0 || count <= 0) return;
    const int size = sprite_sheet->format->palette->ncolors;
    if (first >= size) return;
    // Clipped to the sheet's palette, which may hold fewer than 256 colours.
    if (first + count > size) count = size - first;
    SDL_SetPaletteColors(sprite_sheet->format->palette, colours, first, count);
}

void copy_tile_to_sprite(const uint8_t* pixels, int pitch, int index) {
    if (!sprite_sheet || !pixels || index < 0 || sprite_sheet->format->BitsPerPixel != 8) return;
    const int left = sprite_size * (index % sprites_per_row);
    const int top = sprite_size * (index / sprites_per_row);
    // A square that would reach past the sheet's right or bottom edge is skipped whole, never
    // drawn in part.
    if (left + sprite_size > sprite_sheet->w || top + sprite_size > sprite_sheet->h) return;
    if (SDL_MUSTLOCK(sprite_sheet) && SDL_LockSurface(sprite_sheet) != 0) return;
    uint8_t* sheet = static_cast<uint8_t*>(sprite_sheet->pixels);
    for (int r = 0; r < sprite_size; ++r)
        std::memcpy(sheet + (top + r) * sprite_sheet->pitch + left, pixels + r * pitch, sprite_size);
    if (SDL_MUSTLOCK(sprite_sheet)) SDL_UnlockSurface(sprite_sheet);
}

void install_area_graphics(const Area& area) {
    SDL_Color colours[world_area_colours];
    for (int i = 0; i < world_area_colours; ++i)
        colours[i] = SDL_Color{area.palette[i].r, area.palette[i].g, area.palette[i].b, 0};
    set_sprite_sheet_colours(colours, first_area_colour, world_area_colours);
    // The colours go into the sheet's palette and the screen palette alike, so sprites keep their
    // area colours when blitted; both steps run even when the tiles below are rejected.
    install_palette(colours, first_area_colour, world_area_colours);
    // The tiles are five 16 x 16 squares stacked in one column 16 pixels wide, so the image must
    // be at least 80 rows tall.
    if (!area.tiles || area.tiles->width != sprite_size || area.tiles->height < 5 * sprite_size) return;
    // Tile i starts i * 16 rows down, i * 256 bytes into the pixels at width 16, and goes over
    // sprites 235 + i.
    for (int i = 0; i < 5; ++i)
        copy_tile_to_sprite(area.tiles->pixels + i * sprite_size * area.tiles->width, area.tiles->width,
                            first_area_tile_sprite + i);
}
