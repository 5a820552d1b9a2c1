// The player's settings (volumes, window, keys): the record, its text file, the rules for keys,
// and applying them to the sound, the window and the key bindings.
#pragma once

#include <cstddef>
#include <cstdint>

// A player's six keys: the five of key_bindings (push, down, left, up, right), then pause.
constexpr int binding_pause = 5;
constexpr int player_key_count = 6;

// Window sizes: 1 to 4 times 320 x 200, or the largest whole multiple the screen holds.
constexpr int window_scale_fit = 0;
constexpr int window_scale_max = 4;
constexpr int window_scale_default = 2;

// A settings file is a few hundred bytes; anything larger than this is not read, and never
// overwritten.
constexpr size_t settings_file_limit = size_t(64) << 10;

// A player's name for the score table: up to 15 capital letters and digits (the table's width),
// "" while none is set (the table then says PLAYER-1 or PLAYER-2).
constexpr int player_name_size = 16;
// True for a character a name may hold.
bool player_name_character(char c);
// True for a name the table can hold as it is: "" or up to 15 capital letters and digits.
bool player_name_valid(const char* name);

struct Settings {
    int32_t music_volume;    // 0..10
    int32_t effects_volume;  // 0..10
    bool music_on;
    bool fullscreen;
    int32_t window_scale;               // 1..4 or window_scale_fit
    int32_t keys[2][player_key_count];  // SDL scancodes; 0 is no key (pause only)
    char player_names[2][player_name_size];  // see player_name_valid
    bool how_to_play_hint_shown;             // the first start's hint toward HOW TO PLAY was shown
    bool turn_buffer;  // a direction pressed while walking is taken at the next cell (game/turn_buffer.h)
    // The file the values were read from, byte for byte. A save writes it back with only the lines
    // of values that changed rewritten and the values it lacks added: comments, unknown lines and
    // damaged ones stay as they were. Empty for a new file.
    char file_text[settings_file_limit];
    uint32_t file_size;
    // The file is there but was not read (too large, unreadable): it is never overwritten.
    bool file_unread;
};

// Today's game: full volumes, music on, a window of 640 x 400, the keys of default_player_keys.
void default_settings(Settings* settings);

// Reads the text of a settings file over `settings` (which the caller has filled with the
// defaults) and keeps the text for the next save. Every value that is missing keeps what it had.
// A bad value prints one line naming `name` and the line, and the default is used; the lines
// that cannot be read are named together in one line; each pair of actions that share a key is
// named, and those actions take their default keys (every other key is kept).
void parse_settings(const char* text, size_t size, const char* name, Settings* settings);

// The text of the settings file: the kept text with the values' lines brought up to date and the
// missing ones added to their sections (a new file: every value, in sections, with comments).
// Returns its length, or 0 when it does not fit in `size` bytes (with a terminating zero) or is
// longer than settings_file_limit.
size_t format_settings(const Settings& settings, char* out, size_t size);

// True when two records hold the same values (the kept text is not compared).
bool same_setting_values(const Settings& a, const Settings& b);

// Reads a settings file into *settings: the defaults, then what the file says. A missing file is
// quiet; one that cannot be read (a folder, a pipe, too large) is said in one line and marked
// file_unread. Returns true when the file was read.
bool load_settings(const char* path, Settings* settings);

// Writes a settings file through a temporary file and a rename; false (after one line saying
// why, the old file untouched) when it cannot, or when the file there was not read.
bool save_settings(const char* path, const Settings& settings);

// Keys. A key is free for an action unless another action of either player has it, or it is
// one the game keeps for itself (Escape asks to abort, F11 switches fullscreen). The one clash
// allowed is player 1's push on a key of player 2 (left Ctrl by default): player 1 then pushes
// with Tab in two-player games, and Tab is taken.
enum KeyRefusal {
    key_accepted = 0,
    key_reserved,   // Escape, F11 or no key at all
    key_taken,      // another action has it: see *player, *action
    key_tab_taken,  // Tab is player 1's push in two-player games
};
KeyRefusal key_refusal(const int32_t keys[2][player_key_count], int player, int action, int32_t code, int* taken_player,
                       int* taken_action);
// True when a set of keys obeys the rules above (each player can move and push, no clash but the
// allowed one); pause may be no key.
bool keys_valid(const int32_t keys[2][player_key_count]);

// The key's name for the screens, in capitals ("LEFT CTRL"; "NONE" for no key). Returns out.
const char* key_display_name(int32_t code, char* out, size_t size);
// The key's name in the settings file ("Left Ctrl", "none"; "scancode N" when SDL has no name).
const char* key_file_name(int32_t code, char* out, size_t size);
// The action's name: "PUSH", "DOWN", "LEFT", "UP", "RIGHT", "PAUSE".
const char* key_action_name(int action);

// The settings in use. player_settings is what the file holds and OPTIONS changes; the flags of
// the command line change only what this run does (run_overrides), never the file.
struct RunOverrides {
    int32_t fullscreen;    // -1 as the settings say, 0 a window, 1 fullscreen
    int32_t window_scale;  // -1 as the settings say, else 1..4 or window_scale_fit
    bool mute;             // no music and no effects this run
};
extern Settings player_settings;
extern RunOverrides run_overrides;
// The settings file this run reads and writes.
extern char settings_path[4096];

// player_settings with the run's overrides applied.
Settings active_settings();

// Sound and keys take the active settings at once; the window too, once it exists (before that,
// init_platform reads them itself).
void apply_sound_settings();
void apply_key_settings();
void apply_display_settings();
