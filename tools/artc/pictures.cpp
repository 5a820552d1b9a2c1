// The three full-screen pictures: the logo height map, the title picture and the ending backdrop.
#include "artc.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "gfx/sprite_sheet.h"
#include "world/vocabulary.h"

namespace artc {

namespace {

constexpr int W = 320, H = 200;

uint32_t hash2(int x, int y, int salt) {
    uint32_t h = uint32_t(x) * 374761393u + uint32_t(y) * 668265263u + uint32_t(salt) * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return h ^ (h >> 16);
}

// 4 x 4 ordered-dither threshold, 0..15.
int bayer(int x, int y) {
    static const int m[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    return m[y & 3][x & 3];
}

// Picks an entry of a ramp (first..first+count-1) for t in 0..1, dithering between neighbours.
uint8_t ramp_dither(int first, int count, double t, int x, int y) {
    if (t < 0) t = 0;
    if (t > 1) t = 1;
    const double v = t * (count - 1);
    int i = int(v);
    const double frac = v - i;
    if (i < count - 1 && frac * 16.0 > bayer(x, y) + 0.5) ++i;
    return uint8_t(first + i);
}

img::Indexed blank_image(const Palette& pal) {
    img::Indexed im;
    im.width = W;
    im.height = H;
    im.pixels.assign(size_t(W * H), 0);
    palette_to_image(pal, im);
    return im;
}

// The text as a mask, each font pixel scaled to s x s.
std::vector<uint8_t> text_mask(const Art& art, const char* text, int s, int& mw, int& mh) {
    const int n = int(std::strlen(text));
    mw = 8 * n * s;
    mh = 8 * s;
    std::vector<uint8_t> m(size_t(mw * mh), 0);
    for (int i = 0; i < n; ++i) {
        const uint8_t c = uint8_t(text[i]);
        for (int r = 0; r < 8; ++r)
            for (int k = 0; k < 8; ++k)
                if (art.font[c - 32][r] & (0x80 >> k))
                    for (int yy = 0; yy < s; ++yy)
                        for (int xx = 0; xx < s; ++xx) m[size_t((r * s + yy) * mw + (8 * i + k) * s + xx)] = 1;
    }
    return m;
}

// The text as a mask enlarged by rounds of Scale2x (2 x per round), which rounds the corners of
// the strokes instead of leaving blocks.
std::vector<uint8_t> smooth_text_mask(const Art& art, const char* text, int rounds, int& mw, int& mh) {
    std::vector<uint8_t> m = text_mask(art, text, 1, mw, mh);
    for (int round = 0; round < rounds; ++round) {
        const int w = mw, h = mh;
        auto at = [&](int x, int y) -> uint8_t {
            return (x < 0 || y < 0 || x >= w || y >= h) ? 0 : m[size_t(y * w + x)];
        };
        std::vector<uint8_t> o(size_t(4 * w * h), 0);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const uint8_t p = at(x, y), a = at(x, y - 1), b = at(x + 1, y), c = at(x - 1, y), d = at(x, y + 1);
                uint8_t e0 = p, e1 = p, e2 = p, e3 = p;
                if (a != d && c != b) {
                    e0 = c == a ? c : p;
                    e1 = a == b ? b : p;
                    e2 = c == d ? c : p;
                    e3 = b == d ? d : p;
                }
                o[size_t((2 * y) * 2 * w + 2 * x)] = e0;
                o[size_t((2 * y) * 2 * w + 2 * x + 1)] = e1;
                o[size_t((2 * y + 1) * 2 * w + 2 * x)] = e2;
                o[size_t((2 * y + 1) * 2 * w + 2 * x + 1)] = e3;
            }
        m.swap(o);
        mw = 2 * w;
        mh = 2 * h;
    }
    return m;
}

// Nearest colour of `to` for every entry of `from` (both 6-bit palettes).
void nearest_map(const Palette& from, const Palette& to, uint8_t map[256], int lo = 1, int hi = 255) {
    for (int i = 0; i < 256; ++i) {
        int best = lo, best_d = 1 << 30;
        for (int j = lo; j <= hi; ++j) {
            int d = 0;
            for (int c = 0; c < 3; ++c) {
                const int e = int(from.rgb[i][c]) - int(to.rgb[j][c]);
                d += e * e;
            }
            if (d < best_d) {
                best_d = d;
                best = j;
            }
        }
        map[i] = uint8_t(best);
    }
}

void blit_scaled(img::Indexed& im, const Pic& p, int x, int y, int s, const uint8_t* remap) {
    for (int py = 0; py < p.h * s; ++py)
        for (int px = 0; px < p.w * s; ++px) {
            const uint8_t v = p.at(px / s, py / s);
            const int X = x + px, Y = y + py;
            if (v == kKey || X < 0 || Y < 0 || X >= im.width || Y >= im.height) continue;
            im.pixels[size_t(Y * im.width + X)] = remap ? remap[v] : v;
        }
}

uint8_t& px(img::Indexed& im, int x, int y) { return im.pixels[size_t(y * W + x)]; }

}  // namespace

// Logo: pixel values are heights 0..127 seen through a green ramp (0..63 dark to bright green,
// 64..127 full green). The game's name stands in embossed relief over a wall of low bricks; the
// image's own palette is that green ramp, so the fade-in copy matches it colour for colour.
img::Indexed make_logo(const Art& art) {
    img::Indexed im;
    im.width = W;
    im.height = H;
    im.pixels.assign(size_t(W * H), 0);
    std::memset(im.palette, 0, sizeof im.palette);
    for (int i = 0; i < 128; ++i) im.palette[i][1] = uint8_t(i < 64 ? 4 * i : 252);

    // Height field of the letters: a mask blurred into rounded strokes.
    std::vector<double> hf(size_t(W * H), 0.0), small(size_t(W * H), 0.0);
    auto stamp = [&](std::vector<double>& field, const char* text, int rounds, int cy) {
        int mw, mh;
        std::vector<uint8_t> m = smooth_text_mask(art, text, rounds, mw, mh);
        const int ox = (W - mw) / 2, oy = cy - mh / 2;
        for (int y = 0; y < mh; ++y)
            for (int x = 0; x < mw; ++x)
                if (m[size_t(y * mw + x)] && ox + x >= 0 && ox + x < W && oy + y >= 0 && oy + y < H)
                    field[size_t((oy + y) * W + ox + x)] = 1.0;
    };
    stamp(hf, "GLIMBER 2", 2, 84);
    stamp(small, "VARNO LESKIT", 1, 148);
    // A bar under the name.
    for (int y = 116; y < 122; ++y)
        for (int x = 40; x < 280; ++x) hf[size_t(y * W + x)] = 1.0;

    // Box blurs round the edges of the strokes: two 5 x 5 passes for the name, one 3 x 3 for the
    // small line, which would melt otherwise.
    auto blur = [](std::vector<double>& field, int radius) {
        std::vector<double> tmp(field.size(), 0.0);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                double s = 0;
                int n = 0;
                for (int dy = -radius; dy <= radius; ++dy)
                    for (int dx = -radius; dx <= radius; ++dx) {
                        const int X = x + dx, Y = y + dy;
                        if (X < 0 || Y < 0 || X >= W || Y >= H) continue;
                        s += field[size_t(Y * W + X)];
                        ++n;
                    }
                tmp[size_t(y * W + x)] = s / n;
            }
        field.swap(tmp);
    };
    blur(hf, 2);
    blur(hf, 2);
    blur(small, 1);
    for (size_t i = 0; i < hf.size(); ++i) hf[i] = std::max(hf[i], small[i]);

    // The background: a wall of bricks in low relief (mortar lower than the bricks, each brick
    // bevelled towards the light), high enough for a lens to show a wide window onto it.
    auto brick = [](int x, int y) {
        const int row = y / 12, yy = y % 12;
        const int xx = (x + (row & 1) * 16) % 32;
        if (yy == 11 || xx == 31) return 14.0;  // mortar
        double v = 26.0;
        if (yy == 0 || xx == 0) v += 6.0;    // lit edges
        if (yy == 10 || xx == 30) v -= 6.0;  // shaded edges
        return v;
    };
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const double h = hf[size_t(y * W + x)];
            auto at = [&](int X, int Y) {
                if (X < 0) X = 0;
                if (Y < 0) Y = 0;
                if (X >= W) X = W - 1;
                if (Y >= H) Y = H - 1;
                return hf[size_t(Y * W + X)];
            };
            // Light from the top left: slopes facing it are brighter.
            const double slope = at(x - 1, y - 1) - at(x + 1, y + 1);
            double v = brick(x, y) * (1.0 - h) + h * 66.0 - slope * 70.0;
            // The letters cast a soft shadow down and to the right onto the wall.
            if (h < 0.5) v -= 24.0 * at(x - 3, y - 3) * (1.0 - h);
            if (v < 0) v = 0;
            if (v > 127) v = 127;
            px(im, x, y) = uint8_t(v);
        }
    return im;
}

// Title: the game's name over a night sky with mountains and the two heroes in the upper half;
// a calm, dark lower half where the menus, the password screen and the credits draw.
img::Indexed make_title(const Art& art) {
    img::Indexed im = blank_image(art.menu);
    // Sky: dark at the top, warm at the horizon (y 100).
    for (int y = 0; y < 104; ++y)
        for (int x = 0; x < W; ++x) px(im, x, y) = ramp_dither(8, 24, std::pow(y / 103.0, 1.6), x, y);
    // Stars in the upper sky.
    for (int i = 0; i < 90; ++i) {
        const int x = int(hash2(i, 1, 5) % W), y = int(hash2(i, 2, 5) % 70);
        px(im, x, y) = uint8_t(84 + hash2(i, 3, 5) % 4);
    }
    // Two mountain ranges.
    for (int x = 0; x < W; ++x) {
        const double far_top = 74 + 10 * std::sin(x / 23.0) + 6 * std::sin(x / 9.0 + 1.3);
        const double near_top = 88 + 7 * std::sin(x / 31.0 + 2.0) + 3 * std::sin(x / 7.0);
        for (int y = int(far_top); y < 104; ++y) px(im, x, y) = ramp_dither(70, 4, 1.0 - (y - far_top) / 40.0, x, y);
        for (int y = int(near_top); y < 104; ++y) px(im, x, y) = ramp_dither(68, 3, 0.6 - (y - near_top) / 30.0, x, y);
    }
    // Floor of blocks at y 96..103 under the heroes: a brick band.
    for (int y = 96; y < 104; ++y)
        for (int x = 0; x < W; ++x) {
            const int xx = (x + (y >= 100 ? 4 : 0)) % 8;
            uint8_t c = 116;
            if (y == 96 || y == 100) c = 119;
            else if (y == 99 || y == 103 || xx == 7) c = 113;
            else if (xx == 0) c = 118;
            px(im, x, y) = c;
        }
    // Lower half: calm deep blue, darkest near the middle of the menus.
    for (int y = 104; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const double t = 0.15 + 0.55 * std::fabs((y - 150) / 50.0);
            px(im, x, y) = ramp_dither(32, 16, t * 0.5, x, y);
        }
    // A thin frame line at the very bottom.
    for (int x = 8; x < W - 8; ++x) px(im, x, 196) = 34;

    // The name: gold letters with a dark outline and a red-brown extrusion towards the bottom right.
    int mw, mh;
    std::vector<uint8_t> m = smooth_text_mask(art, "GLIMBER 2", 2, mw, mh);
    const int ox = (W - mw) / 2, oy = 22;
    auto in_mask = [&](int x, int y) { return x >= 0 && y >= 0 && x < mw && y < mh && m[size_t(y * mw + x)]; };
    for (int d = 4; d >= 1; --d)
        for (int y = 0; y < mh; ++y)
            for (int x = 0; x < mw; ++x)
                if (in_mask(x, y)) px(im, ox + x + d, oy + y + d) = uint8_t(61 + (d > 2 ? 0 : 1));
    for (int y = -1; y <= mh; ++y)
        for (int x = -1; x <= mw; ++x) {
            if (in_mask(x, y)) continue;
            if (in_mask(x - 1, y) || in_mask(x + 1, y) || in_mask(x, y - 1) || in_mask(x, y + 1))
                px(im, ox + x, oy + y) = 60;
        }
    for (int y = 0; y < mh; ++y)
        for (int x = 0; x < mw; ++x) {
            if (!in_mask(x, y)) continue;
            double t = 1.0 - y / double(mh);
            if (!in_mask(x, y - 1) || !in_mask(x - 1, y)) t = 1.0;         // lit top and left edges
            else if (!in_mask(x, y + 1) || !in_mask(x + 1, y)) t *= 0.35;  // shaded bottom and right
            px(im, ox + x, oy + y) = ramp_dither(49, 11, t, x, y);
        }

    // The two heroes standing on the brick band, scaled by two.
    uint8_t remap[256];
    nearest_map(art.game, art.menu, remap, 1, 251);
    blit_scaled(im, sprite_pic(art, sprite_player1 + 1), 112, 64, 2, remap);  // facing down, pose 1
    blit_scaled(im, sprite_pic(art, sprite_player2 + 1), 176, 64, 2, remap);
    // Two of their foes closing in from the sides: a walker facing right, a runner facing left.
    blit_scaled(im, sprite_pic(art, sprite_walker + 3 * dir_right), 28, 64, 2, remap);
    blit_scaled(im, sprite_pic(art, sprite_runner + 3 * dir_left), 260, 64, 2, remap);
    return im;
}

// Ending backdrop: a quiet night sky with a moon and far hills; kept dark behind the twenty
// text lines (y 20..179) and drawn only in game-palette colours below 240.
img::Indexed make_ending(const Art& art) {
    img::Indexed im = blank_image(art.game);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) px(im, x, y) = ramp_dither(216, 6, 0.1 + 0.7 * (y / 199.0), x, y);
    for (int i = 0; i < 120; ++i) {
        const int x = int(hash2(i, 7, 9) % W), y = int(hash2(i, 8, 9) % 170);
        px(im, x, y) = uint8_t(232 + hash2(i, 9, 9) % 3);
    }
    // The moon in the top right corner, above the text.
    for (int y = 0; y < 20; ++y)
        for (int x = 280; x < 310; ++x) {
            const double dx = x - 295.0, dy = y - 10.0;
            if (dx * dx + dy * dy <= 64) {
                const double sx = x - 299.0, sy = y - 7.0;
                px(im, x, y) = sx * sx + sy * sy <= 49 ? uint8_t(217)
                                                       : uint8_t(236 +
                                                                 ((dx + dy) < -4    ? 3
                                                                      : dx + dy < 2 ? 2
                                                                                    : 1));
            }
        }
    // Hills at the bottom.
    for (int x = 0; x < W; ++x) {
        const double top = 182 + 6 * std::sin(x / 29.0) + 3 * std::sin(x / 11.0 + 0.5);
        for (int y = int(top); y < H; ++y) px(im, x, y) = ramp_dither(224, 4, 0.9 - (y - top) / 18.0, x, y);
    }
    // A castle on the right-hand hill, home at last: walls, three towers with battlements and
    // a few lit windows, dark enough for the last text lines to read over it.
    auto fill = [&](int x0, int y0, int x1, int y1, uint8_t c) {
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                if (x >= 0 && y >= 0 && x < W && y < H) px(im, x, y) = c;
    };
    const int towers[3][3] = {{236, 160, 10}, {262, 150, 12}, {290, 162, 10}};  // x, top, width
    fill(232, 172, 302, 199, 225);
    for (int x = 232; x <= 302; x += 4) fill(x, 169, x + 1, 171, 225);
    for (const auto& t : towers) {
        fill(t[0], t[1], t[0] + t[2] - 1, 199, 226);
        for (int x = t[0]; x < t[0] + t[2]; x += 3) fill(x, t[1] - 3, x + 1, t[1] - 1, 226);
        fill(t[0], t[1], t[0], 199, 227);  // lit left edge
    }
    const int windows[6][2] = {{240, 168}, {266, 158}, {271, 158}, {294, 170}, {250, 180}, {280, 182}};
    for (const auto& w : windows) {
        fill(w[0], w[1], w[0] + 1, w[1] + 2, 58);
        px(im, w[0], w[1]) = 57;
    }
    fill(264, 186, 270, 199, 224);  // the gate
    return im;
}

}  // namespace artc
