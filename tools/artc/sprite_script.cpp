// Reader of the sprite scripts: legends, text pixel art, colour maps and sprite compositions.
//
//   legend NAME            starts a legend; following lines hold pairs "CHAR INDEX" until "end"
//   pic NAME               text pixel art in the current legend, one row per line, ended by a blank line
//   map NAME A>B C-D>E     recolouring: index A becomes B, indices C..D become E, E+1, ...
//   sprite N TERMS         composes sprite N from the terms, left to right, on a see-through square
//   sprite A-B TERMS       the same for each N in A..B; "*K" then means sprite K + (N - A), "$" N - A
//
// Terms: NAME (a pic), *K (an earlier sprite), gen:NAME:ARG:... (a generated picture), each with
// optional suffixes ~ (mirrored), ^ (upside down), @DX,DY (offset); :MAP recolours what is there
// so far; !flip mirrors it (!flipl:LO:HI mirrors it but keeps the light of the colours LO..HI
// on the top left), !flipv turns it upside down, !rot turns it a quarter clockwise,
// !shift:DX:DY moves it, !outline:INDEX rings it with INDEX.
#include "artc.h"

#include <cstdlib>

namespace artc {

namespace {

// Namespace-scope parser state, so legends, the current legend and maps from one script stay
// visible to scripts loaded later by the same process. Pics and sprites go into the Art instead.
struct ScriptState {
    std::map<std::string, std::map<char, int>> legends;
    std::string current_legend;
    // Each table is indexed by colour index and gives the replacement. load_sprite_script always
    // builds 256 entries, so any uint8_t pixel is a valid index.
    std::map<std::string, std::vector<int>> maps;  // 256 entries each
};

ScriptState g_state;

// Parses a whole decimal integer. strtol takes a sign and leading whitespace, and any trailing
// character rejects the string. "-3" gives -3, while "12," or "" fail and leave v unchanged.
bool to_int(const std::string& s, int& v) {
    if (s.empty()) return false;
    char* end = nullptr;
    long r = std::strtol(s.c_str(), &end, 10);
    if (*end != '\0') return false;
    v = int(r);
    return true;
}

Pic mirrored(const Pic& p) {
    Pic o(p.w, p.h);
    for (int y = 0; y < p.h; ++y)
        for (int x = 0; x < p.w; ++x) o.set(p.w - 1 - x, y, p.at(x, y));
    return o;
}

Pic upside_down(const Pic& p) {
    Pic o(p.w, p.h);
    for (int y = 0; y < p.h; ++y)
        for (int x = 0; x < p.w; ++x) o.set(x, p.h - 1 - y, p.at(x, y));
    return o;
}

// Pixels equal to kKey are skipped, so dst shows through the see-through parts of src. Every other
// pixel is written shifted by (dx, dy).
void overlay(Pic& dst, const Pic& src, int dx, int dy) {
    for (int y = 0; y < src.h; ++y)
        for (int x = 0; x < src.w; ++x) {
            const uint8_t v = src.at(x, y);
            if (v != kKey) dst.set(x + dx, y + dy, v);
        }
}

// Replaces "$" with the offset inside a range.
std::string substitute(const std::string& t, int offset) {
    std::string out;
    for (char c : t) {
        if (c == '$') out += std::to_string(offset);
        else out.push_back(c);
    }
    return out;
}

// Applies one term to the sprite canvas and returns false after reporting an error, so the caller
// stops composing. A leading ':' recolours, '!' transforms, and anything else draws a picture on
// top.
bool apply_term(Art& art, const std::string& file, int line, const std::string& term, int offset, Pic& canvas) {
    if (term.empty()) return true;
    if (term[0] == ':') {
        auto it = g_state.maps.find(term.substr(1));
        if (it == g_state.maps.end()) {
            error_at(art, file, line, "unknown map " + term);
            return false;
        }
        // See-through pixels keep kKey. Each other pixel is replaced by its table entry.
        for (uint8_t& v : canvas.px)
            if (v != kKey) v = uint8_t(it->second[v]);
        return true;
    }
    if (term[0] == '!') {
        // Splits the text after '!' at each ':'. "flipl:3:5" gives {"flipl", "3", "5"}, and a term
        // without ':' gives one part.
        std::vector<std::string> parts;
        std::string cur;
        for (char c : term.substr(1)) {
            if (c == ':') {
                parts.push_back(cur);
                cur.clear();
            } else cur.push_back(c);
        }
        parts.push_back(cur);
        // Only the first part is checked, so extra parts after "flip" are ignored.
        if (parts[0] == "flip") {
            canvas = mirrored(canvas);
            return true;
        }
        if (parts[0] == "flipl" && parts.size() == 3) {
            // Mirror, then give the shading colours LO..HI back their unmirrored tones wherever the
            // body covers the same pixel both ways, so the light still falls from the top left.
            int lo = 0, hi = 0;
            if (!to_int(parts[1], lo) || !to_int(parts[2], hi)) {
                error_at(art, file, line, "bad " + term);
                return false;
            }
            const Pic before = canvas;
            canvas = mirrored(canvas);
            for (int y = 0; y < canvas.h; ++y)
                for (int x = 0; x < canvas.w; ++x) {
                    const int now = canvas.at(x, y), was = before.at(x, y);
                    // With lo 3 and hi 5, a pixel that was 4 and became 5 after mirroring is set
                    // back to 4. If either value lies outside 3..5, the mirrored value stays.
                    if (now >= lo && now <= hi && was >= lo && was <= hi) canvas.set(x, y, uint8_t(was));
                }
            return true;
        }
        if (parts[0] == "flipv") {
            canvas = upside_down(canvas);
            return true;
        }
        if (parts[0] == "rot") {  // a quarter turn clockwise
            // Width and height swap and pixel (x, y) goes to (h-1-y, x). On a 16 by 16 canvas, the
            // top-left pixel lands at (15, 0), the top right.
            Pic turned(canvas.h, canvas.w);
            for (int y = 0; y < canvas.h; ++y)
                for (int x = 0; x < canvas.w; ++x) turned.set(canvas.h - 1 - y, x, canvas.at(x, y));
            canvas = turned;
            return true;
        }
        // A shift or outline whose numbers do not parse falls through to "unknown operation".
        int a = 0, b = 0;
        if (parts[0] == "shift" && parts.size() == 3 && to_int(parts[1], a) && to_int(parts[2], b)) {
            Pic moved(canvas.w, canvas.h);
            overlay(moved, canvas, a, b);
            canvas = moved;
            return true;
        }
        if (parts[0] == "outline" && parts.size() == 2 && to_int(parts[1], a)) {
            // Neighbours are read from the unchanged canvas and written to the copy. A new ring
            // pixel therefore never counts as ink for its neighbours, and the ring stays one pixel
            // wide.
            Pic ringed = canvas;
            for (int y = 0; y < canvas.h; ++y)
                for (int x = 0; x < canvas.w; ++x) {
                    if (canvas.at(x, y) != kKey) continue;
                    // Only the four straight neighbours count, so a pixel that touches ink only
                    // diagonally stays see-through.
                    bool next_to_ink = (x > 0 && canvas.at(x - 1, y) != kKey) || (canvas.at(x + 1, y) != kKey) ||
                        (y > 0 && canvas.at(x, y - 1) != kKey) || (canvas.at(x, y + 1) != kKey);
                    if (next_to_ink) ringed.set(x, y, uint8_t(a));
                }
            canvas = ringed;
            return true;
        }
        error_at(art, file, line, "unknown operation " + term);
        return false;
    }
    // A picture term with optional suffixes.
    std::string body = term;
    int dx = 0, dy = 0;
    // The offset is split off first, so suffixes come before it. "tree~@2,-1" draws tree mirrored
    // at dx 2, dy -1.
    size_t at = body.find('@');
    if (at != std::string::npos) {
        std::string off = body.substr(at + 1);
        body = body.substr(0, at);
        size_t comma = off.find(',');
        if (comma == std::string::npos || !to_int(off.substr(0, comma), dx) || !to_int(off.substr(comma + 1), dy)) {
            error_at(art, file, line, "bad offset in " + term);
            return false;
        }
    }
    bool mirror = false, flipv = false;
    // Each suffix toggles its flag, so "~~" leaves the pic unchanged and "~^" both mirrors and
    // flips it.
    while (!body.empty() && (body.back() == '~' || body.back() == '^')) {
        if (body.back() == '~') mirror = !mirror;
        else flipv = !flipv;
        body.pop_back();
    }
    Pic p;
    if (body[0] == '*') {
        int k;
        if (!to_int(body.substr(1), k)) {
            error_at(art, file, line, "bad sprite reference " + term);
            return false;
        }
        // Inside a range the reference moves with the sprite. In "sprite 10-12 *4", sprite 11 has
        // offset 1 and uses sprite 5.
        k += offset;
        // sprite_defined is checked when the term runs, so the referenced sprite must come from an
        // earlier line or an earlier number of this range.
        if (k < 0 || k >= kSprites || !art.sprite_defined[k]) {
            error_at(art, file, line, "sprite " + std::to_string(k) + " is not defined yet");
            return false;
        }
        p = sprite_pic(art, k);
    } else if (body.compare(0, 4, "gen:") == 0) {
        std::vector<std::string> parts;
        std::string cur;
        // '$' is substituted before splitting, so "gen:bar:$:2" passes the range offset as the
        // first argument. parts[0] names the generator and every other part must be an integer.
        for (char c : substitute(body.substr(4), offset)) {
            if (c == ':') {
                parts.push_back(cur);
                cur.clear();
            } else cur.push_back(c);
        }
        parts.push_back(cur);
        std::vector<int> args;
        for (size_t i = 1; i < parts.size(); ++i) {
            int v;
            if (!to_int(parts[i], v)) {
                error_at(art, file, line, "bad generator argument in " + term);
                return false;
            }
            args.push_back(v);
        }
        p = Pic(16, 16);
        if (!generate(parts[0], args, p)) {
            error_at(art, file, line, "unknown generator " + parts[0]);
            return false;
        }
    } else {
        // Looked up after substituting '$', so "run$" picks run0, run1, and so on across a range.
        // The error message shows the unsubstituted name.
        auto it = art.pics.find(substitute(body, offset));
        if (it == art.pics.end()) {
            error_at(art, file, line, "unknown pic " + body);
            return false;
        }
        p = it->second;
    }
    if (mirror) p = mirrored(p);
    if (flipv) p = upside_down(p);
    overlay(canvas, p, dx, dy);
    return true;
}

}  // namespace

// Errors in single lines are reported through error_at and reading continues. It returns false
// only when the file cannot be read.
bool load_sprite_script(Art& art, const std::string& path) {
    std::vector<std::string> lines;
    if (!read_lines(path, lines)) {
        error_at(art, path, 0, "cannot read");
        return false;
    }
    for (size_t ln = 0; ln < lines.size(); ++ln) {
        const int line = int(ln) + 1;
        std::vector<std::string> w = split_words(strip_comment(lines[ln]));
        if (w.empty()) continue;
        if (w[0] == "legend" && w.size() == 2) {
            // Redefining a legend empties it first, and it becomes the current legend for the
            // following pics.
            std::map<char, int>& legend = g_state.legends[w[1]];
            legend.clear();
            g_state.current_legend = w[1];
            // This loop advances ln itself, so the outer loop resumes after "end". Without "end",
            // the legend takes every remaining line.
            while (++ln < lines.size()) {
                std::vector<std::string> p = split_words(strip_comment(lines[ln]));
                if (!p.empty() && p[0] == "end") break;
                for (size_t i = 0; i + 1 < p.size(); i += 2) {
                    int v;
                    // A pair needs a one-character key and an index in 0..255. A bad pair ends
                    // that line, but the pairs before it are kept.
                    if (p[i].size() != 1 || !to_int(p[i + 1], v) || v < 0 || v > 255) {
                        error_at(art, path, int(ln) + 1, "legend pairs are CHAR INDEX");
                        break;
                    }
                    legend[p[i][0]] = v;
                }
                if (p.size() % 2) error_at(art, path, int(ln) + 1, "odd legend line");
            }
        } else if (w[0] == "use" && w.size() == 2) {
            if (!g_state.legends.count(w[1])) error_at(art, path, line, "unknown legend " + w[1]);
            else g_state.current_legend = w[1];
        } else if (w[0] == "pic" && w.size() == 2) {
            auto lit = g_state.legends.find(g_state.current_legend);
            if (lit == g_state.legends.end()) {
                error_at(art, path, line, "pic before any legend");
                continue;
            }
            // Rows are taken raw, with no comment stripping or word splitting, so any character
            // can be a pixel. Trailing blanks are trimmed, and the first blank line ends the pic.
            std::vector<std::string> rows;
            while (ln + 1 < lines.size()) {
                std::string row = lines[ln + 1];
                while (!row.empty() && (row.back() == ' ' || row.back() == '\t')) row.pop_back();
                if (row.empty()) break;
                rows.push_back(row);
                ++ln;
            }
            if (rows.empty()) {
                error_at(art, path, line, "empty pic");
                continue;
            }
            // The first row sets the width. Rows "ab" then "abc" give a 2 by 2 pic: the 'c' is
            // dropped and a width error is reported.
            Pic p(int(rows[0].size()), int(rows.size()));
            for (size_t y = 0; y < rows.size(); ++y) {
                if (rows[y].size() != rows[0].size()) error_at(art, path, line + 1 + int(y), "rows differ in width");
                for (size_t x = 0; x < rows[y].size() && x < size_t(p.w); ++x) {
                    auto c = lit->second.find(rows[y][x]);
                    // An unknown character leaves that pixel as constructed, and the rest of the
                    // row is still read.
                    if (c == lit->second.end()) {
                        error_at(art, path, line + 1 + int(y), std::string("character not in legend: ") + rows[y][x]);
                        continue;
                    }
                    p.set(int(x), int(y), uint8_t(c->second));
                }
            }
            // A second definition is reported but still replaces the first.
            if (art.pics.count(w[1])) error_at(art, path, line, "pic defined twice: " + w[1]);
            art.pics[w[1]] = p;
        } else if (w[0] == "map" && w.size() >= 3) {
            // Starts from the identity, so indices that no pair names keep their colour.
            std::vector<int> m(256);
            for (int i = 0; i < 256; ++i) m[size_t(i)] = i;
            for (size_t i = 2; i < w.size(); ++i) {
                size_t gt = w[i].find('>');
                size_t dash = w[i].find('-');
                int a, b, to;
                // "3-5>10" sends 3, 4, 5 to 10, 11, 12, and "7>2" sends only 7 to 2. A '-' after
                // '>' is not a range: "7>-2" reads as one index with target -2 and is rejected.
                bool ok = gt != std::string::npos && to_int(w[i].substr(gt + 1), to);
                if (ok && dash != std::string::npos && dash < gt) {
                    ok = to_int(w[i].substr(0, dash), a) && to_int(w[i].substr(dash + 1, gt - dash - 1), b);
                } else if (ok) {
                    ok = to_int(w[i].substr(0, gt), a);
                    b = a;
                }
                // The target run must stay within 255, so "250-255>252" fails. A bad pair is
                // skipped while the others apply, and later pairs overwrite earlier ones.
                if (!ok || a < 0 || b > 255 || a > b || to < 0 || to + (b - a) > 255) {
                    error_at(art, path, line, "bad map pair " + w[i]);
                    continue;
                }
                for (int k = a; k <= b; ++k) m[size_t(k)] = to + (k - a);
            }
            g_state.maps[w[1]] = m;
        } else if (w[0] == "sprite" && w.size() >= 2) {
            int first, last;
            size_t dash = w[1].find('-');
            // The comma expression sets last to first and yields true, so "7" means the range
            // 7..7.
            bool ok = dash == std::string::npos
                ? (to_int(w[1], first) && (last = first, true))
                : (to_int(w[1].substr(0, dash), first) && to_int(w[1].substr(dash + 1), last));
            if (!ok || first < 0 || last >= kSprites || first > last) {
                error_at(art, path, line, "bad sprite number");
                continue;
            }
            for (int n = first; n <= last; ++n) {
                // Each number gets a fresh canvas, so one sprite's terms never reach the next.
                Pic canvas(16, 16);
                bool good = true;
                for (size_t t = 2; t < w.size() && good; ++t)
                    good = apply_term(art, path, line, w[t], n - first, canvas);
                // A failed term also abandons the rest of the range, leaving those numbers
                // undefined.
                if (!good) break;
                bool ink = false;
                for (uint8_t v : canvas.px) ink = ink || v != kKey;
                if (!ink) error_at(art, path, line, "sprite " + std::to_string(n) + " is empty");
                // Both warnings still store the canvas, so a duplicate replaces the earlier
                // sprite.
                if (art.sprite_defined[n]) error_at(art, path, line, "sprite " + std::to_string(n) + " defined twice");
                put_sprite(art, n, canvas);
            }
        } else {
            error_at(art, path, line, "unknown line: " + w[0]);
        }
    }
    return true;
}

}  // namespace artc
