// worldc render and sheet: stages drawn by the game's own drawing code, as they look when they start.
#include "views.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../common/game_data.h"
#include "../common/image_io.h"
#include "game/game.h"
#include "game/random.h"
#include "gfx/gfx.h"
#include "shell/shell.h"
#include "world/world_check.h"
#include "world/world_file.h"

namespace {

// Size in bytes of one screen as packed RGB, three bytes a pixel; each stage buffer that
// screen_to_rgb fills in this file has this size.
constexpr int stage_pixels = screen_width * screen_height * 3;

// Sets up area `a`, stage `s` of the current world as a two-player game at its start and draws
// it: playfield, enemies and players at their starts, the status line.
void draw_stage_start(int a, int s) {
    // The area is read from current_world, so a world must already be loaded (start does that)
    // before this is called.
    const Area& area = current_world->areas[a];
    // Game state is cleared first so that nothing from a stage drawn earlier carries into this
    // one; sheet_command draws all its stages in turn through here.
    clear_game_state();
    game.mode = mode_normal;
    game.player_count = 2;
    game.area = a;
    game.stage = s;
    game.area_count = current_world->area_count;
    start_players(max_players, a, s);
    // The palette and the area's graphics go in before anything is drawn, so the playfield and the
    // objects come out in this area's colours and tiles.
    install_palette(game_palette, 0, 256);
    install_area_graphics(area);
    game.area_colour = area.text_colour;
    // The enemies' starting animation counts are random: the same picture every time.
    random_source = nullptr;
    seed_random(1);
    // The stage is set up only after the seed is fixed, so its random starting state is the same
    // on each run; the objects are drawn last, over the playfield.
    setup_stage(a, s);
    draw_objects();
}

// The 8 x 8 font on an RGB canvas, one colour, clipped.
void canvas_text(std::vector<uint8_t>& rgb, int width, int height, int x, int y, const char* text,
                 const uint8_t colour[3]) {
    // Each character moves x on by 8 pixels; characters below 32 keep their place but draw
    // nothing. The glyph table starts at the space, eight row bytes a character, so 'A' (65) reads
    // bytes 264 to 271.
    for (const unsigned char* c = reinterpret_cast<const unsigned char*>(text); *c; ++c, x += 8) {
        if (*c < 32) continue;
        const uint8_t* glyph = &font_glyphs[(*c - 32) * 8];
        for (int r = 0; r < 8; ++r) {
            for (int k = 0; k < 8; ++k) {
                const int px = x + k, py = y + r;
                // Bit 7 of a glyph row is its leftmost pixel; unset bits and pixels outside the
                // canvas are skipped, so text may run off any edge.
                if (!(glyph[r] & (0x80 >> k)) || px < 0 || py < 0 || px >= width || py >= height) continue;
                std::memcpy(&rgb[3 * (size_t(py) * width + px)], colour, 3);
            }
        }
    }
}

// Area and stage numbers as the players see them (from 1); false when out of range.
bool parse_place(const char* text, int count, int* index) {
    // Only a whole decimal number passes: for "3x" end stops on the x and fails, an empty text
    // reads as 0 and fails the range, and with count 5, "5" gives index 4.
    char* end = nullptr;
    long v = std::strtol(text, &end, 10);
    if (!end || *end != '\0' || v < 1 || v > count) return false;
    *index = static_cast<int>(v - 1);
    return true;
}

// Loads the game's graphics from the data folder, then the world; both commands call this before
// they read current_world.
bool start(const char* world_path, const char* data_dir) {
    if (!tooldata::load_game_graphics(tooldata::find_data_dir(data_dir))) return false;
    return tooldata::load_world_quietly(world_path) != nullptr;
}

}  // namespace

// Both numbers are checked against the world before draw_stage_start, which indexes areas and
// stages with no checks of its own; the PNG is the screen as drawn, screen_width by screen_height.
int render_command(const char* world_path, const char* area_text, const char* stage_text, const char* out_path,
                   const char* data_dir) {
    if (!start(world_path, data_dir)) return 1;
    int a, s;
    if (!parse_place(area_text, current_world->area_count, &a)) {
        std::printf("%s: no area %s (the world has %d)\n", world_path, area_text, current_world->area_count);
        return 1;
    }
    if (!parse_place(stage_text, world_area_stages, &s)) {
        std::printf("%s: no stage %s (an area has 5)\n", world_path, stage_text);
        return 1;
    }
    draw_stage_start(a, s);
    std::vector<uint8_t> rgb(stage_pixels);
    tooldata::screen_to_rgb(rgb.data());
    if (!img::write_png_rgb(out_path, screen_width, screen_height, rgb)) {
        std::printf("cannot write %s\n", out_path);
        return 1;
    }
    return 0;
}

int sheet_command(const char* world_path, const char* out_path, const char* data_dir) {
    if (!start(world_path, data_dir)) return 1;
    // A sheet of more areas than this would be too tall to look at; say so and stop there.
    constexpr int most_areas = 100;
    // With 250 areas, the sheet holds bands for the first 100 and the notice names both counts.
    const int areas = current_world->area_count < most_areas ? current_world->area_count : most_areas;
    if (areas < current_world->area_count) {
        std::printf("%s: the sheet shows the first %d of %d areas\n", world_path, most_areas,
                    current_world->area_count);
    }
    // Each area is one band: a 14-pixel heading, an 11-pixel strip for the stage labels, the stage
    // picture and an 8-pixel gap, so band is 33 + screen_height. Stages sit side by side, each
    // screen_width wide, with a gap before each and after the last.
    constexpr int gap = 8, heading = 14, label = 11;
    constexpr int band = heading + label + screen_height + gap;
    const int width = gap + world_area_stages * (screen_width + gap);
    // A world with no areas still gets one band's height, and in that case alone the title line is
    // drawn, so the PNG is never empty.
    const int height = gap + (areas > 0 ? areas : 1) * band;
    std::vector<uint8_t> rgb(size_t(width) * height * 3);
    // Every byte of the canvas starts at 0x28, the dark grey behind the pictures and text.
    for (size_t i = 0; i < rgb.size(); i += 3) rgb[i] = rgb[i + 1] = rgb[i + 2] = 0x28;
    const uint8_t white[3] = {0xF0, 0xF0, 0xF0}, grey[3] = {0xB0, 0xB0, 0xB0};
    char text[96];
    std::snprintf(text, sizeof text, "%s  (%d AREAS)", current_world->title, current_world->area_count);
    if (areas == 0) canvas_text(rgb, width, height, gap, gap, text, white);
    std::vector<uint8_t> stage(stage_pixels);
    // The rules' problems are marked on the sheet: counts beside each label, the cells outlined.
    const int found = check_world(*current_world, current_world->directory, nullptr, 0);
    std::vector<WorldProblem> problems(size_t(found) + 1);
    check_world(*current_world, current_world->directory, problems.data(), found);
    problems.resize(size_t(found));
    const uint8_t red[3] = {0xFF, 0x30, 0x30}, yellow[3] = {0xFF, 0xD0, 0x20};
    for (int a = 0; a < areas; ++a) {
        const int top = gap + a * band;
        std::snprintf(text, sizeof text, "AREA %d: %s", a + 1, current_world->areas[a].name);
        canvas_text(rgb, width, height, gap, top + 2, text, white);
        int area_errors = 0, area_warnings = 0;
        for (const WorldProblem& p : problems) {
            // A problem with a negative stage belongs to the area as a whole and is counted in the
            // heading; stage problems are counted under each picture.
            if (p.area == a && p.stage < 0) (p.severity == problem_error ? area_errors : area_warnings)++;
        }
        if (area_errors + area_warnings > 0) {
            // x is taken from the heading text before text is reused for the counts, two character
            // widths after the end of "AREA n: name".
            const int x = gap + 8 * (int(std::strlen(text)) + 2);
            std::snprintf(text, sizeof text, "AREA: %d ERROR%s %d WARNING%s", area_errors, area_errors == 1 ? "" : "S",
                          area_warnings, area_warnings == 1 ? "" : "S");
            canvas_text(rgb, width, height, x, top + 2, text, area_errors ? red : yellow);
        }
        for (int s = 0; s < world_area_stages; ++s) {
            const int left = gap + s * (screen_width + gap);
            std::snprintf(text, sizeof text, "%d-%d", a + 1, s + 1);
            canvas_text(rgb, width, height, left, top + heading, text, grey);
            draw_stage_start(a, s);
            tooldata::screen_to_rgb(stage.data());
            int errors = 0, warnings = 0;
            for (const WorldProblem& p : problems) {
                if (p.area != a || p.stage != s) continue;
                const bool error = p.severity == problem_error;
                (error ? errors : warnings)++;
                // A problem whose cell lies off the grid, or that has no cell, still counts in the
                // label but gets no frame.
                if (p.col < 0 || p.row < 0 || p.col >= world_cols || p.row >= world_rows) continue;
                // A two-pixel frame around the cell, red for an error, yellow for a warning.
                for (int y = 0; y < cell_size; ++y) {
                    for (int x = 0; x < cell_size; ++x) {
                        // Only pixels within two of an edge are painted, that is, x or y of 0, 1,
                        // cell_size - 2 or cell_size - 1.
                        if (x > 1 && x < cell_size - 2 && y > 1 && y < cell_size - 2) continue;
                        const int px = p.col * cell_size + x, py = p.row * cell_size + y;
                        std::memcpy(&stage[3 * (py * screen_width + px)], error ? red : yellow, 3);
                    }
                }
            }
            // The marked picture goes into its slot row by row, below the heading and label
            // strips, at 3 × screen_width bytes a row.
            for (int y = 0; y < screen_height; ++y) {
                std::memcpy(&rgb[3 * (size_t(top + heading + label + y) * width + left)], &stage[3 * y * screen_width],
                            3 * screen_width);
            }
            if (errors + warnings > 0) {
                std::snprintf(text, sizeof text, "%d ERROR%s %d WARNING%s", errors, errors == 1 ? "" : "S", warnings,
                              warnings == 1 ? "" : "S");
                // The counts start 48 pixels right of the label, which leaves room for a label of
                // up to six characters such as "100-5". They are red if there is any error, else
                // yellow.
                canvas_text(rgb, width, height, left + 48, top + heading, text, errors ? red : yellow);
            }
        }
    }
    if (!img::write_png_rgb(out_path, width, height, rgb)) {
        std::printf("cannot write %s\n", out_path);
        return 1;
    }
    return 0;
}
