// Finding world files below a folder and reading the lines of their headers.
#include "world/world_folder.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cctype>
#include <cstdio>
#include <cstring>

#include "base/log.h"

WorldEntry world_entries[world_entry_slots];
int world_entry_count = 0;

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
    // Whatever the file holds of its header; what it lacks stays zero and ends the texts.
    uint8_t head[world_header_size] = {};
    size_t got = fread(head, 1, sizeof head, file);
    fclose(file);
    if (!has_world_magic(head, got)) {
        log_line("Unknown file format\n");
        return;
    }
    World header{};
    decode_world_header(head, &header);
    // The count is shown as the browser has always shown it: a signed 16-bit number.
    snprintf(entry->areas_line, sizeof entry->areas_line, "NUMBER OF AREAS: %i",
             static_cast<int>(static_cast<int16_t>(header.area_count)));
    snprintf(entry->title_line, sizeof entry->title_line, "TITLE: %s", header.title);
    trim_trailing_spaces(entry->title_line);
    snprintf(entry->author_line, sizeof entry->author_line, "AUTHOR: %s", header.author);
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

void clear_world_entries() {
    world_entry_count = 0;
    memset(world_entries, 0, sizeof world_entries);
}

void scan_world_folder(const char* folder) {
    scanned_folder_count = 0;
    scanned_names = 0;
    struct stat st;
    if (stat(folder, &st) != 0 || !S_ISDIR(st.st_mode)) return;
    enter_folder_once(st);
    scan_folder(folder, 0);
}
