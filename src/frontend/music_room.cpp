// The MUSIC page of OPTIONS: a list of the world's songs, the ending's song and the sound effects,
// played on choice, with the instrument of each part of the selected song.
#include "frontend/music_room.h"

#include "audio/audio.h"
#include "frontend/frontend.h"
#include "gfx/gfx.h"
#include "midi/midi.h"
#include "world/world_file.h"

#include <SDL.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Builds and drives the MUSIC page of OPTIONS from one global MusicRoom. music_room_open fills its
// entries from the current world's area songs, the ending's song and the sound effects, and
// fill_parts reads the selected song's MIDI file to list its instruments on two lines. Keys move
// the selection, which refills the parts after each move, or play the entry: a sound effect at
// once, or a song as a music preview that replaces the previous one. draw_music_room shows a
// five-row window of the list through draw_menu and marks the playing song. show_music_room runs
// the page through run_screen and stops the preview on leaving.
MusicRoom music_room;

namespace {

// The ending plays this file (as the ending sequence loads it).
const char* const ending_song = "./world/THEEND.MID";
// Rows are 10 pixels apart, so the fifth row sits at 162, above the parts lines at 172 and 181.
constexpr int first_entry_y = 122;
constexpr int parts_y = 172;
constexpr int hint_y = 191;

// Indexed by sound effect id; each list entry shows the id beside its name.
const char* const effect_names[SOUND_EFFECT_COUNT] = {
    "MENU MOVE",  "CONFIRM",      "SPARE",       "FREEZE",  "HURRY UP",     "TIME OUT",  "REBOUND",
    "EXTRA LIFE", "TREASURE",     "BONUS",       "LETTER",  "ENEMY DOWN",   "EXPLOSION", "STAGE CLEAR",
    "ABORT?",     "BLOCK SLIDES", "PLAYER DIES", "REVENGE", "BLOCK BREAKS",
};

// The song's name: its file name without the folder and the extension, in capitals.
void song_name(const char* music, char* out, size_t size) {
    // Example: "songs/Area1.mid" gives "AREA1". Copying stops at the first dot, at the end of the
    // string, or when only the terminator's byte is left, so a long name is cut to size - 1
    // characters.
    const char* base = std::strrchr(music, '/');
    base = base ? base + 1 : music;
    size_t n = 0;
    for (; base[n] != 0 && base[n] != '.' && n + 1 < size; ++n)
        out[n] = static_cast<char>(std::toupper(static_cast<unsigned char>(base[n])));
    out[n] = 0;
}

void add_entry(const char* text, const char* path, int effect) {
    MusicRoom& r = music_room;
    // Once the list is full, later entries are dropped; the ending's song and the effects are
    // added last, so they are the first to be lost.
    if (r.count >= music_room_max_entries) return;
    MusicRoomEntry& e = r.entries[r.count++];
    std::snprintf(e.text, sizeof e.text, "%s", text);
    std::snprintf(e.path, sizeof e.path, "%s", path);
    e.effect = effect;
}

// The instrument names of the selected song, wrapped into the two lines under the list.
void fill_parts() {
    MusicRoom& r = music_room;
    r.parts[0][0] = r.parts[1][0] = 0;
    if (r.count == 0) return;
    const MusicRoomEntry& e = r.entries[r.selected];
    if (e.effect >= 0) return;
    size_t size = 0;
    uint8_t* bytes = read_whole_file(e.path, &size);
    SongPrograms programs{};
    const bool read = bytes != nullptr && midi_song_programs(bytes, size, &programs);
    std::free(bytes);
    if (!read) {
        std::snprintf(r.parts[0], sizeof r.parts[0], "(NO SONG FILE)");
        return;
    }
    if (programs.own_instruments) {
        std::snprintf(r.parts[0], sizeof r.parts[0], "ITS OWN FM INSTRUMENTS");
        return;
    }
    int line = 0;
    for (int i = 0; i < programs.count && line < 2; ++i) {
        char name[40];
        std::snprintf(name, sizeof name, "%s%s", instrument_names[programs.program[i]],
                      i + 1 < programs.count ? "," : "");
        for (char* c = name; *c; ++c) *c = static_cast<char>(std::toupper(static_cast<unsigned char>(*c)));
        char* text = r.parts[line];
        const size_t used = std::strlen(text);
        if (used > 0 && used + 1 + std::strlen(name) >= sizeof r.parts[0]) {
            if (++line >= 2) break;
            text = r.parts[line];
        }
        const size_t at = std::strlen(text);
        std::snprintf(text + at, sizeof r.parts[0] - at, "%s%s", at > 0 ? " " : "", name);
    }
}

void play_selected() {
    MusicRoom& r = music_room;
    if (r.count == 0) return;
    const MusicRoomEntry& e = r.entries[r.selected];
    // An effect plays over whatever is sounding and leaves the playing mark as it is; a song ends
    // the running preview first and becomes the marked entry.
    if (e.effect >= 0) {
        play_sound(e.effect);
        return;
    }
    end_music_preview();
    begin_music_preview(e.path);
    r.playing = r.selected;
}

void room_key(void*, int key) { music_room_key(key); }
void room_draw(void*) { draw_music_room(); }

}  // namespace

// Rebuilt from scratch on every open. Areas with no music are skipped, and each song is listed
// once, at its first area: areas playing A, B, A give "A ... AREA 1+" and "B ... AREA 2". The path
// buffer holds the world's directory, a slash, the file name and the terminator.
void music_room_open() {
    MusicRoom& r = music_room;
    r.count = 0;
    r.selected = 0;
    r.playing = -1;
    const World* w = current_world;
    const int areas = w && w->areas ? w->area_count : 0;
    for (int a = 0; a < areas; ++a) {
        const char* music = w->areas[a].music;
        if (music[0] == 0) continue;
        bool earlier = false;
        for (int b = 0; b < a; ++b) earlier = earlier || std::strcmp(w->areas[b].music, music) == 0;
        if (earlier) continue;
        // The areas that play it: the first, and "+" when later ones do too.
        int last = a;
        for (int b = a + 1; b < areas; ++b)
            if (std::strcmp(w->areas[b].music, music) == 0) last = b;
        char name[16], text[40], path[sizeof w->directory + sizeof w->areas[a].music + 2];
        song_name(music, name, sizeof name);
        std::snprintf(text, sizeof text, "%-10s AREA %d%s", name, a + 1, last > a ? "+" : "");
        std::snprintf(path, sizeof path, "%s/%s", w->directory, music);
        add_entry(text, path, -1);
    }
    add_entry("THEEND     ENDING", ending_song, -1);
    for (int id = 0; id < SOUND_EFFECT_COUNT; ++id) {
        char text[40];
        std::snprintf(text, sizeof text, "SOUND %2d   %s", id, effect_names[id]);
        add_entry(text, "", id);
    }
    fill_parts();
    screen_done = 0;
}

void music_room_key(int key) {
    MusicRoom& r = music_room;
    switch (key) {
    case SDLK_UP:
        if (r.selected > 0) {
            --r.selected;
            play_sound(sound_select_move);
            // Each move rereads the newly selected song's file to fill in its parts.
            fill_parts();
        }
        break;
    case SDLK_DOWN:
        if (r.selected < r.count - 1) {
            ++r.selected;
            play_sound(sound_select_move);
            fill_parts();
        }
        break;
    case SDLK_LCTRL:
    case SDLK_RETURN: play_selected(); break;
    case SDLK_ESCAPE: screen_done = 1; break;
    default: break;
    }
}

void draw_music_room() {
    const MusicRoom& r = music_room;
    // Centres the selection where it can: with 30 entries and entry 12 selected, rows 10 to 14 are
    // shown; near the end the first row stays at count - 5, and with fewer than five entries it
    // stays at 0.
    int first = r.selected - music_room_visible / 2;
    if (first > r.count - music_room_visible) first = r.count - music_room_visible;
    if (first < 0) first = 0;
    MenuItem items[music_room_visible];
    char shown[music_room_visible][44];
    int n = 0;
    for (; n < music_room_visible && first + n < r.count; ++n) {
        const int i = first + n;
        // " *" marks the playing song; two spaces otherwise keep a row the same width, so it does
        // not shift when it starts playing.
        std::snprintf(shown[n], sizeof shown[n], "%s%s", r.entries[i].text, i == r.playing ? " *" : "  ");
        items[n] = MenuItem{shown[n], first_entry_y + 10 * n, menu_entry_colour, nullptr};
    }
    const Menu menu = {"rr MUSIC ss", menu_heading_y, menu_heading_colour, items, n, r.selected - first};
    draw_menu(&menu);
    draw_text_centred(r.parts[0], parts_y, menu_heading_colour, menu_shadow_colour);
    draw_text_centred(r.parts[1], parts_y + 9, menu_heading_colour, menu_shadow_colour);
    draw_text_centred("RETURN: PLAY  ESC: BACK", hint_y, menu_heading_colour, menu_shadow_colour);
}

void show_music_room() {
    music_room_open();
    Screen screen{room_key, room_draw, nullptr, nullptr};
    // Keys after the Escape stay queued for the OPTIONS menu. screen_done is cleared so that menu
    // keeps running, and on leaving the preview ends and the mark is cleared.
    screen.later_keys_stay = true;
    run_screen(screen);
    screen_done = 0;
    end_music_preview();
    music_room.playing = -1;
}
