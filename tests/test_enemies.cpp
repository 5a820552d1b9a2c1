// Frame-level tests of the enemies: deciding, kind rules, touching, dying, landing, appearing.
#include <utility>

#include "test_engine_fixture.h"

using namespace fixture;

namespace {

// Bouncers and runners move two pixels per frame and every other kind one, so tests use this to
// predict x after a single step: from x 80, one left step gives 78 or 79.
int pixels_per_frame(int kind) { return (kind == enemy_bouncer || kind == enemy_runner) ? 2 : 1; }

// A corridor along row 5 from column 1 to 18, walls above and below.
void corridor_row5() {
    // With walls on rows 4 and 6 from column 1 to 18, an enemy on row 5 can only go left or right,
    // so a test's draws decide nothing but the horizontal way and any chase toward a player on the
    // same row.
    open_room();
    for (int c = 1; c <= 18; ++c) {
        set_solid(c, 4, cell_wall);
        set_solid(c, 6, cell_wall);
    }
}

}  // namespace

// Tests that loop over cases call SetUp() again at the start of each case, so each case begins
// from the fixture's set-up state instead of what the previous case left behind.
class EnemyTest : public ActorsTest {};

// Each of the six ground kinds starts at cell (5,5), pixel (80,80), heading right into a dead end.
TEST_F(EnemyTest, DeadEndTurnsBackAfterSixteenFailedDraws) {
    for (int kind : {enemy_walker, enemy_roller, enemy_gunner, enemy_bouncer, enemy_runner, enemy_bomber}) {
        SCOPED_TRACE(kind);
        SetUp();
        // (5,5) is open only to the left, the cell it came from.
        set_solid(6, 5, cell_wall);
        set_solid(5, 4, cell_wall);
        set_solid(5, 6, cell_wall);
        place_player(0, 10, 9);
        Enemy& e = place_enemy(0, kind, 5, 5, dir_right);
        update_enemies();
        // After sixteen draws with no way but back, it reverses and still takes its step in the
        // same frame.
        EXPECT_EQ(draws, 16);
        EXPECT_EQ(e.dir, dir_left);
        EXPECT_EQ(e.x, 80 - pixels_per_frame(kind));
        EXPECT_EQ(e.y, 80);
        EXPECT_EQ(e.vx, 5);
        EXPECT_EQ(e.vy, 5);
    }
}

TEST_F(EnemyTest, BoxedInStandsAndDecidesAgainEveryFrame) {
    for (int kind : {enemy_walker, enemy_roller, enemy_gunner, enemy_bouncer, enemy_runner, enemy_bomber}) {
        SCOPED_TRACE(kind);
        SetUp();
        // Indexing direction_dx and direction_dy with d 0 to 3 walls off all four orthogonal
        // neighbours of (5,5).
        for (int d = 0; d < 4; ++d) set_solid(5 + direction_dx[d], 5 + direction_dy[d], cell_wall);
        place_player(0, 10, 9);
        Enemy& e = place_enemy(0, kind, 5, 5, dir_right);
        // A non-zero timer here shows that being boxed in clears it to 0.
        e.timer = 3;
        update_enemies();
        EXPECT_EQ(e.dir, dir_none);
        EXPECT_EQ(e.timer, 0);
        EXPECT_EQ(e.x, 80);
        // Resetting the count makes the next check cover the second frame alone.
        draws = 0;
        update_enemies();
        EXPECT_EQ(draws, 17);  // a fresh direction, then sixteen draws again
        EXPECT_EQ(e.dir, dir_none);
        EXPECT_EQ(e.x, 80);
        EXPECT_EQ(e.y, 80);
    }
}

TEST_F(EnemyTest, WalkerChargesAcrossAWallThenTurnsBackAtIt) {
    corridor_row5();
    // The wall at column 6 sits between the enemy at column 3 and the player at column 8, so the
    // charge ends at the wall.
    set_solid(6, 5, cell_wall);  // the wall between the enemy and the player
    place_player(0, 8, 5);
    Enemy& e = place_enemy(0, enemy_walker, 3, 5, dir_right);
    fallback = 3;  // heads right, no chase draw, charge length 3 % 10 + 5
    update_enemies();
    // Timer 8 is 3 % 10 + 5; the first frame already moves the walker two pixels, from 48 to 50.
    EXPECT_EQ(e.timer, 8);
    EXPECT_EQ(e.x, 50);
    // Fifteen more frames at two pixels give 50 + 30 = 80, exactly cell 5, where one cell of the
    // charge is counted off.
    for (int f = 1; f < 16; ++f) update_enemies();
    EXPECT_EQ(e.x, 80) << "two pixels per frame while charging";
    EXPECT_EQ(e.timer, 7) << "one cell of the charge used";
    update_enemies();  // the wall ahead: back the way it came, the charge is over
    EXPECT_EQ(e.dir, dir_left);
    EXPECT_EQ(e.timer, 0);
    // With the charge over it is back to one pixel per frame: 80 - 1 = 79.
    EXPECT_EQ(e.x, 79);
    EXPECT_EQ(players[0].state, player_playing);
}

TEST_F(EnemyTest, ShooterAimsNineFramesThenFiresAndWalksOn) {
    struct Case {
        // slots_busy is used as a flag: when set, every enemy shot slot is filled before the enemy
        // fires.
        int kind, shot_kind, shot_dx, slots_busy;
    };
    const Case cases[] = {
        {enemy_gunner, shot_fast, 8, false},      {enemy_bouncer, shot_bouncing, 4, false},
        {enemy_bomber, shot_exploding, 4, false}, {enemy_gunner, shot_fast, 8, true},
        {enemy_bomber, shot_exploding, 4, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " busy " << c.slots_busy);
        SetUp();
        corridor_row5();
        place_player(0, 12, 5);
        Enemy& e = place_enemy(0, c.kind, 3, 5, dir_right);
        script = {3, 9, 0};  // heads right, does not chase, starts aiming
        fallback = 3;
        // Filling every slot with a burst shot checks that a shooter with no free slot adds no
        // shot and overwrites none, yet still finishes its aim and walks on.
        if (c.slots_busy)
            for (EnemyShot& s : enemy_shots) s = EnemyShot{0, 0, 0, 0, shot_fast_burst, 0};
        update_enemies();
        // The aim timer starts at 9 in the first frame and drops by one per frame while the enemy
        // stands at x 48.
        EXPECT_EQ(e.timer, 9);
        for (int f = 0; f < 8; ++f) update_enemies();
        EXPECT_EQ(e.x, 48) << "stands while aiming";
        // After 1 + 8 frames the timer is 1 and no shot exists yet; the shot comes in the frame
        // the timer reaches 0.
        EXPECT_EQ(e.timer, 1);
        EXPECT_EQ(enemy_shots[0].kind, c.slots_busy ? shot_fast_burst : shot_free);
        update_enemies();
        EXPECT_EQ(e.timer, 0);
        EXPECT_EQ(e.dir, dir_right);
        EXPECT_EQ(e.x, 48 + pixels_per_frame(c.kind)) << "walks on in the frame it fires";
        if (c.slots_busy) {
            for (const EnemyShot& s : enemy_shots) EXPECT_EQ(s.kind, shot_fast_burst);
        } else {
            const EnemyShot& s = enemy_shots[0];
            EXPECT_EQ(s.kind, c.shot_kind);
            EXPECT_EQ(s.dx, c.shot_dx);
            EXPECT_EQ(s.dy, 0);
            // The shot starts one of its own steps ahead of the enemy: 48 + 8 for the fast shot,
            // 48 + 4 for the others, on y 80.
            EXPECT_EQ(s.x, 48 + c.shot_dx);
            EXPECT_EQ(s.y, 80);
            EXPECT_EQ(enemy_shots[1].kind, shot_free);
        }
    }
}

TEST_F(EnemyTest, FlyerBoxedInByFourBlocksStands) {
    const int orthogonal[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
    const int diagonal[4][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
    // Either ring of four blocks, the orthogonal one or the diagonal one, stops a flyer moving at
    // (-2, 2): it stands at (80, 80) with no direction.
    for (const auto* box : {orthogonal, diagonal}) {
        SetUp();
        for (int n = 0; n < 4; ++n) set_solid(5 + box[n][0], 5 + box[n][1], cell_block);
        place_player(0, 10, 9);
        Enemy& e = place_enemy(0, enemy_flyer, 5, 5, 0);
        e.vx = -2;
        e.vy = 2;
        update_enemies();
        EXPECT_EQ(e.dir, dir_none);
        EXPECT_EQ(e.x, 80);
        EXPECT_EQ(e.y, 80);
        draws = 0;
        update_enemies();
        // Standing does not end its choosing: each later frame draws again, so a freed neighbour
        // lets it leave.
        EXPECT_GE(draws, 1) << "a new direction is drawn on the next frame";
        EXPECT_EQ(e.dir, dir_none);
        EXPECT_EQ(e.x, 80);
        EXPECT_EQ(e.y, 80);
    }
}

TEST_F(EnemyTest, FlyerBouncesOffAWall) {
    // Flying down-left with a wall to the left: it turns down-right.
    set_solid(4, 5, cell_wall);
    place_player(0, 10, 9);
    Enemy& e = place_enemy(0, enemy_flyer, 5, 5, 0);
    e.vx = -2;
    e.vy = 2;
    update_enemies();
    // Direction 3 is the down-right diagonal, matching the new velocity (2, 2) by which it moves
    // from 80 to 82 on both axes in the same frame.
    EXPECT_EQ(e.dir, 3);
    EXPECT_EQ(e.x, 82);
    EXPECT_EQ(e.y, 82);
}

TEST_F(EnemyTest, FlyerNeverAimsIntoAClosedCell) {
    // Four bounce passes can turn the velocity back to where it started: between two walls each
    // pass flips it, so it would fly on into a wall and stay inside it, out of every block's
    // reach. Each case: the closed cells round (5,5) as (dx, dy), the start velocity, and the
    // velocity it leaves with (0, 0: it stands, no open diagonal).
    struct Case {
        const char* name;
        std::vector<std::pair<int, int>> closed;
        int vx, vy, want_vx, want_vy;
    } cases[] = {
        {"vertical corridor", {{-1, 0}, {1, 0}, {-1, 1}, {1, 1}, {-1, -1}, {1, -1}}, -2, 2, 0, 0},
        {"horizontal corridor", {{0, -1}, {0, 1}, {-1, 1}, {1, 1}, {-1, -1}, {1, -1}}, 2, -2, 0, 0},
        {"wall to the right, nooks to the left", {{1, 0}, {-1, 1}, {-1, -1}}, 2, 2, 0, 0},
        {"boxed in at the top border", {{-1, 0}, {1, 0}, {0, 1}, {-1, -1}, {0, -1}, {1, -1}}, 2, 2, 0, 0},
        {"wall ahead, open behind", {{1, 0}, {1, 1}, {1, -1}, {-1, 1}}, 2, 2, -2, -2},
        {"plain bounce", {{-1, 0}, {-1, 1}, {-1, -1}}, -2, 2, 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        for (const auto& d : c.closed) set_solid(5 + d.first, 5 + d.second, cell_wall);
        place_player(0, 12, 9);
        // The start direction follows the velocity's signs: vx < 0 with vy > 0 gives 0, vx < 0
        // with vy < 0 gives 1, vx > 0 with vy < 0 gives 2, and anything else gives 3.
        Enemy& e = place_enemy(0, 3, 5, 5, c.vx < 0 ? (c.vy > 0 ? 0 : 1) : (c.vy < 0 ? 2 : 3));
        e.vx = c.vx;
        e.vy = c.vy;
        update_enemies();
        // A wanted velocity of (0, 0) means no open diagonal is left, so the flyer must stand at
        // (80, 80) with no direction.
        if (c.want_vx == 0) {
            EXPECT_EQ(e.dir, dir_none);
            EXPECT_EQ(e.x, 80);
            EXPECT_EQ(e.y, 80);
        } else {
            EXPECT_EQ(e.vx, c.want_vx);
            EXPECT_EQ(e.vy, c.want_vy);
            EXPECT_EQ(e.x, 80 + c.want_vx);
        }
        for (int f = 0; f < 60; ++f) {
            update_enemies();
            // Each of sixty more frames checks that the cell under the enemy's centre stays open;
            // for example (80, 80) gives ((80 + 8) / 16, (80 + 8) / 16) = (5, 5).
            ASSERT_EQ(cell_solid((e.x + 8) / 16, (e.y + 8) / 16), cell_open) << "frame " << f << " at " << e.x
                                                                                 << "," << e.y;
        }
    }
}

TEST_F(EnemyTest, FrozenEnemiesAreHarmlessWhileDyingOnesFly) {
    struct Case {
        int phase;
        bool killed, moved;
    };
    // Phases 0 and -2 still run living enemies, which move and kill the player they touch; from -3
    // down they neither move nor kill.
    const Case cases[] = {{0, true, true}, {-2, true, true}, {-3, false, false}, {-400, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.phase);
        SetUp();
        game.phase = c.phase;
        fallback = 1;
        place_player(0, 5, 5);
        Enemy& e = place_enemy(0, enemy_runner, 5, 5, dir_left);
        Enemy& dying = enemies[1];
        // A negative kind marks a dying enemy; in every phase it moves by (2, -12), from (100, 40)
        // to (102, 28).
        dying = Enemy{100, 40, 2, -12, 8, 0, -enemy_runner, 0, 0, 0, 1, 0};
        update_enemies();
        EXPECT_EQ(players[0].state, c.killed ? player_killed : player_playing);
        EXPECT_EQ(e.x != 80 || e.y != 80, c.moved);
        EXPECT_EQ(dying.y, 28);
        EXPECT_EQ(dying.x, 102);
    }
}

TEST_F(EnemyTest, KillEnemyFlingsIt) {
    game.enemies_left = 3;
    Enemy& e = place_enemy(2, enemy_bouncer, 3, 3, dir_left);
    e.x = 53;
    e.pending_kind = enemy_gunner;
    e.timer = 5;
    fallback = 2;
    // With enemies still left, the stage goes on: the count drops from 3 to 2 while the phase
    // stays 0 and the clock keeps running.
    kill_enemy(2);
    // The kind is negated, a pending kind and the timer are cleared, and it is flung up at vy -12
    // with x 53 set to 52.
    EXPECT_EQ(e.kind, -enemy_bouncer);
    EXPECT_EQ(e.x, 52);
    EXPECT_EQ(e.vx, 2);
    EXPECT_EQ(e.vy, -12);
    EXPECT_EQ(e.count, 8);
    EXPECT_EQ(e.timer, 0);
    EXPECT_EQ(e.pending_kind, enemy_none);
    EXPECT_EQ(game.enemies_left, 2);
    EXPECT_EQ(game.phase, 0);
    EXPECT_EQ(clock_running, 1);
}

TEST_F(EnemyTest, LastEnemyEndsTheStageWithOrWithoutRain) {
    struct Case {
        int rain_kind;
        bool walled;
        int phase, rained;
    };
    // The eighth fruit kind, item_fruit_first + 7, serves as the rain kind.
    const int rain = item_fruit_first + 7;
    const Case cases[] = {
        {item_none, false, phase_last_enemy, 0}, {rain, false, phase_rain, 17}, {rain, true, phase_rain, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rain_kind << (c.walled ? " walled" : ""));
        SetUp();
        random_source = nullptr;  // the real generator, seeded from the fixed clock
        if (c.walled) wall_everything();
        game.enemies_left = 1;
        game.rain_kind = c.rain_kind;
        // Killing the last enemy turns letters into vanishing items with age 0 but leaves fruit as
        // it was.
        item_slots[20] = ItemSlot{4, 4, item_letter_b + 2, 50};     // a letter: starts vanishing
        item_slots[21] = ItemSlot{5, 4, item_fruit_first + 2, 50};  // a fruit: stays
        place_enemy(0, enemy_roller, 3, 3, dir_left);
        kill_enemy(0);
        EXPECT_EQ(clock_running, 0);
        EXPECT_EQ(game.phase, c.phase);
        EXPECT_EQ(item_slots[20].kind, item_vanishing);
        EXPECT_EQ(item_slots[20].age, 0);
        EXPECT_EQ(item_slots[21].kind, item_fruit_first + 2);
        int rained = 0;
        bool seen[world_cells] = {};
        // Rain fills item slots 0 to 16, seventeen in all, on distinct open cells inside columns 1
        // to 18 and rows 1 to 10; with every cell walled none falls, yet the phase still becomes
        // the rain phase.
        for (int s = 0; s <= 16; ++s) {
            const ItemSlot& it = item_slots[s];
            if (it.kind != c.rain_kind || c.rain_kind == item_none) continue;
            ++rained;
            ASSERT_GE(it.col, 1);
            ASSERT_LE(it.col, 18);
            ASSERT_GE(it.row, 1);
            ASSERT_LE(it.row, 10);
            const int idx = cell_index(it.col, it.row);
            EXPECT_FALSE(seen[idx]) << "one item per cell";
            seen[idx] = true;
            EXPECT_EQ(grid[idx].solid, cell_open);
            EXPECT_EQ(grid[idx].item, 1);
            EXPECT_EQ(it.age, 0);
        }
        EXPECT_EQ(rained, c.rained);
        EXPECT_EQ(game.items_on_field, 0) << "rain does not count";
    }
}

TEST_F(EnemyTest, PendingKindAppearsOnACellWithoutBeingCounted) {
    struct Case {
        int phase, x_offset;
        bool appears;
    };
    // A pending kind appears only in phases 0 and -2 and only on an exact cell position: x 96 with
    // offset 0 is cell 6, while 104 is not on a cell boundary.
    const Case cases[] = {{0, 0, true}, {-2, 0, true}, {-3, 0, false}, {0, 8, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.phase << " " << c.x_offset);
        SetUp();
        game.phase = c.phase;
        game.enemies_left = 0;
        place_player(0, 10, 9);
        Enemy& e = enemies[4];
        e = Enemy{};
        e.x = 6 * 16 + c.x_offset;
        e.y = 7 * 16;
        e.pending_kind = enemy_runner;
        update_enemies();
        EXPECT_EQ(game.enemies_left, 0);
        if (c.appears) {
            EXPECT_EQ(e.kind, enemy_runner);
            EXPECT_EQ(e.pending_kind, enemy_none);
            // Appearing leaves a cloud item in slot 0 at the enemy's cell (6, 7), and enemies_left
            // stays 0.
            EXPECT_EQ(item_slots[0].kind, item_cloud);
            EXPECT_EQ(item_slots[0].col, 6);
            EXPECT_EQ(item_slots[0].row, 7);
        } else {
            EXPECT_EQ(e.kind, enemy_none);
            EXPECT_EQ(e.pending_kind, enemy_runner);
            EXPECT_EQ(item_slots[0].kind, item_none);
        }
    }
}

TEST_F(EnemyTest, DyingEnemyLandsAsFruitOnAnOpenCell) {
    random_source = nullptr;
    wall_everything();
    for (int c = 1; c <= 18; ++c) set_solid(c, 5, cell_open);
    Enemy& e = place_enemy(0, enemy_gunner, 8, 5, dir_left);
    game.enemies_left = 2;
    kill_enemy(0);
    int frames = 0;
    // The 5000-frame cap ends the loop even if the enemy never lands.
    while (e.kind != enemy_none && frames < 5000) {
        update_enemies();
        ++frames;
    }
    ASSERT_EQ(e.kind, enemy_none) << "lands in the end";
    const ItemSlot& fruit = item_slots[0];
    EXPECT_GE(fruit.kind, item_fruit_first);
    EXPECT_LE(fruit.kind, item_fruit_first + 7);
    EXPECT_EQ(fruit.age, item_age_landed_fruit);
    EXPECT_EQ(fruit.row, 5) << "the only open row";
    // It lands on row 5, the only open row, in the column of its final x, as landed fruit counted
    // in items_on_field.
    EXPECT_EQ(fruit.col, e.x / 16);
    EXPECT_EQ(game.items_on_field, 1);
}

TEST_F(EnemyTest, DyingEnemyWithNowhereToLandKeepsFalling) {
    random_source = nullptr;
    wall_everything();
    Enemy& e = place_enemy(0, enemy_bomber, 8, 5, dir_left);
    game.enemies_left = 2;
    kill_enemy(0);
    for (int f = 0; f < 3000; ++f) {
        update_enemies();
        // With no open cell, the falling enemy stays within y -15 to 211 and x 12 to 292 for 3000
        // frames, keeps its negative kind and adds no item.
        ASSERT_GE(e.y, -15);
        ASSERT_LE(e.y, 199 + 12);
        ASSERT_GE(e.x, 16 - 4);
        ASSERT_LE(e.x, 288 + 4);
    }
    EXPECT_EQ(e.kind, -enemy_bomber);
    EXPECT_EQ(game.items_on_field, 0);
}

TEST_F(EnemyTest, WildValuesFromAWorldFileStayHarmless) {
    random_source = nullptr;
    // Off-screen positions, huge velocities, negative counters and unusual kinds such as 9 and
    // -12; the test passes if 600 frames of updates and drawing complete.
    const Enemy wild[] = {
        {-100, 5000, 77, -3, 1000, 5, 1, 17, -4, 999, 3, 0},
        {320, 192, 0, 0, -50, -7, 3, 9, 0, -20, 0, 0},
        {16, 16, 9999, 9999, 0, 0, 3, 0, 0, 0, 0, 3},
        {48, 48, 0, 0, 0, 0, 9, 2, 0, 0, 0, 0},
        {64, 64, 0, 0, 0, 0, -12, 2, 5, 0, 0, 0},
        {80, 80, 0, 0, 0, 0, 4, 4, 7, 0, 0, 0},
    };
    for (size_t i = 0; i < sizeof(wild) / sizeof(wild[0]); ++i) enemies[i] = wild[i];
    place_player(0, 10, 9);
    for (int f = 0; f < 600; ++f) {
        update_enemies();
        update_shots();
        draw_enemies();
        draw_shots();
        draw_items();
    }
    SUCCEED();
}

TEST_F(EnemyTest, LightningZigzagsFromTheTopDownToTheEnemy) {
    // Every random offset 0: the three bolts fall straight at x = enemy x + 4 and the last one
    // drawn (colour 44, 8-pixel segments 8 apart) covers the first two up to its end.
    game.phase = phase_lightning;
    clear_screen();
    place_enemy(0, enemy_walker, 6, 4, dir_left);  // (96, 64)
    draw_lightning();
    struct Case {
        int y, colour;
    } cases[] = {{0, 44}, {64, 44}, {65, 46}, {72, 46}, {73, 48}, {76, 48}, {77, 0}};
    for (const Case& c : cases) EXPECT_EQ(get_pixel(100, c.y), c.colour) << c.y;
    // The bolts are one pixel wide: x 99 and 101 stay 0.
    EXPECT_EQ(get_pixel(99, 10), 0);
    EXPECT_EQ(get_pixel(101, 10), 0);
}

TEST_F(EnemyTest, LightningToAFarAwayEnemyDrawsOnlyWhatLiesOnTheScreen) {
    game.phase = phase_lightning;
    // Even with y at the int maximum, all three bolts together colour every row of column x 100,
    // while the draw count stays bounded by the screen height.
    for (int y : {32767, 1 << 20, 2147483647}) {
        SCOPED_TRACE(y);
        clear_screen();
        draws = 0;
        Enemy& e = place_enemy(0, enemy_walker, 6, 1, dir_left);
        e.y = y;
        draw_lightning();
        // Each bolt: the start offset and at most one offset per 8 pixels of screen height.
        EXPECT_LE(draws, 3 * (1 + screen_height / 8 + 1));
        for (int row = 0; row < screen_height; ++row) ASSERT_NE(get_pixel(100, row), 0) << row;
    }
}

TEST_F(EnemyTest, LightningPictureOnScreenDoesNotDependOnHowFarBelowAnEnemyIs) {
    random_source = nullptr;  // the real generator, seeded from the fixed clock
    game.phase = phase_lightning;
    std::vector<int> first;
    // Equal pictures for y 260 and 32767 show that, once a bolt passes the screen's bottom, how
    // far it still has to go changes nothing on screen, including the second enemy's bolt.
    for (int y : {260, 32767}) {
        clear_screen();
        Enemy& far = place_enemy(0, enemy_walker, 6, 1, dir_left);
        far.y = y;
        place_enemy(1, enemy_roller, 12, 5, dir_left);
        draw_lightning();
        std::vector<int> picture;
        for (int row = 0; row < screen_height; ++row)
            for (int col = 0; col < screen_width; ++col) picture.push_back(get_pixel(col, row));
        if (first.empty()) first = picture;
        else EXPECT_TRUE(picture == first);
    }
}

TEST_F(EnemyTest, DyingEnemyDoesNotLandOnAnItem) {
    random_source = nullptr;
    wall_everything();
    for (int c = 1; c <= 18; ++c) {
        set_solid(c, 5, cell_open);
        item_slots[10 + c] = ItemSlot{c, 5, item_fruit_first + 2 + c % 8, 0};  // the whole open row holds fruit
    }
    Enemy& e = place_enemy(0, enemy_gunner, 8, 5, dir_left);
    game.enemies_left = 2;
    kill_enemy(0);
    for (int f = 0; f < 3000; ++f) update_enemies();
    // A kind below enemy_none means it is still dying, since every open cell holds fruit.
    EXPECT_LT(e.kind, enemy_none) << "still falling";
    EXPECT_EQ(game.items_on_field, 0);
    // Clearing the row's fruit lets it land within 5000 more frames, adding one item to the field.
    for (int c = 1; c <= 18; ++c) item_slots[10 + c] = ItemSlot{};
    for (int f = 0; f < 5000 && e.kind != enemy_none; ++f) update_enemies();
    EXPECT_EQ(e.kind, enemy_none) << "lands once the row is clear";
    EXPECT_EQ(game.items_on_field, 1);
}

TEST_F(EnemyTest, RainFallsBesideItemsAlreadyLying) {
    random_source = nullptr;
    wall_everything();
    for (int c = 3; c <= 5; ++c) set_solid(c, 3, cell_open);
    item_slots[30] = ItemSlot{4, 3, item_fruit_first + 3, 50};  // a fruit on the middle open cell
    game.enemies_left = 1;
    game.rain_kind = item_fruit_first + 7;
    place_enemy(0, enemy_roller, 3, 3, dir_left);
    kill_enemy(0);
    int rained = 0;
    for (int s = 0; s <= 16; ++s) {
        if (item_slots[s].kind != item_fruit_first + 7) continue;
        ++rained;
        EXPECT_NE(item_slots[s].col, 4) << "on the fruit";
    }
    // Of the open cells 3, 4 and 5 on row 3, the fruit holds column 4, so rain falls only on 3 and
    // 5.
    EXPECT_EQ(rained, 2);
    EXPECT_EQ(item_slots[30].kind, item_fruit_first + 3);
}

TEST_F(EnemyTest, ChaseValuePerKindClockAndCharge) {
    // The enemy at (5, 5) came down from (5, 4); the first draw (3) picks the free way right,
    // the second draw d chases when d % 10 + 1 is below the chase value A: the player stands
    // straight below, so a chase turns the enemy down (0), no chase leaves it heading right (3).
    struct Case {
        // From the cases: walker and roller get A 5 at stage_time 14 but less at 15 (4 and 2), a
        // walker with timer 3 gets 9 at time 60 and 5, and the other kinds keep one value at both
        // times.
        int kind, time, timer, a;
    } cases[] = {
        {enemy_walker, 15, 0, 4},  {enemy_walker, 14, 0, 5}, {enemy_walker, 60, 3, 9}, {enemy_walker, 5, 3, 9},
        {enemy_roller, 15, 0, 2},  {enemy_roller, 14, 0, 5}, {enemy_gunner, 60, 0, 5}, {enemy_gunner, 5, 0, 5},
        {enemy_bouncer, 60, 0, 5}, {enemy_runner, 60, 0, 6}, {enemy_runner, 5, 0, 6},  {enemy_bomber, 60, 0, 6},
    };
    for (const Case& c : cases) {
        // The two draws sit either side of the bound: draw A - 2 gives A - 1 < A and chases, while
        // A - 1 gives A and does not; for the roller's A 2 these are draws 0 and 1.
        for (int draw : {c.a - 2, c.a - 1}) {
            SCOPED_TRACE(testing::Message()
                         << "kind " << c.kind << " time " << c.time << " timer " << c.timer << " draw " << draw);
            SetUp();
            stage_time = c.time;
            place_player(0, 5, 9);
            Enemy& e = place_enemy(0, c.kind, 5, 5, dir_down);
            e.timer = c.timer;
            script = {3, draw};
            fallback = 5;  // kind rules afterwards: no charge or aim starts
            update_enemies();
            const bool chased = draw % 10 + 1 < c.a;
            EXPECT_EQ(e.dir, chased ? dir_down : dir_right);
        }
    }
}

TEST_F(EnemyTest, ChasingTriesDownLeftUpRightInThatOrder) {
    // A runner (A = 6) at (5, 5), come down from (5, 4), and a chase draw of 0.
    struct Case {
        int player_col, player_row;
        int wall_col, wall_row;  // a wall next to the enemy, or -1
        int dir;
    } cases[] = {
        {3, 8, -1, -1, dir_down}, {3, 8, 5, 6, dir_left},  {3, 2, -1, -1, dir_left},
        {8, 2, -1, -1, dir_up},   {8, 2, 5, 4, dir_right}, {8, 5, -1, -1, dir_right},
        {8, 8, 5, 6, dir_right},  {5, 2, -1, -1, dir_up},  // the way back counts as open
    };
    // From the cases: of the ways toward the player, the first open one in the order down, left,
    // up, right is taken; at (3, 8) down wins over left, and with (5, 6) walled, left is next.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.player_col << "," << c.player_row << " wall " << c.wall_col << ","
                                        << c.wall_row);
        SetUp();
        place_player(0, c.player_col, c.player_row);
        if (c.wall_col >= 0) set_solid(c.wall_col, c.wall_row, cell_wall);
        Enemy& e = place_enemy(0, enemy_runner, 5, 5, dir_down);
        // The chase draw 0 gives 0 % 10 + 1 = 1, below the runner's A of 6, so every case chases.
        script = {3, 0};
        update_enemies();
        EXPECT_EQ(e.dir, c.dir);
    }
}

TEST_F(EnemyTest, FlyerAppearingLateTakesADiagonalFromOneDraw) {
    // An enemy that turns into a flyer has no start velocity of its own: one draw d picks the
    // diagonal as the flyer's directions do (0 down-left, 1 up-left, 2 up-right, 3 down-right),
    // and it flies off at two pixels on each axis.
    struct Case {
        int draw, vx, vy, dir;
    } cases[] = {{0, -2, 2, 0}, {1, -2, -2, 1}, {2, 2, -2, 2}, {3, 2, 2, 3}, {7, 2, 2, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.draw);
        SetUp();
        Enemy& e = enemies[2];
        e = Enemy{};
        e.x = 8 * 16;
        e.y = 5 * 16;
        e.pending_kind = enemy_flyer;
        script = {c.draw, 0};  // the velocity, then the flyer's first direction
        update_enemies();
        EXPECT_EQ(e.kind, enemy_flyer);
        EXPECT_EQ(e.vx, c.vx);
        EXPECT_EQ(e.vy, c.vy);
        EXPECT_EQ(e.dir, c.dir);
        // It moves by its new velocity in the frame it appears, so (128, 80) becomes (128 + vx, 80
        // + vy).
        EXPECT_EQ(e.x, 8 * 16 + c.vx);
        EXPECT_EQ(e.y, 5 * 16 + c.vy);
    }
}
