// The external world browser: shows the world files found under ./world and lets the player pick one.
#include <SDL.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>

#include <cctype>
#include <cstdio>
#include <cstring>

#include "audio/audio.h"
#include "base/log.h"
#include "frontend/frontend.h"
#include "frontend/world_screens.h"
#include "gfx/gfx.h"
#include "shell/shell.h"
#include "world/world_file.h"
#include "world/world_folder.h"

Menu browser_menu = {"rr LOAD EXTERNAL WORLD ss", menu_heading_y, menu_heading_colour, nullptr, 0, 0};
char browser_problem[41] = "";

namespace {

// While a chosen world loads, the last line it reports is kept (in capitals, as the font has
// them, its path shortened to the file's name) and passed on: when the world does not load,
// that line says why.
LogHook passed_on = nullptr;
const WorldEntry* loading = nullptr;
char last_line[sizeof browser_problem] = "";

void keep_last_line(const char* line) {
    char text[512];
    const char* path = loading ? std::strstr(line, loading->path) : nullptr;
    if (path) {
        std::snprintf(text, sizeof text, "%.*s%s%s", static_cast<int>(path - line), line, loading->file_name,
                      path + std::strlen(loading->path));
    } else {
        std::snprintf(text, sizeof text, "%s", line);
    }
    size_t n = 0;
    for (; text[n] != 0 && text[n] != '\n' && n + 1 < sizeof last_line; ++n)
        last_line[n] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[n])));
    last_line[n] = 0;
    if (passed_on) passed_on(line);
}

}  // namespace

namespace {

// True when the entry is the file the world was loaded from: the same file on disk, or, where
// that cannot be told, the same path.
bool entry_is_world(const WorldEntry& entry, const World& world) {
    char path[sizeof world.directory + sizeof world.file_name + 2];
    std::snprintf(path, sizeof path, "%s/%s", world.directory, world.file_name);
    struct stat a{}, b{};
    if (stat(entry.path, &a) == 0 && stat(path, &b) == 0) return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
    return std::strcmp(entry.path, path) == 0;
}

}  // namespace

void browser_open(const char* folder) {
    browser_problem[0] = 0;
    clear_world_entries();
    scan_world_folder(folder);
    // The browser opens on the world being played, or on the first one found.
    browser_menu.selected = 0;
    for (int i = 0; current_world && i < world_entry_count; ++i) {
        if (entry_is_world(world_entries[i], *current_world)) {
            browser_menu.selected = i;
            break;
        }
    }
    browser_menu.item_count = world_entry_count;
    screen_done = 0;
}

void browser_key(int key) {
    int& selected = browser_menu.selected;
    switch (key) {
    case SDLK_LEFT:
        browser_problem[0] = 0;
        if (selected > 0) {
            selected--;
            play_sound(sound_select_move);
        }
        break;
    case SDLK_RIGHT:
        browser_problem[0] = 0;
        if (selected < world_entry_count - 1) {
            selected++;
            play_sound(sound_select_move);
        }
        break;
    case SDLK_LCTRL:
    case SDLK_RETURN:
        // The old world is released only once the new one has loaded, so a file that turns out
        // to be unreadable (or has no areas) leaves the previous world playing instead of none at
        // all, and the screen stays, saying why.
        if (selected >= 0 && selected < world_entry_count) {
            last_line[0] = 0;
            loading = &world_entries[selected];
            passed_on = set_log_hook(keep_last_line);
            const WorldChoice choice = choose_world(world_entries[selected].path);
            if (choice == world_without_areas)
                log_line("World file %s has no areas\n", world_entries[selected].path);
            set_log_hook(passed_on);
            passed_on = nullptr;
            loading = nullptr;
            if (choice != world_chosen) {
                std::snprintf(browser_problem, sizeof browser_problem, "%s", last_line[0] ? last_line : "UNREADABLE");
                play_sound(sound_select_move);
                break;
            }
        }
        play_sound(sound_confirm);
        screen_done = 1;
        break;
    case SDLK_ESCAPE: screen_done = 1; break;
    default: break;
    }
}

WorldChoice choose_world(const char* path) {
    World* chosen = load_world(path);
    // A world of no areas would start no game and show END on every row of its score table.
    const WorldChoice choice = !chosen ? world_unreadable : chosen->area_count <= 0 ? world_without_areas : world_chosen;
    if (choice != world_chosen) {
        free_world(chosen);
        return choice;
    }
    free_world(current_world);
    set_current_world(chosen);
    return world_chosen;
}

void draw_browser_screen() {
    draw_menu(&browser_menu);
    int selected = browser_menu.selected;
    if (selected >= 0 && selected < world_entry_count) {
        const WorldEntry& entry = world_entries[selected];
        // A file whose header cannot be read still shows as an entry, named, and says so.
        draw_text_centred(entry.title_line[0] ? entry.title_line : "NOT A READABLE WORLD FILE", 130,
                          menu_entry_colour, menu_shadow_colour);
        draw_text_centred(entry.author_line, 140, menu_entry_colour, menu_shadow_colour);
        draw_text_centred(entry.areas_line, 150, menu_entry_colour, menu_shadow_colour);
        // The file's name tells apart worlds of the same title.
        char file_line[41];
        std::snprintf(file_line, sizeof file_line, "FILE: %s", entry.file_name);
        for (char* c = file_line; *c; ++c) *c = static_cast<char>(std::toupper(static_cast<unsigned char>(*c)));
        draw_text_centred(file_line, 160, menu_heading_colour, menu_shadow_colour);
    }
    if (browser_problem[0]) {
        draw_text_centred("THIS WORLD CANNOT BE LOADED:", 120, menu_heading_colour, menu_shadow_colour);
        draw_text_centred(browser_problem, 190, menu_heading_colour, menu_shadow_colour);
    }
    draw_text_centred("PRESS LEFT/RIGHT TO SELECT", 170, menu_heading_colour, menu_shadow_colour);
    draw_text_centred("<START> TO CONFIRM", 180, menu_heading_colour, menu_shadow_colour);
}

void world_browser() {
    browser_open("./world");
    run_screen(
        Screen{[](void*, int key) { browser_key(key); }, [](void*) { draw_browser_screen(); }, nullptr, nullptr});
    screen_done = 0;
}
