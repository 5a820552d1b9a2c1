// The external world browser: finds world files under ./world and lets the player pick one.
#include <SDL.h>
#include <dirent.h>
#include <sys/stat.h>

#include <cctype>
#include <cstdio>
#include <cstring>

#include "base/log.h"
#include "audio/audio.h"
#include "frontend/frontend.h"
#include "gfx/gfx.h"
#include "shell/shell.h"
#include "world/world_file.h"
#include "world/world_screens.h"

WorldEntry world_entries[world_entry_slots];
int world_entry_count = 0;
Menu browser_menu = {"rr LOAD EXTERNAL WORLD ss", menu_heading_y, menu_heading_colour, nullptr, 0, 0};

namespace {

bool has_world_extension(const char* name) {
    size_t n = strlen(name);
    if (n < 4) return false;
    const char* ext = name + n - 4;
    return ext[0] == '.' && toupper(static_cast<unsigned char>(ext[1])) == 'G' &&
        toupper(static_cast<unsigned char>(ext[2])) == 'L' && toupper(static_cast<unsigned char>(ext[3])) == 'D';
}

}  // namespace

void read_world_header(const char* path, WorldEntry* entry) {
    FILE* file = fopen(path, "rb");
    if (!file) return;
    // Whatever the file holds of the first 57 bytes; what it lacks stays zero and ends the texts.
    uint8_t head[57] = {};
    size_t got = fread(head, 1, sizeof head, file);
    fclose(file);
    if (!has_world_magic(head, got)) {
        log_line("Unknown file format\n");
        return;
    }
    int count = static_cast<int16_t>(head[5] | (head[6] << 8));
    snprintf(entry->areas_line, sizeof entry->areas_line, "NUMBER OF AREAS: %i", count);
    // Title and author are not terminated in the file.
    char author[21];
    memcpy(author, head + 37, 20);
    author[20] = '\0';
    char title[31];
    memcpy(title, head + 7, 30);
    title[30] = '\0';
    snprintf(entry->title_line, sizeof entry->title_line, "TITLE: %s", title);
    trim_trailing_spaces(entry->title_line);
    snprintf(entry->author_line, sizeof entry->author_line, "AUTHOR: %s", author);
    trim_trailing_spaces(entry->author_line);
}

namespace {

// Bounds of one search: links may make the tree look endless (a link to "." or to "/"), so
// every real folder is entered once, and depth and the number of names looked at are capped.
constexpr int scan_max_depth = 16;
constexpr int scan_max_folders = 512;
constexpr int scan_max_names = 16384;

struct FileId {
    dev_t dev;
    ino_t ino;
};

FileId scanned_folders[scan_max_folders];
int scanned_folder_count = 0;
int scanned_names = 0;
FileId entry_ids[world_entry_slots];  // the file behind each entry of the table

bool same_file(const FileId& a, const struct stat& st) { return a.dev == st.st_dev && a.ino == st.st_ino; }

// Remembers a folder; false when it was entered before or no more folders may be entered.
bool enter_folder_once(const struct stat& st) {
    for (int i = 0; i < scanned_folder_count; i++) {
        if (same_file(scanned_folders[i], st)) return false;
    }
    if (scanned_folder_count >= scan_max_folders) return false;
    scanned_folders[scanned_folder_count++] = FileId{st.st_dev, st.st_ino};
    return true;
}

bool already_listed(const struct stat& st) {
    for (int i = 0; i < world_entry_count && i < world_entry_slots; i++) {
        if (same_file(entry_ids[i], st)) return true;
    }
    return false;
}

void scan_folder(const char* folder, int depth) {
    DIR* dir = opendir(folder);
    if (!dir) return;
    while (struct dirent* item = readdir(dir)) {
        if (++scanned_names > scan_max_names) break;
        const char* name = item->d_name;
        char path[256];
        // A path that does not fit is passed over rather than cut (a cut path names another file).
        int n = snprintf(path, sizeof path, "%s/%s", folder, name);
        if (n < 0 || n >= static_cast<int>(sizeof path)) continue;
        struct stat st;
        if (stat(path, &st) != 0) continue;
        if (name[0] == '.' && name[1] != '.') continue;
        if (strcmp(name, "..") == 0) continue;
        if (S_ISDIR(st.st_mode)) {
            if (depth < scan_max_depth && enter_folder_once(st)) scan_folder(path, depth + 1);
        } else if (S_ISREG(st.st_mode) && has_world_extension(name)) {
            if (world_entry_count >= world_entry_slots || already_listed(st)) continue;
            entry_ids[world_entry_count] = FileId{st.st_dev, st.st_ino};
            WorldEntry& entry = world_entries[world_entry_count];
            snprintf(entry.path, sizeof entry.path, "%s", path);
            snprintf(entry.file_name, sizeof entry.file_name, "%s", name);
            read_world_header(path, &entry);
            world_entry_count++;
        }
    }
    closedir(dir);
}

}  // namespace

void scan_world_folder(const char* folder) {
    scanned_folder_count = 0;
    scanned_names = 0;
    struct stat st;
    if (stat(folder, &st) != 0 || !S_ISDIR(st.st_mode)) return;
    enter_folder_once(st);
    scan_folder(folder, 0);
}

void browser_open(const char* folder) {
    world_entry_count = 0;
    memset(world_entries, 0, sizeof world_entries);
    scan_world_folder(folder);
    browser_menu.selected = 0;
    browser_menu.item_count = world_entry_count;
    screen_done = 0;
}

void browser_key(int key) {
    int& selected = browser_menu.selected;
    switch (key) {
    case SDLK_LEFT:
        if (selected > 0) {
            selected--;
            play_sound(sound_select_move);
        }
        break;
    case SDLK_RIGHT:
        if (selected < world_entry_count - 1) {
            selected++;
            play_sound(sound_select_move);
        }
        break;
    case SDLK_LCTRL:
    case SDLK_RETURN:
        // The old world is released only once the new one has loaded, so a file that turns out
        // to be unreadable leaves the previous world playing instead of none at all.
        if (selected >= 0 && selected < world_entry_count) {
            World* previous = current_world;
            World* chosen = load_world(world_entries[selected].path);
            if (chosen) {
                if (previous && previous != chosen) free_world(previous);
                current_world = chosen;
            } else {
                current_world = previous;
            }
        }
        play_sound(sound_confirm);
        screen_done = 1;
        break;
    case SDLK_ESCAPE: screen_done = 1; break;
    default: break;
    }
}

void draw_browser_screen() {
    draw_menu(&browser_menu);
    int selected = browser_menu.selected;
    if (selected >= 0 && selected < world_entry_count) {
        const WorldEntry& entry = world_entries[selected];
        draw_text_centred(entry.title_line, 130, menu_entry_colour, menu_shadow_colour);
        draw_text_centred(entry.author_line, 140, menu_entry_colour, menu_shadow_colour);
        draw_text_centred(entry.areas_line, 150, menu_entry_colour, menu_shadow_colour);
    }
    draw_text_centred("PRESS LEFT/RIGHT TO SELECT", 170, menu_heading_colour, menu_shadow_colour);
    draw_text_centred("<START> TO CONFIRM", 180, menu_heading_colour, menu_shadow_colour);
}

void world_browser() {
    browser_open("./world");
    for (;;) {
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
            if (event.type == SDL_KEYDOWN) browser_key(event.key.keysym.sym);
        }
        draw_browser_screen();
        present_frame(1);
        if (screen_done) {
            screen_done = 0;
            return;
        }
    }
}
