#!/usr/bin/env python3
# Writes the first draft of the default world's sources (area.txt, tiles.txt, stageN.txt) from
# the tables below. The stage files are then looked at and tuned by hand: run this only for the
# areas named on the command line (e.g. "make_world.py 4 5") so tuned areas stay as they are.
# Areas 1 to 3 keep their hand-drawn tiles.
import os
import sys

sys.path.insert(0, os.path.dirname(__file__))
import tiles as T          # noqa: E402
import stages as S         # noqa: E402
from setpieces import SET  # noqa: E402

WORLD = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# name, password, text colour, 16 colours, wall, block, floor style, theme line
AREAS = [
    ("MOSSY CAVERNS", "MOSS", 56,
     "080810 202830 384450 50606c 708490 a0b4b8 603018 985428 c88040 e8b464 182418 203020 2c4028 3c6c28 64a034 fcf8e0",
     None, None, None, "mossy stone caverns with wooden crates"),
    ("FROZEN HALLS", "COLD", 8,
     "04081c 101840 202c64 344488 5064ac 8498d4 2878a8 48a8d8 80d0f0 c0f0fc 0c1830 142440 1c3050 5080a8 90c0e0 ffffff",
     None, None, None, "frozen halls of blue stone and ice blocks"),
    ("EMBER FORGE", "HEAT", 148,
     "100404 281010 442018 603024 844434 b06848 404048 686874 9898a0 d0d0d4 141010 1c1814 28201c e05010 fca028 fff0c0",
     None, None, None, "a basalt forge with riveted metal crates"),
    ("OVERGROWN GARDEN", "ROSE", 208,
     "0c1408 18300c 285018 3c7424 5c9c34 94cc58 6c5038 9c7850 c4a070 ecd8a4 1c2410 243018 2c3c1c c83c50 f0d040 fcfcf0",
     'hedge', 'carved', 'grass', "a walled garden of hedges, flowers and old stone"),
    ("SUNSCORCHED DUNES", "DUNE", 148,
     "201008 5c3418 94602c b8843c d8a858 f4d488 5c4428 806040 a48458 c8ac7c 4c3420 5c4028 6c4c30 88a040 c0d060 fff8d0",
     'sandstone', 'sandbag', 'ripples', "sandstone walls and sandbags in the dunes at dusk"),
    ("SUNKEN RUINS", "RUIN", 56,
     "0c0c10 303038 4c4c54 686870 8c8c90 b4b4b0 5c4c3c 807060 a89880 d0c4a8 18181c 222228 2c2c34 3c6030 5c8840 f0ecd8",
     'bigstone', 'carved', 'flags', "grey ruins with carved blocks and mossy flagstones"),
    ("DUSTY LIBRARY", "BOOK", 148,
     "100804 2c1408 4c2810 6c3c1c 945c2c c89850 401018 6c1c28 98303c c85c5c 1c1410 281c14 34261a 2c4c8c 3c8c4c f8ecc8",
     'shelf', 'book', 'planks', "bookshelves, heavy tomes and a plank floor"),
    ("CLOCKWORK TOWER", "TICK", 148,
     "100c04 3c2c10 6c5020 987430 c09c44 ecd078 2c343c 444e5a 606c7c 8894a4 141414 1e1c1a 2e2a26 7c5c2c c89c40 fff8e0",
     'panel', 'metal', 'grate', "brass plates and steel boxes over iron grates"),
    ("MISTY SWAMP", "BOGS", 8,
     "080c08 1c2818 304028 485c34 647844 8c9c5c 3c2c18 5c4424 7c6034 a08450 102018 18281c 203424 5c8030 b0c040 e8f0c0",
     'rock', 'crate', 'ripples', "mossy boulders, rotten crates and murky water"),
    ("CRYSTAL MINES", "GEMS", 56,
     "08040c 281038 482060 683490 9058c0 c898f0 106070 1890a0 40c8d0 a0f8f8 0c0814 140c1c 1c1428 5c2c8c c070f0 ffffff",
     'crystal', 'gem', 'speckle', "violet crystal walls and cyan gem blocks"),
    ("CLOUD CASTLE", "SOAR", 56,
     "182040 34447c 5668a0 7888bc 98a8d4 c0cce8 6c4c64 946c84 b890a8 dcb8cc 101c44 16245a 1e2e6c f0f0ff fff0a0 ffffff",
     'cloud', 'carved', 'checker', "walls of cloud and rose marble blocks high in the sky"),
    ("OLD HARBOUR", "DOCK", 148,
     "080808 241810 3c2818 583c24 785430 a07c4c 4c2c14 744420 9c6430 c89050 1c2430 243040 2c3c50 4c7894 a0c8d8 f0f8ff",
     'planks', 'barrel', 'planks', "timber walls, barrels and grey dock planks"),
    ("HAUNTED MANOR", "BOO!", 22,
     "040408 1c1828 302840 483c5c 645478 8c7ca0 3c4044 5c6064 80848c aab0b4 200c14 2c1018 3c1820 50c890 a0f0c8 f0fff0",
     'column', 'carved', 'checker', "violet pillars, grave stones and a faded red carpet"),
    ("RUSTY FACTORY", "BOLT", 148,
     "0c0c0c 282828 444448 646468 88888c b4b4b4 704010 a05c14 d08420 f8b848 18181c 202428 2c3034 8c6418 e0c020 ffffff",
     'pipes', 'metal', 'grate', "steel pipes, orange hazard boxes and grates"),
    ("VOLCANO CORE", "LAVA", 148,
     "080404 201010 382018 503024 704838 946858 181020 2c2438 4c4060 7c6c98 1c1010 261414 321a18 e05010 fcb030 fff0c0",
     'lavarock', 'carved', 'speckle', "black rock split by glowing lava, obsidian blocks"),
    ("GOLDEN PALACE", "KING", 148,
     "140c00 5c3c08 8c6410 b88c20 dcb440 fce080 5c5c70 84849c a8a8c0 d0d0e4 280c30 341440 40204c b03040 f0c040 ffffff",
     'column', 'carved', 'checker', "golden columns, marble blocks and a purple floor"),
    ("STAR STATION", "STAR", 56,
     "04040c 1c2030 30384c 4c5468 707c90 a0acbc 0c3028 145044 207060 40a088 04040c 0c0c1c 5c5c80 6c8cc8 ffffff fff8c0",
     'hull', 'cube', 'stars', "hull plates, cargo pods and the stars below"),
    ("CANDY KINGDOM", "CAKE", 148,
     "300818 5c1430 8c2448 b83458 e0587c f8a0b8 a04c10 d07820 f0a040 ffd080 2c140c 3c1c10 4c2818 e03c78 ff80b0 ffffff",
     'candy', 'wrapped', 'checker', "candy-cane walls, mint sweets on a chocolate floor"),
    ("CORAL DEPTHS", "REEF", 148,
     "040c18 0c2038 14305c a03c5c c8607c e8a0a8 5c5040 8c7c5c b8a47c e0d0a8 082034 0c2a40 14364c 2c8ca0 80e0e0 ffffff",
     'coral', 'carved', 'ripples', "pink coral over deep water, sandstone blocks"),
    ("THE LAST FORTRESS", "KEEP", 56,
     "040404 141418 24242c 383844 50505c 706c7c 401010 682018 903424 c05838 100c0c 181414 201c1c 602010 c04018 fff0c0",
     'bigstone', 'metal', 'flags', "black stone and iron-red boxes: the last stronghold"),
]

SONGS_READY = 20

# Per area: the kind met first in it (its stage 1 shows it off), and the kinds its other stages
# draw from, with weights.
NEW_KIND = {2: 2, 3: 3, 4: 4, 5: 6, 6: 7, 7: 5}


def P(**kw):
    return kw


# Stage plans: layout (or set piece), enemies, time, hidden items, block density.
PLANS = {
    1: [
        P(set='first_steps', enemies=[], time=150, items=['speed', 'B', 'fruit3'],
          comment="1-1: a few pillars and loose crates; three walkers to learn the push on."),
        P(layout='pillars', enemies=[1, 1, 1, 1], time=150, items=['O', 'treasure1'], density=0.3,
          comment="1-2: the classic pillar grid; four walkers."),
        P(layout='chamber', enemies=[1, 1, 1, 1], time=150, items=['N', 'shield'], density=0.3,
          comment="1-3: a walled chamber in the middle; break in or lure them out."),
        P(layout='hlanes', enemies=[1, 1, 1, 1, 1], time=160, items=['U', 'bomb'], density=0.3,
          comment="1-4: long lanes of stone: a slid crate sweeps a whole lane."),
        P(set='crate_hall', enemies=[1, 1, 1, 1, 1, 1], time=170, items=['S', 'O', 'life', 'fruit8'],
          comment="1-5: the crate hall: crates everywhere, six walkers."),
    ],
    2: [
        P(set='show_rollers', enemies=[2, 2, 2, 1], time=150, items=['B', 'speed'],
          comment="2-1: rollers on long open lanes: watch them roll, then slide a block down a lane."),
        P(layout='pillars', enemies=[1, 1, 2, 2], time=150, items=['O', 'fruit5'], density=0.32,
          comment="2-2: pillars of ice; two walkers and two rollers."),
        P(layout='ring', enemies=[1, 2, 2, 1, 2], time=150, items=['N', 'U', 'freeze'], density=0.3,
          comment="2-3: a ring of ice around a hall of blocks."),
        P(layout='vlanes', enemies=[2, 2, 1, 1, 2], time=160, items=['S', 'shield'], density=0.28,
          comment="2-4: tall columns of ice with doors."),
        P(set='rink', enemies=[2, 2, 2, 1, 1, 2], time=170, items=['B', 'U', 'life', 'treasure4'],
          comment="2-5: the rink: an open sheet of ice fenced by blocks."),
    ],
    3: [
        P(set='show_bouncers', enemies=[3, 3, 1], time=150, items=['B', 'fruit2'],
          comment="3-1: two fire sprites bounce between scattered crates."),
        P(layout='islands', enemies=[3, 1, 1, 2, 2], time=150, items=['O', 'speed'], density=0.3,
          comment="3-2: stone islands; a bouncer among walkers and rollers."),
        P(layout='diamonds', enemies=[3, 3, 1, 2, 1], time=150, items=['N', 'U', 'lightning'], density=0.3,
          comment="3-3: diamond posts deflect the bouncers."),
        P(layout='zigzag', enemies=[2, 2, 1, 1, 3, 1], time=160, items=['S', 'bomb', 'shield'], density=0.25,
          comment="3-4: a zigzag of basalt walls."),
        P(set='crucible', enemies=[3, 3, 2, 1, 1, 2, 1], time=170, items=['O', 'S', 'life', 'potion'],
          comment="3-5: the crucible: a ring of stone round a pile of crates."),
    ],
    4: [
        P(set='show_gallery', enemies=[4, 4, 1, 1], time=150, items=['B', 'shield'],
          comment="4-1: the gallery: two stunners aim down the rows; a stun is not a death."),
        P(layout='scatter', enemies=[4, 1, 1, 2, 3], time=150, items=['O', 'fruit6'], density=0.3,
          comment="4-2: hedges scattered on the lawn."),
        P(layout='rooms', enemies=[4, 4, 2, 1, 1, 3], time=150, items=['N', 'U', 'freeze'], density=0.28,
          comment="4-3: four garden rooms behind hedges."),
        P(layout='pillars', enemies=[4, 2, 2, 1, 1, 3], time=160, items=['S', 'bomb'], density=0.35,
          comment="4-4: rows of clipped bushes."),
        P(set='hedge_maze', enemies=[4, 4, 1, 1, 2, 3, 1], time=170, items=['B', 'S', 'life', 'treasure2'],
          comment="4-5: the hedge maze."),
    ],
    5: [
        P(layout='open', enemies=[6, 6, 1, 1], time=150, items=['B', 'speed'], density=0.33,
          comment="5-1: open sand: two fast scorpions race between the sandbags."),
        P(layout='sparse', enemies=[6, 1, 2, 2, 4], time=150, items=['O', 'fruit7'], density=0.33,
          comment="5-2: sandstone posts in the dunes."),
        P(layout='cross', enemies=[6, 6, 1, 3, 2, 1], time=150, items=['N', 'U', 'shield'], density=0.3,
          comment="5-3: a cross of walls divides the dunes."),
        P(layout='scatter', enemies=[6, 4, 4, 1, 2, 3], time=160, items=['S', 'bomb', 'killer'], density=0.32,
          comment="5-4: broken walls half buried in sand."),
        P(set='pyramid', enemies=[6, 6, 1, 1, 2, 4, 3, 2], time=180, items=['O', 'N', 'life', 'points9000'],
          comment="5-5: the pyramid: its chamber is sealed by a row of sandbags."),
    ],
    6: [
        P(layout='chamber', enemies=[7, 7, 1, 1, 2], time=150, items=['B', 'shield'], density=0.3,
          comment="6-1: two statues that shoot; crush them before they face you."),
        P(layout='pillars', enemies=[7, 1, 2, 6, 1, 3], time=150, items=['O', 'treasure3'], density=0.32,
          comment="6-2: the columns of a fallen hall."),
        P(layout='islands', enemies=[7, 7, 4, 1, 2, 6], time=150, items=['N', 'U', 'freeze'], density=0.3,
          comment="6-3: blocks of fallen masonry."),
        P(layout='hlanes', enemies=[7, 6, 1, 2, 2, 3, 1], time=160, items=['S', 'bomb', 'shield'], density=0.3,
          comment="6-4: long terraces: shots fly far along them."),
        P(set='colonnade', enemies=[7, 7, 6, 1, 2, 4, 3, 1], time=180, items=['B', 'U', 'life', 'potion'],
          comment="6-5: the broken colonnade."),
    ],
    7: [
        P(layout='ring', enemies=[5, 5, 1, 2, 1], time=150, items=['B', 'shield'], density=0.3,
          comment="7-1: two bookworms whose shots bounce off the shelves."),
        P(layout='vlanes', enemies=[5, 1, 1, 2, 7, 3], time=150, items=['O', 'fruit4'], density=0.3,
          comment="7-2: tall shelves with gaps."),
        P(layout='rooms', enemies=[5, 5, 6, 1, 2, 4, 1], time=150, items=['N', 'U', 'lightning'], density=0.3,
          comment="7-3: four reading rooms."),
        P(layout='pillars', enemies=[5, 7, 6, 2, 1, 3, 1], time=160, items=['S', 'bomb', 'shield'], density=0.34,
          comment="7-4: lecterns in rows."),
        P(set='reading_rooms', enemies=[5, 5, 7, 6, 1, 2, 3, 4, 1], time=180,
          items=['B', 'O', 'life', 'surprise', 'shield'],
          comment="7-5: the long reading rooms, every kind met so far."),
    ],
}

# Areas 8..20 mix the kinds already met; counts, speed and clock pressure grow.
MIX = {
    8: ("CLOCKWORK", [1, 2, 4, 6], ['pillars', 'rooms', 'vlanes', 'diamonds'], 'gear_train'),
    9: ("SWAMP", [1, 2, 3, 7], ['islands', 'scatter', 'open', 'cross'], 'islands'),
    10: ("CRYSTAL", [3, 4, 5, 6], ['diamonds', 'sparse', 'ring', 'zigzag'], 'geode'),
    11: ("SKY", [1, 3, 6, 2], ['open', 'islands', 'sparse', 'scatter'], 'floating_isles'),
    12: ("HARBOUR", [1, 2, 5, 7], ['vlanes', 'hlanes', 'pillars', 'rooms'], 'docks'),
    13: ("HAUNTED", [3, 6, 7, 1], ['zigzag', 'chamber', 'rooms', 'ring'], 'corridors'),
    14: ("FACTORY", [4, 5, 2, 6], ['hlanes', 'pillars', 'vlanes', 'cross'], 'conveyor'),
    15: ("VOLCANO", [3, 5, 6, 7], ['ring', 'scatter', 'islands', 'diamonds'], 'caldera'),
    16: ("PALACE", [1, 4, 6, 7], ['pillars', 'chamber', 'cross', 'rooms'], 'throne_hall'),
    17: ("SPACE", [3, 5, 6, 2], ['rooms', 'open', 'sparse', 'islands'], 'modules'),
    18: ("CANDY", [2, 4, 5, 6, 7], ['pillars', 'diamonds', 'scatter', 'hlanes'], 'checkerboard'),
    19: ("CORAL", [3, 5, 6, 7, 1], ['scatter', 'islands', 'zigzag', 'open'], 'reef'),
    20: ("FORTRESS", [1, 2, 3, 4, 5, 6, 7], ['chamber', 'rooms', 'zigzag', 'ring'], 'keep'),
}

SET_WORDS = {
    'gear_train': 'the gear train: nested rings of brass with one way in each',
    'islands': 'the islands: pools of bog water crossed on crates',
    'geode': 'the geode: a diamond of crystal around a hoard of gems',
    'floating_isles': 'floating isles: four islands of marble in the open sky',
    'docks': 'the docks: long piers with barrels stacked along them',
    'corridors': 'the corridors: a winding manor hall with few blocks',
    'conveyor': 'the conveyor: rows of boxes in long lanes, shots fly far',
    'caldera': 'the caldera: a ring of rock round a core of obsidian',
    'throne_hall': 'the throne hall: a symmetric hall round the throne room',
    'modules': 'the modules: six rooms of the station joined by doors',
    'checkerboard': 'the checkerboard: a sweet on every other square',
    'reef': 'the reef: twisting coral with few ways through',
    'keep': 'the keep: a walled fortress in the fortress, every kind at once',
}

LAYOUT_WORDS = {
    'pillars': 'rows of pillars', 'rooms': 'four rooms with doors', 'vlanes': 'tall walls with gaps',
    'diamonds': 'diamond-shaped posts', 'islands': 'islands of wall', 'scatter': 'scattered short walls',
    'open': 'an open field of blocks', 'cross': 'a cross of walls', 'sparse': 'a few lone posts',
    'ring': 'a ring round the middle', 'zigzag': 'a zigzag of long walls', 'hlanes': 'long lanes',
    'chamber': 'a walled chamber in the middle',
}

EXTRA = {  # items beyond the letters, per stage of the mixed areas
    1: ['speed', 'fruit5'], 2: ['treasure5', 'freeze'], 3: ['shield', 'lightning'], 4: ['bomb', 'shield'],
    5: ['life', 'shield', 'bomb'],
}


def mixed_plans(a):
    name, pool, layouts, setpiece = MIX[a]
    k = a - 8                     # 0..12
    plans = []
    for s in range(5):
        count = 6 + (k * 5) // 12 + s // 2 + (1 if s == 4 else 0)
        count = min(count, 12)
        kinds = []
        for i in range(count):
            kinds.append(pool[(i * 3 + s + a) % len(pool)])
        time = 150 - 2 * k - (0 if s < 4 else -20) + 5 * (s // 2)
        time = max(100, time)
        letters = [['B', 'O'], ['N'], ['U'], ['S'], ['B', 'N']][s]
        items = letters + list(EXTRA[s + 1])
        if s == 4 and a % 3 == 0:
            items.append('potion')
        if s == 2 and a in (11, 17):
            items.append('skip')
        if s == 3 and a % 2 == 0:
            items.append('surprise')
        if s == 1 and a % 2 == 1:
            items.append('points9000')
        if s == 3 and a in (9, 13, 19):
            items.append('rain')
        if s == 4:
            plans.append(P(set=setpiece, enemies=kinds, time=time + 10, items=items,
                           comment="%d-5: %s." % (a, SET_WORDS[setpiece])))
        else:
            lay = layouts[s]
            plans.append(P(layout=lay, enemies=kinds, time=time, items=items,
                           density=0.26 + 0.02 * ((a + s) % 4),
                           comment="%d-%d: %s; %d enemies." % (a, s + 1, LAYOUT_WORDS[lay], len(kinds))))
    return plans


def write(path, text):
    with open(path, 'w') as f:
        f.write(text)


def area_text(i, a):
    name, pw, tc, cols, wall, block, floor, theme = a
    # Areas name their song AREAn once it exists beside the world; until then "none".
    music = 'AREA%d' % i if i <= SONGS_READY else 'none'
    lines = ['# Area %d: %s.' % (i, theme), 'name ' + name, 'password ' + pw, 'music ' + music,
             'text_colour %d' % tc]
    for k, c in enumerate(cols.split()):
        lines.append('colour %d #%s' % (k, c))
    lines.append('tiles tiles.txt')
    for s in range(1, 6):
        lines.append('stage stage%d.txt' % s)
    return '\n'.join(lines) + '\n'


def make_area(i, look_only=False):
    a = AREAS[i - 1]
    folder = os.path.join(WORLD, 'area%d' % i)
    os.makedirs(folder, exist_ok=True)
    write(os.path.join(folder, 'area.txt'), area_text(i, a))
    if a[4]:
        write(os.path.join(folder, 'tiles.txt'), T.tiles_text(T.area_tiles(1000 + i, a[4], a[5], a[6])))
    if look_only:
        return
    plans = PLANS.get(i) or mixed_plans(i)
    for s, plan in enumerate(plans):
        plan = dict(plan)
        if 'set' in plan:
            plan['rows'] = SET[plan.pop('set')]
        stage_plan = S.StagePlan(seed=i * 100 + s, **plan)
        write(os.path.join(folder, 'stage%d.txt' % (s + 1)), S.build_stage(stage_plan))


if __name__ == '__main__':
    # "--look": rewrite only area.txt and tiles.txt (colours, tiles, text colour), not the stages.
    look_only = '--look' in sys.argv
    todo = [int(x) for x in sys.argv[1:] if x != '--look'] or list(range(1, 21))
    for i in todo:
        make_area(i, look_only)
        print('area', i)
