// worldc: compiles a world from its text sources into a world file, checks a world file against the
// rules of a playable world, dumps a world file back to text, and draws stages as pictures.
#include <fcntl.h>
#include <getopt.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#ifdef WORLDC_VIEWS
#include "../autoplay/autoplay.h"
#include "../common/game_data.h"
#include "../common/wall_watch.h"
#include "views.h"
#endif
#include "../common/text_words.h"
#include "base/command_options.h"
#include "base/file_io.h"
#include "base/log.h"
#include "world/world_check.h"
#include "world/world_file.h"

namespace {

// ---------------------------------------------------------------------------------------------
// Reading sources

struct Line {
    // Counted from 1, as the messages of error_at show it.
    int number;
    // The first run of non-blank characters; it is empty for a blank line, which skip_line then
    // passes over.
    std::string keyword;
    std::string rest;  // the text after the keyword and one separating blank, escapes undone
    std::string raw;   // the whole line without its end
};

// A source's path for messages and all of its lines in order. Blank and comment lines are kept
// too, so line numbers and the rows after a grid keyword stay right.
struct SourceFile {
    std::string path;
    std::vector<Line> lines;
};

// Set by every reported error. Reading goes on after an error so that one run reports them all,
// and build looks at this flag before it encodes or writes anything.
bool had_error = false;

// Where each stage of the world being built came from, area by area (for the rule checks).
std::string world_source;
// One entry per area and world_area_stages per area, in the order parse_area meets them. source_of
// indexes stage_sources as area × world_area_stages + stage.
std::vector<std::string> area_sources;
std::vector<std::string> stage_sources;

// Prints "path:line: message: detail", leaving out the line number when line is 0 and the ":
// detail" part when detail is empty.
void error_at(const SourceFile& file, int line, const char* message, const std::string& detail = "") {
    // Line 0 stands for the file as a whole.
    if (line > 0) {
        printf("%s:%d: %s%s%s\n", file.path.c_str(), line, message, detail.empty() ? "" : ": ", detail.c_str());
    } else {
        printf("%s: %s%s%s\n", file.path.c_str(), message, detail.empty() ? "" : ": ", detail.c_str());
    }
    had_error = true;
}

// Undoes the escapes of text values: \\ for a backslash, \xHH for any byte.
std::string unescape(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); i++) {
        // A doubled backslash reads as one backslash; a backslash followed by x and two hex digits
        // reads as that byte. Anything else, such as a lone backslash or "\xG1", is copied as it
        // stands, so "a\x41" reads as "aA".
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '\\') {
            out += '\\';
            i++;
        } else if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x' &&
                   isxdigit(static_cast<unsigned char>(text[i + 2])) &&
                   isxdigit(static_cast<unsigned char>(text[i + 3]))) {
            out += static_cast<char>(strtol(text.substr(i + 2, 2).c_str(), nullptr, 16));
            i += 3;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Escapes a text value so that it survives a line-based text file and trailing-space trimming.
std::string escape(const char* text, size_t size) {
    std::string out;
    for (size_t i = 0; i < size; i++) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        // Spaces at either end become \x20 because text_value strips blanks at both ends of a
        // value: " A " dumps as \x20A\x20 and reads back the same. Backslashes are doubled so that
        // unescape restores them.
        bool trailing_space = c == ' ' && (i + 1 == size || i == 0);
        if (c == '\\') {
            out += "\\\\";
        } else if (c < 32 || c > 126 || trailing_space) {
            char hex[8];
            snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

bool read_source(const std::string& path, SourceFile* file) {
    file->path = path;
    // A whole world's sources are a few hundred kilobytes; a source named by mistake (a device, a
    // pipe, a huge file) is refused instead of read until memory runs out, or for ever.
    std::vector<uint8_t> bytes;
    // The read stops at file_size_limit, and each refusal gets its own message before had_error is
    // set.
    const FileResult read = read_file_bytes(path.c_str(), file_size_limit, &bytes);
    if (read.status != file_ok) {
        if (read.status == file_too_large) {
            printf("%s: larger than any source can be (16 MiB)\n", path.c_str());
        } else if (read.status == file_not_regular) {
            printf("%s: cannot open: not a regular file\n", path.c_str());
        } else {
            printf("%s: cannot open\n", path.c_str());
        }
        had_error = true;
        return false;
    }
    const std::string text(bytes.begin(), bytes.end());
    int number = 0;
    size_t start = 0;
    // Splits the text on \n and drops a \r before it, so CRLF sources read the same. A last line
    // with no \n is kept, and a final \n adds no empty line because the loop ends at text.size().
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string raw = text.substr(start, end - start);
        if (!raw.empty() && raw.back() == '\r') raw.pop_back();
        start = end + 1;
        number++;
        Line line;
        line.number = number;
        line.raw = raw;
        // The keyword is the first word after any leading blanks. Exactly one separating blank is
        // then skipped, and rest keeps whatever follows, extra blanks included, for text_value or
        // split_words to handle.
        size_t k = 0;
        while (k < raw.size() && (raw[k] == ' ' || raw[k] == '\t')) k++;
        size_t kend = k;
        while (kend < raw.size() && raw[kend] != ' ' && raw[kend] != '\t') kend++;
        line.keyword = raw.substr(k, kend - k);
        if (kend < raw.size()) kend++;
        line.rest = raw.substr(kend);
        file->lines.push_back(line);
    }
    return true;
}

// Blank lines and lines whose first word starts with # are comments. Grid rows are read by index
// in parse_stage and never pass through here, so a row starting with the wall '#' is not taken for
// a comment.
bool skip_line(const Line& line) { return line.keyword.empty() || line.keyword[0] == '#'; }

// The whole word must be a decimal number within lo..hi inclusive: "12a" fails, and "-5" fails
// when lo is 0.
bool parse_int(const std::string& word, long lo, long hi, long* value) {
    if (word.empty()) return false;
    char* end = nullptr;
    long v = strtol(word.c_str(), &end, 10);
    if (*end != '\0' || v < lo || v > hi) return false;
    *value = v;
    return true;
}

// Text values keep inner spaces; trailing blanks of the line are not part of them.
std::string text_value(const std::string& rest) {
    std::string t = rest;
    while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.pop_back();
    size_t i = 0;
    while (i < t.size() && (t[i] == ' ' || t[i] == '\t')) i++;
    // The blanks are trimmed before unescape, so an escaped \x20 at either end survives as a
    // space.
    return unescape(t.substr(i));
}

// Overlong text is reported but still stored, cut to width or to the buffer less its terminator,
// whichever is smaller. A 35-character title is reported, and its first 30 characters are kept.
void set_text(char* dest, size_t dest_size, size_t width, const std::string& value, const SourceFile& file, int line,
              const char* what) {
    if (value.size() > width)
        error_at(file, line, "text too long", std::string(what) + " holds " + std::to_string(width) + " characters");
    snprintf(dest, dest_size, "%.*s", static_cast<int>(width < dest_size - 1 ? width : dest_size - 1), value.c_str());
}

std::string join(const std::string& dir, const std::string& name) { return dir + "/" + name; }

// ---------------------------------------------------------------------------------------------
// Cells, items and enemies

bool parse_item(const std::string& word, long* item) {
    // A name counts only when item_by_name gives a positive number. Any other word must be a
    // number from 0 to 99.
    const int named = item_by_name(word.c_str());
    if (named > 0) {
        *item = named;
        return true;
    }
    return parse_int(word, 0, 99, item);
}

// What one grid character places.
struct Glyph {
    // Only characters marked used may appear in a grid. Any other character is reported as
    // unknown.
    bool used = false;
    int solid = 0, floor = 1, item = 0;
    int enemy_kind = 0;  // 0: none
    int enemy_dir = dir_none;
    int start = 0;  // 1 or 2: a player start
};

struct Legend {
    // Indexed by character code, so only codes 0..127 can have an entry.
    Glyph glyph[128];
};

void default_legend(Legend* legend) {
    auto cell = [&](char c, int solid, int floor, int item) {
        Glyph& g = legend->glyph[static_cast<int>(c)];
        g = Glyph();
        g.used = true;
        g.solid = solid;
        g.floor = floor;
        g.item = item;
    };
    cell('#', 1, 1, 0);
    cell('o', 2, 1, 0);
    cell('.', 0, 1, 0);
    cell(',', 0, 2, 0);
    cell(';', 0, 3, 0);
    const char* letters = "BONUS";
    // The letters B, O, N, U and S each hide items 1 to 5 under solid value 2.
    for (int i = 0; i < 5; i++) cell(letters[i], 2, 1, i + 1);
    // The digits from enemy_walker to enemy_kind_count each place that enemy kind on an open cell.
    // The flyer starts with direction 3 and the others with dir_none.
    for (int k = enemy_walker; k <= enemy_kind_count; k++) {
        cell(static_cast<char>('0' + k), cell_open, 1, 0);
        legend->glyph['0' + k].enemy_kind = k;
        legend->glyph['0' + k].enemy_dir = k == enemy_flyer ? 3 : dir_none;
    }
    // P and Q are plain open cells that also mark where players 1 and 2 start.
    cell('P', 0, 1, 0);
    legend->glyph['P'].start = 1;
    cell('Q', 0, 1, 0);
    legend->glyph['Q'].start = 2;
}

// ---------------------------------------------------------------------------------------------
// Building

bool parse_stage(const std::string& path, Stage* stage) {
    // Errors go through error_at and had_error, not the return value, which is false only when the
    // file cannot be read. A local legend starts from the built-in one, and the stage's own legend
    // lines extend or override it.
    SourceFile file;
    if (!read_source(path, &file)) return false;
    Legend legend;
    default_legend(&legend);
    bool have_cells = false;
    bool have_time = false;
    bool have_start[2] = {false, false};
    int enemy_count = 0;
    // Kept apart and appended after the whole file is read, so enemies placed in the grid take the
    // first slots whatever order the lines come in.
    std::vector<EnemyEntry> raw_enemies;
    for (size_t i = 0; i < file.lines.size(); i++) {
        const Line& line = file.lines[i];
        if (skip_line(line)) continue;
        std::vector<std::string> w = split_words(line.rest);
        // Room for twelve parsed numbers, the most any keyword takes (enemy_raw).
        long v[12];
        if (line.keyword == "time") {
            if (w.size() != 1 || !parse_int(w[0], 0, 65535, &v[0])) {
                error_at(file, line.number, "time needs seconds 0..65535");
                continue;
            }
            stage->time = static_cast<int32_t>(v[0]);
            have_time = true;
        } else if (line.keyword == "cell" || line.keyword == "hide" || line.keyword == "enemy") {
            // The first word must be one character from 33 to 126. A space, a control character or
            // a byte above 126 is refused.
            if (w.empty() || w[0].size() != 1 || static_cast<unsigned char>(w[0][0]) > 126 || w[0][0] <= ' ') {
                error_at(file, line.number, "legend needs one printable character first");
                continue;
            }
            Glyph g;
            g.used = true;
            bool ok = true;
            if (line.keyword == "cell") {
                // The three parts must also pack into 16 bits as solid × 1000 + floor × 100 +
                // item. Solid 65, floor 5 and item 35 give 65535 and pass, but floor 6 with the
                // same solid and item does not.
                ok = w.size() == 4 && parse_int(w[1], 0, 65, &v[0]) && parse_int(w[2], 0, 9, &v[1]) &&
                    parse_int(w[3], 0, 99, &v[2]) && v[0] * 1000 + v[1] * 100 + v[2] <= 65535;
                if (ok) {
                    g.solid = static_cast<int>(v[0]);
                    g.floor = static_cast<int>(v[1]);
                    g.item = static_cast<int>(v[2]);
                } else {
                    error_at(file, line.number, "cell needs: char solid(0..65) floor(0..9) item(0..99)");
                }
            } else if (line.keyword == "hide") {
                ok = w.size() == 2 && parse_item(w[1], &v[0]);
                g.solid = cell_block;
                g.item = static_cast<int>(v[0]);
                if (!ok) error_at(file, line.number, "hide needs: char item (name or 0..99)");
            } else {
                ok = (w.size() == 2 || w.size() == 3) && parse_int(w[1], enemy_walker, enemy_kind_count, &v[0]);
                v[1] = dir_none;
                if (ok && w.size() == 3) ok = parse_int(w[2], 0, 4, &v[1]);
                g.enemy_kind = static_cast<int>(v[0]);
                g.enemy_dir = static_cast<int>(v[1]);
                if (!ok) error_at(file, line.number, "enemy needs: char kind(1..7) [dir 0..4]");
            }
            // Only a fully valid line replaces the glyph. A later entry for the same character
            // overrides an earlier or built-in one.
            if (ok) legend.glyph[static_cast<int>(w[0][0])] = g;
        } else if (line.keyword == "start") {
            if (w.size() != 3 || !parse_int(w[0], 1, 2, &v[0]) || !parse_int(w[1], -32768, 32767, &v[1]) ||
                !parse_int(w[2], -32768, 32767, &v[2])) {
                error_at(file, line.number, "start needs: player(1..2) x y");
                continue;
            }
            // These positions are in pixels, the same scale a grid P or Q gives as col ×
            // cell_size.
            stage->player_start[v[0] - 1][0] = static_cast<int32_t>(v[1]);
            stage->player_start[v[0] - 1][1] = static_cast<int32_t>(v[2]);
            have_start[v[0] - 1] = true;
        } else if (line.keyword == "enemy_raw") {
            // Each number may be anything from -32768 to 65535 and is stored through int16_t, so
            // 65535 and -1 both end up as -1. Either reading of a 16-bit value is accepted.
            bool ok = w.size() == size_t(enemy_entry_fields);
            int32_t e[enemy_entry_fields] = {};
            for (size_t k = 0; ok && k < size_t(enemy_entry_fields); k++) {
                ok = parse_int(w[k], -32768, 65535, &v[k]);
                e[k] = static_cast<int32_t>(static_cast<int16_t>(v[k]));
            }
            if (!ok) {
                error_at(file, line.number, "enemy_raw needs 12 numbers");
                continue;
            }
            raw_enemies.push_back(enemy_entry_from_values(e));
        } else if (line.keyword == "grid" || line.keyword == "cells") {
            // A "cells" block gives packed cell values as numbers, and a "grid" block gives legend
            // characters.
            bool numeric = line.keyword == "cells";
            if (have_cells) error_at(file, line.number, "the stage already has its cells");
            have_cells = true;
            // The next world_rows lines are rows whatever they hold, comments and blanks included.
            // The check fails when fewer than that many lines follow.
            if (i + world_rows >= file.lines.size()) {
                error_at(file, line.number, "the grid needs 12 rows after it");
                break;
            }
            for (int row = 0; row < world_rows; row++) {
                // Advancing i here consumes the rows, so the outer loop carries on after the grid.
                const Line& gl = file.lines[++i];
                if (numeric) {
                    std::vector<std::string> nums = split_words(gl.raw);
                    if (nums.size() != world_cols) {
                        error_at(file, gl.number, "a cells row needs 20 numbers");
                        continue;
                    }
                    for (int col = 0; col < world_cols; col++) {
                        long value;
                        if (!parse_int(nums[col], 0, 65535, &value)) {
                            error_at(file, gl.number, "cell value must be 0..65535", nums[col]);
                            // A bad value is stored as 0 so that the rest of the row still fills.
                            value = 0;
                        }
                        stage->cells[row * world_cols + col] = split_cell_value(static_cast<uint16_t>(value));
                    }
                    continue;
                }
                std::string text = gl.raw;
                while (text.size() > world_cols && (text.back() == ' ' || text.back() == '\t')) text.pop_back();
                if (text.size() != world_cols) {
                    error_at(file, gl.number, "a grid row needs 20 characters", text);
                    continue;
                }
                for (int col = 0; col < world_cols; col++) {
                    unsigned char c = static_cast<unsigned char>(text[col]);
                    // Bytes of 128 and above have no legend entry and are reported as unknown.
                    const Glyph* g = c < 128 ? &legend.glyph[c] : nullptr;
                    if (!g || !g->used) {
                        error_at(file, gl.number, "unknown grid character", std::string(1, static_cast<char>(c)));
                        continue;
                    }
                    Cell& cell = stage->cells[row * world_cols + col];
                    cell.solid = static_cast<int8_t>(g->solid);
                    cell.floor = static_cast<int8_t>(g->floor);
                    cell.item = static_cast<int8_t>(g->item);
                    cell.unused = 0;
                    if (g->enemy_kind > 0) {
                        // Grid enemies fill slots in reading order, row by row and left to right.
                        // Any past world_enemy_slots are reported and left out.
                        if (enemy_count >= world_enemy_slots) {
                            error_at(file, gl.number, "more than 16 enemies");
                        } else {
                            stage->enemies[enemy_count++] = make_enemy_entry(g->enemy_kind, g->enemy_dir, col, row);
                        }
                    }
                    if (g->start > 0) {
                        // A second start for the same player is reported, yet the later position
                        // still replaces the earlier one.
                        if (have_start[g->start - 1])
                            error_at(file, gl.number, "a second start for player", std::to_string(g->start));
                        have_start[g->start - 1] = true;
                        stage->player_start[g->start - 1][0] = col * cell_size;
                        stage->player_start[g->start - 1][1] = row * cell_size;
                    }
                }
            }
        } else {
            error_at(file, line.number, "unknown keyword", line.keyword);
        }
    }
    // Raw enemies take the slots left after the grid's enemies. The first one that does not fit
    // ends the loop with a single error.
    for (const auto& e : raw_enemies) {
        if (enemy_count >= world_enemy_slots) {
            error_at(file, 0, "more than 16 enemies");
            break;
        }
        stage->enemies[enemy_count++] = e;
    }
    if (!have_cells) error_at(file, 0, "the stage has no grid");
    if (!have_time) error_at(file, 0, "the stage has no time");
    for (int p = 0; p < 2; p++) {
        if (!have_start[p]) error_at(file, 0, "no start for player", std::to_string(p + 1));
    }
    // The rules of a playable stage (closed border, starts, enemies...) are checked on the
    // whole world once it is built.
    return true;
}

// Only "#" followed by exactly six hex digits is accepted.
bool parse_colour(const std::string& word, Colour* colour) {
    if (word.size() != 7 || word[0] != '#') return false;
    for (size_t i = 1; i < 7; i++) {
        if (!isxdigit(static_cast<unsigned char>(word[i]))) return false;
    }
    long rgb = strtol(word.c_str() + 1, nullptr, 16);
    // The file keeps 6 bits per component.
    colour->r = static_cast<uint8_t>(((rgb >> 16) & 0xFF) / 4 * 4);
    colour->g = static_cast<uint8_t>(((rgb >> 8) & 0xFF) / 4 * 4);
    colour->b = static_cast<uint8_t>((rgb & 0xFF) / 4 * 4);
    colour->unused = 0;
    return true;
}

// Reads world_tile_height rows into tiles->pixels, either as raw numbers from 0 to 255 or as
// colour digits that map to palette entries from 240 up ('a' gives 250). Errors are reported but
// the function still returns true, and pixels left unread keep their earlier values.
bool parse_tiles(const std::string& path, bool numeric, TileImage* tiles) {
    SourceFile file;
    if (!read_source(path, &file)) return false;
    int row = 0;
    for (const Line& line : file.lines) {
        if (skip_line(line)) continue;
        if (row >= world_tile_height) {
            error_at(file, line.number, "more than 80 tile rows");
            break;
        }
        std::string text = line.raw;
        while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.pop_back();
        while (!text.empty() && (text[0] == ' ' || text[0] == '\t')) text.erase(0, 1);
        if (numeric) {
            std::vector<std::string> nums = split_words(text);
            long v;
            for (int x = 0; x < world_tile_width; x++) {
                // A bad row is reported once, and the rest of it keeps its earlier values.
                if (nums.size() != world_tile_width || !parse_int(nums[x], 0, 255, &v)) {
                    error_at(file, line.number, "a raw tile row needs 16 numbers 0..255");
                    break;
                }
                tiles->pixels[row * world_tile_width + x] = static_cast<uint8_t>(v);
            }
        } else {
            // A row of the wrong length is reported, but the characters it does have are still
            // stored.
            if (text.size() != world_tile_width) {
                error_at(file, line.number, "a tile row needs 16 colour digits 0-9 a-f");
            }
            for (int x = 0; x < world_tile_width && x < static_cast<int>(text.size()); x++) {
                char c = static_cast<char>(tolower(static_cast<unsigned char>(text[x])));
                int d = c >= '0' && c <= '9' ? c - '0' : (c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1);
                if (d < 0) {
                    error_at(file, line.number, "not a colour digit", std::string(1, c));
                    // A bad digit is reported and stored as colour 0, that is, pixel 240.
                    d = 0;
                }
                tiles->pixels[row * world_tile_width + x] = static_cast<uint8_t>(240 + d);
            }
        }
        row++;
    }
    // Too few rows and too many rows are both reported here.
    if (row != world_tile_height) error_at(file, 0, "tiles need 80 rows (five 16 x 16 tiles)");
    return true;
}

bool parse_area(const std::string& dir, Area* area, char password[4], bool needs_password) {
    // The sources are recorded before area.txt is read, so rule problems for this area name a file
    // even when area.txt cannot be opened. Each stage source points at area.txt until its stage
    // line replaces it.
    area_sources.push_back(join(dir, "area.txt"));
    stage_sources.resize(stage_sources.size() + world_area_stages, join(dir, "area.txt"));
    SourceFile file;
    if (!read_source(join(dir, "area.txt"), &file)) return false;
    int stages = 0;
    bool have_tiles = false, have_password = false;
    // Starts as four spaces, which the world file keeps for an area with no password.
    memset(password, ' ', 4);
    snprintf(area->music, sizeof area->music, "%s", "");
    // The tile image is allocated zeroed, so pixels no tiles line sets stay 0.
    area->tiles = static_cast<TileImage*>(calloc(1, sizeof(TileImage)));
    area->tiles->width = world_tile_width;
    area->tiles->height = world_tile_height;
    for (const Line& line : file.lines) {
        if (skip_line(line)) continue;
        std::vector<std::string> w = split_words(line.rest);
        long v[2];
        if (line.keyword == "name") {
            set_text(area->name, sizeof area->name, 30, text_value(line.rest), file, line.number, "name");
        } else if (line.keyword == "password") {
            std::string p = text_value(line.rest);
            if (p.size() != 4) error_at(file, line.number, "a password has four characters");
            // The password is padded with spaces and cut to four, so "AB" is stored as "AB  "
            // after the length error.
            memcpy(password, (p + "    ").data(), 4);
            have_password = true;
        } else if (line.keyword == "music") {
            std::string m = text_value(line.rest);
            // "none" or an empty value leaves no music. Any other name keeps at most 8 characters
            // and gets ".MID" added, so "TITLE" becomes "TITLE.MID".
            if (m.size() > 8) error_at(file, line.number, "a music name has at most 8 characters");
            if (m == "none") m.clear();
            if (!m.empty()) snprintf(area->music, sizeof area->music, "%.8s.MID", m.c_str());
        } else if (line.keyword == "text_colour") {
            if (w.size() != 1 || !parse_int(w[0], 0, 65535, &v[0])) {
                error_at(file, line.number, "text_colour needs a palette index");
                continue;
            }
            area->text_colour = static_cast<int32_t>(v[0]);
        } else if (line.keyword == "colour") {
            // The index is range-checked before palette[v[0]] is touched, because || stops at the
            // first failure.
            if (w.size() != 2 || !parse_int(w[0], 0, 15, &v[0]) || !parse_colour(w[1], &area->palette[v[0]])) {
                error_at(file, line.number, "colour needs: index(0..15) #rrggbb");
            }
        } else if (line.keyword == "tiles" || line.keyword == "tiles_raw") {
            have_tiles = true;
            // The tiles path is relative to the area's folder. A second tiles line reads into the
            // same image again.
            parse_tiles(join(dir, text_value(line.rest)), line.keyword == "tiles_raw", area->tiles);
        } else if (line.keyword == "stage") {
            if (stages >= world_area_stages) {
                error_at(file, line.number, "an area has five stages");
                continue;
            }
            // The stage's source path goes into this area's block of stage_sources before the
            // stage is parsed, so later rule problems name the stage file.
            stage_sources[stage_sources.size() - world_area_stages + stages] = join(dir, text_value(line.rest));
            parse_stage(join(dir, text_value(line.rest)), &area->stages[stages++]);
        } else {
            error_at(file, line.number, "unknown keyword", line.keyword);
        }
    }
    // The area's colours become tile palette entries 240 and up, where the colour digits of a
    // tiles file point.
    for (int c = 0; c < world_area_colours; c++) area->tiles->palette[240 + c] = area->palette[c];
    if (stages != world_area_stages) error_at(file, 0, "an area needs five stages");
    if (!have_tiles) error_at(file, 0, "the area has no tiles");
    // needs_password is false for areas past the password slots, so those areas need no password
    // line.
    if (!have_password && needs_password) error_at(file, 0, "the area has no password");
    return true;
}

// Runs the rule checks on a world file's bytes and prints one line per problem, each after
// `prefix` (the source it came from, or the file checked). Returns the number of errors.
// With `lenient`, errors are printed and counted as warnings.
int print_problems(const uint8_t* bytes, size_t size, const char* music_dir, bool lenient,
                   std::string (*prefix)(const WorldProblem&)) {
    // The loader's "World filename" lines say nothing here: keep them out of the report.
    const LogHook shown = set_log_hook(nullptr);
    // Problems are counted with no buffer, then filled into a buffer one larger than the count,
    // with the log hook silenced for both calls and restored afterwards.
    const int total = check_world_bytes(bytes, size, music_dir, nullptr, 0);
    std::vector<WorldProblem> found(static_cast<size_t>(total) + 1);
    check_world_bytes(bytes, size, music_dir, found.data(), total);
    set_log_hook(shown);
    int errors = 0;
    for (int i = 0; i < total; i++) {
        WorldProblem p = found[i];
        if (p.severity == problem_error) {
            // With lenient, each error is printed as a warning and left out of the count, so a
            // lenient build still writes its file.
            if (lenient) {
                p.severity = problem_warning;
            } else {
                errors++;
            }
        }
        char line[256];
        format_world_problem(p, line, sizeof line);
        printf("%s%s\n", prefix(p).c_str(), line);
    }
    return errors;
}

// Picks the most specific source known: the stage file, then the area's area.txt, then world.txt.
// Area 1, stage 2 reads stage_sources at 1 × world_area_stages + 2.
std::string source_of(const WorldProblem& p) {
    if (p.area >= 0 && p.stage >= 0 &&
        static_cast<size_t>(p.area * world_area_stages + p.stage) < stage_sources.size()) {
        return stage_sources[p.area * world_area_stages + p.stage] + ": ";
    }
    if (p.area >= 0 && static_cast<size_t>(p.area) < area_sources.size()) return area_sources[p.area] + ": ";
    return world_source + ": ";
}

// songs_dir: where the areas' songs must lie; null leaves the song files unchecked.
int build(const char* src_dir, const char* out_path, const char* songs_dir = nullptr) {
    world_source = join(src_dir, "world.txt");
    area_sources.clear();
    stage_sources.clear();
    SourceFile file;
    if (!read_source(join(src_dir, "world.txt"), &file)) return 1;
    World* world = static_cast<World*>(calloc(1, sizeof(World)));
    // Every password slot starts as four spaces, which marks a slot as empty.
    memset(world->passwords, ' ', sizeof world->passwords);
    std::vector<std::string> area_dirs;
    // Spare passwords are copied in before the areas' own, so an area's password overwrites a
    // spare given for the same slot.
    std::vector<std::pair<int, std::string>> spare_passwords;
    int ending = 0;
    bool lenient = false;
    for (const Line& line : file.lines) {
        if (skip_line(line)) continue;
        if (line.keyword == "title") {
            set_text(world->title, sizeof world->title, 30, text_value(line.rest), file, line.number, "title");
        } else if (line.keyword == "author") {
            set_text(world->author, sizeof world->author, 20, text_value(line.rest), file, line.number, "author");
        } else if (line.keyword == "ending") {
            if (ending >= world_ending_lines) {
                error_at(file, line.number, "at most 20 ending lines");
                continue;
            }
            set_text(world->ending_lines[ending], sizeof world->ending_lines[ending], 30, text_value(line.rest), file,
                     line.number, "an ending line");
            ending++;
        } else if (line.keyword == "area") {
            // Area folders are relative to src_dir and are kept in the order their lines appear.
            area_dirs.push_back(text_value(line.rest));
        } else if (line.keyword == "lenient") {
            lenient = true;
        } else if (line.keyword == "spare_password") {
            std::vector<std::string> w = split_words(line.rest);
            long index;
            // The word is unescaped before its length is checked, so \x20AB\x20 counts as four
            // characters.
            std::string p = w.size() == 2 ? unescape(w[1]) : std::string();
            if (w.size() != 2 || !parse_int(w[0], 0, world_password_count - 1, &index) || p.size() != 4) {
                error_at(file, line.number, "spare_password needs: index(0..19) four characters");
                continue;
            }
            spare_passwords.push_back({static_cast<int>(index), p});
        } else {
            error_at(file, line.number, "unknown keyword", line.keyword);
        }
    }
    // With lenient the rule checks below report these two as warnings: a dumped world with no
    // areas, or with areas sharing a password, builds back as it was.
    if (area_dirs.empty() && !lenient) error_at(file, 0, "the world has no areas");
    if (area_dirs.size() > world_password_count) {
        printf("%s: warning: areas after the 20th have no password\n", file.path.c_str());
    }
    // The area count must fit in 16 bits, which is also the bound check() uses for the largest
    // file.
    if (area_dirs.size() > 65535) {
        error_at(file, 0, "too many areas");
        return 1;
    }
    for (const auto& sp : spare_passwords) memcpy(world->passwords[sp.first], sp.second.data(), 4);
    world->area_count = static_cast<int32_t>(area_dirs.size());
    // At least one Area is allocated, so areas is never null even for a world with no areas.
    world->areas = static_cast<Area*>(calloc(area_dirs.size() ? area_dirs.size() : 1, sizeof(Area)));
    for (size_t a = 0; a < area_dirs.size(); a++) {
        char password[4];
        // Only the first 20 areas have a password slot in the file.
        parse_area(join(src_dir, area_dirs[a]), &world->areas[a], password, a < world_password_count);
        if (a < world_password_count) memcpy(world->passwords[a], password, 4);
    }
    // Passwords must tell the areas apart.
    for (int a = 0; a < world->area_count && a < world_password_count && !lenient; a++) {
        for (int b = 0; b < a; b++) {
            if (memcmp(world->passwords[a], world->passwords[b], 4) == 0) {
                printf("%s: areas %d and %d share a password\n", file.path.c_str(), b + 1, a + 1);
                had_error = true;
            }
        }
    }
    // The rules of a playable world, checked on exactly the bytes about to be written.
    if (!had_error) {
        // The buffer is exactly world_file_size bytes, and encoding must fill it completely. An
        // empty size or a short encode counts as an error.
        std::vector<uint8_t> bytes(world_file_size(*world));
        if (bytes.empty() || encode_world(*world, bytes.data(), bytes.size()) != bytes.size()) {
            printf("worldc: the world cannot be encoded\n");
            had_error = true;
        } else if (print_problems(bytes.data(), bytes.size(), songs_dir, lenient, source_of) > 0) {
            had_error = true;
        }
    }
    int result = 0;
    FileResult written{};
    // Any error from parsing, encoding or the rule checks stops the write, so no part of a broken
    // world is written.
    if (had_error) {
        printf("worldc: errors found, %s not written\n", out_path);
        result = 1;
    } else if (!write_world(*world, out_path, &written)) {
        // The world is written beside the old file and renamed over it: a failed write leaves
        // the old world as it was.
        char why[128];
        printf("worldc: cannot write %s: %s\n", out_path, file_problem(written, 0, why, sizeof why));
        result = 1;
    }
    free_world(world);
    return result;
}

// ---------------------------------------------------------------------------------------------
// Dumping

bool make_dir(const std::string& path) {
    // A folder that already exists counts as success. Any other failure of mkdir returns false.
    if (mkdir(path.c_str(), 0777) == 0) return true;
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A file of the dump is written whole or not at all: beside the file it replaces, then renamed
// over it once every byte is on the disk. The record stays put until close_out.
FILE* open_out(const std::string& path, FileReplacement* out) {
    // On success, the returned FILE belongs to *out until close_out finishes the replacement. On
    // failure the reason is printed and null returned.
    const FileResult begun = begin_file_replacement(out, path.c_str());
    if (begun.status == file_ok) return out->file;
    char why[128];
    printf("worldc: cannot write %s: %s\n", path.c_str(), file_problem(begun, 0, why, sizeof why));
    return nullptr;
}

bool close_out(const std::string& path, FileReplacement* out) {
    const FileResult finished = finish_file_replacement(out);
    if (finished.status == file_ok) return true;
    char why[128];
    printf("worldc: cannot write %s: %s\n", path.c_str(), file_problem(finished, 0, why, sizeof why));
    return false;
}

// Characters handed out in order to cell values that the built-in legend lacks. Its length, less
// the terminator, caps how many new values one stage can get before the dump falls back to numeric
// cells.
const char dump_pool[] = "abcdefghijklmnpqrtvwxyzACDEFGHIJKLMRTVWXYZ!$%&*+<=>?@^~-_|/()[]{}\"':0";

// Writes a stage as a source that parse_stage reads back to the same cells, starts and enemy
// slots. A character grid with legend lines is used when the pool lasts, and numbered cells
// otherwise.
void dump_stage(FILE* f, const Stage& stage) {
    fprintf(f, "time %d\n", stage.time);
    // Characters for every cell value: the built-in ones first, then new legend entries.
    Legend defaults;
    default_legend(&defaults);
    auto packed = [](int solid, int floor, int item) { return solid * 1000 + floor * 100 + item; };
    // One entry per packed 16-bit cell value, holding the character that shows it or -1 when it
    // has none.
    int char_of_value[65536];
    for (int& c : char_of_value) c = -1;
    // Only characters that place a bare cell are mapped. Digits, P and Q also place enemies or
    // starts, so they cannot stand for a plain value.
    const char* builtin = "#o.,;BONUS";
    for (const char* p = builtin; *p; p++) {
        const Glyph& g = defaults.glyph[static_cast<int>(*p)];
        char_of_value[packed(g.solid, g.floor, g.item)] = *p;
    }
    std::string legend_lines;
    size_t pool = 0;
    bool grid_ok = true;
    // Each new value takes the next pool character and a matching legend line: a value of 3200
    // gets the first pool character and the line "cell <char> 3 2 0".
    for (int c = 0; c < world_cells && grid_ok; c++) {
        int value = pack_cell_value(stage.cells[c]);
        if (char_of_value[value] >= 0) continue;
        if (pool >= sizeof dump_pool - 1) {
            grid_ok = false;
            break;
        }
        char ch = dump_pool[pool++];
        char_of_value[value] = ch;
        char line[64];
        snprintf(line, sizeof line, "cell %c %d %d %d\n", ch, value / 1000, (value / 100) % 10, value % 100);
        legend_lines += line;
    }
    // Player starts on plain open cells of the grid are shown in it.
    int start_cell[2] = {-1, -1};
    for (int p = 0; p < 2; p++) {
        int x = stage.player_start[p][0], y = stage.player_start[p][1];
        if (x >= 0 && y >= 0 && x % cell_size == 0 && y % cell_size == 0 && x / cell_size < world_cols &&
            y / cell_size < world_rows) {
            int c = y / cell_size * world_cols + x / cell_size;
            if (pack_cell_value(stage.cells[c]) == 100) start_cell[p] = c;
        }
    }
    // When both starts share a cell, only P is drawn and player 2 gets a start line.
    if (start_cell[0] >= 0 && start_cell[0] == start_cell[1]) start_cell[1] = -1;
    for (int p = 0; p < 2; p++) {
        // Starts that are not in the grid, and both starts when the grid is not used, are written
        // as start lines.
        if (start_cell[p] < 0 || !grid_ok) {
            fprintf(f, "start %d %d %d\n", p + 1, stage.player_start[p][0], stage.player_start[p][1]);
        }
    }
    if (grid_ok) {
        fputs(legend_lines.c_str(), f);
        fprintf(f, "grid\n");
        for (int row = 0; row < world_rows; row++) {
            for (int col = 0; col < world_cols; col++) {
                int c = row * world_cols + col;
                char ch = static_cast<char>(char_of_value[pack_cell_value(stage.cells[c])]);
                if (c == start_cell[0]) ch = 'P';
                if (c == start_cell[1]) ch = 'Q';
                fputc(ch, f);
            }
            fputc('\n', f);
        }
    } else {
        fprintf(f, "cells\n");
        for (int row = 0; row < world_rows; row++) {
            for (int col = 0; col < world_cols; col++) {
                fprintf(f, "%s%u", col ? " " : "", pack_cell_value(stage.cells[row * world_cols + col]));
            }
            fputc('\n', f);
        }
    }
    // Every enemy slot is written as an enemy_raw line in slot order. The grid places no enemies,
    // so a rebuild fills the same slots in the same order.
    for (int e = 0; e < world_enemy_slots; e++) {
        fprintf(f, "enemy_raw");
        int32_t values[enemy_entry_fields];
        enemy_entry_values(stage.enemies[e], values);
        for (int32_t value : values) fprintf(f, " %d", value);
        fputc('\n', f);
    }
}

// Loads the world, writes world.txt, then for each area a folder with area.txt, its tiles file and
// one source per stage. The first failure stops the dump and leaves the files already written in
// place.
int dump(const char* in_path, const char* out_dir) {
    std::string path = in_path;
    if (path.find('/') == std::string::npos) path = "./" + path;
    World* world = load_world(path.c_str());
    if (!world) {
        printf("worldc: cannot read %s\n", in_path);
        return 1;
    }
    if (!make_dir(out_dir)) {
        printf("worldc: cannot create %s\n", out_dir);
        free_world(world);
        return 1;
    }
    FileReplacement out;
    const std::string world_txt = join(out_dir, "world.txt");
    FILE* f = open_out(world_txt, &out);
    if (!f) {
        free_world(world);
        return 1;
    }
    fprintf(f, "# World source, dumped by worldc.\n");
    fprintf(f, "title %s\n", escape(world->title, strlen(world->title)).c_str());
    fprintf(f, "author %s\n", escape(world->author, strlen(world->author)).c_str());
    // Empty ending lines at the end are dropped, while empty lines between others are kept so the
    // ending reads back the same.
    int last_ending = world_ending_lines - 1;
    while (last_ending >= 0 && world->ending_lines[last_ending][0] == '\0') last_ending--;
    for (int i = 0; i <= last_ending; i++) {
        fprintf(f, "ending %s\n", escape(world->ending_lines[i], strlen(world->ending_lines[i])).c_str());
    }
    // Slots from area_count up hold no area's password, so any slot that is not four spaces is
    // written as a spare password.
    for (int i = world->area_count; i < world_password_count; i++) {
        if (memcmp(world->passwords[i], "    ", 4) != 0) {
            std::string p = escape(world->passwords[i], 4);
            // Inner spaces would split the word: escape all of them.
            std::string q;
            for (char ch : p) q += ch == ' ' ? std::string("\\x20") : std::string(1, ch);
            fprintf(f, "spare_password %d %s\n", i, q.c_str());
        }
    }
    // A world that breaks the rules still rebuilds to the same bytes, its errors shown as warnings.
    const int problems = check_world(*world, nullptr, nullptr, 0);
    std::vector<WorldProblem> found(static_cast<size_t>(problems) + 1);
    check_world(*world, nullptr, found.data(), problems);
    if (count_world_errors(found.data(), problems) > 0) {
        fprintf(f, "# This world breaks rules of worldc check; lenient builds it all the same.\nlenient\n");
    }
    // The folder names written here, area1 and up, match the folders made below.
    for (int a = 0; a < world->area_count; a++) fprintf(f, "area area%d\n", a + 1);
    if (!close_out(world_txt, &out)) {
        free_world(world);
        return 1;
    }

    int result = 0;
    for (int a = 0; a < world->area_count && result == 0; a++) {
        const Area& area = world->areas[a];
        std::string dir = join(out_dir, "area" + std::to_string(a + 1));
        if (!make_dir(dir)) {
            printf("worldc: cannot create %s\n", dir.c_str());
            result = 1;
            break;
        }
        const std::string area_txt = join(dir, "area.txt");
        if (!(f = open_out(area_txt, &out))) {
            result = 1;
            break;
        }
        fprintf(f, "name %s\n", escape(area.name, strlen(area.name)).c_str());
        // Only areas with a password slot get a password line, matching the areas parse_area asks
        // one of.
        if (a < world_password_count) fprintf(f, "password %s\n", escape(world->passwords[a], 4).c_str());
        std::string music = area.music;
        // The ".MID" ending is dropped because parse_area adds it back, and an empty name is
        // written as "none".
        if (music.size() >= 4 && music.compare(music.size() - 4, 4, ".MID") == 0) music.resize(music.size() - 4);
        fprintf(f, "music %s\n", music.empty() ? "none" : escape(music.c_str(), music.size()).c_str());
        fprintf(f, "text_colour %d\n", area.text_colour);
        for (int c = 0; c < world_area_colours; c++) {
            // The stored components are already multiples of 4 after a build, so parse_colour's
            // rounding leaves them unchanged.
            fprintf(f, "colour %d #%02X%02X%02X\n", c, area.palette[c].r, area.palette[c].g, area.palette[c].b);
        }
        // The tiles are written as colour digits only when every pixel is 240 or above. Otherwise
        // all of them are written as raw numbers.
        bool art = true;
        for (int p = 0; p < world_tile_width * world_tile_height; p++) {
            if (area.tiles->pixels[p] < 240) art = false;
        }
        fprintf(f, "%s %s\n", art ? "tiles" : "tiles_raw", art ? "tiles.txt" : "tiles_raw.txt");
        for (int s = 0; s < world_area_stages; s++) fprintf(f, "stage stage%d.txt\n", s + 1);
        if (!close_out(area_txt, &out)) {
            result = 1;
            break;
        }

        const std::string tiles_txt = join(dir, art ? "tiles.txt" : "tiles_raw.txt");
        FILE* t = open_out(tiles_txt, &out);
        if (!t) {
            result = 1;
            break;
        }
        for (int y = 0; y < world_tile_height; y++) {
            for (int x = 0; x < world_tile_width; x++) {
                uint8_t p = area.tiles->pixels[y * world_tile_width + x];
                if (art) {
                    // art guarantees p is at least 240, so p - 240 falls in 0..15 for a pixel
                    // byte.
                    fputc("0123456789abcdef"[p - 240], t);
                } else {
                    fprintf(t, "%s%u", x ? " " : "", p);
                }
            }
            fputc('\n', t);
        }
        if (!close_out(tiles_txt, &out)) {
            result = 1;
            break;
        }
        for (int s = 0; s < world_area_stages && result == 0; s++) {
            const std::string stage_txt = join(dir, "stage" + std::to_string(s + 1) + ".txt");
            FILE* sf = open_out(stage_txt, &out);
            if (!sf) {
                result = 1;
                break;
            }
            dump_stage(sf, area.stages[s]);
            if (!close_out(stage_txt, &out)) result = 1;
        }
    }
    free_world(world);
    return result;
}

// Checks a world file and prints one line per problem; exit status 1 when there is an error.
int check(const char* in_path) {
    // No world is larger than 65535 areas; a larger file is refused unread.
    const size_t largest = static_cast<size_t>(world_header_size) + 65535u * static_cast<size_t>(world_area_size);
    std::vector<uint8_t> bytes;
    const FileResult read = read_file_bytes(in_path, largest, &bytes);
    if (read.status == file_too_large) {
        printf("%s: world: larger than any world file can be\n", in_path);
        return 1;
    }
    if (read.status == file_not_regular) {
        printf("%s: cannot open: not a regular file\n", in_path);
        return 1;
    }
    if (read.status != file_ok) {
        printf("%s: cannot open\n", in_path);
        return 1;
    }
    // Songs are looked up beside the world file: "worlds/x.gld" gives "worlds", "x.gld" gives "."
    // and "/x.gld" gives "/".
    std::string dir = in_path;
    size_t slash = dir.find_last_of('/');
    dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : dir.substr(0, slash));
    // The lambda below captures nothing so that it can become the function pointer print_problems
    // takes, which is why the prefix lives in a static.
    static std::string prefix;
    prefix = std::string(in_path) + ": ";
    const int errors =
        print_problems(bytes.data(), bytes.size(), dir.c_str(), false, [](const WorldProblem&) { return prefix; });
    return errors > 0 ? 1 : 0;
}

#ifdef WORLDC_VIEWS
// The stages as players find them: each played by the skilled player under 8 seeds and by an
// idle player; an error (counted in *errors) for an enemy that stays inside a wall for over a
// second in any run, where no block can reach it; a warning for a stage it clears in fewer than 4
// of the 8 runs and for one where an idle player loses a life within 5 s of the start. Returns the
// number of warnings.
constexpr int play_seeds = 8;
constexpr int play_fewest_clears = 4;
constexpr double play_idle_seconds = 5.0;

// The SDL drivers are set to dummy so no window or sound device opens. When setup fails, a message
// is printed and 0 returned, so no warnings are counted and *errors is left unchanged.
int check_play(const char* in_path, int* errors) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    if (!create_screen_surface()) {
        printf("%s: cannot play: no screen surface (%s)\n", in_path, SDL_GetError());
        return 0;
    }
    if (!tooldata::load_world_quietly(in_path)) return 0;
    const World& w = *current_world;
    std::vector<RunTask> tasks;
    for (int a = 0; a < w.area_count; ++a)
        for (int s = 0; s < world_area_stages; ++s) add_trial_tasks(&tasks, a, s, play_seeds);
    std::vector<StageRun> runs;
    if (!play_runs(tasks, processor_count(), &runs)) {
        printf("%s: cannot play: the runs could not be played\n", in_path);
        return 0;
    }
    int warnings = 0;
    // The runs are taken in blocks of per_stage, one block per stage in task order. Within each
    // seed's group of trial_runs_per_seed runs, the skilled run comes first and the idle run
    // second.
    const size_t per_stage = trial_runs_per_seed * play_seeds;
    for (size_t i = 0; i + per_stage <= runs.size(); i += per_stage) {
        int cleared = 0;
        double idle_death = -1;
        const StageRun* stuck = nullptr;
        for (size_t k = 0; k < per_stage; ++k) {
            const StageRun& r = runs[i + k];
            // Of the runs over wallwatch::frame_limit, the one with the most frames inside a wall
            // is reported.
            if (r.wall_frames > wallwatch::frame_limit && (!stuck || r.wall_frames > stuck->wall_frames)) stuck = &r;
        }
        for (size_t k = 0; k < per_stage; k += trial_runs_per_seed) {
            cleared += runs[i + k].cleared;
            const double d = runs[i + k + 1].first_death_seconds;
            // The earliest idle death across the seeds is kept, with -1 meaning no idle run lost a
            // life.
            if (d >= 0 && (idle_death < 0 || d < idle_death)) idle_death = d;
        }
        // Tasks and runs are indexed alike, so the block's first task names its area and stage.
        const int area = tasks[i].area + 1, stage = tasks[i].stage + 1;
        if (stuck) {
            printf("%s: area %d stage %d, cell %d,%d: error: an enemy stayed inside a wall for %.1f s, where no block "
                   "can reach it\n",
                   in_path, area, stage, stuck->wall_col, stuck->wall_row, stuck->wall_frames * 0.034);
            ++*errors;
        }
        if (cleared < play_fewest_clears) {
            printf("%s: area %d stage %d: warning: the skilled player clears it in %d of %d runs\n", in_path, area,
                   stage, cleared, play_seeds);
            ++warnings;
        }
        if (idle_death >= 0 && idle_death < play_idle_seconds) {
            printf("%s: area %d stage %d: warning: a player who stands still loses a life %.1f s after the start\n",
                   in_path, area, stage, idle_death);
            ++warnings;
        }
    }
    return warnings;
}
#endif

void usage() {
    printf(
        "usage: worldc build SRC_DIR OUT.GLD [--songs DIR]\n"
        "       worldc check IN.GLD [--play]\n"
        "       worldc dump IN.GLD OUT_DIR\n"
        "       worldc render IN.GLD AREA STAGE OUT.png [--data DIR]\n"
        "       worldc sheet IN.GLD OUT.png [--data DIR]\n");
}

}  // namespace

int main(int argc, char** argv) {
    // The loader's lines ("World filename: ...") show as the game shows them; the checks
    // silence them where they say nothing.
    set_log_hook(print_log_line);
    // Options anywhere on the line: --songs DIR for build, --data DIR for the pictures, --play for
    // check.
    static const option options[] = {
        {"songs", required_argument, nullptr, 's'},
        {"data", required_argument, nullptr, 'd'},
        {"play", no_argument, nullptr, 'p'},
        {"help", no_argument, nullptr, 'h'},
        {nullptr, 0, nullptr, 0},
    };
    const char* songs = nullptr;
    const char* data = nullptr;
    bool play = false;
    opterr = 0;  // a wrong option is said in our words, then the usage
    // The leading ':' in the option string makes getopt_long return ':' for an option missing its
    // argument, apart from '?' for an unknown one, and option_problem words both.
    for (int c; (c = getopt_long(argc, argv, ":h", options, nullptr)) != -1;) {
        if (c == 's') {
            songs = optarg;
        } else if (c == 'd') {
            data = optarg;
        } else if (c == 'p') {
            play = true;
        } else if (c == 'h') {
            usage();
            return 0;
        } else {
            char problem[160];
            printf("worldc: %s\n", option_problem(c, argv[optind - 1], optopt, options, problem, sizeof problem));
            usage();
            return 2;
        }
    }
    // getopt_long moves the options ahead of the plain words, so the verb and its arguments follow
    // optind wherever the options stood.
    const int n = argc - optind;
    char** arg = argv + optind;
    const char* verb = n >= 1 ? arg[0] : "";
    // Each verb takes only its own options: build with --play, for instance, matches nothing and
    // ends at the usage with status 2.
    if (n == 3 && strcmp(verb, "build") == 0 && !data && !play) return build(arg[1], arg[2], songs);
    if (n == 2 && strcmp(verb, "check") == 0 && !songs && !data && !play) return check(arg[1]);
#ifdef WORLDC_VIEWS
    if (n == 2 && strcmp(verb, "check") == 0 && !songs && !data && play) {
        const int status = check(arg[1]);
        int play_errors = 0;
        // The stages are played only when the static check passes. Play errors make the status 1,
        // play warnings leave it as it was, and a failed static check keeps its own status.
        if (status == 0) check_play(arg[1], &play_errors);
        else printf("%s: not played: the world breaks the rules above\n", arg[1]);
        return play_errors > 0 ? 1 : status;
    }
#endif
    if (n == 3 && strcmp(verb, "dump") == 0 && !songs && !data && !play) return dump(arg[1], arg[2]);
#ifdef WORLDC_VIEWS
    // The pictures need the game's drawing code; a text-only build of this file leaves them out.
    if (n == 5 && strcmp(verb, "render") == 0 && !songs && !play)
        return render_command(arg[1], arg[2], arg[3], arg[4], data);
    if (n == 3 && strcmp(verb, "sheet") == 0 && !songs && !play) return sheet_command(arg[1], arg[2], data);
#endif
    usage();
    return 2;
}
