// The player's settings file (settings.ini): reading, writing, the rules for keys, applying them.
#include "shell/settings.h"

#include "audio/audio.h"
#include "base/file_io.h"
#include "shell/controllers.h"
#include "shell/shell.h"

#include <SDL.h>

#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

Settings player_settings = [] {
    Settings s;
    default_settings(&s);
    return s;
}();
RunOverrides run_overrides = {-1, -1, false};
char settings_path[4096] = "settings.ini";

namespace {

// A settings file is a few hundred bytes; anything this large is not one.
constexpr size_t settings_file_limit = size_t(64) << 10;
constexpr size_t line_limit = 1024;

const char* const action_names[player_key_count] = {"PUSH", "DOWN", "LEFT", "UP", "RIGHT", "PAUSE"};
// The file's key names of the actions, and the order they are written in.
const char* const action_keys[player_key_count] = {"push", "down", "left", "up", "right", "pause"};
const int written_order[player_key_count] = {binding_up,    binding_down,   binding_left,
                                             binding_right, binding_action, binding_pause};

bool same_text(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b)
        if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b))) return false;
    return *a == *b;
}

bool usable_code(int32_t code) { return code > SDL_SCANCODE_UNKNOWN && code < SDL_NUM_SCANCODES; }

bool reserved_code(int32_t code) {
    return !usable_code(code) || code == SDL_SCANCODE_ESCAPE || code == SDL_SCANCODE_F11;
}

// One known value of the file.
enum Field {
    field_none = -1,
    field_music_volume,
    field_effects_volume,
    field_music,
    field_fullscreen,
    field_window_size,
    field_keys,  // + player * player_key_count + action
};

Field find_field(const char* section, const char* key) {
    if (same_text(section, "sound")) {
        if (same_text(key, "music_volume")) return field_music_volume;
        if (same_text(key, "effects_volume")) return field_effects_volume;
        if (same_text(key, "music")) return field_music;
    } else if (same_text(section, "display")) {
        if (same_text(key, "fullscreen")) return field_fullscreen;
        if (same_text(key, "window_size")) return field_window_size;
    } else if (same_text(section, "keys")) {
        for (int p = 0; p < 2; ++p) {
            for (int a = 0; a < player_key_count; ++a) {
                char name[32];
                std::snprintf(name, sizeof name, "player%d_%s", p + 1, action_keys[a]);
                if (same_text(key, name)) return static_cast<Field>(field_keys + p * player_key_count + a);
            }
        }
    }
    return field_none;
}

bool parse_int(const char* text, int low, int high, int32_t* out) {
    if (!*text) return false;
    long value = 0;
    for (const char* c = text; *c; ++c) {
        if (!std::isdigit(static_cast<unsigned char>(*c))) return false;
        value = value * 10 + (*c - '0');
        if (value > high) return false;
    }
    if (value < low) return false;
    *out = static_cast<int32_t>(value);
    return true;
}

bool parse_switch(const char* text, bool* out) {
    if (same_text(text, "on") || same_text(text, "yes") || same_text(text, "true") || same_text(text, "1")) {
        *out = true;
        return true;
    }
    if (same_text(text, "off") || same_text(text, "no") || same_text(text, "false") || same_text(text, "0")) {
        *out = false;
        return true;
    }
    return false;
}

// A key by its SDL name ("Left Ctrl", any letter case), "scancode N" for one without a name,
// or "none".
bool parse_key(const char* text, int32_t* out) {
    if (same_text(text, "none")) {
        *out = SDL_SCANCODE_UNKNOWN;
        return true;
    }
    int32_t number = 0;
    if (std::strncmp(text, "scancode ", 9) == 0 && parse_int(text + 9, 1, SDL_NUM_SCANCODES - 1, &number)) {
        *out = number;
        return true;
    }
    const SDL_Scancode code = SDL_GetScancodeFromName(text);
    if (code == SDL_SCANCODE_UNKNOWN) return false;
    *out = code;
    return true;
}

// Sets one field from its text; false (field untouched) for a value it cannot take.
bool set_field(Settings* s, Field field, const char* value) {
    switch (field) {
    case field_music_volume: return parse_int(value, 0, VOLUME_MAX, &s->music_volume);
    case field_effects_volume: return parse_int(value, 0, VOLUME_MAX, &s->effects_volume);
    case field_music: return parse_switch(value, &s->music_on);
    case field_fullscreen: return parse_switch(value, &s->fullscreen);
    case field_window_size:
        if (same_text(value, "fit")) {
            s->window_scale = window_scale_fit;
            return true;
        }
        return parse_int(value, 1, window_scale_max, &s->window_scale);
    default: break;
    }
    const int index = field - field_keys;
    if (index < 0 || index >= 2 * player_key_count) return false;
    const int player = index / player_key_count, action = index % player_key_count;
    int32_t code = 0;
    if (!parse_key(value, &code)) return false;
    // Only a pause may be no key; Escape and F11 belong to the game.
    if (code == SDL_SCANCODE_UNKNOWN ? action != binding_pause : reserved_code(code)) return false;
    s->keys[player][action] = code;
    return true;
}

// The default of a field as the file would write it, for the message about a bad value.
void default_text(Field field, char* out, size_t size) {
    Settings d;
    default_settings(&d);
    switch (field) {
    case field_music_volume: std::snprintf(out, size, "%d", static_cast<int>(d.music_volume)); return;
    case field_effects_volume: std::snprintf(out, size, "%d", static_cast<int>(d.effects_volume)); return;
    case field_music: std::snprintf(out, size, "%s", d.music_on ? "on" : "off"); return;
    case field_fullscreen: std::snprintf(out, size, "%s", d.fullscreen ? "on" : "off"); return;
    case field_window_size: std::snprintf(out, size, "%d", static_cast<int>(d.window_scale)); return;
    default: break;
    }
    const int index = field - field_keys;
    key_file_name(d.keys[index / player_key_count][index % player_key_count], out, size);
}

char* trim(char* text) {
    while (*text == ' ' || *text == '\t' || *text == '\r') ++text;
    size_t n = std::strlen(text);
    while (n > 0 && (text[n - 1] == ' ' || text[n - 1] == '\t' || text[n - 1] == '\r')) text[--n] = '\0';
    return text;
}

// Copies text into a field of n bytes; false when it does not fit.
bool copy_fitting(char* out, size_t n, const char* text) {
    if (std::strlen(text) >= n) return false;
    std::snprintf(out, n, "%s", text);
    return true;
}

// Keeps an unknown line (a later one of the same section and key replaces it).
bool keep_extra(Settings* s, const char* section, const char* key, const char* value, bool* full) {
    for (int i = 0; i < s->extra_count; ++i) {
        SettingsExtra& e = s->extra[i];
        if (std::strcmp(e.section, section) == 0 && std::strcmp(e.key, key) == 0)
            return copy_fitting(e.value, sizeof e.value, value);
    }
    if (s->extra_count >= settings_extra_slots) {
        *full = true;
        return true;
    }
    SettingsExtra& e = s->extra[s->extra_count];
    if (!copy_fitting(e.section, sizeof e.section, section) || !copy_fitting(e.key, sizeof e.key, key) ||
        !copy_fitting(e.value, sizeof e.value, value))
        return false;
    ++s->extra_count;
    return true;
}

// Appends formatted text at *used; false once it does not fit.
bool append(char* out, size_t size, size_t* used, const char* format, ...) __attribute__((format(printf, 4, 5)));
bool append(char* out, size_t size, size_t* used, const char* format, ...) {
    if (*used >= size) return false;
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(out + *used, size - *used, format, args);
    va_end(args);
    if (n < 0 || static_cast<size_t>(n) >= size - *used) {
        *used = size;
        return false;
    }
    *used += static_cast<size_t>(n);
    return true;
}

bool append_extras(const Settings& s, const char* section, char* out, size_t size, size_t* used) {
    for (int i = 0; i < s.extra_count; ++i) {
        const SettingsExtra& e = s.extra[i];
        if (same_text(e.section, section) && !append(out, size, used, "%s = %s\n", e.key, e.value)) return false;
    }
    return true;
}

bool known_section(const char* section) {
    return same_text(section, "") || same_text(section, "sound") || same_text(section, "display") ||
        same_text(section, "keys");
}

}  // namespace

void default_settings(Settings* s) {
    std::memset(s, 0, sizeof *s);
    s->music_volume = VOLUME_MAX;
    s->effects_volume = VOLUME_MAX;
    s->music_on = true;
    s->fullscreen = false;
    s->window_scale = window_scale_default;
    std::memcpy(s->keys, default_player_keys, sizeof s->keys);
    s->extra_count = 0;
}

void parse_settings(const char* text, size_t size, const char* name, Settings* s) {
    char section[64] = "";
    bool section_usable = true;  // false under a heading too long to keep
    int damaged_line = 0;
    bool extras_full = false;
    int line_number = 0;
    size_t pos = 0;
    while (pos < size) {
        ++line_number;
        size_t end = pos;
        while (end < size && text[end] != '\n') ++end;
        const size_t length = end - pos;
        char line[line_limit + 1];
        const bool fits = length <= line_limit && std::memchr(text + pos, '\0', length) == nullptr;
        if (fits) {
            std::memcpy(line, text + pos, length);
            line[length] = '\0';
        }
        pos = end + 1;
        if (!fits) {
            if (!damaged_line) damaged_line = line_number;
            continue;
        }
        char* body = trim(line);
        if (*body == '\0' || *body == '#' || *body == ';') continue;
        if (*body == '[') {
            char* close = std::strchr(body, ']');
            if (!close || *trim(close + 1) != '\0') {
                if (!damaged_line) damaged_line = line_number;
                section_usable = false;
                continue;
            }
            *close = '\0';
            const char* heading = trim(body + 1);
            section_usable = std::strlen(heading) < sizeof(SettingsExtra{}.section);
            if (!section_usable && !damaged_line) damaged_line = line_number;
            std::snprintf(section, sizeof section, "%s", section_usable ? heading : "");
            continue;
        }
        char* equals = std::strchr(body, '=');
        if (equals) *equals = '\0';
        const char* key = trim(body);
        if (!equals || *key == '\0') {
            if (!damaged_line) damaged_line = line_number;
            continue;
        }
        const char* value = trim(equals + 1);
        if (!section_usable) continue;
        const Field field = find_field(section, key);
        if (field == field_none) {
            if (!keep_extra(s, section, key, value, &extras_full) && !damaged_line) damaged_line = line_number;
            continue;
        }
        if (!set_field(s, field, value)) {
            char fallback[64];
            default_text(field, fallback, sizeof fallback);
            std::printf("Settings file %s line %d: \"%s\" is not a value for %s; using %s\n", name, line_number, value,
                        key, fallback);
            set_field(s, field, fallback);
        }
    }
    if (damaged_line)
        std::printf("Settings file %s is damaged at line %d; the lines that cannot be read are left out\n", name,
                    damaged_line);
    if (extras_full)
        std::printf("Settings file %s has more than %d lines the game does not know; the rest are not kept\n", name,
                    settings_extra_slots);
    if (!keys_valid(s->keys)) {
        std::printf("Settings file %s: two actions share a key; using the default keys\n", name);
        std::memcpy(s->keys, default_player_keys, sizeof s->keys);
    }
}

size_t format_settings(const Settings& s, char* out, size_t size) {
    size_t used = 0;
    char scale[8];
    if (s.window_scale == window_scale_fit) std::snprintf(scale, sizeof scale, "fit");
    else std::snprintf(scale, sizeof scale, "%d", static_cast<int>(s.window_scale));
    bool ok = append(out, size, &used,
                     "# Glimber 2 settings: OPTIONS in the main menu changes them; lines the game does not know "
                     "are kept.\n") &&
        append_extras(s, "", out, size, &used) &&
        append(out, size, &used, "\n[sound]\n# volumes 0 to 10; music on or off\n") &&
        append(out, size, &used, "music_volume = %d\neffects_volume = %d\nmusic = %s\n",
               static_cast<int>(s.music_volume), static_cast<int>(s.effects_volume), s.music_on ? "on" : "off") &&
        append_extras(s, "sound", out, size, &used) &&
        append(out, size, &used, "\n[display]\n# window_size: 1 to 4 times 320 x 200, or fit\n") &&
        append(out, size, &used, "fullscreen = %s\nwindow_size = %s\n", s.fullscreen ? "on" : "off", scale) &&
        append_extras(s, "display", out, size, &used) &&
        append(out, size, &used, "\n[keys]\n# key names as SDL gives them; a pause may be none\n");
    for (int p = 0; ok && p < 2; ++p) {
        for (int i = 0; ok && i < player_key_count; ++i) {
            const int a = written_order[i];
            char key[64];
            ok = append(out, size, &used, "player%d_%s = %s\n", p + 1, action_keys[a],
                        key_file_name(s.keys[p][a], key, sizeof key));
        }
    }
    ok = ok && append_extras(s, "keys", out, size, &used);
    // Sections the game does not know, each once, in the order they first came.
    for (int i = 0; ok && i < s.extra_count; ++i) {
        const char* section = s.extra[i].section;
        if (known_section(section)) continue;
        bool earlier = false;
        for (int j = 0; j < i && !earlier; ++j) earlier = same_text(s.extra[j].section, section);
        if (earlier) continue;
        ok = append(out, size, &used, "\n[%s]\n", section) && append_extras(s, section, out, size, &used);
    }
    return ok ? used : 0;
}

bool load_settings(const char* path, Settings* settings) {
    default_settings(settings);
    FileBytes bytes{};
    const FileResult read = read_file_bytes(path, settings_file_limit, &bytes);
    if (read.status == file_missing) return false;
    if (read.status != file_ok) {
        char why[96];
        std::printf("Settings file %s not read (%s); using the defaults\n", path,
                    file_problem(read, settings_file_limit, why, sizeof why));
        return false;
    }
    parse_settings(reinterpret_cast<const char*>(bytes.data), bytes.size, path, settings);
    std::free(bytes.data);
    return true;
}

bool save_settings(const char* path, const Settings& settings) {
    static char text[32 << 10];
    const size_t length = format_settings(settings, text, sizeof text);
    FileResult result = {file_failed, ENOSPC};
    if (length > 0) result = replace_file(path, text, length);
    if (result.status != file_ok) {
        char why[96];
        std::printf("Settings not saved to %s: %s\n", path, file_problem(result, settings_file_limit, why, sizeof why));
        return false;
    }
    keep_written_file(path);
    return true;
}

KeyRefusal key_refusal(const int32_t keys[2][player_key_count], int player, int action, int32_t code, int* taken_player,
                       int* taken_action) {
    if (reserved_code(code)) return key_reserved;
    for (int p = 0; p < 2; ++p) {
        for (int a = 0; a < player_key_count; ++a) {
            if ((p == player && a == action) || keys[p][a] != code) continue;
            if (taken_player) *taken_player = p;
            if (taken_action) *taken_action = a;
            return key_taken;
        }
    }
    if (code == SDL_SCANCODE_TAB) {
        // With the new key in place, would player 1 still push with Tab in two-player games?
        int32_t next[2][player_key_count];
        std::memcpy(next, keys, sizeof next);
        if (player >= 0 && player < 2 && action >= 0 && action < player_key_count) next[player][action] = code;
        if (two_player_push_key(next) == SDL_SCANCODE_TAB && !(player == 0 && action == binding_action))
            return key_tab_taken;
    }
    return key_accepted;
}

bool keys_valid(const int32_t keys[2][player_key_count]) {
    for (int p = 0; p < 2; ++p) {
        for (int a = 0; a < player_key_count; ++a) {
            const int32_t code = keys[p][a];
            if (code == SDL_SCANCODE_UNKNOWN && a == binding_pause) continue;
            if (reserved_code(code)) return false;
            for (int q = 0; q < 2; ++q) {
                for (int b = 0; b < player_key_count; ++b) {
                    if ((q == p && b == a) || keys[q][b] != code) continue;
                    // Player 1's push on a key of player 2 is the one clash allowed.
                    const bool allowed =
                        (p == 0 && a == binding_action && q == 1) || (q == 0 && b == binding_action && p == 1);
                    if (!allowed) return false;
                }
            }
        }
    }
    // When player 1 pushes with Tab in two-player games, nothing else may have Tab.
    if (two_player_push_key(keys) == SDL_SCANCODE_TAB) {
        for (int p = 0; p < 2; ++p)
            for (int a = 0; a < player_key_count; ++a)
                if (keys[p][a] == SDL_SCANCODE_TAB && !(p == 0 && a == binding_action)) return false;
    }
    return true;
}

const char* key_display_name(int32_t code, char* out, size_t size) {
    if (size == 0) return out;
    if (code == SDL_SCANCODE_UNKNOWN) {
        std::snprintf(out, size, "NONE");
        return out;
    }
    const char* name = usable_code(code) ? SDL_GetScancodeName(static_cast<SDL_Scancode>(code)) : "";
    if (name && *name) std::snprintf(out, size, "%s", name);
    else std::snprintf(out, size, "KEY %d", static_cast<int>(code));
    // The font's small letters are pictures; only capitals and signs are text.
    for (char* c = out; *c; ++c) {
        const unsigned char u = static_cast<unsigned char>(*c);
        *c = u < 128 ? static_cast<char>(std::toupper(u)) : '?';
    }
    return out;
}

const char* key_file_name(int32_t code, char* out, size_t size) {
    if (code == SDL_SCANCODE_UNKNOWN) {
        std::snprintf(out, size, "none");
        return out;
    }
    const char* name = usable_code(code) ? SDL_GetScancodeName(static_cast<SDL_Scancode>(code)) : "";
    // A name that reads back as another key (or as nothing) is written as the number.
    if (name && *name && SDL_GetScancodeFromName(name) == code) std::snprintf(out, size, "%s", name);
    else std::snprintf(out, size, "scancode %d", static_cast<int>(code));
    return out;
}

const char* key_action_name(int action) { return action >= 0 && action < player_key_count ? action_names[action] : ""; }

Settings active_settings() {
    Settings s = player_settings;
    if (run_overrides.fullscreen >= 0) s.fullscreen = run_overrides.fullscreen != 0;
    if (run_overrides.window_scale >= 0) s.window_scale = run_overrides.window_scale;
    if (run_overrides.mute) {
        s.music_volume = 0;
        s.effects_volume = 0;
    }
    return s;
}

void apply_sound_settings() {
    const Settings s = active_settings();
    set_music_volume(s.music_on ? s.music_volume : 0);
    set_effects_volume(s.effects_volume);
}

void apply_key_settings() { set_player_keys(player_settings.keys); }

void apply_display_settings() {
    const Settings s = active_settings();
    set_window_scale(s.window_scale);
    if (s.fullscreen != is_fullscreen()) toggle_fullscreen();
}
