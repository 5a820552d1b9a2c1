// The MUSIC page of OPTIONS: every song of the loaded world and the ending, with the instruments of
// its parts, and every sound effect, each played on choice. Its pieces are open to tests.
#pragma once

#include <cstdint>

constexpr int music_room_max_entries = 96;
constexpr int music_room_visible = 5;  // entries shown at once; the list scrolls

struct MusicRoomEntry {
    char text[40];
    char path[328];  // the song's file; empty for a sound effect
    int effect;      // the sound effect's id, or -1 for a song
};

struct MusicRoom {
    MusicRoomEntry entries[music_room_max_entries];
    int count;
    int selected;
    int playing;        // the entry whose song is playing, or -1
    char parts[2][41];  // the selected song's instruments, two lines
};
extern MusicRoom music_room;

// Fills the list from the current world: its songs in area order (one entry per song, with the
// areas that play it), the ending's song, then the sound effects; the first entry selected.
void music_room_open();
// One key-down: Up/Down move, Return or left Ctrl plays the selected entry, Escape sets screen_done
// (the song playing is stopped by show_music_room).
void music_room_key(int key);
void draw_music_room();
// Runs the page until Escape; the game's music is put back as it was.
void show_music_room();
