#!/usr/bin/env python3
# Writes the first draft of the second world, "THE LIGHTHOUSE" (assets/worlds/lighthouse):
# three areas, a short trip for players who know the default world, and an example for modders.
import os
import sys

sys.path.insert(0, os.path.dirname(__file__))
import tiles as T          # noqa: E402
import stages as S         # noqa: E402

OUT = os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))),
                   'worlds', 'lighthouse')

AREAS = [
    ("THE STORMY SHORE", "WAVE", 56,
     "040810 182430 2c3c4c 445868 647c8c 98acb8 6c5434 98784c c0a06c e8d4a4 141c24 1c2630 243040 4c6c84 9cc4d4 ffffff",
     'rock', 'barrel', 'ripples', "wet rocks, driftwood barrels and tide pools"),
    ("THE SPIRAL STAIR", "STEP", 148,
     "0c0804 382818 5c4428 80603c a8845c d4b488 404448 60666c 8c9298 c4c8cc 181410 221c16 2c241c 6c5030 c09048 fff0d0",
     'bricks', 'metal', 'planks', "whitewashed brick round a winding wooden stair"),
    ("THE LAMP ROOM", "BEAM", 148,
     "080808 202028 383844 545464 787888 a8a8b8 604010 906018 c89030 f8d060 10101c 181828 202034 c0a030 fff080 ffffff",
     'panel', 'cube', 'grate', "iron and glass at the top, the great lamp burning"),
]

P = dict
PLANS = [
    [P(layout='sparse', enemies=[1, 1, 2, 2], time=150, items=['B', 'speed'], density=0.3,
       comment="1-1: rocks on the beach; crabs and rolling pebbles."),
     P(layout='islands', enemies=[1, 2, 3, 1, 2], time=150, items=['O', 'shield'], density=0.3,
       comment="1-2: rock pools."),
     P(layout='hlanes', enemies=[2, 2, 3, 1, 4], time=150, items=['N', 'U', 'freeze'], density=0.3,
       comment="1-3: breakwaters in long lines."),
     P(layout='scatter', enemies=[1, 3, 4, 2, 6, 1], time=160, items=['S', 'bomb'], density=0.3,
       comment="1-4: wreckage on the sand."),
     P(layout='ring', enemies=[1, 2, 3, 4, 6, 2, 1], time=170, items=['B', 'life', 'potion'], density=0.3,
       comment="1-5: the foot of the tower, ringed by rocks.")],
    [P(layout='zigzag', enemies=[6, 6, 1, 2, 4], time=150, items=['O', 'speed'], density=0.25,
       comment="2-1: the stair winds up."),
     P(layout='rooms', enemies=[7, 1, 2, 6, 3, 1], time=150, items=['N', 'shield'], density=0.3,
       comment="2-2: store rooms on the landings."),
     P(layout='vlanes', enemies=[7, 7, 6, 1, 2, 4], time=150, items=['U', 'lightning'], density=0.3,
       comment="2-3: narrow windows let the shots through."),
     P(layout='chamber', enemies=[5, 6, 7, 1, 2, 3, 4], time=160, items=['S', 'bomb', 'surprise'], density=0.3,
       comment="2-4: the keeper's room."),
     P(layout='pillars', enemies=[5, 5, 6, 7, 1, 2, 3, 4], time=170, items=['B', 'O', 'life'], density=0.34,
       comment="2-5: the stair's last turn, every kind on it.")],
    [P(layout='cross', enemies=[5, 6, 7, 2, 1, 3, 4], time=150, items=['N', 'speed', 'shield'], density=0.3,
       comment="3-1: the lamp's iron cross."),
     P(layout='diamonds', enemies=[5, 5, 6, 6, 7, 3, 1, 2], time=150, items=['U', 'freeze', 'bomb'],
       density=0.3, comment="3-2: glass prisms."),
     P(layout='ring', enemies=[3, 3, 5, 6, 7, 7, 1, 4], time=150, items=['S', 'killer', 'shield'], density=0.3,
       comment="3-3: round the lamp."),
     P(layout='open', enemies=[6, 6, 5, 5, 7, 7, 4, 2, 1], time=160, items=['B', 'bomb', 'rain'], density=0.33,
       comment="3-4: the gallery outside, open to the wind."),
     P(layout='chamber', enemies=[1, 2, 3, 4, 5, 6, 7, 6, 5, 7], time=180,
       items=['O', 'N', 'life', 'shield', 'points9000'], density=0.33,
       comment="3-5: the great lamp itself.")],
]


def main():
    os.makedirs(OUT, exist_ok=True)
    with open(os.path.join(OUT, 'world.txt'), 'w') as f:
        f.write("# A second world: three areas up a lighthouse. Built by worldc like the default world\n"
                "# (see assets/world/world.txt for the format) into world/LIGHTHOUSE/LIGHTHOUSE.GLD.\n")
        f.write("title THE LIGHTHOUSE\nauthor THE GLIMBER TEAM\n")
        for line in ["THE LAMP IS LIT AGAIN.", "", "SHIPS FIND THEIR WAY HOME", "THROUGH THE STORM,",
                     "AND THE KEEPER SLEEPS.", "", "THANK YOU FOR PLAYING!"]:
            f.write(("ending " + line).rstrip() + "\n")
        for i in range(1, 4):
            f.write("area area%d\n" % i)
    for i, a in enumerate(AREAS, 1):
        name, pw, tc, cols, wall, block, floor, theme = a
        folder = os.path.join(OUT, 'area%d' % i)
        os.makedirs(folder, exist_ok=True)
        lines = ['# Area %d: %s.' % (i, theme), 'name ' + name, 'password ' + pw, 'music AREA%d' % (4, 5, 3)[i - 1],
                 'text_colour %d' % tc]
        lines += ['colour %d #%s' % (k, c) for k, c in enumerate(cols.split())]
        lines.append('tiles tiles.txt')
        lines += ['stage stage%d.txt' % s for s in range(1, 6)]
        with open(os.path.join(folder, 'area.txt'), 'w') as f:
            f.write('\n'.join(lines) + '\n')
        with open(os.path.join(folder, 'tiles.txt'), 'w') as f:
            f.write(T.tiles_text(T.area_tiles(5000 + i, wall, block, floor)))
        for s, plan in enumerate(PLANS[i - 1]):
            stage_plan = S.StagePlan(seed=5000 + i * 100 + s, **plan)
            with open(os.path.join(folder, 'stage%d.txt' % (s + 1)), 'w') as f:
                f.write(S.build_stage(stage_plan))


if __name__ == '__main__':
    main()
