# Tile painters for the default world's areas: each returns a 16x16 grid of area colours 0..15.
# Colour roles shared by every area: 0 deepest shade, 1..4 wall dark to light, 5 wall light,
# 6..8 block dark to light, 9 block light, 10..12 floor dark to light, 13..14 floor accents,
# 15 brightest highlight.
import random


def blank(c):
    return [[c] * 16 for _ in range(16)]


def rect(t, x0, y0, x1, y1, c):
    for y in range(y0, y1 + 1):
        for x in range(x0, x1 + 1):
            if 0 <= x < 16 and 0 <= y < 16:
                t[y][x] = c


def bevel(t, x0, y0, x1, y1, light, body, dark, edge=None):
    rect(t, x0, y0, x1, y1, body)
    for x in range(x0, x1 + 1):
        t[y0][x] = light
        t[y1][x] = dark
    for y in range(y0, y1 + 1):
        t[y][x0] = light
        t[y][x1] = dark
    if edge is not None:
        t[y1][x0] = dark
        t[y0][x1] = dark


def speckle(t, rng, cells, colours, share, x0=0, y0=0, x1=15, y1=15):
    for y in range(y0, y1 + 1):
        for x in range(x0, x1 + 1):
            if t[y][x] in cells and rng.random() < share:
                t[y][x] = rng.choice(colours)


# ---------------------------------------------------------------- walls

def wall_bricks(rng, big=False):
    t = blank(1)
    h = 8 if big else 4
    w = 8
    for row in range(16 // h):
        off = (row % 2) * (w // 2)
        y0 = row * h
        for b in range(-1, 16 // w + 1):
            x0 = b * w + off
            x1 = x0 + w - 1
            for y in range(y0, y0 + h - 1):
                for x in range(max(x0, 0), min(x1, 15) + 1):
                    if x == x1:
                        continue
                    if y == y0 or x == x0:
                        t[y][x] = 4
                    elif y == y0 + h - 2 or x == x1 - 1:
                        t[y][x] = 2
                    else:
                        t[y][x] = 3
            if 0 <= x0 < 16:
                t[y0][x0] = 5
    speckle(t, rng, (3,), (2, 4), 0.12)
    return t


def wall_panel(rng):
    t = blank(3)
    bevel(t, 0, 0, 15, 15, 5, 3, 1)
    bevel(t, 1, 1, 14, 14, 4, 3, 2)
    rect(t, 0, 15, 15, 15, 0)
    rect(t, 15, 0, 15, 15, 0)
    for (x, y) in ((3, 3), (11, 3), (3, 11), (11, 11)):
        t[y][x] = 5
        t[y + 1][x + 1] = 1
        t[y][x + 1] = 4
        t[y + 1][x] = 2
    rect(t, 2, 7, 13, 8, 2)
    rect(t, 2, 7, 13, 7, 1)
    return t


def wall_hedge(rng):
    t = blank(1)
    for _ in range(26):
        cx, cy = rng.randrange(16), rng.randrange(16)
        r = rng.choice((2, 2, 3))
        for y in range(cy - r, cy + r + 1):
            for x in range(cx - r, cx + r + 1):
                if 0 <= x < 16 and 0 <= y < 16 and (x - cx) ** 2 + (y - cy) ** 2 <= r * r:
                    d = (x - cx) + (y - cy)
                    t[y][x] = 4 if d < -r else (2 if d > r - 1 else 3)
    for _ in range(10):
        t[rng.randrange(16)][rng.randrange(16)] = 5
    rect(t, 0, 15, 15, 15, 1)
    return t


def wall_crystal(rng):
    t = blank(2)
    # Facets: diagonal bands, lit from the top left.
    for y in range(16):
        for x in range(16):
            k = (x + y) % 16
            m = (x - y) % 16
            if k < 2:
                t[y][x] = 5 if (x < 8) else 4
            elif m < 1:
                t[y][x] = 1
            elif (x + 2 * y) % 11 < 5:
                t[y][x] = 3
            else:
                t[y][x] = 2
    rect(t, 0, 15, 15, 15, 0)
    rect(t, 15, 0, 15, 15, 1)
    t[2][3] = t[9][10] = 15
    return t


def wall_shelf(rng):
    # A bookshelf: wooden frame, two rows of coloured spines.
    t = blank(2)
    rect(t, 0, 0, 15, 0, 4)
    rect(t, 0, 7, 15, 8, 4)
    rect(t, 0, 8, 15, 8, 2)
    rect(t, 0, 15, 15, 15, 1)
    rect(t, 0, 0, 0, 15, 3)
    rect(t, 15, 0, 15, 15, 1)
    for y0, y1 in ((1, 6), (9, 14)):
        x = 1
        while x < 15:
            w = rng.choice((1, 2, 2))
            c = rng.choice((13, 14, 5, 6, 8, 15))
            top = y0 + rng.choice((0, 0, 1, 2))
            for xx in range(x, min(x + w, 15)):
                rect(t, xx, top, xx, y1, c)
                t[top][xx] = 5 if c != 5 else 4
            x += w
            if rng.random() < 0.2 and x < 14:
                x += 1
    return t


def wall_cloud(rng):
    t = blank(3)
    for (cx, cy, r) in ((4, 5, 5), (11, 4, 5), (8, 11, 6), (1, 12, 4), (15, 11, 4)):
        for y in range(16):
            for x in range(16):
                if (x - cx) ** 2 + (y - cy) ** 2 <= r * r:
                    d = (x - cx) + (y - cy)
                    t[y][x] = 5 if d < -r // 2 else (4 if d < r // 2 else 3)
    for y in range(16):
        for x in range(16):
            if t[y][x] == 3 and ((x * 7 + y * 3) % 5 == 0):
                t[y][x] = 2
    rect(t, 0, 15, 15, 15, 2)
    return t


def wall_pipes(rng):
    t = blank(1)
    for y0 in (0, 8):
        rect(t, 0, y0, 15, y0 + 7, 2)
        rect(t, 0, y0 + 1, 15, y0 + 1, 5)
        rect(t, 0, y0 + 2, 15, y0 + 3, 4)
        rect(t, 0, y0 + 4, 15, y0 + 5, 3)
        rect(t, 0, y0 + 6, 15, y0 + 6, 2)
        rect(t, 0, y0 + 7, 15, y0 + 7, 0)
        xj = 5 if y0 == 0 else 11
        rect(t, xj, y0, xj + 2, y0 + 7, 3)
        rect(t, xj, y0, xj, y0 + 7, 5)
        rect(t, xj + 2, y0, xj + 2, y0 + 7, 1)
    speckle(t, rng, (3, 4), (13,), 0.06)
    return t


def wall_rock(rng, glow=False):
    t = blank(3)
    # Irregular boulders outlined in dark cracks.
    seeds = [(rng.randrange(16), rng.randrange(16)) for _ in range(6)]
    for y in range(16):
        for x in range(16):
            ds = sorted(((x - sx) ** 2 + (y - sy) ** 2, i) for i, (sx, sy) in enumerate(seeds))
            if ds[1][0] - ds[0][0] < 5:
                t[y][x] = 13 if glow else 1
            else:
                sx, sy = seeds[ds[0][1]]
                t[y][x] = 4 if (x - sx) + (y - sy) < -2 else (2 if (x - sx) + (y - sy) > 3 else 3)
    speckle(t, rng, (3,), (2, 4), 0.1)
    rect(t, 0, 15, 15, 15, 0)
    return t


def wall_column(rng):
    # Ornate column blocks: capital, fluted shaft, base.
    t = blank(2)
    rect(t, 0, 0, 15, 2, 4)
    rect(t, 0, 0, 15, 0, 5)
    rect(t, 0, 2, 15, 2, 1)
    rect(t, 0, 13, 15, 15, 4)
    rect(t, 0, 13, 15, 13, 5)
    rect(t, 0, 15, 15, 15, 0)
    for x in range(1, 15):
        c = (3, 4, 3, 2)[x % 4]
        rect(t, x, 3, x, 12, c)
    rect(t, 0, 3, 0, 12, 1)
    rect(t, 15, 3, 15, 12, 1)
    for x in (3, 7, 11):
        t[1][x] = 15
    return t


def wall_hull(rng):
    t = wall_panel(rng)
    rect(t, 5, 4, 10, 5, 0)
    rect(t, 6, 4, 9, 4, 15)
    t[7][2] = t[7][13] = 14
    return t


def wall_candy(rng):
    t = blank(3)
    for y in range(16):
        for x in range(16):
            k = (x + y) % 8
            t[y][x] = 4 if k < 3 else (5 if k == 3 else 2 if k < 7 else 3)
    rect(t, 0, 0, 15, 0, 5)
    rect(t, 0, 15, 15, 15, 1)
    rect(t, 15, 0, 15, 15, 1)
    return t


def wall_coral(rng):
    t = blank(2)
    for _ in range(5):
        x = rng.randrange(16)
        y = 15
        c = rng.choice((3, 4))
        while y > 0:
            rect(t, x, y, x + 1, y, c)
            if rng.random() < 0.3:
                x += rng.choice((-1, 1))
            y -= 1
        t[0][x % 16] = 5
    speckle(t, rng, (2,), (1, 13), 0.15)
    for _ in range(6):
        t[rng.randrange(16)][rng.randrange(16)] = 5
    rect(t, 0, 15, 15, 15, 1)
    return t


def wall_planks(rng):
    # Dark timber walls (harbour, manor): vertical boards with nails.
    t = blank(2)
    for x0 in range(0, 16, 4):
        rect(t, x0, 0, x0 + 3, 15, 3)
        rect(t, x0, 0, x0, 15, 4)
        rect(t, x0 + 3, 0, x0 + 3, 15, 1)
        t[2][x0 + 1] = t[13][x0 + 1] = 5
        for y in range(16):
            if rng.random() < 0.12:
                t[y][x0 + 2] = 2
    rect(t, 0, 7, 15, 8, 1)
    rect(t, 0, 7, 15, 7, 4)
    rect(t, 0, 15, 15, 15, 0)
    return t


def wall_sandstone(rng):
    t = wall_bricks(rng, big=True)
    for y in range(16):
        for x in range(16):
            if t[y][x] == 3 and (y % 3 == 1) and rng.random() < 0.5:
                t[y][x] = 4
    return t


# ---------------------------------------------------------------- blocks

def block_crate(rng):
    t = blank(7)
    bevel(t, 0, 0, 15, 15, 9, 7, 6)
    rect(t, 0, 15, 15, 15, 0)
    rect(t, 15, 0, 15, 15, 0)
    rect(t, 1, 1, 14, 2, 8)
    rect(t, 1, 13, 14, 14, 6)
    for i in range(10):
        x = 3 + i
        y = 12 - i
        if 3 <= y <= 12:
            t[y][x] = 8
            t[y][x - 1] = 9
            if x + 1 < 14:
                t[y][x + 1] = 6
    t[1][1] = 15
    return t


def block_cube(rng):
    # Shiny cube (ice, glass, gem): bright face, a diagonal glint, dark lower rim.
    t = blank(7)
    bevel(t, 0, 0, 15, 15, 9, 7, 6)
    rect(t, 0, 15, 15, 15, 0)
    rect(t, 15, 0, 15, 15, 0)
    rect(t, 2, 2, 13, 12, 8)
    rect(t, 2, 13, 13, 13, 6)
    for i in range(6):
        t[3 + i][10 - i] = 9
        t[3 + i][11 - i] = 15 if i % 3 == 0 else 9
    t[2][2] = 15
    t[11][12] = 9
    return t


def block_metal(rng):
    t = blank(7)
    bevel(t, 0, 0, 15, 15, 9, 7, 6)
    rect(t, 0, 15, 15, 15, 0)
    rect(t, 15, 0, 15, 15, 0)
    bevel(t, 3, 3, 12, 12, 6, 8, 9)
    for (x, y) in ((1, 1), (13, 1), (1, 13), (13, 13)):
        t[y][x] = 9
        t[y + 1][x + 1 if x + 1 < 15 else x] = 6
    rect(t, 5, 7, 10, 8, 7)
    return t


def block_carved(rng, mark=15):
    # Stone block with an engraved sign in its middle.
    t = blank(7)
    bevel(t, 0, 0, 15, 15, 9, 7, 6)
    rect(t, 0, 15, 15, 15, 0)
    rect(t, 15, 0, 15, 15, 0)
    rect(t, 1, 1, 14, 1, 8)
    rect(t, 1, 14, 14, 14, 6)
    ring = [(7, 4), (8, 4), (5, 5), (10, 5), (4, 7), (11, 7), (4, 8), (11, 8), (5, 10), (10, 10), (7, 11), (8, 11),
            (6, 4), (9, 4), (4, 6), (11, 6), (4, 9), (11, 9), (6, 11), (9, 11)]
    for (x, y) in ring:
        t[y][x] = 6
        if y + 1 < 15 and t[y + 1][x] == 7:
            t[y + 1][x] = 8
    t[7][7] = t[8][8] = mark
    t[7][8] = t[8][7] = 6
    speckle(t, rng, (7,), (8, 6), 0.06)
    return t


def block_barrel(rng):
    t = blank(0)
    for y in range(16):
        bulge = 1 if 3 <= y <= 12 else 2
        x0, x1 = bulge, 15 - bulge
        for x in range(x0, x1 + 1):
            t[y][x] = 8 if x < 6 else (7 if x < 11 else 6)
        t[y][x0] = 9
        t[y][x1] = 0
    for y in (2, 3, 12, 13):
        rect(t, 1, y, 14, y, 1)
        t[y][3] = 4
    rect(t, 2, 0, 13, 0, 9)
    rect(t, 3, 15, 12, 15, 0)
    t[1][4] = 15
    t[0][0] = t[0][15] = t[15][0] = t[15][15] = 0
    return t


def block_wrapped(rng):
    # A wrapped sweet / present: bright box with a ribbon cross.
    t = blank(7)
    bevel(t, 0, 0, 15, 15, 9, 7, 6)
    rect(t, 0, 15, 15, 15, 0)
    rect(t, 15, 0, 15, 15, 0)
    rect(t, 7, 1, 8, 14, 14)
    rect(t, 1, 7, 14, 8, 14)
    rect(t, 8, 1, 8, 14, 13)
    rect(t, 1, 8, 14, 8, 13)
    t[6][6] = t[6][9] = 15
    t[2][2] = 15
    return t


def block_sandbag(rng):
    t = blank(0)
    for y0, off in ((0, 0), (8, 4)):
        for b in (-1, 0, 1):
            x0 = b * 8 + off
            for y in range(y0, y0 + 8):
                for x in range(max(0, x0), min(15, x0 + 7) + 1):
                    dy = (y - y0 - 3.5) / 4.0
                    dx = (x - x0 - 3.5) / 4.2
                    if dx * dx + dy * dy <= 1.0:
                        t[y][x] = 9 if (dx + dy) < -0.8 else (8 if dx + dy < 0 else (7 if dx + dy < 0.8 else 6))
    speckle(t, rng, (7, 8), (6,), 0.08)
    return t


def block_book(rng):
    # A heavy tome lying flat: cover, page edges on the right, a clasp.
    t = blank(7)
    bevel(t, 0, 0, 15, 15, 9, 7, 6)
    rect(t, 0, 15, 15, 15, 0)
    rect(t, 15, 0, 15, 15, 0)
    rect(t, 12, 2, 14, 13, 15)
    for y in range(3, 13, 2):
        rect(t, 12, y, 14, y, 13)
    rect(t, 11, 1, 11, 14, 6)
    rect(t, 3, 5, 8, 9, 8)
    rect(t, 4, 6, 7, 8, 14)
    t[6][4] = 15
    return t


def block_gem(rng):
    t = blank(0)
    rect(t, 1, 1, 14, 14, 7)
    for y in range(16):
        for x in range(16):
            if abs(x - 7.5) + abs(y - 7.5) <= 5.5:
                t[y][x] = 8 if x + y < 15 else 6
            if abs(x - 7.5) + abs(y - 7.5) <= 2.5:
                t[y][x] = 9
    bevel_edges(t)
    t[5][6] = 15
    t[4][7] = 15
    return t


def bevel_edges(t):
    for x in range(16):
        t[0][x] = 9
        t[15][x] = 0
        t[14][x] = 6 if t[14][x] != 0 else 0
    for y in range(16):
        t[y][0] = 9
        t[y][15] = 0


# ---------------------------------------------------------------- floors

def floor_speckle(rng, accents=0):
    t = blank(11)
    speckle(t, rng, (11,), (10, 12), 0.22)
    for _ in range(accents):
        x, y = rng.randrange(1, 14), rng.randrange(1, 14)
        t[y][x] = 13
        t[y][x + 1] = 14
        t[y + 1][x] = 13
    return t


def floor_flags(rng, accents=0):
    # Flagstones: four slabs with a dark grout line.
    t = blank(11)
    speckle(t, rng, (11,), (10, 12), 0.12)
    rect(t, 0, 7, 15, 7, 10)
    rect(t, 7, 0, 7, 7, 10)
    rect(t, 11, 8, 11, 15, 10)
    rect(t, 0, 15, 15, 15, 10)
    for _ in range(accents):
        x, y = rng.randrange(1, 15), rng.randrange(1, 15)
        t[y][x] = 13
        if x + 1 < 16:
            t[y][x + 1] = 14 if rng.random() < 0.5 else 13
    return t


def floor_planks(rng, accents=0):
    t = blank(11)
    for x0 in range(0, 16, 4):
        rect(t, x0 + 3, 0, x0 + 3, 15, 10)
        cut = rng.randrange(16)
        rect(t, x0, cut, x0 + 2, cut, 10)
        t[(cut + 2) % 16][x0 + 1] = 12
    speckle(t, rng, (11,), (12,), 0.08)
    for _ in range(accents):
        x, y = rng.randrange(0, 15), rng.randrange(0, 15)
        t[y][x] = 13
        t[y][x + 1] = 14
    return t


def floor_checker(rng, accents=0):
    t = blank(11)
    for y in range(16):
        for x in range(16):
            if (x // 8 + y // 8) % 2:
                t[y][x] = 10
    for _ in range(accents):
        x, y = rng.randrange(1, 14), rng.randrange(1, 14)
        t[y][x] = 13
        t[y + 1][x + 1] = 14
    return t


def floor_grate(rng, accents=0):
    t = blank(11)
    for i in range(0, 16, 4):
        rect(t, i, 0, i, 15, 10)
        rect(t, 0, i, 15, i, 10)
    for y in range(1, 16, 4):
        for x in range(1, 16, 4):
            t[y][x] = 12
    for _ in range(accents):
        x, y = rng.randrange(0, 15), rng.randrange(0, 15)
        t[y][x] = 13
        t[y][x + 1] = 14
    return t


def floor_ripples(rng, accents=0):
    t = blank(11)
    for y in range(16):
        for x in range(16):
            if (y * 2 + (x // 5) + (3 if x % 10 < 5 else 0)) % 6 == 0:
                t[y][x] = 12
            elif (y * 2 + (x // 5)) % 6 == 3:
                t[y][x] = 10
    for _ in range(accents):
        x, y = rng.randrange(1, 15), rng.randrange(1, 15)
        t[y][x] = 13
        t[y - 1][x] = 14
    return t


def floor_stars(rng, accents=0):
    t = blank(10)
    speckle(t, rng, (10,), (11,), 0.1)
    for _ in range(3):
        t[rng.randrange(16)][rng.randrange(16)] = 12
    for _ in range(accents):
        x, y = rng.randrange(2, 14), rng.randrange(2, 14)
        t[y][x] = 14
        t[y - 1][x] = t[y + 1][x] = t[y][x - 1] = t[y][x + 1] = 13
    return t


def floor_grass(rng, accents=0):
    t = blank(11)
    for _ in range(22):
        x, y = rng.randrange(16), rng.randrange(1, 16)
        t[y][x] = 12
        t[y - 1][x] = 12 if rng.random() < 0.5 else 11
    speckle(t, rng, (11,), (10,), 0.12)
    for _ in range(accents):
        x, y = rng.randrange(1, 15), rng.randrange(1, 15)
        t[y][x] = 14
        t[y - 1][x] = t[y + 1][x] = t[y][x - 1] = t[y][x + 1] = 13
    return t


WALLS = {
    'bricks': lambda r: wall_bricks(r),
    'bigstone': lambda r: wall_bricks(r, big=True),
    'panel': wall_panel, 'hedge': wall_hedge, 'crystal': wall_crystal, 'shelf': wall_shelf,
    'cloud': wall_cloud, 'pipes': wall_pipes, 'rock': lambda r: wall_rock(r),
    'lavarock': lambda r: wall_rock(r, glow=True), 'column': wall_column, 'hull': wall_hull,
    'candy': wall_candy, 'coral': wall_coral, 'planks': wall_planks, 'sandstone': wall_sandstone,
}
BLOCKS = {
    'crate': block_crate, 'cube': block_cube, 'metal': block_metal, 'carved': block_carved,
    'barrel': block_barrel, 'wrapped': block_wrapped, 'sandbag': block_sandbag, 'book': block_book,
    'gem': block_gem,
}
FLOORS = {
    'speckle': floor_speckle, 'flags': floor_flags, 'planks': floor_planks, 'checker': floor_checker,
    'grate': floor_grate, 'ripples': floor_ripples, 'stars': floor_stars, 'grass': floor_grass,
}


def area_tiles(seed, wall, block, floor):
    rng = random.Random(seed)
    tiles = [WALLS[wall](rng), BLOCKS[block](rng)]
    for accents in (0, 3, 6):
        tiles.append(FLOORS[floor](rng, accents))
    return tiles


def tiles_text(tiles):
    lines = []
    for t in tiles:
        for row in t:
            lines.append(''.join('0123456789abcdef'[v] for v in row))
    return '\n'.join(lines) + '\n'
