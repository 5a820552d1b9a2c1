// Frame-level tests of the stage clock events: the hurry-up warning, the potion time-out and chasers.
#include <cmath>

#include "test_engine_fixture.h"

using namespace fixture;

// ClockTest adds nothing to ActorsTest and only groups these tests under their own name.
class ClockTest : public ActorsTest {};

TEST_F(ClockTest, HurryUpOncePerPassOfFifteen) {
    struct Case {
        int phase;
        std::vector<int> times;
        int warnings;
    };
    // The times are fed in turn, and a warning comes each time the clock reaches 15 from another
    // value: 15,15,15 warns once, 15,14,15 warns twice, and 16,14 skips 15 and never warns; phase
    // -300 warns, while -501 and 200 do not.
    const Case cases[] = {
        {0, {15, 15, 15}, 1}, {0, {15, 14, 15}, 2}, {-300, {15}, 1}, {-501, {15}, 0}, {200, {15}, 0}, {0, {16, 14}, 0},
    };
    place_player(0, 3, 3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.phase);
        game.phase = c.phase;
        // One update at 99 clears the state left by the previous case before counting starts.
        stage_time = 99;
        update_clock_events();
        const int before = hurry_up_warnings;
        for (int t : c.times) {
            stage_time = t;
            update_clock_events();
        }
        EXPECT_EQ(hurry_up_warnings - before, c.warnings);
    }
}

TEST_F(ClockTest, EveryStageStartMayWarnAgain) {
    // A game left during its warning (Escape), then a new one whose first stage starts at 15.
    static World world;
    static Area area;
    world = World{};
    area = Area{};
    world.area_count = 1;
    world.areas = &area;
    area.stages[0].time = 15;
    area.stages[0].player_start[0][0] = 48;
    area.stages[0].player_start[0][1] = 48;
    current_world = &world;
    place_player(0, 3, 3);
    stage_time = 15;
    update_clock_events();
    const int before = hurry_up_warnings;
    // setup_stage restarts the clock at the stage's time of 15, and the next update warns again
    // even though the last update before it was also at 15.
    setup_stage(0, 0);
    ASSERT_EQ(stage_time, 15);
    update_clock_events();
    EXPECT_EQ(hurry_up_warnings - before, 1);
    // current_world is cleared so the global does not keep pointing at this test's static world.
    current_world = nullptr;
}

TEST_F(ClockTest, PotionBonusRunsOutWithoutBonus) {
    game.phase = phase_potion_bonus;
    game.mode = mode_potion;
    stage_time = 0;
    place_player(0, 3, 3);
    update_clock_events();
    // Time 0 during the potion bonus ends that phase and adds no score.
    EXPECT_EQ(game.phase, phase_potion_over);
    EXPECT_EQ(players[0].score, 0);
}

TEST_F(ClockTest, ChasersStartOnACircleAroundTheScreen) {
    for (int count : {1, 2}) {
        SCOPED_TRACE(count);
        // SetUp is run again so each player count starts from a fresh fixture.
        SetUp();
        random_source = nullptr;
        game.player_count = count;
        // chasers[1] is filled with a marker, and a frame of 9 that survives shows no chaser was
        // placed for an absent second player.
        chasers[1] = Chaser{-1, -1, 9, 9};
        stage_time = 0;
        update_clock_events();
        for (int j = 0; j < 2; ++j) {
            const Chaser& ch = chasers[j];
            if (j >= count) {
                EXPECT_EQ(ch.frame, 9) << "no chaser for a player not in the game";
                continue;
            }
            // Each placed chaser lies 200 pixels from (160,100), starts at speed 0.5 and uses a
            // frame from 0 to 2.
            EXPECT_NEAR(std::hypot(ch.x - 160.0, ch.y - 100.0), 200.0, 0.01);
            EXPECT_FLOAT_EQ(ch.speed, 0.5f);
            EXPECT_GE(ch.frame, 0);
            EXPECT_LE(ch.frame, 2);
        }
    }
}

TEST_F(ClockTest, ChasersSpeedUpByTwoHundredthsPerFrame) {
    game.player_count = 2;
    place_player(0, 3, 3);
    place_player(1, 5, 3);
    stage_time = 0;
    update_clock_events();
    update_clock_events();  // the same second: placed again at 0.5
    EXPECT_FLOAT_EQ(chasers[0].speed, 0.5f);
    // From time -1 on, each update adds 0.02, so one frame gives 0.52 and nine more give 0.5 + 10
    // × 0.02 = 0.70 for both chasers.
    stage_time = -1;
    update_clock_events();
    EXPECT_NEAR(chasers[0].speed, 0.52f, 1e-5);
    for (int f = 0; f < 9; ++f) update_clock_events();
    EXPECT_NEAR(chasers[0].speed, 0.70f, 1e-5);
    EXPECT_NEAR(chasers[1].speed, 0.70f, 1e-5);
}

TEST_F(ClockTest, ChaserMovesTowardItsPlayer) {
    place_player(0, 5, 5);
    chasers[0] = Chaser{130.0f, 40.0f, 3, 0.5f};
    // The player at tile (5,5) stands at (80,80); the chaser moves by its full speed on each axis,
    // 130 to 129.5 and 40 to 40.5, not along the diagonal, and frame 3 becomes 0.
    stage_time = -2;
    update_chasers();
    EXPECT_FLOAT_EQ(chasers[0].x, 129.5f);
    EXPECT_FLOAT_EQ(chasers[0].y, 40.5f);
    EXPECT_EQ(chasers[0].frame, 0);
}

TEST_F(ClockTest, ChaserTouch) {
    struct Case {
        int time, phase;
        float dx, dy;
        int timer, state;
        bool killed;
    };
    // A touch needs both offsets within 11 pixels while 12 misses, so the reach is a square; a
    // timer of -50 gives no protection, a dead player is not hit, and time 0 already counts as run
    // out.
    const Case cases[] = {
        {-1, 0, 11, 0, 0, player_playing, true},    {-1, 0, 12, 0, 0, player_playing, false},
        {-1, 0, 0, -11, 0, player_playing, true},   {-1, 0, 0, 12, 0, player_playing, false},
        {-1, 0, -11, -11, 0, player_playing, true}, {-1, 0, -12, 5, 0, player_playing, false},
        {-1, 0, 1, 1, -50, player_playing, true},  // invulnerable or not
        {-1, 0, 1, 1, 0, player_dead, false},       {0, -500, 1, 1, 0, player_playing, true},
        {1, 0, 1, 1, 0, player_playing, false},      // the clock has not run out
        {-1, 200, 1, 1, 0, player_playing, false},   // the stage is ending
        {-1, -501, 1, 1, 0, player_playing, false},  // potion bonus
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dx << "," << c.dy << " time " << c.time << " phase " << c.phase);
        SetUp();
        place_player(0, 6, 6);
        players[0].timer = c.timer;
        players[0].state = c.state;
        stage_time = c.time;
        game.phase = c.phase;
        // With speed 0 the chaser stays where it was placed, so the touch check sees the exact
        // offset.
        chasers[0] = Chaser{96 + c.dx, 96 + c.dy, 0, 0.0f};
        update_chasers();
        // A kill shows as players[0].timer set to 201.
        EXPECT_EQ(players[0].timer == 201, c.killed);
    }
}
