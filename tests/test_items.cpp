// Frame-level tests of items: pick-up and effects, letters, ageing, the bomb and the potion bonus.
#include "test_engine_fixture.h"

using namespace fixture;

// Uses the ActorsTest fixture unchanged. Tests that loop over cases call SetUp() again at the top
// of each case so that every case starts from a fresh state.
class ItemTest : public ActorsTest {};

namespace {

// Writes the slot straight into the shared item_slots array, replacing whatever it held, and
// returns it so the caller can adjust it. It leaves game.items_on_field alone, so tests that check
// that count set it themselves.
ItemSlot& put(int slot, int col, int row, int kind, int age = 0) {
    item_slots[slot] = ItemSlot{col, row, kind, age};
    return item_slots[slot];
}

// Ink of any colour in the screen rectangle from (x, y), w x h.
bool has_ink(int x, int y, int w, int h) {
    // Scans rows y to y+h-1 and columns x to x+w-1, and stops at the first non-zero pixel. A
    // rectangle with no width or height gives false.
    for (int j = y; j < y + h; ++j)
        for (int i = x; i < x + w; ++i)
            if (get_pixel(i, j) != 0) return true;
    return false;
}

}  // namespace

// Each case puts one item under one player, runs a single update, and checks what the slot, the
// score and the phase became. For example, kind 8 turns into the point number 500, scores 500 and
// leaves phase -1. Kind 12 keeps its slot, scores nothing and sets phase 500.
TEST_F(ItemTest, EffectsOfAPickUp) {
    struct Case {
        int player, kind;
        int slot_kind;  // what the slot holds afterwards
        // points is the player's expected score and phase the expected game.phase after the
        // update.
        int points, phase;
    };
    // For the second player the slot holds 10000 more than the points scored: kind 16 leaves 19000
    // for 9000 points and kind 20 leaves 10300 for 300. Kind 40 leaves its slot as it was and
    // scores nothing.
    const Case cases[] = {
        {0, 6, 500, 500, 0},     {0, 7, 500, 500, 0},     {0, 8, 500, 500, -1},   {0, 9, 500, 500, -2},
        {0, 10, 500, 500, -500}, {0, 11, 1000, 1000, 0},  {0, 12, 12, 0, 500},    {0, 16, 9000, 9000, 0},
        {0, 18, 100, 100, 0},    {0, 25, 800, 800, 0},    {0, 26, 100, 100, 0},   {0, 33, 800, 800, 0},
        {0, 40, 40, 0, 0},       {1, 16, 19000, 9000, 0}, {1, 20, 10300, 300, 0}, {1, 11, 11000, 1000, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "player " << c.player << " kind " << c.kind);
        // Google Test runs SetUp only once per TEST_F, so it is run again here to reset the
        // fields, players and items between cases.
        SetUp();
        game.player_count = 2;
        place_player(0, 3, 3);
        // Player 1 starts far from the item, so in player-0 cases only player 0 stands on it.
        place_player(1, 9, 9);
        // The comma makes both statements depend on the condition. Player 1 moves onto the item
        // and player 0 is moved off it to x 16, so only player 1 can take it.
        if (c.player == 1) place_player(1, 3, 3), players[0].x = 16;
        put(0, 3, 3, c.kind);
        // One item on the field, so the single pick-up brings the count to the 0 checked below.
        game.items_on_field = 1;
        update_items();
        const Player& p = players[c.player];
        EXPECT_EQ(item_slots[0].kind, c.slot_kind);
        EXPECT_EQ(p.score, c.points);
        EXPECT_EQ(game.phase, c.phase);
        EXPECT_EQ(game.items_on_field, 0);
        if (c.kind == item_shield) {
            EXPECT_EQ(p.timer, -600);
        }
        if (c.kind == item_speed) {
            EXPECT_EQ(p.speed, 4);
        }
        if (c.kind == item_killer || c.kind == item_lightning) {
            EXPECT_EQ(clock_running, 0);
        }
        // Only the extra-life item raises lives from the fixture's 3 to 4.
        EXPECT_EQ(p.lives, c.kind == item_life ? 4 : 3);
    }
}

// During the potion bonus a points item still turns into its point number, 9000 here, but the
// score stays 0.
TEST_F(ItemTest, NoPointsDuringThePotionBonusAndRainKindIsAFruit) {
    place_player(0, 3, 3);
    game.mode = mode_potion;
    put(0, 3, 3, item_points9000);
    // The rain item is expected to pick its fruit from this value: 21 % 16 = 5, so the fifth fruit
    // after item_fruit_first.
    fallback = 21;
    put(1, 3, 3, item_rain);
    update_items();
    EXPECT_EQ(players[0].score, 0);
    EXPECT_EQ(item_slots[0].kind, 9000);
    EXPECT_EQ(game.rain_kind, 21 % 16 + item_fruit_first);
}

// Both players stand on one item of kind 19. The first takes it for 200 and the slot becomes 200.
// The second then takes that point number, which scores nothing.
TEST_F(ItemTest, TwoPlayersOnOneItem) {
    game.player_count = 2;
    place_player(0, 4, 6);
    place_player(1, 4, 6);
    put(0, 4, 6, 19);
    game.items_on_field = 1;
    update_items();
    EXPECT_EQ(players[0].score, 200);
    EXPECT_EQ(players[1].score, 0) << "the second takes the point number, worth nothing";
    EXPECT_EQ(item_slots[0].kind, 200);
    // Both pick-ups lower the count, so it goes from 1 through 0 to -1.
    EXPECT_EQ(game.items_on_field, -1);
}

// A 2-pixel offset from the cell, or a player who is not playing, leaves the item where it is.
TEST_F(ItemTest, PlayerMustStandExactlyOnTheCellAndBePlaying) {
    struct Case {
        int dx, state;
        bool taken;
    };
    const Case cases[] = {{0, player_playing, true}, {2, player_playing, false}, {0, player_dead, false}};
    for (const Case& c : cases) {
        SetUp();
        place_player(0, 4, 6);
        players[0].x += c.dx;
        players[0].state = c.state;
        put(0, 4, 6, 18);
        update_items();
        // A taken kind-18 item shows as the point number 100, its value in the first test.
        EXPECT_EQ(item_slots[0].kind == 100, c.taken);
    }
}

// A letter of kind k fills position k-1 of "BONUS", and 'h' marks a letter not yet held. Every
// letter scores 100 and leaves the point number 100, even when it changes nothing.
TEST_F(ItemTest, BonusLetters) {
    struct Case {
        const char* before;
        int kind;
        const char* after;
        int lives;
    };
    const Case cases[] = {
        {"hhhhh", 1, "Bhhhh", 3}, {"Bhhhh", 1, "Bhhhh", 3},  // a second B changes nothing but still scores
        {"hhhhh", 5, "hhhhS", 3}, {"BONhS", 4, "hhhhh", 4},  // the fifth letter: an extra life, letters start over
        {"BONUh", 3, "BONUh", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.before << " + " << c.kind);
        SetUp();
        place_player(0, 2, 2);
        // The letters buffer is filled with a bounded copy, so a longer string would be cut to the
        // array.
        std::snprintf(players[0].letters, sizeof(players[0].letters), "%s", c.before);
        put(0, 2, 2, c.kind);
        update_items();
        EXPECT_STREQ(players[0].letters, c.after);
        EXPECT_EQ(players[0].lives, c.lives);
        EXPECT_EQ(players[0].score, 100);
        EXPECT_EQ(item_slots[0].kind, 100);
    }
}

TEST_F(ItemTest, SurpriseTurnsEveryLiveEnemy) {
    place_player(0, 2, 2);
    put(0, 2, 2, item_surprise);
    place_enemy(0, enemy_runner, 5, 5, dir_left);
    place_enemy(1, enemy_roller, 7, 5, dir_left);
    // A negative kind marks this enemy as not live, and it is expected to get no pending kind.
    enemies[2].kind = -enemy_flyer;
    script = {3, 2};  // the fourth effect, turning into bombers
    update_items();
    EXPECT_EQ(enemies[0].pending_kind, enemy_bomber);
    EXPECT_EQ(enemies[1].pending_kind, enemy_bomber);
    EXPECT_EQ(enemies[2].pending_kind, enemy_none);
    EXPECT_EQ(players[0].score, 500);
    EXPECT_EQ(item_slots[0].kind, 500);
}

// A fruit that starts at item_age_broken_block takes 81 frames to turn into item_vanishing. By
// then the cloud, the debris and the second player's point number are all gone. The field count
// drops by one when the point number ends and by one more when the vanishing fruit ends.
TEST_F(ItemTest, AgeingVanishingAndEffectsRunningOut) {
    put(0, 2, 2, item_fruit_first + 2, item_age_broken_block);
    put(1, 3, 2, item_cloud, 0);
    put(2, 4, 2, item_debris, 0);
    put(3, 5, 2, item_points_player2 + 200, 0);  // point number of the second player
    game.items_on_field = 2;
    place_player(0, 9, 9);
    int frames = 0;
    // The loop counts update frames until the fruit changes kind.
    while (item_slots[0].kind == item_fruit_first + 2) {
        update_items();
        ++frames;
    }
    EXPECT_EQ(frames, 81);
    EXPECT_EQ(item_slots[0].kind, item_vanishing);
    EXPECT_EQ(item_slots[1].kind, item_none);
    EXPECT_EQ(item_slots[2].kind, item_none);
    EXPECT_EQ(item_slots[3].kind, item_none);
    EXPECT_EQ(game.items_on_field, 1) << "the point number ran out";
    // Twelve more frames are enough for the vanishing fruit to leave the field.
    for (int f = 0; f < 12; ++f) update_items();
    EXPECT_EQ(item_slots[0].kind, item_none);
    EXPECT_EQ(game.items_on_field, 0);
}

// Every cell starts as a block and the bomb's cell is opened. In the expected values 0 is a
// cleared cell, 2 a block left standing and 1 the wall at (2,2). From (1,1) the blast clears (5,1)
// and (1,5) but not (6,1) or (1,6). The border cells stay blocks.
TEST_F(ItemTest, BombAtTheEdge) {
    struct Expect {
        int col, row, solid;
    };
    struct Case {
        int col, row;
        std::vector<Expect> cells;
    };
    const Case cases[] = {
        {1,
         1,
         {{0, 0, 2},
          {0, 1, 2},
          {1, 0, 2},
          {1, 1, 0},
          {5, 1, 0},
          {6, 1, 2},
          {4, 3, 0},
          {4, 4, 2},
          {1, 5, 0},
          {1, 6, 2},
          {2, 2, 1}}},
        {18, 10, {{19, 10, 2}, {18, 11, 2}, {14, 10, 0}, {13, 10, 2}, {17, 8, 0}, {15, 7, 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.col << "," << c.row);
        SetUp();
        for (Cell& cell : grid) cell = Cell{0, 0, cell_block, 0};
        set_solid(2, 2, cell_wall);  // a wall is never destroyed
        grid[cell_index(c.col, c.row)].solid = cell_open;
        // The hidden item lies two cells inside the blast, to the right at the left edge (column
        // 3) or to the left at the right edge (column 16).
        const int hidden_col = c.col == 1 ? 3 : 16;
        grid[cell_index(hidden_col, c.row)].item = item_points9000;
        place_player(0, c.col, c.row);
        put(0, c.col, c.row, item_bomb);
        update_items();
        for (const Expect& e : c.cells)
            EXPECT_EQ(grid[cell_index(e.col, e.row)].solid, e.solid) << e.col << "," << e.row;
        int released = 0;
        for (const ItemSlot& s : item_slots) {
            // Every slot in use must lie inside the world, so a blast at the edge never places an
            // item outside it.
            ASSERT_TRUE(s.kind == item_none || (s.col >= 0 && s.col < world_cols && s.row >= 0 && s.row < world_rows));
            if (s.kind == item_points9000) {
                ++released;
                EXPECT_EQ(s.age, 221) << "placed at 220, aged once in the same pass";
                EXPECT_EQ(s.col, hidden_col);
            }
        }
        EXPECT_EQ(released, 1);
        EXPECT_EQ(grid[cell_index(hidden_col, c.row)].item, 0);
        // The player stands on the bomb, so the bomb itself counts as a pick-up worth 100.
        EXPECT_EQ(players[0].score, 100);
        EXPECT_EQ(item_slots[0].kind, 100);
        EXPECT_EQ(game.items_on_field, 0) << "+1 released, -1 taken";
    }
}

// Taking the potion starts the bonus phase and sets the stage time to 20 with one player or 15
// with two; demo mode stays demo. It removes enemies, pending kinds and shots, turns inner blocks
// into walls, resets bonus_items and fills slots 0 to 22 with one fruit kind.
TEST_F(ItemTest, PotionStartsTheBonus) {
    struct Case {
        int players, mode, time, mode_after;
    };
    const Case cases[] = {
        {1, mode_normal, 20, mode_potion}, {2, mode_normal, 15, mode_potion}, {1, mode_demo, 20, mode_demo}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.players << " players, mode " << c.mode);
        SetUp();
        random_source = nullptr;
        game.player_count = c.players;
        game.mode = c.mode;
        place_player(0, 2, 2);
        if (c.players == 2) place_player(1, 3, 2);
        players[0].bonus_items = 5;
        set_solid(5, 5, cell_block);
        set_solid(0, 5, cell_block);  // on the border: stays a block
        place_enemy(0, enemy_runner, 8, 8, dir_left);
        enemies[1].pending_kind = enemy_gunner;
        enemy_shots[3].kind = shot_bouncing;
        put(0, 2, 2, item_potion);
        // An item already on the field in slot 1 is expected to be replaced by a bonus fruit.
        put(1, 9, 9, 22);
        update_items();
        EXPECT_EQ(game.phase, phase_potion_bonus);
        EXPECT_EQ(game.mode, c.mode_after);
        EXPECT_EQ(stage_time, c.time);
        EXPECT_EQ(clock_running, 1);
        EXPECT_EQ(players[0].bonus_items, 0);
        EXPECT_EQ(players[0].score, 0);
        EXPECT_EQ(enemies[0].kind, enemy_none);
        EXPECT_EQ(enemies[1].pending_kind, enemy_none);
        EXPECT_EQ(enemy_shots[3].kind, shot_free);
        EXPECT_EQ(grid[cell_index(5, 5)].solid, cell_wall);
        // A block on the border column is not turned into a wall.
        EXPECT_EQ(grid[cell_index(0, 5)].solid, cell_block);
        EXPECT_EQ(game.items_on_field, 23);
        const int k = item_slots[0].kind;
        EXPECT_GE(k, 26);
        EXPECT_LE(k, 33);
        // Marks each cell used so that two fruits on one cell fail the check below.
        bool seen[world_cells] = {};
        for (int s = 0; s < 23; ++s) {
            const ItemSlot& it = item_slots[s];
            EXPECT_EQ(it.kind, k);
            const int idx = cell_index(it.col, it.row);
            EXPECT_FALSE(seen[idx]);
            seen[idx] = true;
            EXPECT_EQ(grid[idx].solid, 0);
        }
        for (int s = 23; s < item_slot_count; ++s) EXPECT_EQ(item_slots[s].kind, 0);
    }
}

// Every cell is walled except the player's own, which also hides a letter. The bonus phase still
// starts, but no fruit is placed.
TEST_F(ItemTest, PotionOnAStageWithNoFreeCellEnds) {
    random_source = nullptr;
    wall_everything();
    set_solid(2, 2, cell_open);
    grid[cell_index(2, 2)].item = item_letter_s;
    place_player(0, 2, 2);
    put(0, 2, 2, 14);
    update_items();
    EXPECT_EQ(game.phase, phase_potion_bonus);
    EXPECT_EQ(game.items_on_field, 0);
}

// With the clock at 7, taking both fruits in a one-player bonus is perfect and scores 70000, which
// is 10000 for each unit of the clock. The phase then moves to 501 and the clock stops.
TEST_F(ItemTest, PotionBonusOnePlayerPerfect) {
    game.mode = mode_potion;
    game.phase = -501;
    stage_time = 7;
    place_player(0, 4, 4);
    put(5, 4, 4, 28);
    put(6, 8, 4, 28);
    game.items_on_field = 2;
    std::memset(font_glyphs, 0xFF, sizeof(font_glyphs));  // every glyph a solid square
    clear_screen();
    // The first frame takes the fruit at (4,4). One remains, so the phase is unchanged.
    update_potion_bonus();
    EXPECT_EQ(item_slots[5].kind, 0);
    EXPECT_EQ(players[0].bonus_items, 1);
    EXPECT_EQ(game.phase, phase_potion_bonus);
    // Moves player 0 to column 8 (16 pixels a column here), onto the last fruit.
    players[0].x = 8 * 16;
    update_potion_bonus();
    EXPECT_EQ(players[0].score, 70000);
    EXPECT_EQ(game.phase, 501);
    EXPECT_EQ(clock_running, 0);
    // Each 8-pixel glyph is a solid square here. "PERFECT!" is 8 characters, 64 pixels, centred
    // from x (320-64)/2 = 128, and "70000 PTS" is 72 pixels from x 124.
    EXPECT_TRUE(has_ink(128, 80, 64, 8)) << "PERFECT!";
    EXPECT_TRUE(has_ink(124, 96, 72, 8)) << "70000 PTS";
    EXPECT_EQ(players[0].lives, 4) << "70000 passes the first extra life";
}

// Player 0 holds 11 fruits, and player 1's count before taking the last fruit decides its share of
// the bonus at clock 10.
TEST_F(ItemTest, PotionBonusTwoPlayersShare) {
    struct Case {
        int items_before;  // the items this player held before the last one was taken
        int state;
        int points;
    };
    // Clock at 10: a perfect bonus is 100000, half of it 50000.
    const Case cases[] = {
        {11, player_playing, 100000},  // 12 of 24: share 50, PERFECT!
        {10, player_playing, 50000},   // 11 of 24: share 45, HALF BONUS
        {-1, player_playing, 0},       //  0 of 24: NO BONUS
        {11, player_dead, 0},          // not playing: no entry
    };
    // A count of 12 gives a share of 50 and a count of 11 gives 45, the two sides of the PERFECT
    // and HALF BONUS lines in the table.
    EXPECT_EQ(potion_share(12), 50);
    EXPECT_EQ(potion_share(11), 45);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.items_before << " state " << c.state);
        SetUp();
        game.player_count = 2;
        game.mode = mode_potion;
        game.phase = -501;
        stage_time = 10;
        place_player(0, 1, 1);
        place_player(1, 4, 4);
        players[0].bonus_items = 11;
        players[1].bonus_items = c.items_before;
        players[1].state = c.state;
        put(0, 4, 4, 30);
        // A negative count marks the case where player 1 takes nothing. Player 1 is moved away and
        // the only fruit is placed under player 0.
        if (c.items_before < 0) {
            players[1].bonus_items = 0;
            players[1].x = 10 * 16;  // player 1 takes nothing; player 0 the last item
            put(0, 1, 1, 30);
        }
        game.items_on_field = 1;
        update_potion_bonus();
        EXPECT_EQ(game.phase, 501);
        EXPECT_EQ(players[1].score, c.points);
    }
}

TEST_F(ItemTest, PotionBonusItemUnderBothPlayersCountsForTheFirstOnly) {
    // Both players stand on the same item in one frame: player 1 takes it, and player 2 finds
    // the slot already empty (no count, no second sound, the field count drops once).
    game.player_count = 2;
    game.mode = mode_potion;
    game.phase = -501;
    stage_time = 10;
    place_player(0, 4, 4);
    place_player(1, 4, 4);
    put(0, 4, 4, 30);
    // A second fruit lies away from both players and is expected to stay untouched.
    put(1, 6, 6, 30);
    game.items_on_field = 2;
    update_potion_bonus();
    EXPECT_EQ(players[0].bonus_items, 1);
    EXPECT_EQ(players[1].bonus_items, 0);
    // The count drops once, from 2 to 1, though two players stood on the item.
    EXPECT_EQ(game.items_on_field, 1);
    EXPECT_EQ(item_slots[0].kind, 0);
    EXPECT_EQ(item_slots[1].kind, 30);
}
