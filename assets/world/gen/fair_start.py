#!/usr/bin/env python3
# Fences the starts of the stages named on the command line with blocks, so that a player who has
# not moved yet cannot be reached: the start cell and the open cells nearest to it, at least six
# (room to walk before the first push), form a pocket, and every open cell next to the pocket
# becomes a block. Enemies cannot pass blocks, so they gather
# outside while the player gets ready; the player pushes a way out (a pushed block slides away or
# breaks). Used where the idle player of `playtest --player idle` lost a life too soon.
#
#     python3 gen/fair_start.py area7/stage1.txt area8/stage2.txt ...
#     python3 gen/fair_start.py --world ../worlds/lighthouse area1/stage2.txt ...
#
# A stage file keeps everything else (time, legend lines, floors of the cells around).
import os
import sys

COLS, ROWS = 20, 12
FLOORS = '.,;'
POCKET = 6


def parse(lines):
    """The legend and the grid rows of a stage file (the grid starts after the line "grid")."""
    legend = {}
    for line in lines:
        words = line.split()
        if len(words) >= 2 and words[0] in ('hide', 'enemy', 'cell') and len(words[1]) == 1:
            legend[words[1]] = words
    g = lines.index('grid')
    return legend, g + 1


def kind_of(ch, legend):
    """'open', 'wall', 'block', 'enemy' or 'start' for one grid character."""
    if ch in legend:
        words = legend[ch]
        if words[0] == 'hide':
            return 'block'
        if words[0] == 'enemy':
            return 'enemy'
        solid = int(words[2])
        return ('open', 'wall', 'block')[solid] if 0 <= solid <= 2 else 'wall'
    if ch == '#':
        return 'wall'
    if ch in 'oBONUS':
        return 'block'
    if ch in '1234567':
        return 'enemy'
    if ch in 'PQ':
        return 'start'
    if ch in FLOORS:
        return 'open'
    return 'wall'


def fence(path):
    with open(path) as f:
        lines = f.read().split('\n')
    legend, first = parse(lines)
    rows = [list(lines[first + r]) for r in range(ROWS)]

    def kind(c, r):
        if not (0 <= c < COLS and 0 <= r < ROWS):
            return 'wall'
        return kind_of(rows[r][c], legend)

    steps = ((0, 1), (-1, 0), (0, -1), (1, 0))
    pocket = set()
    for r in range(ROWS):
        for c in range(COLS):
            if rows[r][c] not in 'PQ':
                continue
            # The nearest open cells, breadth first, up to the end of the layer that makes six.
            own = [(c, r)]
            seen = {(c, r)}
            layer = [(c, r)]
            while layer and len(own) < POCKET:
                following = []
                for (lc, lr) in layer:
                    for dc, dr in steps:
                        n = (lc + dc, lr + dr)
                        if n not in seen and kind(*n) in ('open', 'start'):
                            seen.add(n)
                            following.append(n)
                own += following
                layer = following
            pocket.update(own)
    added = 0
    for (c, r) in sorted(pocket):
        for dc, dr in steps:
            n = (c + dc, r + dr)
            if n in pocket:
                continue
            k = kind(*n)
            if k == 'enemy':
                sys.exit('%s: an enemy starts next to the start pocket at %d,%d' % (path, n[0], n[1]))
            if k == 'open':
                rows[n[1]][n[0]] = 'o'
                added += 1
    for r in range(ROWS):
        lines[first + r] = ''.join(rows[r])
    with open(path, 'w') as f:
        f.write('\n'.join(lines))
    return added


def main(args):
    base = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    if args[:1] == ['--world']:
        base = os.path.join(base, args[1])
        args = args[2:]
    for name in args:
        print('%s: %d blocks' % (name, fence(os.path.join(base, name))))


if __name__ == '__main__':
    main(sys.argv[1:])
