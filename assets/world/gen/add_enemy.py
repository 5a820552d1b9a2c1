#!/usr/bin/env python3
# Adds enemies to a stage file: each goes on an open floor cell chosen (reproducibly, from the
# file's name) among those the generator's start rules allow: far enough from both starts along
# open floor and off any straight open lane to a start. Kinds 1, 2 and 4 to 7 (a diagonal flyer
# needs a legend line). Used to make a stage harder where the playtest curve ran flat.
#
#     python3 gen/add_enemy.py area14/stage2.txt 6 [7 ...]
#
# Everything else in the file stays as it is.
import random
import sys

from stages import COLS, ROWS, bfs, enemy_ok, solid

MIN_SLOW, MIN_FAST = 6, 8


def add(path, kinds):
    with open(path) as f:
        lines = f.read().split('\n')
    first = lines.index('grid') + 1
    g = [list(lines[first + r]) for r in range(ROWS)]
    starts = [(r, c) for r in range(ROWS) for c in range(COLS) if g[r][c] in 'PQ']
    rng = random.Random(path)
    for kind in kinds:
        dists = [bfs(g, s, lambda ch: solid(ch) == 0) for s in starts]
        cells = [(r, c) for r in range(1, ROWS - 1) for c in range(1, COLS - 1)
                 if g[r][c] in '.,;' and enemy_ok(g, (r, c), kind, starts, dists, MIN_SLOW, MIN_FAST)]
        if not cells:
            sys.exit(f'{path}: no room for an enemy of kind {kind}')
        r, c = rng.choice(cells)
        g[r][c] = str(kind)
        print(f'{path}: kind {kind} at row {r}, column {c}')
    for r in range(ROWS):
        lines[first + r] = ''.join(g[r])
    with open(path, 'w') as f:
        f.write('\n'.join(lines))


def main(args):
    if len(args) < 2 or not all(a in '124567' and len(a) == 1 for a in args[1:]):
        sys.exit('usage: add_enemy.py STAGE_FILE KIND [KIND ...]   (kinds 1, 2, 4, 5, 6, 7)')
    add(args[0], [int(a) for a in args[1:]])


if __name__ == '__main__':
    main(sys.argv[1:])
