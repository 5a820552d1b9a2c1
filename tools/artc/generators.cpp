// Procedural 16 x 16 pictures: shaded balls, clouds, sparkles, debris, shadows, shots and tiles.
#include "artc.h"

#include <cmath>

namespace artc {

namespace {

constexpr uint8_t kOutline = 1;

// Deterministic hash noise, so the sheet is the same on every build.
uint32_t hash2(int x, int y, int salt) {
    uint32_t h = uint32_t(x) * 374761393u + uint32_t(y) * 668265263u + uint32_t(salt) * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return h ^ (h >> 16);
}

// Rings every see-through pixel that touches ink (4-neighbourhood) with the outline colour.
void add_outline(Pic& p, uint8_t colour = kOutline) {
    Pic src = p;
    for (int y = 0; y < p.h; ++y)
        for (int x = 0; x < p.w; ++x) {
            if (src.at(x, y) != kKey) continue;
            if (src.at(x - 1, y) != kKey || src.at(x + 1, y) != kKey || src.at(x, y - 1) != kKey ||
                src.at(x, y + 1) != kKey)
                p.set(x, y, colour);
        }
}

// A ball lit from the top left, shaded with `count` entries of a ramp from `dark` (dark to light).
void shaded_ball(Pic& p, double cx, double cy, double r, int dark, int count) {
    const double lx = -0.55, ly = -0.65, lz = 0.52;
    for (int y = 0; y < p.h; ++y)
        for (int x = 0; x < p.w; ++x) {
            const double dx = (x + 0.5 - cx) / r, dy = (y + 0.5 - cy) / r;
            const double d2 = dx * dx + dy * dy;
            if (d2 > 1.0) continue;
            const double dz = std::sqrt(1.0 - d2);
            double light = dx * lx + dy * ly + dz * lz;  // -1..1
            light = light * 0.5 + 0.5;
            int shade = int(light * count * 1.15) - 1;
            if (shade < 0) shade = 0;
            if (shade >= count) shade = count - 1;
            p.set(x, y, uint8_t(dark + shade));
        }
}

// Appearing cloud, frames 0..2: a puff that swells and thins out.
void cloud(Pic& p, int frame) {
    static const int puffs[5][3] = {{8, 8, 5}, {5, 9, 4}, {11, 9, 4}, {7, 5, 4}, {10, 6, 3}};
    const double grow = 0.8 + 0.25 * frame;
    for (const auto& c : puffs) {
        const double r = c[2] * grow;
        const double cx = 8 + (c[0] - 8) * grow, cy = 8 + (c[1] - 8) * grow;
        shaded_ball(p, cx, cy, r, 161, 7);
    }
    if (frame == 2) {  // thinning: holes let the floor show through
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                if (((x + y) & 1) && (hash2(x, y, 7) & 3) == 0) p.set(x, y, kKey);
    }
    add_outline(p, 3);
}

// Vanishing item, frames 0..2: a four-pointed star that shrinks.
void sparkle(Pic& p, int frame) {
    const int arm = 7 - 2 * frame;
    for (int i = -arm; i <= arm; ++i) {
        const int a = i < 0 ? -i : i;
        const uint8_t c = uint8_t(a <= 1 ? 48 : (a <= arm / 2 ? 8 : 10));
        p.set(8 + i, 8, c);
        p.set(8, 8 + i, c);
    }
    for (int i = -(arm / 2); i <= arm / 2; ++i) {
        p.set(8 + i, 8 + i, 9);
        p.set(8 + i, 8 - i, 9);
    }
    p.set(8, 8, 48);
    if (frame < 2) {
        p.set(3, 3, 9);
        p.set(13, 12, 9);
        p.set(12, 3, 10);
        p.set(3, 13, 10);
    }
}

// Debris of a broken block, frames 0..2: chunks flying outward and falling.
void debris(Pic& p, int frame) {
    static const int chunks[6][4] = {{-1, -1, 3, 3}, {1, -1, 3, 2}, {-1, 1, 2, 3},
                                     {1, 1, 3, 3},   {0, -1, 2, 2}, {0, 1, 2, 2}};
    const int spread = 2 + 2 * frame;
    for (int i = 0; i < 6; ++i) {
        const int bx = 7 + chunks[i][0] * spread - chunks[i][2] / 2;
        const int by = 7 + chunks[i][1] * spread - chunks[i][3] / 2 + frame * frame;
        for (int y = 0; y < chunks[i][3]; ++y)
            for (int x = 0; x < chunks[i][2]; ++x) {
                const uint8_t c = uint8_t(y == 0 || x == 0 ? 108 : 106);
                p.set(bx + x, by + y, c);
            }
    }
    add_outline(p);
}

// Shadow on the open cell below a wall (1) or a block (2): a dithered dark band.
void shadow(Pic& p, int kind) {
    const int depth = kind == 1 ? 6 : 4;
    for (int y = 0; y < depth; ++y)
        for (int x = 0; x < 16; ++x) {
            if (kind == 2 && x < 3 - y) continue;  // the block's shadow is offset right, like its light
            if (((x + y) & 1) == 0 || y < depth / 2) p.set(x, y, kOutline);
        }
    // A wall's shadow also darkens the left strip a little: the light comes from the top left.
}

// Enemy shots: kind 1 (fast, stunning), 2 (bouncing), 3 (exploding). Frame animates.
void shot(Pic& p, int kind, int frame) {
    if (kind == 1) {
        // a crackling electric orb: white core, icy ring, sparks that jump around it; frames 0..3
        // grow it out of the robot's antenna, 4..6 flicker while it flies
        const double r = frame < 4 ? 1.5 + frame * 0.8 : 4.0 + (frame & 1) * 0.5;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                const double dx = x + 0.5 - 8, dy = y + 0.5 - 8, d = std::sqrt(dx * dx + dy * dy);
                if (d <= r * 0.45) p.set(x, y, 48);
                else if (d <= r * 0.8) p.set(x, y, 40);
                else if (d <= r) p.set(x, y, 42);
            }
        const int arms = frame < 4 ? 2 + frame : 5;
        for (int i = 0; i < arms; ++i) {
            const double a = (i * 2.399 + frame * 1.3);
            double x = 8 + std::cos(a) * r, y = 8 + std::sin(a) * r;
            for (int step = 0; step < 3; ++step) {
                x += std::cos(a + ((step + i + frame) & 1 ? 0.7 : -0.7));
                y += std::sin(a + ((step + i + frame) & 1 ? 0.7 : -0.7));
                p.set(int(x), int(y), uint8_t(step == 2 ? 44 : 41));
            }
        }
        add_outline(p, 47);
    } else if (kind == 2) {
        // the spitter's ball: pink, squashed as it spins, with a glint running round it
        shaded_ball(p, 8, 8, 4.8, 72, 8);
        const int a = frame % 4;
        static const int gx[4] = {6, 9, 10, 7}, gy[4] = {6, 6, 9, 10};
        p.set(gx[a], gy[a], 79);
        p.set(gx[(a + 2) % 4], gy[(a + 2) % 4], 74);
        add_outline(p);
    } else {
        shaded_ball(p, 8, 8, 4.0 + (frame & 1) * 0.6, 120, 8);
        p.set(6, 6, 127);
        const int a = frame % 4;
        static const int fx[4] = {8, 12, 8, 3}, fy[4] = {3, 8, 12, 8};
        p.set(fx[a], fy[a], 125);
        add_outline(p);
    }
}

// Bursts of shots hitting a wall: kind 1 (blue flash) or 3 (fiery explosion), frames 0..2.
void burst(Pic& p, int kind, int frame) {
    const int base = kind == 1 ? 40 : 192;
    const double r = 3.0 + 2.0 * frame;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const double dx = x + 0.5 - 8, dy = y + 0.5 - 8;
            const double d = std::sqrt(dx * dx + dy * dy);
            if (d > r) continue;
            const bool ring = d > r - 2.0;
            if (frame == 2 && !ring && (hash2(x, y, kind) & 1)) continue;
            const int shade = int(d / r * 6.0);
            if ((hash2(x, y, frame + 3 * kind) % 5) == 0 && d > r * 0.6) continue;
            p.set(x, y, uint8_t(base + (shade > 7 ? 7 : shade)));
        }
}

// Time-out chaser, frames 0..3: a burning skull-like spirit whose flames flicker.
void chaser(Pic& p, int frame) {
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const double dx = x + 0.5 - 8, dy = y + 0.5 - 9;
            const double flame = 5.5 + ((hash2(x, frame, 11) % 3)) * 0.5 - (dy < 0 ? -dy * 0.25 : 0);
            if (dx * dx / 1.2 + dy * dy > flame * flame) continue;
            const double d = std::sqrt(dx * dx + dy * dy);
            p.set(x, y, uint8_t(192 + (d < 3 ? 0 : d < 4.5 ? 1 : d < 6 ? 3 : 5)));
        }
    // flame tips
    for (int i = 0; i < 4; ++i) {
        const int tx = 4 + i * 3 - (frame & 1);
        const int ty = 2 + ((i + frame) % 3);
        p.set(tx, ty, 195);
        p.set(tx, ty + 1, 194);
    }
    // eyes and a grim mouth
    p.set(6, 8, kOutline);
    p.set(6, 9, kOutline);
    p.set(5, 9, kOutline);
    p.set(10, 8, kOutline);
    p.set(10, 9, kOutline);
    p.set(11, 9, kOutline);
    for (int x = 6; x <= 10; ++x) p.set(x, 12, (x + frame) & 1 ? kOutline : 199);
    add_outline(p);
}

// Default area tiles: 0 wall, 1 block, 2..4 floors, in the default area colours 244..255.
void tile(Pic& p, int kind) {
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            uint8_t c = 252;
            if (kind == 0) {
                // stone bricks, two rows per tile, lit from the top left
                const int row = y / 8, yy = y % 8;
                const int xx = (x + (row ? 8 : 0)) % 16;
                if (yy == 7 || xx == 15) c = 244;
                else if (yy == 0 || xx == 0) c = 247;
                else if (yy == 6 || xx == 14) c = 245;
                else c = (hash2(x, y, 1) % 7 == 0) ? 245 : 246;
            } else if (kind == 1) {
                // a bevelled earth block
                const int e = x < y ? x : y, f = (15 - x) < (15 - y) ? 15 - x : 15 - y;
                if (x == 15 || y == 15) c = 1;
                else if (e == 0) c = 251;
                else if (f <= 1) c = 248;
                else if (e == 1) c = 250;
                else c = (hash2(x, y, 2) % 9 == 0) ? 248 : 249;
                if (x >= 5 && x <= 9 && y >= 5 && y <= 9 && (x == 5 || y == 5)) c = 248;
                if (x >= 6 && x <= 10 && y >= 6 && y <= 10 && (x == 10 || y == 10)) c = 250;
            } else {
                // floors: plain, chequered, dotted
                c = 253;
                if (kind == 3 && ((x / 8 + y / 8) & 1)) c = 254;
                if (kind == 4 && (x % 8 == 3 && y % 8 == 3)) c = 255;
                if (x == 0 || y == 0) c = uint8_t(c == 253 ? 254 : c);
                if ((hash2(x, y, kind) % 23) == 0) c = 252;
            }
            p.set(x, y, c);
        }
}

// A simple creature seen from above-front: a shaded body, eyes that look the way it walks,
// feet that step with the frame and a feature by style (1 horns, 2 none, 3 wings, 4 antenna,
// 5 tentacles, 6 ears, 7 crest). dir 0 down, 1 left, 2 up, 3 right; mouth open when `open`.
void creature(Pic& p, int dark, int dir, int frame, int style, int open) {
    const int feet_dy[3][2] = {{0, -1}, {0, 0}, {-1, 0}};
    // feet
    if (style != 3) {
        for (int f = 0; f < 2; ++f) {
            const int fx = f == 0 ? 4 : 9;
            const int fy = 13 + feet_dy[frame % 3][f];
            for (int y = 0; y < 2; ++y)
                for (int x = 0; x < 3; ++x) p.set(fx + x, fy + y, uint8_t(dark + 1 + (y == 0)));
        }
    }
    shaded_ball(p, 8, 8, 6.2, dark, 8);
    if (style == 1) {  // horns
        for (int i = 0; i < 3; ++i) {
            p.set(2 + i / 2, 3 - i, 6);
            p.set(13 - i / 2, 3 - i, 6);
        }
    } else if (style == 3) {  // wings flapping with the frame
        const int wy = 5 + (frame % 3) * 2;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3 - i; ++j) {
                p.set(i, wy + j - (2 - i), uint8_t(dark + 2));
                p.set(15 - i, wy + j - (2 - i), uint8_t(dark + 2));
            }
    } else if (style == 4) {  // antenna
        p.set(8, 1, 5);
        p.set(8, 0, uint8_t(44 + 2 * open));
        if (open == 2) {
            p.set(7, 0, 42);
            p.set(9, 0, 42);
        }
    } else if (style == 5) {  // tentacles
        for (int i = 0; i < 4; ++i) p.set(3 + 3 * i, 14 + ((i + frame) & 1), uint8_t(dark + 3));
    } else if (style == 6) {  // ears
        p.set(3, 2, uint8_t(dark + 5));
        p.set(4, 2, uint8_t(dark + 5));
        p.set(11, 2, uint8_t(dark + 5));
        p.set(12, 2, uint8_t(dark + 5));
    } else if (style == 7) {  // crest
        for (int i = 0; i < 3; ++i) p.set(6 + 2 * i, 2 - (i & 1), 122);
    }
    // eyes
    if (dir != 2) {
        int ex[2] = {5, 10}, ey = 7;
        int n = 2;
        if (dir == 1) {
            ex[0] = 3;
            ex[1] = 7;
        }
        if (dir == 3) {
            ex[0] = 8;
            ex[1] = 12;
        }
        for (int e = 0; e < n; ++e) {
            p.set(ex[e], ey, 7);
            p.set(ex[e] + 1, ey, 7);
            p.set(ex[e], ey + 1, 7);
            p.set(ex[e] + 1, ey + 1, kOutline);
        }
        const int mx = dir == 1 ? 4 : dir == 3 ? 10 : 7;
        p.set(mx, 11, kOutline);
        p.set(mx + 1, 11, kOutline);
        if (open) {
            p.set(mx, 10, 122);
            p.set(mx + 1, 10, 122);
            p.set(mx, 12, kOutline);
            p.set(mx + 1, 12, kOutline);
        }
    }
    add_outline(p);
}

// A round token in a ramp with a glyph of the font on it (the bonus letters and simple items).
void coin(Pic& p, int dark, int code, int ink) {
    shaded_ball(p, 8, 8, 7.0, dark, 8);
    add_outline(p);
    if (!g_art || code < 32 || code > 255) return;
    const uint8_t* g = g_art->font[code - 32];
    for (int r = 0; r < 8; ++r)
        for (int k = 0; k < 8; ++k)
            if (g[r] & (0x80 >> k)) {
                p.set(4 + k + 1, 4 + r + 1, uint8_t(dark + 6));  // raised edge
                p.set(4 + k, 4 + r, uint8_t(ink));
            }
}

// The rolling enemy: an armoured ball turning about a horizontal (axis 0, rolling down/up) or a
// vertical axis (axis 1, rolling left/right), frame 0..7 in eighths of a turn; its shell seams and
// its face turn with it, lit from the top left.
void roller(Pic& p, int axis, int frame) {
    const double a = frame * 3.14159265358979 / 4.0, ca = std::cos(a), sa = std::sin(a);
    const double r = 6.6, cx = 8, cy = 8;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const double dx = (x + 0.5 - cx) / r, dy = (y + 0.5 - cy) / r;
            const double d2 = dx * dx + dy * dy;
            if (d2 > 1.0) continue;
            const double dz = std::sqrt(1.0 - d2);
            double light = (dx * -0.55 + dy * -0.65 + dz * 0.52) * 0.5 + 0.5;
            int shade = int(light * 8 * 1.1) - 1;
            shade = shade < 1 ? 1 : shade > 7 ? 7 : shade;
            // the surface point in the ball's own turning frame
            double u, v, w;  // u along the axis, (v, w) around it
            if (axis == 0) {
                u = dx;
                v = dy * ca + dz * sa;
                w = -dy * sa + dz * ca;
            } else {
                u = dy;
                v = dx * ca + dz * sa;
                w = -dx * sa + dz * ca;
            }
            const double ang = std::atan2(v, w);  // 0 at the face
            uint8_t c = uint8_t(88 + shade);
            const double seam = std::fmod(ang + 3.14159265358979 * 2 + 0.5, 3.14159265358979 / 3.0);
            if (seam < 0.22 && std::fabs(ang) > 0.9) c = uint8_t(88 + (shade > 3 ? shade - 3 : 0));
            // face: two eyes and a mouth near angle 0; across is the direction along the axis,
            // up the direction around it
            if (w > 0.35) {
                const double across = axis == 0 ? u : v;
                const double up = axis == 0 ? v : -u;
                if (std::fabs(std::fabs(across) - 0.34) < 0.16 && std::fabs(up + 0.12) < 0.2) c = 7;
                if (std::fabs(std::fabs(across) - 0.30) < 0.09 && std::fabs(up + 0.04) < 0.11) c = 1;
                if (std::fabs(across) < 0.22 && std::fabs(up - 0.38) < 0.08) c = 1;
            }
            p.set(x, y, c);
        }
    add_outline(p);
}

}  // namespace

bool generate(const std::string& name, const std::vector<int>& a, Pic& out) {
    auto arg = [&a](size_t i) { return i < a.size() ? a[i] : 0; };
    if (name == "ball") {
        // ball:DARK:COUNT:RADIUS10 (radius in tenths of a pixel)
        shaded_ball(out, 8, 8, arg(2) / 10.0, arg(0), arg(1));
        add_outline(out);
    } else if (name == "cloud") cloud(out, arg(0));
    else if (name == "sparkle") sparkle(out, arg(0));
    else if (name == "debris") debris(out, arg(0));
    else if (name == "shadow") shadow(out, arg(0));
    else if (name == "shot") shot(out, arg(0), arg(1));
    else if (name == "burst") burst(out, arg(0), arg(1));
    else if (name == "chaser") chaser(out, arg(0));
    else if (name == "tile") tile(out, arg(0));
    else if (name == "roller") roller(out, arg(0), arg(1));
    else if (name == "coin") coin(out, arg(0), arg(1), arg(2));
    else if (name == "creature") creature(out, arg(0), arg(1), arg(2), arg(3), arg(4));
    else return false;
    return true;
}

}  // namespace artc
