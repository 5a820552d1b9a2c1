// The external world browser: finds world files under ./world and lets the player pick one.
#include "world/world_file.h"
#include "world/world_screens.h"

WorldEntry world_entries[world_entry_slots];
int world_entry_count = 0;

void world_browser() {}

void scan_world_folder(const char*) {}

void read_world_header(const char*, WorldEntry*) {}
