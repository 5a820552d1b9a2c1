// The art compiler: builds palettes, font, sprite sheet and pictures from the text sources in assets/.
//
// Usage: artc ASSETS_DIR OUT_DIR
// Reads ASSETS_DIR/palettes/{game,menu}.txt, ASSETS_DIR/font/font.txt and every
// ASSETS_DIR/sprites/*.txt (in name order) and writes palette0.pal, palette4.pal, font.dat,
// sprites.bmp, logo.bmp, title.bmp and theend.bmp into OUT_DIR.
#include "artc.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>

namespace artc {

// main points this at its static Art before any asset is loaded.
const Art* g_art = nullptr;

// Splits the file at '\n' and drops every '\r', so CRLF and LF files give the same lines. Blank
// lines stay in the list, so an index plus one is the file's line number for error messages.
// Returns false only when the file cannot be read.
bool read_lines(const std::string& path, std::vector<std::string>& lines) {
    std::vector<uint8_t> bytes;
    if (!img::read_file(path, bytes)) return false;
    lines.clear();
    std::string cur;
    for (uint8_t c : bytes) {
        if (c == '\n') {
            lines.push_back(cur);
            cur.clear();
        } else if (c != '\r') cur.push_back(char(c));
    }
    // Text after the last newline counts as a line only if it is non-empty.
    if (!cur.empty()) lines.push_back(cur);
    return true;
}

// Removes a comment: a '#' at the start of the line or after a blank, outside single quotes.
std::string strip_comment(const std::string& line) {
    // Each single quote flips the state, so in "glyph '#'" the '#' is kept as the glyph's code
    // rather than treated as a comment.
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '\'') quoted = !quoted;
        // A '#' inside a word, as in "a#b", is not a comment.
        if (!quoted && line[i] == '#' && (i == 0 || line[i - 1] == ' ' || line[i - 1] == '\t')) {
            size_t end = i;
            while (end > 0 && (line[end - 1] == ' ' || line[end - 1] == '\t')) --end;
            return line.substr(0, end);
        }
    }
    size_t end = line.size();
    while (end > 0 && (line[end - 1] == ' ' || line[end - 1] == '\t')) --end;
    return line.substr(0, end);
}

void error_at(Art& art, const std::string& file, int line, const std::string& what) {
    std::printf("%s:%d: %s\n", file.c_str(), line, what.c_str());
    ++art.errors;
}

// Base 0 accepts "0x3F" as 63 and treats a leading zero as octal, so "077" is also 63. The whole
// string must be consumed, so "12a" and "" are rejected.
static bool parse_int(const std::string& s, int& v) {
    if (s.empty()) return false;
    char* end = nullptr;
    long r = std::strtol(s.c_str(), &end, 0);
    if (*end != '\0') return false;
    v = int(r);
    return true;
}

// Needs three comma-separated parts, each 0..63. For example, "10,20" stops with n at 2 and fails.
static bool parse_rgb(const std::string& s, int rgb[3]) {
    int n = 0;
    size_t start = 0;
    while (n < 3) {
        size_t comma = s.find(',', start);
        std::string part = s.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (!parse_int(part, rgb[n]) || rgb[n] < 0 || rgb[n] > 63) return false;
        ++n;
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return n == 3;
}

// Palette text: "N r g b" or "ramp FIRST COUNT r,g,b r,g,b ...", components 0..63.
bool load_palette(Art& art, const std::string& path, Palette& pal) {
    std::vector<std::string> lines;
    if (!read_lines(path, lines)) {
        error_at(art, path, 0, "cannot read");
        return false;
    }
    // Invalid lines are reported and skipped, so one file can report several errors. Indexes that
    // no line sets keep whatever values pal already held.
    for (size_t ln = 0; ln < lines.size(); ++ln) {
        std::vector<std::string> w = split_words(strip_comment(lines[ln]));
        if (w.empty()) continue;
        const int line = int(ln) + 1;
        if (w[0] == "ramp") {
            int first, count;
            // count of at least 2 keeps the divisor count-1 non-zero below. first+count up to 256
            // keeps every written index inside the table. w.size() of at least 5 means at least
            // two colour words.
            if (w.size() < 5 || !parse_int(w[1], first) || !parse_int(w[2], count) || count < 2 || first < 0 ||
                first + count > 256) {
                error_at(art, path, line, "bad ramp");
                continue;
            }
            std::vector<std::array<int, 3>> keys;
            for (size_t k = 3; k < w.size(); ++k) {
                int rgb[3];
                if (!parse_rgb(w[k], rgb)) {
                    error_at(art, path, line, "bad colour " + w[k]);
                    // A bad colour ends the key list. Keys before it are still used if there are
                    // two or more.
                    break;
                }
                keys.push_back({rgb[0], rgb[1], rgb[2]});
            }
            if (keys.size() < 2) continue;
            for (int i = 0; i < count; ++i) {
                // This spreads the keys evenly over the ramp. With count 5 and 3 keys, t is 0,
                // 0.5, 1, 1.5, 2. At t=2, k is capped at 1 and f becomes 1, so the last entry is
                // exactly the last key. The +0.5 below rounds to the nearest value.
                const double t = double(i) / double(count - 1) * double(keys.size() - 1);
                size_t k = std::min(size_t(t), keys.size() - 2);
                const double f = t - double(k);
                for (int c = 0; c < 3; ++c) {
                    const double v = keys[k][size_t(c)] * (1.0 - f) + keys[k + 1][size_t(c)] * f;
                    pal.rgb[first + i][c] = uint8_t(std::min(63, std::max(0, int(v + 0.5))));
                }
            }
        } else {
            // A later line for the same index overwrites an earlier one.
            int idx, r, g, b;
            if (w.size() != 4 || !parse_int(w[0], idx) || !parse_int(w[1], r) || !parse_int(w[2], g) ||
                !parse_int(w[3], b) || idx < 0 || idx > 255 || r < 0 || r > 63 || g < 0 || g > 63 || b < 0 || b > 63) {
                error_at(art, path, line, "bad palette entry");
                continue;
            }
            pal.rgb[idx][0] = uint8_t(r);
            pal.rgb[idx][1] = uint8_t(g);
            pal.rgb[idx][2] = uint8_t(b);
        }
    }
    // Returns true even after line errors; only an unreadable file returns false.
    return true;
}

// Font text: "glyph 'A'" (or a number) followed by eight rows of eight '.' / 'X'.
// "accent CODE BASE MARK" builds a glyph from a base glyph and a mark glyph (for Latin-1 letters):
// the base's rows are moved down to make room when the mark sits on top.
bool load_font(Art& art, const std::string& path) {
    std::vector<std::string> lines;
    if (!read_lines(path, lines)) {
        error_at(art, path, 0, "cannot read");
        return false;
    }
    // A quoted single character such as 'A' gives its byte value, 65; anything else is read as a
    // number.
    auto parse_code = [](const std::string& t, int& code) {
        if (t.size() == 3 && t[0] == '\'' && t[2] == '\'') {
            code = uint8_t(t[1]);
            return true;
        }
        return parse_int(t, code);
    };
    for (size_t ln = 0; ln < lines.size(); ++ln) {
        std::vector<std::string> w = split_words(strip_comment(lines[ln]));
        if (w.empty()) continue;
        const int line = int(ln) + 1;
        if (w[0] == "glyph" && w.size() == 2) {
            int code;
            if (!parse_code(w[1], code) || code < 32 || code > 255) {
                error_at(art, path, line, "bad glyph code");
                continue;
            }
            uint8_t rows[8] = {};
            int r = 0;
            // Reads the following lines as rows, skipping blank and comment-only lines, until
            // eight rows are read or the file ends. Advancing ln means the outer loop resumes
            // after the rows. A wrongly sized row is consumed and ends the glyph early. Rows not
            // read stay empty, and the glyph is still stored.
            while (r < 8 && ln + 1 < lines.size()) {
                const std::string row = strip_comment(lines[ln + 1]);
                ++ln;
                if (row.empty()) continue;
                if (row.size() != 8) {
                    error_at(art, path, int(ln) + 1, "glyph rows are 8 wide");
                    break;
                }
                for (int k = 0; k < 8; ++k) {
                    // Bit 7 is the leftmost column, so "X......." gives 0x80.
                    if (row[size_t(k)] == 'X') rows[r] |= uint8_t(0x80 >> k);
                    else if (row[size_t(k)] != '.') error_at(art, path, int(ln) + 1, "glyph rows hold '.' and 'X'");
                }
                ++r;
            }
            // A duplicate is reported, but the later definition still replaces the earlier one.
            if (art.glyph_defined[code - 32]) error_at(art, path, line, "glyph defined twice");
            // Glyphs are stored at code-32, so 224 slots cover codes 32..255.
            std::memcpy(art.font[code - 32], rows, 8);
            art.glyph_defined[code - 32] = true;
        } else if (w[0] == "accent" && w.size() == 4) {
            int code, base, mark;
            // The base and the mark must be defined on earlier lines; order in the file matters.
            if (!parse_code(w[1], code) || !parse_code(w[2], base) || !parse_code(w[3], mark) || code < 32 ||
                code > 255 || base < 32 || base > 255 || mark < 32 || mark > 255 || !art.glyph_defined[base - 32] ||
                !art.glyph_defined[mark - 32]) {
                error_at(art, path, line, "bad accent line");
                continue;
            }
            const uint8_t* b = art.font[base - 32];
            const uint8_t* m = art.font[mark - 32];
            uint8_t rows[8] = {};
            // A mark glyph with ink in its top two rows goes above the letter, otherwise below it.
            // A letter that already fills its top rows is squeezed: its third row is dropped.
            const bool above = (m[0] | m[1]) != 0;
            // A mark below the letter, or a letter with empty top rows, is simply OR-ed over the
            // base. In the squeezed case the base's last row is also lost: row 7 becomes b[6]
            // combined with the mark's row 7.
            if (!above || (b[0] | b[1]) == 0) {
                for (int r = 0; r < 8; ++r) rows[r] = uint8_t(b[r] | m[r]);
            } else {
                const uint8_t squeezed[8] = {m[0], m[1], b[0], b[1], b[3], b[4], b[5], uint8_t(b[6] | m[7])};
                std::memcpy(rows, squeezed, 8);
            }
            std::memcpy(art.font[code - 32], rows, 8);
            art.glyph_defined[code - 32] = true;
        } else {
            error_at(art, path, line, "expected 'glyph CODE' or 'accent CODE BASE MARK'");
        }
    }
    return true;
}

// The sheet holds 20 cells of 16x16 per row. For example, index 23 starts at x=48, y=16.
Pic sprite_pic(const Art& art, int index) {
    Pic p(16, 16);
    const int sx = 16 * (index % 20), sy = 16 * (index / 20);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) p.set(x, y, art.sheet.at(sx + x, sy + y));
    return p;
}

// Copies every pixel, key pixels included, so the whole cell is replaced, and marks the sprite as
// defined.
void put_sprite(Art& art, int index, const Pic& p) {
    const int sx = 16 * (index % 20), sy = 16 * (index / 20);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) art.sheet.set(sx + x, sy + y, p.at(x, y));
    art.sprite_defined[index] = true;
}

// Palette components are 0..63; multiplying by 4 gives the 8-bit range, so 63 becomes 252.
void palette_to_image(const Palette& pal, img::Indexed& im) {
    for (int i = 0; i < 256; ++i)
        for (int c = 0; c < 3; ++c) im.palette[i][c] = uint8_t(pal.rgb[i][c] * 4);
}

// Key-coloured pixels are transparent and pixels outside the image are clipped. A non-null remap
// translates each colour through a 256-entry table indexed by the pixel value.
void blit(img::Indexed& im, const Pic& p, int x, int y, const uint8_t* remap) {
    for (int py = 0; py < p.h; ++py)
        for (int px = 0; px < p.w; ++px) {
            const uint8_t v = p.at(px, py);
            const int X = x + px, Y = y + py;
            if (v == kKey || X < 0 || Y < 0 || X >= im.width || Y >= im.height) continue;
            im.pixels[size_t(Y) * size_t(im.width) + size_t(X)] = remap ? remap[v] : v;
        }
}

// Only set bits are drawn, so the background shows through. Each character advances x by 8,
// including skipped control characters, which therefore leave a gap. Bytes of 128 and above use
// their Latin-1 glyphs.
void draw_glyph_text(img::Indexed& im, const Art& art, const char* text, int x, int y, uint8_t colour) {
    for (; *text; ++text, x += 8) {
        const uint8_t c = uint8_t(*text);
        if (c < 32) continue;
        for (int r = 0; r < 8; ++r)
            for (int k = 0; k < 8; ++k)
                if (art.font[c - 32][r] & (0x80 >> k)) {
                    const int X = x + k, Y = y + r;
                    if (X >= 0 && Y >= 0 && X < im.width && Y < im.height)
                        im.pixels[size_t(Y) * size_t(im.width) + size_t(X)] = colour;
                }
    }
}

// Writes 768 bytes, three per entry, keeping the raw 0..63 values without the scaling used for
// images.
static bool write_palette_file(const std::string& path, const Palette& pal) {
    std::vector<uint8_t> b(768);
    for (int i = 0; i < 256; ++i)
        for (int c = 0; c < 3; ++c) b[size_t(3 * i + c)] = pal.rgb[i][c];
    return img::write_file(path, b);
}

// Only names longer than four characters ending in ".txt" are kept. Full paths are sorted so
// scripts load in name order. A missing folder gives an empty list.
static std::vector<std::string> list_txt(const std::string& dir) {
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            std::string n = e->d_name;
            if (n.size() > 4 && n.compare(n.size() - 4, 4, ".txt") == 0) names.push_back(dir + "/" + n);
        }
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace artc

// Exits with 2 for bad usage, 1 for source errors or write failures, and 0 when every file is
// written.
int main(int argc, char** argv) {
    using namespace artc;
    if (argc != 3) {
        std::printf("usage: artc ASSETS_DIR OUT_DIR\n");
        return 2;
    }
    const std::string in = argv[1], out = argv[2];
    static Art art;
    g_art = &art;
    // Each loader reports through art.errors and loading continues, so one run lists every problem
    // before main decides whether to stop.
    load_palette(art, in + "/palettes/game.txt", art.game);
    load_palette(art, in + "/palettes/menu.txt", art.menu);
    load_font(art, in + "/font/font.txt");
    for (const std::string& f : list_txt(in + "/sprites")) load_sprite_script(art, f);

    // Sprites without a picture only produce a warning; they do not count as errors.
    std::string missing;
    for (int i = 0; i < kSprites; ++i)
        if (!art.sprite_defined[i]) missing += " " + std::to_string(i);
    if (!missing.empty()) std::printf("artc: sprites without a picture:%s\n", missing.c_str());
    if (art.sheet.at(0, 0) != kKey) {
        std::printf("artc: the sheet's top-left pixel must be the key\n");
        ++art.errors;
    }
    if (art.errors) {
        std::printf("artc: %d error(s)\n", art.errors);
        return 1;
    }

    // The && chain stops at the first failed write, and one message below covers them all.
    bool ok =
        write_palette_file(out + "/palette0.pal", art.game) && write_palette_file(out + "/palette4.pal", art.menu);
    // 1792 bytes are 224 glyphs of 8 rows, for codes 32..255 in order.
    std::vector<uint8_t> font(1792);
    for (int g = 0; g < 224; ++g) std::memcpy(&font[size_t(g) * 8], art.font[g], 8);
    ok = ok && img::write_file(out + "/font.dat", font);

    img::Indexed sheet;
    sheet.width = kSheetW;
    sheet.height = kSheetH;
    sheet.pixels = art.sheet.px;
    // The sprite sheet image is written with the game palette.
    palette_to_image(art.game, sheet);
    ok = ok && img::write_bmp8(out + "/sprites.bmp", sheet);
    ok = ok && img::write_bmp8(out + "/logo.bmp", make_logo(art));
    ok = ok && img::write_bmp8(out + "/title.bmp", make_title(art));
    ok = ok && img::write_bmp8(out + "/theend.bmp", make_ending(art));
    if (!ok) {
        std::printf("artc: cannot write into %s\n", out.c_str());
        return 1;
    }
    return 0;
}
