// The player's settings file (settings.ini): reading, writing, the rules for keys, applying them.
#include "shell/settings.h"

#include "audio/audio.h"
#include "base/file_io.h"
#include "base/log.h"
#include "shell/controllers.h"
#include "shell/shell.h"

#include <SDL.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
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

constexpr size_t value_limit = 256;  // a known value longer than this is not one

const char* const action_names[player_key_count] = {"PUSH", "DOWN", "LEFT", "UP", "RIGHT", "PAUSE"};

bool usable_code(int32_t code) { return code > SDL_SCANCODE_UNKNOWN && code < SDL_NUM_SCANCODES; }

bool reserved_code(int32_t code) {
    return !usable_code(code) || code == SDL_SCANCODE_ESCAPE || code == SDL_SCANCODE_F11;
}

// A piece of the file's text (not terminated).
struct Slice {
    const char* at;
    size_t length;
};

bool same_slice(Slice a, const char* b) {
    size_t i = 0;
    for (; i < a.length && b[i]; ++i)
        if (std::tolower(static_cast<unsigned char>(a.at[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return i == a.length && b[i] == '\0';
}

bool same_text(const char* a, const char* b) { return same_slice(Slice{a, std::strlen(a)}, b); }

// The known values. To add one: a member of Settings, its default in default_settings, and a
// row here (its section's first row decides where the section comes in a new file; a new section
// also needs a row in `sections`).
enum FieldKind {
    kind_number,       // int32_t, low..high
    kind_switch,       // bool: on/off, yes/no, true/false, 1/0
    kind_window_size,  // int32_t: 1..window_scale_max or "fit"
    kind_key,          // in keys: low is the player, high the action
    kind_text,         // char[high]: printable characters, at most high - 1 of them
    kind_name,         // char[high]: a player's name (player_name_valid); small letters read as capitals
};

struct SettingsField {
    const char* section;
    const char* key;
    FieldKind kind;
    size_t offset;
    int32_t low, high;
    // Written only once set: a file without it gets its line only when the value is not the
    // default, so files of players who never set it stay as they were.
    bool optional = false;
};

#define KEY_FIELD(player, name, action) \
    {"keys", "player" #player "_" #name, kind_key, offsetof(Settings, keys), player - 1, action}

const SettingsField fields[] = {
    {"sound", "music_volume", kind_number, offsetof(Settings, music_volume), 0, VOLUME_MAX},
    {"sound", "effects_volume", kind_number, offsetof(Settings, effects_volume), 0, VOLUME_MAX},
    {"sound", "music", kind_switch, offsetof(Settings, music_on), 0, 0},
    {"display", "fullscreen", kind_switch, offsetof(Settings, fullscreen), 0, 0},
    {"display", "window_size", kind_window_size, offsetof(Settings, window_scale), 1, window_scale_max},
    KEY_FIELD(1, up, binding_up),
    KEY_FIELD(1, down, binding_down),
    KEY_FIELD(1, left, binding_left),
    KEY_FIELD(1, right, binding_right),
    KEY_FIELD(1, push, binding_action),
    KEY_FIELD(1, pause, binding_pause),
    KEY_FIELD(2, up, binding_up),
    KEY_FIELD(2, down, binding_down),
    KEY_FIELD(2, left, binding_left),
    KEY_FIELD(2, right, binding_right),
    KEY_FIELD(2, push, binding_action),
    KEY_FIELD(2, pause, binding_pause),
    {"players", "player1_name", kind_name, offsetof(Settings, player_names), 0, player_name_size, true},
    {"players", "player2_name", kind_name, offsetof(Settings, player_names) + player_name_size, 0, player_name_size,
     true},
    {"players", "how_to_play_hint_shown", kind_switch, offsetof(Settings, how_to_play_hint_shown), 0, 0, true},
    {"controls", "turn_buffer", kind_switch, offsetof(Settings, turn_buffer), 0, 0, true},
};
#undef KEY_FIELD
constexpr int field_count = static_cast<int>(sizeof fields / sizeof fields[0]);

// The sections of a new file, in order, each with the comment under its heading.
struct SettingsSection {
    const char* name;
    const char* comment;
};
const SettingsSection sections[] = {
    {"sound", "# volumes 0 to 10; music on or off"},
    {"display", "# window_size: 1 to 4 times 320 x 200, or fit"},
    {"keys", "# key names as SDL gives them; a pause may be none"},
    {"players", "# names on the score table: up to 15 letters and digits, empty for PLAYER-1 / PLAYER-2"},
    {"controls", "# turn_buffer on: a direction pressed while walking is taken at the next cell"},
};
constexpr int section_count = static_cast<int>(sizeof sections / sizeof sections[0]);

const char* const file_heading =
    "# Glimber 2 settings: OPTIONS in the main menu changes them; lines the game does not know are kept.";

int field_of_key(int player, int action) {
    for (int f = 0; f < field_count; ++f)
        if (fields[f].kind == kind_key && fields[f].low == player && fields[f].high == action) return f;
    return -1;
}

// One value as the file gives it, decoded: a number, switch, size or key in `number`, a text in `text`.
struct FieldValue {
    int32_t number;
    char text[value_limit];
};

int32_t* number_at(Settings* s, const SettingsField& f) {
    char* base = reinterpret_cast<char*>(s) + f.offset;
    if (f.kind == kind_key) return &reinterpret_cast<int32_t(*)[player_key_count]>(base)[f.low][f.high];
    return reinterpret_cast<int32_t*>(base);
}
const int32_t* number_at(const Settings& s, const SettingsField& f) {
    return number_at(const_cast<Settings*>(&s), f);
}

void get_value(const Settings& s, const SettingsField& f, FieldValue* v) {
    v->number = 0;
    v->text[0] = '\0';
    const char* base = reinterpret_cast<const char*>(&s) + f.offset;
    if (f.kind == kind_switch) v->number = *reinterpret_cast<const bool*>(base) ? 1 : 0;
    else if (f.kind == kind_text || f.kind == kind_name) std::snprintf(v->text, sizeof v->text, "%s", base);
    else v->number = *number_at(s, f);
}

void set_value(Settings* s, const SettingsField& f, const FieldValue& v) {
    char* base = reinterpret_cast<char*>(s) + f.offset;
    if (f.kind == kind_switch) *reinterpret_cast<bool*>(base) = v.number != 0;
    else if (f.kind == kind_text || f.kind == kind_name) std::snprintf(base, static_cast<size_t>(f.high), "%s", v.text);
    else *number_at(s, f) = v.number;
}

bool same_value(const SettingsField& f, const FieldValue& a, const FieldValue& b) {
    return f.kind == kind_text || f.kind == kind_name ? std::strcmp(a.text, b.text) == 0 : a.number == b.number;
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

bool parse_switch(const char* text, int32_t* out) {
    if (same_text(text, "on") || same_text(text, "yes") || same_text(text, "true") || same_text(text, "1")) {
        *out = 1;
        return true;
    }
    if (same_text(text, "off") || same_text(text, "no") || same_text(text, "false") || same_text(text, "0")) {
        *out = 0;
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

// Decodes a value of the file for a field; false for one the field cannot take.
bool parse_value(const SettingsField& f, const char* text, FieldValue* v) {
    v->number = 0;
    v->text[0] = '\0';
    switch (f.kind) {
    case kind_number: return parse_int(text, f.low, f.high, &v->number);
    case kind_switch: return parse_switch(text, &v->number);
    case kind_window_size:
        if (same_text(text, "fit")) {
            v->number = window_scale_fit;
            return true;
        }
        return parse_int(text, f.low, f.high, &v->number);
    case kind_key:
        if (!parse_key(text, &v->number)) return false;
        // Only a pause may be no key; Escape and F11 belong to the game.
        return v->number == SDL_SCANCODE_UNKNOWN ? f.high == binding_pause : !reserved_code(v->number);
    case kind_text:
        if (std::strlen(text) >= static_cast<size_t>(f.high) || std::strlen(text) >= sizeof v->text) return false;
        for (const char* c = text; *c; ++c)
            if (static_cast<unsigned char>(*c) < 0x20 || static_cast<unsigned char>(*c) > 0x7e) return false;
        std::snprintf(v->text, sizeof v->text, "%s", text);
        return true;
    case kind_name: {
        char name[player_name_size];
        const size_t length = std::strlen(text);
        if (length >= sizeof name || length >= static_cast<size_t>(f.high)) return false;
        for (size_t i = 0; i <= length; ++i) name[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[i])));
        if (!player_name_valid(name)) return false;
        std::snprintf(v->text, sizeof v->text, "%s", name);
        return true;
    }
    }
    return false;
}

// A value as the file writes it.
void value_text(const SettingsField& f, const FieldValue& v, char* out, size_t size) {
    switch (f.kind) {
    case kind_switch: std::snprintf(out, size, "%s", v.number ? "on" : "off"); return;
    case kind_window_size:
        if (v.number == window_scale_fit) std::snprintf(out, size, "fit");
        else std::snprintf(out, size, "%d", static_cast<int>(v.number));
        return;
    case kind_key: key_file_name(v.number, out, size); return;
    case kind_text:
    case kind_name: std::snprintf(out, size, "%s", v.text); return;
    case kind_number: std::snprintf(out, size, "%d", static_cast<int>(v.number)); return;
    }
}

void field_text(const Settings& s, int field, char* out, size_t size) {
    FieldValue v;
    get_value(s, fields[field], &v);
    value_text(fields[field], v, out, size);
}

bool blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

Slice trim(Slice s) {
    while (s.length > 0 && blank(s.at[0])) {
        ++s.at;
        --s.length;
    }
    while (s.length > 0 && blank(s.at[s.length - 1])) --s.length;
    return s;
}

// One line of a settings file and what it is.
enum LineKind {
    line_blank,           // empty, or a comment (# or ;)
    line_heading,         // [name]
    line_broken_heading,  // starts with [ but is not a heading: the lines under it belong nowhere
    line_entry,           // key = value
    line_damaged,         // none of these (no =, no key, a NUL byte)
};

struct SettingsLine {
    Slice whole;  // without its line break
    bool has_break;
    LineKind kind;
    Slice key, value;  // of an entry
    Slice section;     // of a heading
    size_t lead;       // bytes of `whole` before the key (a byte-order mark, blanks)
};

// Reads a settings text line by line, keeping track of the section each line is in.
struct LineReader {
    const char* text;
    size_t size;
    size_t pos;
    int number;       // of the line last read, from 1
    Slice section;    // the current section's name ("" before the first heading)
    bool in_section;  // false under a broken heading
};

LineReader line_reader(const char* text, size_t size) { return LineReader{text, size, 0, 0, Slice{"", 0}, true}; }

bool next_line(LineReader* r, SettingsLine* line) {
    if (r->pos >= r->size) return false;
    ++r->number;
    const char* start = r->text + r->pos;
    const void* found = std::memchr(start, '\n', r->size - r->pos);
    const size_t length = found ? static_cast<size_t>(static_cast<const char*>(found) - start) : r->size - r->pos;
    r->pos += length + (found ? 1 : 0);
    *line = SettingsLine{};
    line->whole = Slice{start, length};
    line->has_break = found != nullptr;
    Slice body = line->whole;
    // A byte-order mark some editors put at the start of the file.
    if (start == r->text && length >= 3 && std::memcmp(start, "\xEF\xBB\xBF", 3) == 0) {
        body.at += 3;
        body.length -= 3;
    }
    body = trim(body);
    const bool nul = std::memchr(start, '\0', length) != nullptr;
    if (body.length > 0 && body.at[0] == '[') {
        line->kind = line_broken_heading;
        r->in_section = false;
        const void* close = nul ? nullptr : std::memchr(body.at, ']', body.length);
        if (!close) return true;
        const char* end = static_cast<const char*>(close);
        const Slice after = trim(Slice{end + 1, static_cast<size_t>(body.at + body.length - end - 1)});
        if (after.length != 0) return true;
        line->kind = line_heading;
        line->section = trim(Slice{body.at + 1, static_cast<size_t>(end - body.at - 1)});
        r->section = line->section;
        r->in_section = true;
        return true;
    }
    if (nul) {
        line->kind = line_damaged;
        return true;
    }
    if (body.length == 0 || body.at[0] == '#' || body.at[0] == ';') {
        line->kind = line_blank;
        return true;
    }
    const void* equals = std::memchr(body.at, '=', body.length);
    if (!equals) {
        line->kind = line_damaged;
        return true;
    }
    const char* at = static_cast<const char*>(equals);
    line->key = trim(Slice{body.at, static_cast<size_t>(at - body.at)});
    line->value = trim(Slice{at + 1, static_cast<size_t>(body.at + body.length - at - 1)});
    line->lead = static_cast<size_t>(line->key.at - start);
    line->kind = line->key.length > 0 ? line_entry : line_damaged;
    return true;
}

// The known value an entry line sets, or -1.
int field_of_line(const LineReader& r, const SettingsLine& line) {
    if (line.kind != line_entry || !r.in_section) return -1;
    for (int f = 0; f < field_count; ++f)
        if (same_slice(r.section, fields[f].section) && same_slice(line.key, fields[f].key)) return f;
    return -1;
}

// A rule a set of keys breaks: two actions sharing a key (other_player, other_action the second),
// or a key on Tab while player 1 pushes with Tab in two-player games (other_player -1).
struct KeyClash {
    int player, action;
    int other_player, other_action;
};

bool find_key_clash(const int32_t keys[2][player_key_count], KeyClash* clash) {
    for (int p = 0; p < 2; ++p) {
        for (int a = 0; a < player_key_count; ++a) {
            const int32_t code = keys[p][a];
            if (code == SDL_SCANCODE_UNKNOWN) continue;
            for (int q = p; q < 2; ++q) {
                for (int b = q == p ? a + 1 : 0; b < player_key_count; ++b) {
                    if (keys[q][b] != code) continue;
                    // Player 1's push on a key of player 2 is the one clash allowed.
                    if (p == 0 && a == binding_action && q == 1) continue;
                    *clash = KeyClash{p, a, q, b};
                    return true;
                }
            }
        }
    }
    // When player 1 pushes with Tab in two-player games, nothing else may have Tab.
    if (two_player_push_key(keys) == SDL_SCANCODE_TAB) {
        for (int p = 0; p < 2; ++p) {
            for (int a = 0; a < player_key_count; ++a) {
                if (keys[p][a] == SDL_SCANCODE_TAB && !(p == 0 && a == binding_action)) {
                    *clash = KeyClash{p, a, -1, -1};
                    return true;
                }
            }
        }
    }
    return false;
}

// Gives the actions of each clash their default keys, naming each clash in one line; the keys that
// clash with nothing stay. A default key may clash in turn with a key the file gave, which then
// takes its default too; all defaults obey the rules, so this ends.
void settle_key_clashes(Settings* s, const char* name) {
    KeyClash c{};
    for (int round = 0; round < 2 * player_key_count + 1 && find_key_clash(s->keys, &c); ++round) {
        char key[48];
        key_file_name(s->keys[c.player][c.action], key, sizeof key);
        const int first = field_of_key(c.player, c.action);
        const int second = c.other_player >= 0 ? field_of_key(c.other_player, c.other_action) : -1;
        char said[160];
        if (second >= 0)
            std::snprintf(said, sizeof said, "%s and %s are both %s", fields[first].key, fields[second].key, key);
        else
            std::snprintf(said, sizeof said, "%s is %s, which player 1 pushes with in two-player games",
                          fields[first].key, key);
        char used[160] = "";
        size_t n = 0;
        for (int f : {first, second}) {
            if (f < 0) continue;
            const int p = fields[f].low, a = fields[f].high;
            if (s->keys[p][a] == default_player_keys[p][a]) continue;
            s->keys[p][a] = default_player_keys[p][a];
            char value[48];
            key_file_name(s->keys[p][a], value, sizeof value);
            const int w = std::snprintf(used + n, sizeof used - n, "%s%s = %s", n ? ", " : "", fields[f].key, value);
            if (w > 0) n = std::min(sizeof used - 1, n + static_cast<size_t>(w));
        }
        log_line("Settings file %s: %s; using %s\n", name, said, used);
    }
    // Not reached with keys read from a file; kept so that no file can leave the keys unusable.
    if (!keys_valid(s->keys)) std::memcpy(s->keys, default_player_keys, sizeof s->keys);
}

// The damaged lines named in one line: "line 4" or "lines 2, 5 and 9" (the first 16, then how
// many more).
struct DamagedLines {
    int numbers[16];
    int count;
};

void note_damaged(DamagedLines* d, int number) {
    if (d->count < 16) d->numbers[d->count] = number;
    ++d->count;
}

void say_damaged(const DamagedLines& d, const char* name) {
    if (d.count == 0) return;
    char list[160] = "";
    size_t n = 0;
    const int shown = std::min(d.count, 16);
    for (int i = 0; i < shown; ++i) {
        const char* separator = i == 0 ? "" : (i == shown - 1 && shown == d.count) ? " and " : ", ";
        const int w = std::snprintf(list + n, sizeof list - n, "%s%d", separator, d.numbers[i]);
        if (w > 0) n = std::min(sizeof list - 1, n + static_cast<size_t>(w));
    }
    if (d.count > shown) std::snprintf(list + n, sizeof list - n, " and %d more", d.count - shown);
    if (d.count == 1)
        log_line("Settings file %s is damaged at line %s; it is kept as it is but not used\n", name, list);
    else
        log_line("Settings file %s is damaged at lines %s; they are kept as they are but not used\n", name, list);
}

// Appends bytes at *used; false once they do not fit (with the terminating zero).
bool append_bytes(char* out, size_t size, size_t* used, const char* bytes, size_t length) {
    if (*used >= size || length >= size - *used) {
        *used = size;
        return false;
    }
    std::memcpy(out + *used, bytes, length);
    *used += length;
    out[*used] = '\0';
    return true;
}

bool append(char* out, size_t size, size_t* used, const char* text) {
    return append_bytes(out, size, used, text, std::strlen(text));
}

// "key = value" and a line break.
bool append_field_line(const Settings& s, int field, const char* line_break, char* out, size_t size, size_t* used) {
    char value[value_limit];
    field_text(s, field, value, sizeof value);
    return append(out, size, used, fields[field].key) && append(out, size, used, value[0] ? " = " : " =") &&
        append(out, size, used, value) && append(out, size, used, line_break);
}

// True when a file that lacks the field's line gets it: always, but for an optional field at
// its default.
bool field_written(const Settings& s, int field) {
    if (!fields[field].optional) return true;
    Settings defaults;
    default_settings(&defaults);
    FieldValue value, default_value;
    get_value(s, fields[field], &value);
    get_value(defaults, fields[field], &default_value);
    return !same_value(fields[field], value, default_value);
}

// True when a file that lacks the section gets it: when it has a value to write.
bool section_written(const Settings& s, int section) {
    for (int f = 0; f < field_count; ++f)
        if (std::strcmp(fields[f].section, sections[section].name) == 0 && field_written(s, f)) return true;
    return false;
}

// A whole section as a new file has it: a blank line, the heading, its comment and every value
// (none of it when it would hold no value).
bool append_section(const Settings& s, int section, const char* line_break, char* out, size_t size, size_t* used) {
    if (!section_written(s, section)) return true;
    bool ok = append(out, size, used, line_break) && append(out, size, used, "[") &&
        append(out, size, used, sections[section].name) && append(out, size, used, "]") &&
        append(out, size, used, line_break) && append(out, size, used, sections[section].comment) &&
        append(out, size, used, line_break);
    for (int f = 0; ok && f < field_count; ++f)
        if (std::strcmp(fields[f].section, sections[section].name) == 0 && field_written(s, f))
            ok = append_field_line(s, f, line_break, out, size, used);
    return ok;
}

}  // namespace

bool player_name_character(char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

bool player_name_valid(const char* name) {
    if (!name) return false;
    for (int i = 0; i < player_name_size; ++i) {
        if (name[i] == '\0') return true;
        if (!player_name_character(name[i])) return false;
    }
    return false;
}

void default_settings(Settings* s) {
    std::memset(s, 0, sizeof *s);
    s->music_volume = VOLUME_MAX;
    s->effects_volume = VOLUME_MAX;
    s->music_on = true;
    s->fullscreen = false;
    s->window_scale = window_scale_default;
    std::memcpy(s->keys, default_player_keys, sizeof s->keys);
}

void parse_settings(const char* text, size_t size, const char* name, Settings* s) {
    if (size <= sizeof s->file_text) {
        std::memcpy(s->file_text, text, size);
        s->file_size = static_cast<uint32_t>(size);
    } else {
        // Too large to keep, so too large to write back over.
        s->file_size = 0;
        s->file_unread = true;
    }
    Settings defaults;
    default_settings(&defaults);
    DamagedLines damaged{};
    LineReader reader = line_reader(text, size);
    SettingsLine line;
    while (next_line(&reader, &line)) {
        if (line.kind == line_damaged || line.kind == line_broken_heading) note_damaged(&damaged, reader.number);
        const int f = field_of_line(reader, line);
        if (f < 0) continue;
        char value[value_limit];
        const bool fits = line.value.length < sizeof value;
        std::snprintf(value, sizeof value, "%.*s", static_cast<int>(line.value.length), line.value.at);
        FieldValue v;
        if (!fits || !parse_value(fields[f], value, &v)) {
            char fallback[value_limit];
            field_text(defaults, f, fallback, sizeof fallback);
            log_line("Settings file %s line %d: \"%.80s%s\" is not a value for %s; using %s\n", name, reader.number,
                        value, line.value.length > 80 ? "..." : "", fields[f].key, fallback);
            get_value(defaults, fields[f], &v);
        }
        set_value(s, fields[f], v);
    }
    say_damaged(damaged, name);
    settle_key_clashes(s, name);
}

size_t format_settings(const Settings& s, char* out, size_t size) {
    if (!out || size == 0) return 0;
    size_t used = 0;
    out[0] = '\0';
    bool ok = true;
    if (s.file_size == 0) {
        // A new file: every value in its section, with the comments.
        ok = append(out, size, &used, file_heading) && append(out, size, &used, "\n");
        for (int i = 0; ok && i < section_count; ++i) ok = append_section(s, i, "\n", out, size, &used);
        return ok && used <= settings_file_limit ? used : 0;
    }
    const char* text = s.file_text;
    const size_t text_size = s.file_size;
    // First pass: which values the file gives (the number of the last line giving each, 0 for
    // none), and the last line of each known section's last block, after which its missing values go.
    int present[field_count];
    for (int& p : present) p = 0;
    int section_end[section_count] = {};
    LineReader reader = line_reader(text, text_size);
    SettingsLine line;
    while (next_line(&reader, &line)) {
        const int f = field_of_line(reader, line);
        if (f >= 0) present[f] = reader.number;
        // Blank lines after a section's last line stay between it and the next heading.
        if (!reader.in_section || line.kind == line_damaged || trim(line.whole).length == 0) continue;
        for (int i = 0; i < section_count; ++i)
            if (same_slice(reader.section, sections[i].name)) section_end[i] = reader.number;
    }
    // Lines of a CRLF file are added with CRLF.
    bool crlf = false;
    {
        LineReader first = line_reader(text, text_size);
        if (next_line(&first, &line)) crlf = line.has_break && line.whole.length > 0 && line.whole.at[line.whole.length - 1] == '\r';
    }
    const char* line_break = crlf ? "\r\n" : "\n";
    // Second pass: the text again, with the lines of values brought up to date (an earlier line
    // of the same value too, so that the file reads the same from every line).
    reader = line_reader(text, text_size);
    bool ends_with_break = true;
    while (ok && next_line(&reader, &line)) {
        const int f = field_of_line(reader, line);
        bool rewrite = false;
        if (f >= 0) {
            char value[value_limit];
            std::snprintf(value, sizeof value, "%.*s", static_cast<int>(line.value.length), line.value.at);
            FieldValue written, held;
            get_value(s, fields[f], &held);
            rewrite = line.value.length >= sizeof value || !parse_value(fields[f], value, &written) ||
                !same_value(fields[f], written, held);
        }
        if (rewrite) {
            char value[value_limit];
            field_text(s, f, value, sizeof value);
            const bool cr = line.whole.length > 0 && line.whole.at[line.whole.length - 1] == '\r';
            ok = append_bytes(out, size, &used, line.whole.at, line.lead) &&
                append_bytes(out, size, &used, line.key.at, line.key.length) && append(out, size, &used, value[0] ? " = " : " =") &&
                append(out, size, &used, value) && append(out, size, &used, cr ? "\r" : "");
        } else {
            ok = append_bytes(out, size, &used, line.whole.at, line.whole.length);
        }
        ends_with_break = line.has_break;
        if (ok && line.has_break) ok = append(out, size, &used, "\n");
        // The values a section lacks, after its last line.
        for (int i = 0; ok && i < section_count; ++i) {
            if (section_end[i] != reader.number) continue;
            for (int g = 0; ok && g < field_count; ++g) {
                if (present[g] || std::strcmp(fields[g].section, sections[i].name) != 0 || !field_written(s, g))
                    continue;
                if (!ends_with_break) ok = append(out, size, &used, line_break);
                ends_with_break = true;
                ok = ok && append_field_line(s, g, line_break, out, size, &used);
            }
        }
    }
    // Sections the file lacks, whole, at its end.
    for (int i = 0; ok && i < section_count; ++i) {
        if (section_end[i] || !section_written(s, i)) continue;
        if (!ends_with_break) ok = append(out, size, &used, line_break);
        ends_with_break = true;
        ok = ok && append_section(s, i, line_break, out, size, &used);
    }
    return ok && used <= settings_file_limit ? used : 0;
}

bool same_setting_values(const Settings& a, const Settings& b) {
    for (const SettingsField& f : fields) {
        FieldValue va, vb;
        get_value(a, f, &va);
        get_value(b, f, &vb);
        if (!same_value(f, va, vb)) return false;
    }
    return true;
}

bool load_settings(const char* path, Settings* settings) {
    default_settings(settings);
    FileBytes bytes{};
    const FileResult read = read_file_bytes(path, settings_file_limit, &bytes);
    if (read.status == file_missing) return false;
    if (read.status != file_ok) {
        char why[96];
        log_line("Settings file %s not read (%s); using the defaults\n", path,
                    file_problem(read, settings_file_limit, why, sizeof why));
        settings->file_unread = true;
        return false;
    }
    parse_settings(reinterpret_cast<const char*>(bytes.data), bytes.size, path, settings);
    std::free(bytes.data);
    return true;
}

bool save_settings(const char* path, const Settings& settings) {
    if (settings.file_unread) {
        log_line("Settings not saved to %s: the file there was not read, so it is left as it is\n", path);
        return false;
    }
    static char text[settings_file_limit + 1];
    const size_t length = format_settings(settings, text, sizeof text);
    if (length == 0) {
        log_line("Settings not saved to %s: they would make a file larger than %zu bytes\n", path,
                    settings_file_limit);
        return false;
    }
    const FileResult result = replace_file(path, text, length);
    if (result.status != file_ok) {
        char why[96];
        log_line("Settings not saved to %s: %s\n", path, file_problem(result, settings_file_limit, why, sizeof why));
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
    for (int p = 0; p < 2; ++p)
        for (int a = 0; a < player_key_count; ++a)
            if (keys[p][a] == SDL_SCANCODE_UNKNOWN ? a != binding_pause : reserved_code(keys[p][a])) return false;
    KeyClash clash{};
    return !find_key_clash(keys, &clash);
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
