// The password screen: a scrolling character selector that starts a game at an area.
#include <cstring>

#include "world/world_file.h"
#include "world/world_screens.h"

const char password_charset[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789'!\"$%&/()-+#@e ";

int find_password(const char* text) {
    if (!text || !current_world) return -1;
    int count = current_world->area_count;
    if (count > world_password_count) count = world_password_count;
    for (int i = 0; i < count; i++) {
        if (strncmp(text, current_world->passwords[i], 4) == 0) return i;
    }
    return -1;
}

void password_screen() {}
