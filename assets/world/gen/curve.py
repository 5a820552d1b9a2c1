#!/usr/bin/env python3
# Prints the difficulty curve of the default world as a Markdown table, read from the stage files.
import os
import re

WORLD = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
NAMES = {1: 'walker', 2: 'roller', 3: 'bouncer', 4: 'stunner', 5: 'bouncing shooter', 6: 'runner', 7: 'shooter'}


def stage_info(path):
    text = open(path).read().split('\n')
    time = int(next(l for l in text if l.startswith('time')).split()[1])
    legend = {}
    for l in text:
        m = re.match(r'enemy (\S) (\d)', l)
        if m:
            legend[m.group(1)] = int(m.group(2))
    grid = text[text.index('grid') + 1:text.index('grid') + 13]
    kinds = []
    for row in grid:
        for ch in row:
            if ch in '1234567':
                kinds.append(int(ch))
            elif ch in legend:
                kinds.append(legend[ch])
    first = text[0][2:] if text[0].startswith('#') else ''
    return time, kinds, first


seen = set()
print('| Area | Theme | New kind | Enemies per stage | Kinds | Times (s) | Set piece (stage 5) |')
print('|---|---|---|---|---|---|---|')
for a in range(1, 21):
    folder = os.path.join(WORLD, 'area%d' % a)
    name = next(l for l in open(os.path.join(folder, 'area.txt')) if l.startswith('name '))[5:].strip()
    infos = [stage_info(os.path.join(folder, 'stage%d.txt' % s)) for s in range(1, 6)]
    kinds = sorted(set(k for i in infos for k in i[1]))
    new = [k for k in kinds if k not in seen]
    seen.update(kinds)
    set_piece = infos[4][2].split(':', 1)[-1].strip()
    if set_piece.lower().startswith('set piece:'):
        set_piece = set_piece[10:].strip()
    print('| %d | %s | %s | %s | %s | %s | %s |' % (
        a, name.title(), ', '.join('%d %s' % (k, NAMES[k]) for k in new) or '-',
        ' '.join(str(len(i[1])) for i in infos), ' '.join(str(k) for k in kinds),
        ' '.join(str(i[0]) for i in infos), set_piece))
