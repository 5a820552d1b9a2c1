#!/usr/bin/env python3
# Makes the starts of the stages named on the command line fair by where the enemies begin, not by
# boxing the player in: every enemy that begins too near a start is moved to the nearest floor cell
# that is far enough. Far enough means: at least --min-slow steps (--min-fast for the fast kinds 3,
# 5 and 6) from both starts along open floor, five or more cells away as the crow flies, on no
# straight open lane to a start (a roller or charger would run down it), and a flyer at least
# seven cells away on both axes at once. A flyer given a letter of its own in the legend is turned
# to fly away from the nearer start. First, a start no enemy can walk to at all is a bunker: the
# fewest blocks between it and an enemy become floor.
#
#     python3 gen/fair_start.py [--min-slow N] [--min-fast N] area7/stage1.txt area8/stage2.txt ...
#
# Everything else in the file stays as it is (time, legend, blocks, floors).
import sys

from stages import COLS, ROWS, bfs, enemy_ok, straight_open_line

FLOORS = '.,;'


def parse(lines):
    """Legend lines by their character, and the index of the first grid row."""
    legend = {}
    for i, line in enumerate(lines):
        words = line.split()
        if len(words) >= 2 and words[0] in ('hide', 'enemy', 'cell') and len(words[1]) == 1:
            legend[words[1]] = (i, words)
    return legend, lines.index('grid') + 1


def enemy_kind(ch, legend):
    if ch in '1234567':
        return int(ch)
    if ch in legend and legend[ch][1][0] == 'enemy':
        return int(legend[ch][1][2])
    return 0


def walkable(ch, legend):
    """Open floor as an enemy walks it: floors, starts and the enemies' own cells."""
    return ch in FLOORS or ch in 'PQ' or enemy_kind(ch, legend) > 0


def away_dir(cell, start):
    """The diagonal that flies away from start: 0 down-left, 1 up-left, 2 up-right, 3 down-right."""
    down = cell[0] >= start[0]
    right = cell[1] >= start[1]
    return {(True, False): 0, (False, False): 1, (False, True): 2, (True, True): 3}[(down, right)]


def open_way(g, start, legend):
    """Turns the cheapest row of blocks between start and the nearest enemy into floor, when no
    enemy can walk to start; returns how many blocks were opened."""
    import heapq
    enemy_cells = {(r, c) for r in range(ROWS) for c in range(COLS) if enemy_kind(g[r][c], legend)}
    cost = {start: 0}
    came = {}
    heap = [(0, start)]
    while heap:
        k, (r, c) = heapq.heappop(heap)
        if k > cost.get((r, c), 1 << 30):
            continue
        if (r, c) in enemy_cells:
            if k == 0:
                return 0
            at, n = (r, c), 0
            while at != start:
                if not walkable(g[at[0]][at[1]], legend):
                    g[at[0]][at[1]] = '.'
                    n += 1
                at = came[at]
            return n
        for rr, cc in ((r + 1, c), (r - 1, c), (r, c + 1), (r, c - 1)):
            if not (0 < rr < ROWS - 1 and 0 < cc < COLS - 1):
                continue
            ch = g[rr][cc]
            if ch == '#' or (ch in legend and legend[ch][1][0] == 'cell'):
                continue
            step = 0 if walkable(ch, legend) else (1 if ch == 'o' else 6)
            if k + step < cost.get((rr, cc), 1 << 30):
                cost[(rr, cc)] = k + step
                came[(rr, cc)] = (r, c)
                heapq.heappush(heap, (k + step, (rr, cc)))
    return 0


def fair(path, min_slow, min_fast):
    with open(path) as f:
        lines = f.read().split('\n')
    legend, first = parse(lines)
    g = [list(lines[first + r]) for r in range(ROWS)]
    starts = [(r, c) for r in range(ROWS) for c in range(COLS) if g[r][c] in 'PQ']
    # A start no enemy can walk to is a bunker: the fewest plain blocks between it and an enemy
    # become floor (blocks hiding an item only where no plain way exists).
    for s in starts:
        opened = open_way(g, s, legend)
        if opened:
            print(f'{path}: opened {opened} block(s): enemies can reach the start at row {s[0]}, column {s[1]}')
    enemies = [(r, c) for r in range(ROWS) for c in range(COLS) if enemy_kind(g[r][c], legend)]
    moved = 0
    for (r, c) in enemies:
        ch = g[r][c]
        kind = enemy_kind(ch, legend)
        # The grid as if this enemy were not there: its own cell is floor again.
        g[r][c] = '.'
        view = [[('.' if walkable(x, legend) else ('o' if x != '#' else '#')) for x in row] for row in g]
        dists = [bfs(view, s, lambda x: x == '.') for s in starts]
        if enemy_ok(view, (r, c), kind, starts, dists, min_slow, min_fast):
            g[r][c] = ch
            continue
        cells = [(rr, cc) for rr in range(1, ROWS - 1) for cc in range(1, COLS - 1)
                 if g[rr][cc] in FLOORS and enemy_ok(view, (rr, cc), kind, starts, dists, min_slow, min_fast)]
        if not cells:
            g[r][c] = ch
            print(f'{path}: no fair cell for the enemy at row {r}, column {c}; left there')
            continue
        cells.sort(key=lambda x: (abs(x[0] - r) + abs(x[1] - c), x))
        nr, nc = cells[0]
        g[nr][nc] = ch
        moved += 1
        print(f'{path}: kind {kind} from row {r}, column {c} to row {nr}, column {nc}')
    # Flyers with a letter of their own fly away from the nearer start.
    for ch, (i, words) in legend.items():
        if words[0] != 'enemy' or words[2] != '3':
            continue
        at = [(r, c) for r in range(ROWS) for c in range(COLS) if g[r][c] == ch]
        if len(at) != 1 or not starts:
            continue
        near = min(starts, key=lambda s: abs(s[0] - at[0][0]) + abs(s[1] - at[0][1]))
        words = words[:3] + [str(away_dir(at[0], near))]
        lines[i] = ' '.join(words)
    for r in range(ROWS):
        lines[first + r] = ''.join(g[r])
    with open(path, 'w') as f:
        f.write('\n'.join(lines))
    return moved


def main(args):
    min_slow, min_fast = 8, 12
    paths = []
    i = 0
    while i < len(args):
        if args[i] == '--min-slow' and i + 1 < len(args):
            min_slow = int(args[i + 1])
            i += 2
        elif args[i] == '--min-fast' and i + 1 < len(args):
            min_fast = int(args[i + 1])
            i += 2
        else:
            paths.append(args[i])
            i += 1
    if not paths:
        sys.exit('usage: fair_start.py [--min-slow N] [--min-fast N] STAGE_FILE ...')
    for p in paths:
        fair(p, min_slow, min_fast)


if __name__ == '__main__':
    main(sys.argv[1:])
