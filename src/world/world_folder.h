// Finding world files: the table of world files below a folder, each with the lines of its header (no SDL).
#pragma once

#include "world/world_file.h"

// One world file found: its path, its name and three display lines from its header.
struct WorldEntry {
    char path[256];
    char file_name[256];
    char title_line[64];   // "TITLE: " and the title; empty when the header cannot be read
    char author_line[64];  // "AUTHOR: " and the author
    char areas_line[64];   // "NUMBER OF AREAS: %i"
};

constexpr int world_entry_slots = 256;
extern WorldEntry world_entries[world_entry_slots];
extern int world_entry_count;

// Empties the table.
void clear_world_entries();

// Adds the world files (names ending in ".GLD", any letter case) of folder and of every folder
// below it to the table, depth first in listing order; files beyond 256 are left out.
void scan_world_folder(const char* folder);

// Fills the display lines of entry from the header of the world file at path.
void read_world_header(const char* path, WorldEntry* entry);
