// Blocks frame by frame: break or slide, crushing chains and their points, shots, players, slots, items.
#include <gtest/gtest.h>

#include "test_engine_fixture.h"

using namespace fixture;

namespace {

// Row 1 is the corridor; the player stands at column 1 facing right, the block at column 2.
void corridor(const char* row1) {
    load_grid({"####################", row1, "####################"});
    place_player(0, 1, 1, dir_right);
}

}  // namespace

TEST(Blocks, PushBreaksAgainstSolidAndSlidesIntoOpenSpace) {
    struct Case {
        const char* row;
        bool breaks;
    };
    const Case cases[] = {
        {"#.B#...............", true},   // wall behind
        {"#.BB...............", true},   // another block behind
        {"#.B................", false},  // open: slides
        {"#.#................", false},  // a wall in front: nothing at all
        {"#..B...............", false},  // thin air in front: nothing
    };
    for (const Case& c : cases) {
        reset_engine();
        corridor(c.row);
        const bool block_in_front = c.row[2] == 'B';
        push_block(0);
        if (c.breaks) {
            EXPECT_EQ(grid[cell_index(2, 1)].solid, 0) << c.row;
            EXPECT_EQ(item_slots[0].kind, 99) << c.row;  // debris
            EXPECT_EQ(players[0].score, 10) << c.row;
            EXPECT_EQ(sliding_blocks[0].col, -1);
        } else if (block_in_front) {
            EXPECT_EQ(sliding_blocks[0].col, 2) << c.row;
            EXPECT_EQ(sliding_blocks[0].dx, 1);
            EXPECT_EQ(sliding_blocks[0].points, 200);
            EXPECT_EQ(grid[cell_index(2, 1)].solid, 2) << c.row;  // moves in the block update
            EXPECT_EQ(players[0].score, 0);
        } else {
            EXPECT_EQ(sliding_blocks[0].col, -1) << c.row;
            EXPECT_EQ(item_slots[0].kind, 0) << c.row;
        }
    }
}

TEST(Blocks, BrokenBlockReleasesItsItemOnlyWhilePlaying) {
    struct Case {
        int mode, phase, item, random;
        int kind;  // kind of slot 0 afterwards (the debris then sits in slot 1, or 0 if nothing)
        int on_field, score;
    };
    const Case cases[] = {
        {mode_normal, 0, 7, 1, 7, 1, 10},    {mode_normal, 0, 7, 5, 99, 0, 10},  // one in five: nothing released
        {mode_normal, 200, 7, 1, 99, 0, 10},  // the stage is ending: only debris and points
        {mode_demo, 0, 14, 1, 99, 0, 0},      // no potions in a demonstration, no points
        {mode_demo, 0, 7, 1, 7, 1, 0},
    };
    for (const Case& c : cases) {
        reset_engine(1, c.mode);
        corridor("#.B#...............");
        grid[cell_index(2, 1)].item = static_cast<int8_t>(c.item);
        game.phase = c.phase;
        script_randoms({c.random});
        push_block(0);
        EXPECT_EQ(item_slots[0].kind, c.kind) << c.mode << " " << c.phase << " " << c.item;
        if (c.kind != 99) {
            EXPECT_EQ(item_slots[0].age, 420);
            EXPECT_EQ(item_slots[1].kind, 99);
        }
        EXPECT_EQ(item_slots[0].col, 2);
        EXPECT_EQ(game.items_on_field, c.on_field);
        EXPECT_EQ(players[0].score, c.score);
        EXPECT_EQ(grid[cell_index(2, 1)].item, 0);
    }
}

TEST(Blocks, SlidingBlockMovesOneCellPerFrameAndStopsAtTheNextSolidCell) {
    reset_engine();
    corridor("#.B.....#..........#");
    grid[cell_index(2, 1)].item = item_lightning;
    grid[cell_index(5, 1)].floor = 3;
    push_block(0);
    for (int f = 1; f <= 5; ++f) {
        update_sliding_blocks();
        EXPECT_EQ(sliding_blocks[0].col, 2 + f);
        EXPECT_EQ(grid[cell_index(2 + f, 1)].solid, 2);
        EXPECT_EQ(grid[cell_index(2 + f, 1)].item, 9);  // the hidden item travels along
        EXPECT_EQ(grid[cell_index(1 + f, 1)].solid, 0);
        EXPECT_EQ(grid[cell_index(1 + f, 1)].item, 0);
    }
    EXPECT_EQ(grid[cell_index(5, 1)].floor, 3);  // floors stay where they are
    update_sliding_blocks();
    EXPECT_EQ(sliding_blocks[0].col, -1);  // stopped at column 7, in front of the wall
    EXPECT_EQ(grid[cell_index(7, 1)].solid, 2);
}

TEST(Blocks, CrushingChainDoublesPointsUpTo6400) {
    struct Case {
        int mode, pusher;
        int score;
    };
    // Eight enemies in a row: 200 + 400 + 800 + 1600 + 3200 + 6400 + 6400 + 6400.
    const int expected_numbers[8] = {200, 400, 800, 1600, 3200, 6400, 6400, 6400};
    for (const Case& c : {Case{mode_normal, 0, 25400}, Case{mode_normal, 1, 25400}, Case{mode_demo, 0, 0}}) {
        reset_engine(2, c.mode);
        load_grid({"####################", "#.B.........#", "####################"});
        place_player(c.pusher, 1, 1, dir_right);
        place_player(1 - c.pusher, 1, 5);
        for (int i = 0; i < 8; ++i) add_enemy(i, 3 + i, 1, 2);
        push_block(c.pusher);
        for (int f = 0; f < 12 && sliding_blocks[0].col >= 0; ++f) update_sliding_blocks();
        EXPECT_EQ(players[c.pusher].score, c.score);
        EXPECT_EQ(players[1 - c.pusher].score, 0);
        int numbers = 0;
        for (const ItemSlot& s : item_slots) {
            if (s.kind <= 0) continue;
            // Point numbers carry the pusher: 10000 and above for the second player.
            EXPECT_EQ(s.kind, c.pusher * 10000 + expected_numbers[numbers]);
            EXPECT_EQ(s.row, 1);
            ++numbers;
        }
        EXPECT_EQ(numbers, 8);
        for (int i = 0; i < 8; ++i) EXPECT_LT(enemies[i].kind, 0) << i;
    }
}

TEST(Blocks, EnemyInTheCellAheadIsCrushedInTheFrameOfThePush) {
    struct Case {
        int kind, dir, offset;  // enemy one cell ahead of the block, offset pixels further right
        bool crushed;
    };
    const Case cases[] = {
        {2, dir_none, 0, true},   {2, dir_none, 14, true},
        {2, dir_none, 15, false}, {2, dir_left, 15, true},  // moving toward the block: one pixel nearer
        {3, dir_none, 15, false},  // the wider reach of kind 3 counts only on the block's own cell
    };
    for (const Case& c : cases) {
        reset_engine();
        corridor("#.B................");
        add_enemy(0, 3, 1, c.kind, c.dir);
        enemies[0].x += c.offset;
        push_block(0);
        update_sliding_blocks();
        EXPECT_EQ(enemies[0].kind < 0, c.crushed) << c.kind << " " << c.dir << " " << c.offset;
    }
}

TEST(Blocks, SlidingBlockStopsShots) {
    struct Case {
        int kind, kind_after;
    };
    for (const Case& c : {Case{1, 4}, Case{2, 0}, Case{3, 5}, Case{4, 4}, Case{5, 5}}) {
        reset_engine();
        corridor("#.B................");
        enemy_shots[0] = EnemyShot{3 * 16 + 11, 16 - 11, -4, 0, c.kind, 6};
        enemy_shots[1] = EnemyShot{9 * 16, 16, -4, 0, c.kind, 6};  // out of reach
        push_block(0);
        update_sliding_blocks();
        EXPECT_EQ(enemy_shots[0].kind, c.kind_after) << c.kind;
        EXPECT_EQ(enemy_shots[0].frame, c.kind == 1 || c.kind == 3 ? 0 : 6) << c.kind;
        EXPECT_EQ(enemy_shots[1].kind, c.kind);
    }
}

TEST(Blocks, SlidingBlockRunsOverTheOtherPlayerButNotThePusher) {
    struct Case {
        int timer;
        bool killed;
    };
    for (const Case& c : {Case{0, true}, Case{150, true}, Case{-50, false}}) {
        reset_engine(2);
        corridor("#.B................");
        place_player(1, 6, 1);
        players[1].timer = c.timer;
        push_block(0);
        for (int f = 0; f < 6; ++f) update_sliding_blocks();
        EXPECT_EQ(players[1].state == player_killed, c.killed) << c.timer;
        EXPECT_EQ(players[0].state, player_playing);
    }
}

TEST(Blocks, NinthPushFindsNoFreeSlot) {
    reset_engine();
    load_grid({"####################", "#.B................#", "####################"});
    place_player(0, 1, 1, dir_right);
    for (SlidingBlock& s : sliding_blocks) s = SlidingBlock{15, 10, 0, 1, 0, 200, 0};
    push_block(0);
    EXPECT_EQ(grid[cell_index(2, 1)].solid, 2);  // neither moves nor breaks
    for (const SlidingBlock& s : sliding_blocks) EXPECT_EQ(s.col, 15);
    EXPECT_EQ(item_slots[0].kind, 0);
    EXPECT_EQ(players[0].score, 0);
}

TEST(Blocks, StoppingBlockClearsItemsInItsFinalCellOnly) {
    reset_engine();
    corridor("#.B...#............");
    item_slots[0] = ItemSlot{4, 1, 20, 10};  // passed through: stays
    item_slots[1] = ItemSlot{5, 1, 20, 10};  // final cell: goes
    item_slots[2] = ItemSlot{5, 1, 99, 3};   // debris there too
    item_slots[3] = ItemSlot{5, 2, 20, 10};  // another cell
    game.items_on_field = 3;
    push_block(0);
    for (int f = 0; f < 5; ++f) update_sliding_blocks();
    EXPECT_EQ(sliding_blocks[0].col, -1);
    EXPECT_EQ(grid[cell_index(5, 1)].solid, 2);
    EXPECT_EQ(item_slots[0].kind, 20);
    EXPECT_EQ(item_slots[1].kind, 0);
    EXPECT_EQ(item_slots[2].kind, 0);
    EXPECT_EQ(item_slots[3].kind, 20);
    EXPECT_EQ(game.items_on_field, 3);
}

TEST(Blocks, PushesAtTheEdgeOfTheGridTreatTheOutsideAsWall) {
    struct Case {
        int col, row, dir;
    };
    // Open grid everywhere: blocks on the border are pushed outward and break.
    for (const Case& c : {Case{18, 5, dir_right}, Case{1, 5, dir_left}, Case{5, 1, dir_up}, Case{5, 10, dir_down}}) {
        reset_engine();
        for (Cell& cell : grid) cell = Cell{0, 0, 0, 0};
        place_player(0, c.col, c.row, c.dir);
        const int bc = c.col + direction_dx[c.dir], br = c.row + direction_dy[c.dir];
        grid[cell_index(bc, br)].solid = cell_block;
        push_block(0);
        EXPECT_EQ(grid[cell_index(bc, br)].solid, 0);
        EXPECT_EQ(sliding_blocks[0].col, -1);
        // A player standing on the border pushing outward touches nothing.
        place_player(0, bc, br, c.dir);
        push_block(0);
        EXPECT_EQ(sliding_blocks[0].col, -1);
    }
}
