# Stage layouts and the fair placement of starts, blocks, enemies and hidden items.
import random
from collections import deque

COLS, ROWS = 20, 12


def empty_grid():
    g = [['.'] * COLS for _ in range(ROWS)]
    for c in range(COLS):
        g[0][c] = g[ROWS - 1][c] = '#'
    for r in range(ROWS):
        g[r][0] = g[r][COLS - 1] = '#'
    return g


def from_rows(rows):
    """An interior of 10 rows of 18 characters inside the border walls."""
    g = empty_grid()
    assert len(rows) == 10, rows
    for r, line in enumerate(rows):
        assert len(line) == 18, (r, line, len(line))
        for c, ch in enumerate(line):
            g[r + 1][c + 1] = ch
    return g


def mirror_h(g):
    for r in range(1, ROWS - 1):
        for c in range(1, COLS // 2):
            g[r][COLS - 1 - c] = g[r][c]
    return g


# ---------------------------------------------------------------- layouts (walls only)

def lay_open(rng):
    return empty_grid()


def lay_pillars(rng, step=2):
    g = empty_grid()
    for r in range(2, 10, step):
        for c in range(2, 18, step):
            g[r][c] = '#'
    return g


def lay_sparse_pillars(rng):
    g = empty_grid()
    for r in (3, 8):
        for c in (3, 6, 9, 10, 13, 16):
            g[r][c] = '#'
    for c in (5, 14):
        g[5][c] = g[6][c] = '#'
    return g


def lay_scatter(rng, n=7):
    g = empty_grid()
    for _ in range(n):
        c, r = rng.randrange(2, 9), rng.randrange(2, 10)
        if rng.random() < 0.5:
            for k in range(rng.choice((2, 3))):
                if c + k < 10:
                    g[r][c + k] = '#'
        else:
            for k in range(rng.choice((2, 3))):
                if r + k < 10:
                    g[r + k][c] = '#'
    return mirror_h(g)


def lay_hlanes(rng, rows=(3, 6, 9), gaps=3):
    g = empty_grid()
    for r in rows:
        for c in range(2, 18):
            g[r][c] = '#'
        for _ in range(gaps):
            c = rng.randrange(2, 17)
            g[r][c] = g[r][c + 1] = '.'
    return g


def lay_vlanes(rng, cols=(4, 8, 11, 15), gaps=2):
    g = empty_grid()
    for c in cols:
        for r in range(2, 10):
            g[r][c] = '#'
        for _ in range(gaps):
            r = rng.randrange(2, 9)
            g[r][c] = g[r + 1][c] = '.'
    return g


def lay_chamber(rng):
    g = empty_grid()
    for c in range(7, 13):
        g[3][c] = g[8][c] = '#'
    for r in range(3, 9):
        g[r][7] = g[r][12] = '#'
    g[3][9] = g[3][10] = '.'
    g[8][9] = g[8][10] = '.'
    for r, c in ((2, 3), (2, 16), (9, 3), (9, 16)):
        g[r][c] = g[r][c + 1 if c < 10 else c - 1] = '#'
    return g


def lay_rooms(rng):
    g = empty_grid()
    for r in range(1, 11):
        g[r][7] = g[r][13] = '#'
    for c in range(1, 19):
        g[6][c] = '#'
    for c in (7, 13):
        for r in (rng.randrange(2, 5), rng.randrange(7, 10)):
            g[r][c] = '.'
    for c in (rng.randrange(2, 6), rng.randrange(9, 12), rng.randrange(15, 18)):
        g[6][c] = '.'
    return g


def lay_ring(rng):
    g = empty_grid()
    for c in range(3, 17):
        g[3][c] = g[8][c] = '#'
    for r in range(3, 9):
        g[r][3] = g[r][16] = '#'
    for (r, c) in ((3, rng.randrange(5, 9)), (8, rng.randrange(11, 15)), (rng.randrange(4, 8), 3),
                   (rng.randrange(4, 8), 16)):
        g[r][c] = '.'
    return g


def lay_cross(rng):
    g = empty_grid()
    for c in range(3, 17):
        if c not in (9, 10):
            g[6][c] = '#'
    for r in range(2, 10):
        if r not in (5, 6):
            g[r][9] = '#'
    return g


def lay_zigzag(rng):
    g = empty_grid()
    for i, r in enumerate((2, 4, 6, 8)):
        if i % 2 == 0:
            for c in range(1, 16):
                g[r][c] = '#'
        else:
            for c in range(4, 19):
                g[r][c] = '#'
        g[r][rng.randrange(6, 13)] = '.'
    return g


def lay_diamonds(rng):
    g = empty_grid()
    for (cr, cc) in ((3, 4), (3, 15), (8, 4), (8, 15), (5, 9), (6, 10)):
        for dr, dc in ((0, 0), (-1, 0), (1, 0), (0, -1), (0, 1)):
            if (cr, cc) in ((5, 9), (6, 10)):
                g[cr][cc] = '#'
            else:
                g[cr + dr][cc + dc] = '#'
    return g


def lay_islands(rng):
    g = empty_grid()
    for (r0, c0) in ((2, 3), (2, 13), (7, 3), (7, 13), (4, 8)):
        for r in range(r0, r0 + 2 + (1 if r0 == 4 else 0)):
            for c in range(c0, c0 + 3 + (1 if c0 == 8 else 0)):
                g[r][c] = '#'
    return g


LAYOUTS = {
    'open': lay_open, 'pillars': lay_pillars, 'sparse': lay_sparse_pillars, 'scatter': lay_scatter,
    'hlanes': lay_hlanes, 'vlanes': lay_vlanes, 'chamber': lay_chamber, 'rooms': lay_rooms,
    'ring': lay_ring, 'cross': lay_cross, 'zigzag': lay_zigzag, 'diamonds': lay_diamonds,
    'islands': lay_islands,
}


# ---------------------------------------------------------------- analysis

def neighbours(r, c):
    for dr, dc in ((1, 0), (0, -1), (-1, 0), (0, 1)):
        rr, cc = r + dr, c + dc
        if 0 <= rr < ROWS and 0 <= cc < COLS:
            yield rr, cc


def solid(ch):
    if ch == '#':
        return 1
    if ch in 'oBONUS' or ch.islower() and ch not in ',;.':
        return 2
    return 0


def bfs(g, start, passable):
    dist = {start: 0}
    q = deque([start])
    while q:
        r, c = q.popleft()
        for rr, cc in neighbours(r, c):
            if (rr, cc) not in dist and passable(g[rr][cc]):
                dist[(rr, cc)] = dist[(r, c)] + 1
                q.append((rr, cc))
    return dist


def connect(g, start):
    """Open walls until every cell that is not a wall can be reached from start (blocks count as
    passable, since they can be pushed away)."""
    while True:
        seen = bfs(g, start, lambda ch: solid(ch) != 1)
        rest = [(r, c) for r in range(1, ROWS - 1) for c in range(1, COLS - 1)
                if solid(g[r][c]) != 1 and (r, c) not in seen]
        if not rest:
            return g
        # Break the interior wall that joins the reached part to an unreached cell.
        done = False
        for r in range(1, ROWS - 1):
            for c in range(1, COLS - 1):
                if g[r][c] != '#':
                    continue
                ns = list(neighbours(r, c))
                if any(n in seen for n in ns) and any(n in rest for n in ns):
                    g[r][c] = '.'
                    done = True
                    break
            if done:
                break
        if not done:
            # Two walls thick: open the wall nearest to the reached part.
            r, c = rest[0]
            g[r][c] = '.'
            for rr, cc in neighbours(r, c):
                if g[rr][cc] == '#' and 0 < rr < ROWS - 1 and 0 < cc < COLS - 1:
                    g[rr][cc] = '.'
                    break


def straight_open_line(g, a, b):
    (r0, c0), (r1, c1) = a, b
    if r0 == r1:
        lo, hi = sorted((c0, c1))
        return all(solid(g[r0][c]) == 0 for c in range(lo, hi + 1))
    if c0 == c1:
        lo, hi = sorted((r0, r1))
        return all(solid(g[r][c0]) == 0 for r in range(lo, hi + 1))
    return False


FAST = {3, 5, 6}


def enemy_ok(g, cell, kind, starts, dists, min_slow, min_fast):
    need = min_fast if kind in FAST else min_slow
    for s, d in zip(starts, dists):
        if cell == s:
            return False
        if cell in d and d[cell] < need:
            return False
        if abs(cell[0] - s[0]) + abs(cell[1] - s[1]) < 5:
            return False
        # No straight open lane from the enemy to a start: a roller or charger would run down it.
        if straight_open_line(g, cell, s):
            return False
        if kind == 3 and max(abs(cell[0] - s[0]), abs(cell[1] - s[1])) < 7:
            return False
    return True


# ---------------------------------------------------------------- a whole stage

class StagePlan:
    def __init__(self, **kw):
        self.layout = 'pillars'
        self.rows = None            # hand-drawn interior (10 strings of 18)
        self.density = 0.3
        self.enemies = [1, 1, 1]
        self.time = 150
        self.items = []             # names of hidden items ('B'..'S' for letters)
        self.starts = ((1, 1), (10, 1))   # (row, col) of P and Q
        self.seed = 0
        self.comment = ''
        self.min_slow = 8
        self.min_fast = 12
        self.symmetric = True
        self.floor_share = 0.12
        self.__dict__.update(kw)


def place_blocks(g, rng, density, keep, symmetric):
    for r in range(1, ROWS - 1):
        for c in range(1, COLS - 1 if not symmetric else COLS // 2):
            if g[r][c] != '.':
                continue
            if rng.random() < density:
                cells = [(r, c)]
                if symmetric:
                    cells.append((r, COLS - 1 - c))
                for rr, cc in cells:
                    if (rr, cc) not in keep and g[rr][cc] == '.':
                        g[rr][cc] = 'o'


def build_stage(plan):
    last = None
    for k in range(30):
        try:
            return build_once(plan, plan.seed + 7919 * k)
        except RuntimeError as e:
            last = e
    raise last


def build_once(plan, seed):
    rng = random.Random(seed)
    hand = plan.rows is not None
    if hand:
        g = from_rows(plan.rows)
        starts = []
        for who in 'PQ':
            for r in range(ROWS):
                for c in range(COLS):
                    if g[r][c] == who:
                        starts.append((r, c))
                        g[r][c] = '.'
        if len(starts) != 2:
            starts = list(plan.starts)
    else:
        g = LAYOUTS[plan.layout](rng)
        starts = list(plan.starts)
    for (r, c) in starts:
        g[r][c] = '.'
    connect(g, starts[0])
    # Room to move around each start: its cell and its open neighbours stay free of blocks.
    keep = set()
    for (r, c) in starts:
        keep.add((r, c))
        for rr, cc in neighbours(r, c):
            keep.add((rr, cc))
            for r3, c3 in neighbours(rr, cc):
                if abs(r3 - r) + abs(c3 - c) <= 1:
                    keep.add((r3, c3))
    if not hand:
        place_blocks(g, rng, plan.density, keep, plan.symmetric)
    for (r, c) in starts:
        g[r][c] = '.'
    # Enemies: given in the hand-drawn grid, or placed where they cannot reach a start early.
    placed = []
    for r in range(ROWS):
        for c in range(COLS):
            if g[r][c] in '1234567':
                placed.append((int(g[r][c]), (r, c)))
    todo = [] if placed else list(plan.enemies)
    dists = [bfs(g, s, lambda ch: solid(ch) == 0 and True) for s in starts]
    for kind in sorted(todo, key=lambda k: -(k in FAST)):
        min_slow, min_fast = plan.min_slow, plan.min_fast
        for attempt in range(80):
            spacing = 3 if attempt < 12 else 2
            cands = [(r, c) for r in range(1, ROWS - 1) for c in range(1, COLS - 1)
                     if g[r][c] == '.' and enemy_ok(g, (r, c), kind, starts, dists, min_slow, min_fast)
                     and all(max(abs(r - pr), abs(c - pc)) >= spacing for _, (pr, pc) in placed)]
            if cands:
                cell = rng.choice(cands)
                placed.append((kind, cell))
                g[cell[0]][cell[1]] = str(kind)
                break
            if attempt < 12:
                min_slow, min_fast = max(6, min_slow - 1), max(8, min_fast - 1)
            else:
                # A block taken away makes room: one away from the starts' rows and columns.
                blocks = [(r, c) for r in range(1, ROWS - 1) for c in range(1, COLS - 1) if g[r][c] == 'o'
                          and all(r != s[0] and c != s[1] and abs(r - s[0]) + abs(c - s[1]) >= 8
                                  for s in starts)]
                if blocks:
                    b = rng.choice(blocks)
                    g[b[0]][b[1]] = '.'
                    dists = [bfs(g, s, lambda ch: solid(ch) == 0) for s in starts]
        else:
            raise RuntimeError('no room for enemy kind %d in %s' % (kind, plan.comment))
    # Removing blocks may have opened a way to an enemy placed earlier: check them all again.
    dists = [bfs(g, s, lambda ch: solid(ch) == 0) for s in starts]
    for kind, cell in placed:
        g[cell[0]][cell[1]] = '.'
        ok = enemy_ok(g, cell, kind, starts, dists, 6, 8)
        g[cell[0]][cell[1]] = str(kind)
        if not ok:
            raise RuntimeError('enemy kind %d at %s too near a start in %s' % (kind, cell, plan.comment))
    # Each player has room to walk before the first push.
    for st in starts:
        if len(bfs(g, st, lambda ch: solid(ch) == 0)) < 8:
            raise RuntimeError('start %s boxed in in %s' % (st, plan.comment))
    # Hidden items: in blocks away from the starts, spread over the stage.
    legend = []
    letters = 'BONUS'
    codes = iter('acdefghijklmnpqrtvwxyz')
    used = []
    for item in plan.items:
        blocks = [(r, c) for r in range(1, ROWS - 1) for c in range(1, COLS - 1) if g[r][c] == 'o'
                  and all(abs(r - s[0]) + abs(c - s[1]) >= 4 for s in starts)]
        if not blocks:
            blocks = [(r, c) for r in range(1, ROWS - 1) for c in range(1, COLS - 1) if g[r][c] == 'o']
        if not blocks:
            print('no block left for %s in %s' % (item, plan.comment))
            continue
        blocks.sort(key=lambda b: -min([abs(b[0] - u[0]) + abs(b[1] - u[1]) for u in used] + [99]))
        b = rng.choice(blocks[:max(1, len(blocks) // 3)])
        used.append(b)
        if item in letters and len(item) == 1:
            g[b[0]][b[1]] = item
        else:
            code = next(codes)
            legend.append('hide %s %s' % (code, item))
            g[b[0]][b[1]] = code
    # Floor variety: patches of the second and third floors on open cells.
    for r in range(1, ROWS - 1):
        for c in range(1, COLS - 1):
            if g[r][c] == '.' and rng.random() < plan.floor_share:
                g[r][c] = rng.choice(',,;')
                for rr, cc in neighbours(r, c):
                    if g[rr][cc] == '.' and rng.random() < 0.35:
                        g[rr][cc] = g[r][c]
    r, c = starts[0]
    g[r][c] = 'P'
    r, c = starts[1]
    g[r][c] = 'Q'
    lines = []
    if plan.comment:
        lines.append('# ' + plan.comment)
    lines.append('time %d' % plan.time)
    lines.extend(legend)
    for kind, (r, c) in placed:
        if kind == 3:
            # Fly away from the starts first.
            sr, sc = starts[0]
            dr = 1 if r >= sr else -1
            dc = 1 if c >= sc else -1
            d = {(1, -1): 0, (-1, -1): 1, (-1, 1): 2, (1, 1): 3}[(dr, dc)]
            code = next(codes)
            lines.append('enemy %s 3 %d' % (code, d))
            g[r][c] = code
    lines.append('grid')
    lines.extend(''.join(row) for row in g)
    return '\n'.join(lines) + '\n'
