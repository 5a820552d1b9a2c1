// High-score table: the per-world score file, score entry after a game, the score screen with fireworks.
#include "frontend/frontend.h"

#include "base/file_io.h"
#include "base/log.h"
#include "frontend/replay_watch.h"
#include "game/game_state.h"
#include "game/random.h"
#include "gfx/gfx.h"
#include "shell/settings.h"
#include "shell/shell.h"
#include "world/world_file.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

HighScoreEntry high_scores[high_score_rows];
Firework fireworks[firework_count];
float cos_table[firework_directions];
float sin_table[firework_directions];

namespace {

constexpr int default_score = 10000;
constexpr int line_limit = 255;            // characters of a line that count
constexpr size_t file_read_limit = 65536;  // bytes of a score file looked at
constexpr int32_t area_limit = 1000000;    // larger areas are not believed

// Set when the last read found a file it could not read; such a file is never written over.
bool score_file_kept = false;

void set_default_row(HighScoreEntry& row) {
    row = HighScoreEntry{};
    std::snprintf(row.name, sizeof row.name, "NOBODY");
    row.score = default_score;
    row.area = 1;
    row.stage = 1;
}

bool is_blank(unsigned char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

// A name as the table keeps it: at most 15 bytes, no spaces or control characters, never empty.
void copy_name(char* out, const char* text, size_t length) {
    size_t n = length < high_score_name_size - 1 ? length : high_score_name_size - 1;
    for (size_t i = 0; i < n; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        out[i] = (c <= ' ' || c == 127) ? '?' : static_cast<char>(c);
    }
    out[n] = 0;
    if (n == 0) std::snprintf(out, high_score_name_size, "NOBODY");
}

// The next blank-separated token of [*pos, end); false when there is none.
bool next_token(const char*& pos, const char* end, const char** token, size_t* length) {
    while (pos < end && is_blank(static_cast<unsigned char>(*pos))) ++pos;
    if (pos == end) return false;
    *token = pos;
    while (pos < end && !is_blank(static_cast<unsigned char>(*pos))) ++pos;
    *length = static_cast<size_t>(pos - *token);
    return true;
}

// A decimal integer token within [low, high].
bool parse_number(const char* token, size_t length, long low, long high, int32_t* value) {
    char digits[24];
    if (length == 0 || length >= sizeof digits) return false;
    std::memcpy(digits, token, length);
    digits[length] = 0;
    char* stop = nullptr;
    errno = 0;
    const long v = std::strtol(digits, &stop, 10);
    if (errno != 0 || stop != digits + length || v < low || v > high) return false;
    *value = static_cast<int32_t>(v);
    return true;
}

// One line "name score area stage"; words after the fourth are ignored.
bool parse_row(const char* line, size_t length, HighScoreEntry* row) {
    const char* pos = line;
    const char* end = line + length;
    const char* token[4];
    size_t size[4];
    for (int i = 0; i < 4; ++i)
        if (!next_token(pos, end, &token[i], &size[i])) return false;
    HighScoreEntry parsed{};
    if (!parse_number(token[1], size[1], 0, INT32_MAX, &parsed.score)) return false;
    if (!parse_number(token[2], size[2], 1, area_limit, &parsed.area)) return false;
    if (!parse_number(token[3], size[3], 1, 5, &parsed.stage)) return false;
    copy_name(parsed.name, token[0], size[0]);
    *row = parsed;
    return true;
}

}  // namespace

void default_high_scores(HighScoreEntry* table) {
    for (int i = 0; i < high_score_rows; ++i) set_default_row(table[i]);
}

bool high_score_file_name(char* out, size_t size) {
    if (!out || size == 0) return false;
    out[0] = 0;
    if (!current_world) return false;
    // The world's name names a file in the working directory, whatever folder the world came from.
    const char* source = current_world->file_name;
    const void* zero = std::memchr(source, 0, sizeof current_world->file_name);
    const size_t length =
        zero ? static_cast<size_t>(static_cast<const char*>(zero) - source) : sizeof current_world->file_name - 1;
    char name[sizeof current_world->file_name];
    for (size_t i = 0; i < length; ++i) {
        const unsigned char c = static_cast<unsigned char>(source[i]);
        const bool second_dot = c == '.' && i > 0 && name[i - 1] == '.';
        name[i] = (c < ' ' || c == '/' || c == '\\' || c == 127 || second_dot) ? '_' : static_cast<char>(c);
    }
    name[length] = 0;
    if (length == 0) std::snprintf(name, sizeof name, "WORLD");
    const int n = std::snprintf(out, size, "%s/%s.REC", "./", name);
    return n > 0 && static_cast<size_t>(n) < size;
}

ScoreFileStatus load_high_score_file(const char* path, HighScoreEntry* table) {
    FILE* file = nullptr;
    const FileResult opened = open_regular_file(path, &file, nullptr);
    if (opened.status == file_missing) return score_file_missing;
    if (opened.status == file_not_regular) {
        // A pipe would hold the game up for good; a folder or device holds no table.
        log_line("Score file %s is not a regular file\n", path);
        return score_file_unreadable;
    }
    if (opened.status != file_ok) {
        log_line("Score file %s cannot be opened: %s\n", path, std::strerror(opened.error));
        return score_file_unreadable;
    }
    char* bytes = static_cast<char*>(std::malloc(file_read_limit));
    if (!bytes) {
        std::fclose(file);
        return score_file_unreadable;
    }
    const size_t got = std::fread(bytes, 1, file_read_limit, file);
    const bool more = got == file_read_limit && std::fgetc(file) != EOF;
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) {
        log_line("Score file %s cannot be read\n", path);
        std::free(bytes);
        return score_file_unreadable;
    }
    if (more) log_line("Score file %s is too long: only its start is read\n", path);

    HighScoreEntry rows[high_score_rows] = {};
    int lines = 0;
    size_t pos = 0;
    while (lines < high_score_rows && pos < got) {
        const char* start = bytes + pos;
        const void* newline = std::memchr(start, '\n', got - pos);
        size_t length = newline ? static_cast<size_t>(static_cast<const char*>(newline) - start) : got - pos;
        pos += length + (newline ? 1 : 0);
        if (length > line_limit) length = line_limit;
        if (!parse_row(start, length, &rows[lines])) {
            log_line("Score file %s, line %d: not a score row, NOBODY %d 1 1 used\n", path, lines + 1, default_score);
            set_default_row(rows[lines]);
        }
        ++lines;
    }
    std::free(bytes);

    if (lines == 0) {
        log_line("Score file %s is empty: default table used\n", path);
        default_high_scores(table);
        return score_file_read;
    }
    if (lines < high_score_rows)
        log_line("Score file %s holds %d of 10 rows: the last one fills the rest\n", path, lines);
    for (int i = 0; i < high_score_rows; ++i) table[i] = rows[i < lines ? i : lines - 1];
    return score_file_read;
}

namespace {

constexpr int temporary_wait_steps = 1000;  // a millisecond each: how long one save may take
constexpr int temporary_attempt_limit = 10 * temporary_wait_steps;

// Makes the temporary file of a save, new and for this save alone. While another copy of the
// game is saving the same table through it, this waits for that save to end instead of writing
// into the same file. The same temporary file still there after a second was left by a save
// that never ended (a crash) and is replaced; a folder in its place is not, and the save fails.
FILE* create_temporary(const char* temporary) {
    ino_t waited_on = 0;
    int waited = 0;
    for (int attempt = 0; attempt < temporary_attempt_limit; ++attempt) {
        const int fd = open(temporary, O_WRONLY | O_CREAT | O_EXCL, 0644);
        if (fd >= 0) {
            FILE* file = fdopen(fd, "w");
            if (!file) {
                close(fd);
                unlink(temporary);
            }
            return file;
        }
        if (errno != EEXIST) return nullptr;
        struct stat st {};
        if (lstat(temporary, &st) != 0) continue;  // the other save has just ended
        if (st.st_ino != waited_on) {
            waited_on = st.st_ino;
            waited = 0;
        } else if (++waited >= temporary_wait_steps) {
            if (!S_ISREG(st.st_mode) || unlink(temporary) != 0) return nullptr;
            continue;
        }
        const timespec step = {0, 1000000};
        nanosleep(&step, nullptr);
    }
    return nullptr;
}

}  // namespace

bool save_high_score_file(const char* link_or_path, const HighScoreEntry* table) {
    // A table that is a symbolic link is saved through it: its target gets the new table and the
    // link stays (a link to nothing is not replaced, and the save fails).
    char target[1024];
    const char* path = link_or_path;
    struct stat link {};
    if (lstat(link_or_path, &link) == 0 && S_ISLNK(link.st_mode)) {
        char* real = realpath(link_or_path, nullptr);
        if (!real) return false;
        const int length = std::snprintf(target, sizeof target, "%s", real);
        std::free(real);
        if (length <= 0 || static_cast<size_t>(length) >= sizeof target) return false;
        path = target;
    }
    char temporary[1100];
    const int n = std::snprintf(temporary, sizeof temporary, "%s.tmp", path);
    if (n <= 0 || static_cast<size_t>(n) >= sizeof temporary) return false;
    FILE* file = create_temporary(temporary);
    if (!file) return false;
    // The new table is exactly as open to others as the old one was.
    struct stat old {};
    if (stat(path, &old) == 0 && S_ISREG(old.st_mode) && fchmod(fileno(file), old.st_mode & 0777) != 0) {
        std::fclose(file);
        std::remove(temporary);
        return false;
    }
    for (int i = 0; i < high_score_rows; ++i) {
        char name[high_score_name_size];
        const void* zero = std::memchr(table[i].name, 0, sizeof table[i].name);
        copy_name(name, table[i].name,
                  zero ? static_cast<size_t>(static_cast<const char*>(zero) - table[i].name) : sizeof table[i].name);
        std::fprintf(file, "%s %d %d %d\n", name, table[i].score, table[i].area, table[i].stage);
    }
    const bool written = std::fflush(file) == 0 && !std::ferror(file);
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed || std::rename(temporary, path) != 0) {
        std::remove(temporary);
        return false;
    }
    return true;
}

void read_high_scores() {
    score_file_kept = false;
    char path[256];
    if (!high_score_file_name(path, sizeof path)) {
        default_high_scores(high_scores);
        return;
    }
    const ScoreFileStatus status = load_high_score_file(path, high_scores);
    if (status == score_file_read) return;
    default_high_scores(high_scores);
    if (status == score_file_missing) {
        write_high_scores();
        return;
    }
    // Whatever keeps it from being read, the file may still hold scores: never overwrite it.
    log_line("Score file %s is left as it is; default table shown\n", path);
    score_file_kept = true;
}

namespace {

// Saves high_scores unless the file it came from could not be read; false when the save failed.
bool save_table() {
    char path[256];
    if (score_file_kept || !high_score_file_name(path, sizeof path)) return true;
    if (!save_high_score_file(path, high_scores)) return false;
    keep_written_file(path);
    return true;
}

}  // namespace

void write_high_scores() { save_table(); }

const char* player_table_name(int player_number) {
    if (player_number < 1 || player_number > 2) return "";
    return player_settings.player_names[player_number - 1];
}

int insert_high_score(HighScoreEntry* table, int player_number, int score, int stage_reached, const char* name) {
    int row = 0;
    while (row < high_score_rows && table[row].score >= score) ++row;
    if (row == high_score_rows) return -1;
    for (int i = high_score_rows - 1; i > row; --i) table[i] = table[i - 1];
    const int v = stage_reached > 0 ? stage_reached : 0;
    HighScoreEntry& entry = table[row];
    if (name && name[0] && player_name_valid(name)) std::snprintf(entry.name, sizeof entry.name, "%s", name);
    else std::snprintf(entry.name, sizeof entry.name, "PLAYER-%d", player_number);
    entry.score = score;
    entry.area = v / 5 + 1;
    entry.stage = v % 5 + 1;
    return row;
}

void enter_players_into_table(int* marker1, int* marker2) {
    int m1 = -1;
    int m2 = -1;
    if (game.mode == mode_normal) {
        m1 = insert_high_score(high_scores, 1, players[0].score, players[0].stage_reached, player_table_name(1));
        if (game.player_count == 2) {
            m2 = insert_high_score(high_scores, 2, players[1].score, players[1].stage_reached, player_table_name(2));
            // Player 1's entry moved down one row, or out of the table.
            if (m2 >= 0 && m1 >= 0 && m2 <= m1) {
                ++m1;
                if (m1 >= high_score_rows) m1 = -1;
            }
        }
    }
    if (marker1) *marker1 = m1;
    if (marker2) *marker2 = m2;
}

void enter_high_scores() {
    read_high_scores();
    HighScoreEntry before[high_score_rows];
    std::memcpy(before, high_scores, sizeof before);
    int marker1 = -1;
    int marker2 = -1;
    enter_players_into_table(&marker1, &marker2);
    // The screen reads the file again: a table that was not saved shows without this game's rows.
    if (!save_table()) {
        char path[256];
        high_score_file_name(path, sizeof path);
        log_line("Score file %s could not be saved: this game's scores are not kept\n", path);
    } else if (!score_file_kept) {
        enter_score_replays(before, marker1, marker2);
    }
    show_high_scores(marker1, marker2);
}

void format_high_score_line(const HighScoreEntry& entry, int area_count, char* out, size_t size) {
    if (!out || size == 0) return;
    char name[high_score_name_size];
    const void* zero = std::memchr(entry.name, 0, sizeof entry.name);
    copy_name(name, entry.name,
              zero ? static_cast<size_t>(static_cast<const char*>(zero) - entry.name) : sizeof entry.name);
    const int pad = 18 - static_cast<int>(std::strlen(name));
    const char* spaces = "                  ";
    char line[96];
    if (entry.area > area_count) std::snprintf(line, sizeof line, "%s%.*s%07d   END", name, pad, spaces, entry.score);
    else
        std::snprintf(line, sizeof line, "%s%.*s%07d   %d-%d", name, pad, spaces, entry.score, entry.area, entry.stage);
    // The row starts at x 36; longer lines would run off the screen.
    constexpr int max_chars = (screen_width - 36) / 8;
    std::snprintf(out, size, "%.*s", max_chars, line);
}

void reset_fireworks() {
    for (Firework& f : fireworks) f = Firework{};
    for (int a = 0; a < firework_directions; ++a) {
        cos_table[a] = static_cast<float>(std::cos(0.157 * a));
        sin_table[a] = static_cast<float>(std::sin(0.157 * a));
    }
}

void update_fireworks() {
    if (random_int() % 880 < 70) {
        for (int i = 0; i < firework_count; ++i) {
            Firework& f = fireworks[i];
            if (f.timer > 0) continue;
            f.x = static_cast<float>(random_int() % 100 + 110);
            f.vx = std::fmod(static_cast<float>(random_int()) / 1000.0f, 2.0f) - 1.0f;
            f.vy = -std::fmod(static_cast<float>(random_int()) / 1000.0f, 1.0f) - 3.0f;
            f.timer = random_int() % 60 + 140;
            f.y = 230.0f;
            f.colour = colour_fireworks + i;
            break;
        }
    }
    static const struct {
        float scale;
        int step;
    } rings[4] = {{0.5f, 5}, {1.2f, 2}, {1.7f, 1}, {2.0f, 1}};
    for (Firework& f : fireworks) {
        if (f.timer <= 0) continue;
        f.x += f.vx;
        f.timer -= 1;
        f.y += f.vy;
        f.vy += 0.03f;
        if (f.timer > 32) {
            if (f.x > 0 && f.x < 318 && f.y > 0 && f.y < 198) {
                const int x = static_cast<int>(f.x);
                const int y = static_cast<int>(f.y);
                put_pixel(x, y, f.colour);
                put_pixel(x + 1, y, f.colour);
                put_pixel(x, y + 1, f.colour);
                put_pixel(x + 1, y + 1, f.colour);
            }
            continue;
        }
        const float s = static_cast<float>(32 - f.timer);
        for (const auto& ring : rings) {
            for (int a = 0; a < firework_directions; a += ring.step) {
                const float fx = s * ring.scale * cos_table[a] + f.x;
                const float fy = s * ring.scale * sin_table[a] + f.y;
                if (!(fx > -1.0f && fx < 319.0f && fy > -1.0f && fy < 199.0f)) continue;
                const int px = static_cast<int>(fx);
                const int py = static_cast<int>(fy);
                if (px >= 1 && px <= 318 && py >= 1 && py <= 198) put_pixel(px, py, f.colour);
            }
        }
    }
}

void draw_high_score_table() {
    if (current_world) {
        char title[sizeof current_world->title];
        std::snprintf(title, sizeof title, "%.*s", static_cast<int>(sizeof title - 1), current_world->title);
        draw_text(title, centred_text_x(title), 2, colour_white);
    }
    draw_text("TOP 10 BEST PLAYERS", 84, 10, colour_white);
    draw_text("NAME                SCORE  AREA", 36, 24, colour_table_heading);
    for (int i = 0; i < high_score_rows; ++i) {
        char line[64];
        format_high_score_line(high_scores[i], game.area_count, line, sizeof line);
        draw_text(line, 36, 40 + 16 * i, colour_table_rows - i / 2);
    }
}

namespace {

// The rows whose entries have a replay: the one WATCH plays (a new entry's first), -1 for none.
int first_watchable_row(const bool* watchable, int marker1, int marker2) {
    if (marker1 >= 0 && watchable[marker1]) return marker1;
    if (marker2 >= 0 && watchable[marker2]) return marker2;
    for (int i = 0; i < high_score_rows; ++i)
        if (watchable[i]) return i;
    return -1;
}

// The next row up (step -1) or down (+1) with a replay; the same row when there is none.
int next_watchable_row(const bool* watchable, int row, int step) {
    for (int i = row + step; i >= 0 && i < high_score_rows; i += step)
        if (watchable[i]) return i;
    return row;
}

}  // namespace

void show_high_scores(int marker1, int marker2) {
    if (marker1 < -1 || marker1 >= high_score_rows) marker1 = -1;
    if (marker2 < -1 || marker2 >= high_score_rows) marker2 = -1;
    reset_fireworks();
    flush_events();
    install_palette(game_palette, 0, 256);
    read_high_scores();
    // Entries that kept their game's replay can be watched: Up and Down choose one, W plays it.
    bool watchable[high_score_rows];
    char replay_path[512];
    for (int i = 0; i < high_score_rows; ++i) watchable[i] = score_replay_path(i, replay_path, sizeof replay_path);
    int chosen = first_watchable_row(watchable, marker1, marker2);
    for (int n = 32000; n >= 1; --n) {
        clear_screen();
        update_fireworks();
        draw_high_score_table();
        // The heroes blink beside the new rows: shown 20 frames, hidden 20.
        if ((n / 20) % 2 == 0) {
            if (marker1 != -1) draw_sprite(sprite_player_marker, 18, 36 + 16 * marker1);
            if (marker2 != -1) draw_sprite(sprite_player_marker + sprite_player2, 18, 36 + 16 * marker2);
        }
        if (chosen >= 0) {
            draw_box(34, 38 + 16 * chosen, 301, 49 + 16 * chosen, colour_box);
            draw_text("W: WATCH  UP/DOWN: CHOOSE", 60, 192, colour_table_heading);
        }
        int key = 0;
        if (poll_key_down(&key)) {
            if (chosen >= 0 && (key == SDLK_UP || key == SDLK_DOWN)) {
                chosen = next_watchable_row(watchable, chosen, key == SDLK_UP ? -1 : 1);
            } else if (chosen >= 0 && key == SDLK_w) {
                if (score_replay_path(chosen, replay_path, sizeof replay_path)) watch_replay(replay_path, false);
                install_palette(game_palette, 0, 256);
                flush_events();
            } else {
                break;
            }
        }
        present_frame(1);
    }
    install_palette(menu_palette, 0, 256);
}
