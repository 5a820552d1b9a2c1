// The game's one record and the shared game operations: finding players, targets, facing, item slots, extra lives, deaths, grid edges.
#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

#include "game/random.h"
#include "test_engine_fixture.h"

using namespace fixture;

// Direction index d maps to (dx, dy) as 0 down, 1 left, 2 up, 3 right and 4 none, so index 4 moves
// nothing.
TEST(GameState, DirectionTablesAndCellIndex) {
    const int dx[5] = {0, -1, 0, 1, 0};
    const int dy[5] = {1, 0, -1, 0, 0};
    for (int d = 0; d < 5; ++d) {
        EXPECT_EQ(direction_dx[d], dx[d]);
        EXPECT_EQ(direction_dy[d], dy[d]);
    }
    // A cell index is row * 20 + col: (19, 11) gives 11 * 20 + 19 = 239 and (3, 2) gives 43.
    EXPECT_EQ(cell_index(19, 11), 239);
    EXPECT_EQ(cell_index(3, 2), 43);
}

TEST(GameState, CellsOutsideTheGridReadAsWallsAndAreNeverWritten) {
    reset_engine();
    load_grid({"...................."});
    // Each pair lies past one edge of the 20 x 12 grid: column -1 or 20, or row -1 or 12.
    for (auto [col, row] : {std::pair{-1, 0}, {20, 0}, {0, -1}, {0, 12}, {-5, 40}}) {
        EXPECT_EQ(cell_solid(col, row), 1) << col << "," << row;
        EXPECT_EQ(cell_ptr(col, row), nullptr);
    }
    EXPECT_EQ(cell_solid(0, 0), 0);
}

TEST(GameState, PlayerAtFindsOnlyPlayingReachablePlayers) {
    struct Case {
        int state, timer, dx, dy;
        int expected;
    };
    // place_player puts the player on cell (5, 5), which is pixel (80, 80); an offset of 11 is
    // still found and 12 is not, so the reach ends between them.
    const Case cases[] = {
        {player_playing, 0, 11, -11, 0},                                  // edge of the reach
        {player_playing, 0, 12, 0, -1},                                   // just out of reach
        {player_playing, 150, 0, 0, 0},                                   // stunned players are found
        {player_playing, 200, 0, 0, 0},  {player_playing, -1, 0, 0, -1},  // invulnerable
        {player_killed, 201, 0, 0, -1},  {player_dead, 0, 0, 0, -1},     {player_out, 0, 0, 0, -1},
    };
    for (const Case& c : cases) {
        reset_engine();
        place_player(0, 5, 5);
        players[0].state = c.state;
        players[0].timer = c.timer;
        EXPECT_EQ(player_at(80 + c.dx, 80 + c.dy), c.expected)
            << "state " << c.state << " timer " << c.timer << " d " << c.dx << "," << c.dy;
    }
}

TEST(GameState, NearestPlayer) {
    struct Case {
        int players, col0, col1, state0, state1, expected;
    };
    // The query point is column 5: columns 3 and 7 are both two cells away, and that tie goes to
    // player 1.
    const Case cases[] = {
        {1, 9, 1, player_playing, player_killed, 0},  // one player: always 0
        {2, 6, 1, player_playing, player_playing, 0}, {2, 1, 6, player_playing, player_playing, 1},
        {2, 3, 7, player_playing, player_playing, 1},  // equal distance picks the second player
        {2, 6, 1, player_dead, player_playing, 1},     // nearer one dead: the other
        {2, 6, 1, player_dead, player_dead, 1},        // both dead: still the other one
        {2, 1, 6, player_playing, player_out, 0},
    };
    for (const Case& c : cases) {
        reset_engine(c.players);
        place_player(0, c.col0, 5);
        place_player(1, c.col1, 5);
        players[0].state = c.state0;
        players[1].state = c.state1;
        EXPECT_EQ(nearest_player(5, 5), c.expected) << c.col0 << " " << c.col1;
    }
}

TEST(GameState, EnemyFacesPlayer) {
    struct Case {
        int ex, ey, dir;
        bool expected;
    };
    // The player stands at (80, 80).
    const Case cases[] = {
        {112, 80, dir_left, true}, {112, 80, dir_right, false}, {48, 80, dir_right, true},  {80, 112, dir_up, true},
        {80, 48, dir_down, true},  {80, 48, dir_up, false},     {112, 81, dir_left, false},  // one pixel off the row
        {80, 80, dir_left, false},                                                           // same position
    };
    for (const Case& c : cases) {
        reset_engine();
        place_player(0, 5, 5);
        enemies[0].x = c.ex;
        enemies[0].y = c.ey;
        enemies[0].dir = c.dir;
        enemies[0].kind = enemy_gunner;
        EXPECT_EQ(enemy_faces_player(0, 0), c.expected) << c.ex << "," << c.ey << " dir " << c.dir;
    }
}

TEST(GameState, FreeItemSlotTakesTheFirstFreeOrTheLast) {
    reset_engine();
    EXPECT_EQ(free_item_slot(), 0);
    // Any nonzero kind, even the unlisted 99, marks a slot as taken, so the first free slot here
    // is 2.
    item_slots[0].kind = item_letter_s;
    item_slots[1].kind = 99;
    EXPECT_EQ(free_item_slot(), 2);
    for (ItemSlot& s : item_slots) s.kind = item_letter_b;
    // With every slot taken, the last index, 47, is returned rather than a failure value.
    EXPECT_EQ(free_item_slot(), 47);
}

TEST(GameState, CheckExtraLifeGivesOneLifePerCall) {
    struct Step {
        int score, lives, next_life;
    };
    reset_engine();
    // 30000 exactly: a life and the next threshold 100000; a jump past 100000 gives one life per call.
    const Step steps[] = {
        {29999, 3, 30000}, {30000, 4, 100000}, {250000, 5, 200000}, {250000, 6, 300000}, {250000, 6, 300000}};
    for (const Step& s : steps) {
        players[0].score = s.score;
        check_extra_life(0);
        EXPECT_EQ(players[0].lives, s.lives) << s.score;
        EXPECT_EQ(players[0].next_life, s.next_life) << s.score;
        EXPECT_EQ(players[0].score, s.score);
    }
}

TEST(GameState, KillPlayerStartsTheFallAndRecordsTheLastStage) {
    struct Case {
        int lives, lives_after, stage_reached;
    };
    const Case cases[] = {{2, 1, 0}, {0, -1, 2 * 5 + 3}};
    for (const Case& c : cases) {
        reset_engine();
        game.area = 2;
        game.stage = 3;
        place_player(0, 5, 5, dir_left);
        players[0].lives = c.lives;
        players[0].speed = 4;
        kill_player(0);
        EXPECT_EQ(players[0].state, player_killed);
        // Timer 201 and dir -8 begin the death fall, which starts by rising 8 pixels.
        EXPECT_EQ(players[0].timer, 201);
        EXPECT_EQ(players[0].dir, -8);
        EXPECT_EQ(players[0].speed, 2);
        EXPECT_EQ(players[0].lives, c.lives_after);
        // stage_reached is written only when lives drop below zero, as area * 5 + stage = 2 * 5 +
        // 3 = 13. With lives left it stays 0.
        EXPECT_EQ(players[0].stage_reached, c.stage_reached);
    }
}

TEST(GameState, RandomSourceIsReplaceableAndReseedingRepeatsTheSequence) {
    random_source = nullptr;
    wall_clock_source = fixed_clock;
    // With a fixed clock, two reseeds start the generator at the same point, so the first two
    // draws repeat.
    reseed_random_from_clock();
    const int a = random_int(), b = random_int();
    reseed_random_from_clock();
    EXPECT_EQ(random_int(), a);
    EXPECT_EQ(random_int(), b);
    for (int i = 0; i < 1000; ++i) {
        int v = random_int();
        ASSERT_GE(v, 0);
        ASSERT_LE(v, random_max);
    }
    random_source = scripted_random;
    script_randoms({7, -3});
    // The scripted 7 gives 7 % 5 = 2, and the scripted -3 that follows still comes out
    // non-negative.
    EXPECT_EQ(random_below(5), 2);
    EXPECT_GE(random_int(), 0);
    random_source = nullptr;
    wall_clock_source = nullptr;
}

namespace {

// Counts the fields for_each_field lists, flips one byte of field number `target`, and marks the
// bytes each field covers.
struct FieldWalk {
    const GameState* base = nullptr;
    int target = -1;
    int count = 0;
    std::vector<int>* covered = nullptr;
    template <class T>
    void operator()(T& v) {
        // The field is viewed as raw bytes so that one routine can flip and mark fields of any
        // type.
        auto* bytes = reinterpret_cast<unsigned char*>(&v);
        // The flip hits the field's last byte with 0x5a, which changes its value whatever the
        // field's width.
        if (count++ == target) bytes[sizeof v - 1] ^= 0x5a;
        if (covered) {
            // The offset is measured from base, so covered must be indexed by bytes of the same
            // record that was walked.
            const size_t at = static_cast<size_t>(bytes - reinterpret_cast<const unsigned char*>(base));
            for (size_t i = 0; i < sizeof v; ++i) (*covered)[at + i] += 1;
        }
    }
};

}  // namespace

// The record is the whole game: the field list covers every byte but padding once, a change of
// any field changes the hash, an assignment carries every field, and a clear frees every slot.
TEST(GameState, OneRecordCopiedHashedAndClearedWhole) {
    GameState s{};
    std::vector<int> covered(sizeof(GameState), 0);
    FieldWalk walk{&s, -1, 0, &covered};
    for_each_field(s, walk);
    int uncovered = 0;
    for (size_t i = 0; i < covered.size(); ++i) {
        EXPECT_LE(covered[i], 1) << "byte " << i << " listed twice";
        if (covered[i] == 0) {
            ++uncovered;
            EXPECT_GE(i, offsetof(GameState, players)) << "byte " << i;
            EXPECT_LT(i, offsetof(GameState, players) + sizeof s.players) << "only players have padding";
        }
    }
    // Every byte left unlisted lies inside the players array, and there are exactly two per
    // player, so any other gap or overlap fails the check.
    EXPECT_EQ(uncovered, 2 * max_players);

    const uint64_t plain = game_state_hash(s);
    // Each field is flipped in its own copy. A changed hash shows that the hash reads that field,
    // and an equal hash after assignment shows that the copy carries it.
    for (int f = 0; f < walk.count; ++f) {
        GameState changed = s;
        FieldWalk flip{&changed, f, 0, nullptr};
        for_each_field(changed, flip);
        EXPECT_NE(game_state_hash(changed), plain) << "field " << f;
        GameState copy = s;
        copy = changed;
        EXPECT_EQ(game_state_hash(copy), game_state_hash(changed)) << "field " << f;
    }

    // The record is first dirtied across game, players, blocks, clock and flags, so that the clear
    // has something to undo in each part.
    reset_engine();
    seed_random(77);
    const uint32_t generator = random_generator_state();
    game.phase = 12;
    players[1].score = 500;
    sliding_blocks[2] = SlidingBlock{3, 3, 1, 0, 0, 200, 0};
    stage_time = 9;
    clock_running = 1;
    hurry_up_shown = 1;
    clear_game_state();
    GameState fresh{};
    // The generator state is the one value that survives a clear, so the fresh record is given it
    // before the hashes are compared.
    fresh.random_state = generator;
    EXPECT_EQ(game_state_hash(), game_state_hash(fresh)) << "a clear keeps only the generator";
    for (const SlidingBlock& b : sliding_blocks) EXPECT_EQ(b.col, -1);
}
