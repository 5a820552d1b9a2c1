// Frame-level tests of enemy shots: firing, stunning, killing, passing, bursts and bouncing.
#include "test_engine_fixture.h"

using namespace fixture;

// Shares one fixture with every test below: a single open corridor, so a shot at y 80 travels
// along row 5 between the walls.
class ShotTest : public ActorsTest {
  protected:
    void SetUp() override {
        ActorsTest::SetUp();
        // One corridor along row 5, columns 1 to 18; walls everywhere else.
        wall_everything();
        for (int c = 1; c <= 18; ++c) set_solid(c, 5, cell_open);
    }
};

TEST_F(ShotTest, FireShotTakesTheEnemysKindAndDirection) {
    struct Case {
        int enemy_kind, dir, shot_kind, dx, dy;
    };
    const Case cases[] = {{4, 0, 1, 0, 8}, {5, 1, 2, -4, 0}, {7, 2, 3, 0, -4}, {7, 3, 3, 4, 0}, {6, 3, 0, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.enemy_kind);
        // Each case runs SetUp again, so shots and enemies left over from the previous case are
        // cleared.
        SetUp();
        enemy_shots[0].kind = 4;  // busy: the next free slot is taken
        Enemy& e = place_enemy(3, c.enemy_kind, 6, 5, c.dir);
        fire_shot(3);
        // Slot 1 is checked because slot 0 was marked busy.
        const EnemyShot& s = enemy_shots[1];
        EXPECT_EQ(s.kind, c.shot_kind);
        // Enemy kind 6 fires nothing, so only the empty kind is checked; every other case expects
        // the shot to start one step from the enemy and to step the same way each frame.
        if (c.shot_kind == 0) continue;
        EXPECT_EQ(s.dx, c.dx);
        EXPECT_EQ(s.dy, c.dy);
        EXPECT_EQ(s.x, e.x + c.dx);
        EXPECT_EQ(s.y, e.y + c.dy);
        EXPECT_EQ(s.frame, 0);
    }
}

TEST_F(ShotTest, AllSlotsBusyFiresNothing) {
    for (EnemyShot& s : enemy_shots) s = EnemyShot{1, 2, 3, 4, 5, 1};
    place_enemy(0, 4, 6, 5, dir_right);
    fire_shot(0);
    for (const EnemyShot& s : enemy_shots) {
        // Every slot keeps its old kind and x, so a full table overwrites nothing.
        EXPECT_EQ(s.kind, 5);
        EXPECT_EQ(s.x, 1);
    }
}

TEST_F(ShotTest, ShotMeetsAPlayer) {
    struct Case {
        const char* what;
        int kind, dx, start_x, player_x, player_timer;
        int state_after, timer_after, shot_after, shot_x_after;
    };
    // A player timer above zero means stunned and below zero means invulnerable; both let the shot
    // through. A shot that passes turns into a burst at x 288, kind 4 from kind 1 and kind 5 from
    // kind 3.
    const Case cases[] = {
        {"fast shot stuns", 1, 8, 32, 160, 0, player_playing, 120, 0, -1},
        {"fast shot passes a stunned player", 1, 8, 32, 160, 50, player_playing, 50, 4, 288},
        {"fast shot passes an invulnerable player", 1, 8, 32, 160, -30, player_playing, -30, 4, 288},
        {"fast shot kills on the wall frame", 1, 8, 280, 288, 0, player_killed, 201, 0, -1},
        {"shot kills", 3, 4, 32, 160, 0, player_killed, 201, 0, -1},
        {"shot passes a stunned player", 3, 4, 32, 160, 80, player_playing, 80, 5, 288},
        {"bouncing shot kills", 2, 4, 32, 160, 0, player_killed, 201, 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        place_player(0, 1, 5);
        players[0].x = c.player_x;
        players[0].timer = c.player_timer;
        EnemyShot& s = enemy_shots[0];
        s = EnemyShot{c.start_x, 80, c.dx, 0, c.kind, 0};
        // Updates until the shot changes kind (hit, freed or burst), capped at 100 frames.
        for (int f = 0; f < 100 && s.kind == c.kind; ++f) update_shots();
        EXPECT_EQ(players[0].state, c.state_after);
        EXPECT_EQ(players[0].timer, c.timer_after);
        EXPECT_EQ(s.kind, c.shot_after);
        // A negative expected x means the shot's position is not checked.
        if (c.shot_x_after >= 0) {
            EXPECT_EQ(s.x, c.shot_x_after);
        }
    }
}

TEST_F(ShotTest, BurstsLastUntilFrameSix) {
    enemy_shots[0] = EnemyShot{64, 80, 8, 0, 4, 1};
    enemy_shots[1] = EnemyShot{64, 80, 4, 0, 5, 1};
    // Both bursts start at frame 1 and four updates leave them alive; the fifth update frees both.
    for (int f = 0; f < 4; ++f) update_shots();
    EXPECT_EQ(enemy_shots[0].kind, 4);
    EXPECT_EQ(enemy_shots[1].kind, 5);
    update_shots();
    EXPECT_EQ(enemy_shots[0].kind, 0);
    EXPECT_EQ(enemy_shots[1].kind, 0);
}

// Worked turns: from x 48 at 4 a frame, the shot reaches 288 after (288 − 48) / 4 = 60 frames,
// then 16 after 272 / 4 = 68 more, which is 128, then 288 again after 68 more, which is 196.
TEST_F(ShotTest, BouncingShotLivesTwoHundredFrames) {
    EnemyShot& s = enemy_shots[0];
    s = EnemyShot{48, 80, 4, 0, 2, 0};
    int turns = 0;
    for (int f = 1; f <= 200; ++f) {
        const int dx = s.dx;
        update_shots();
        ASSERT_EQ(s.kind, 2) << "frame " << f;
        ASSERT_GE(s.x, 16);
        ASSERT_LE(s.x, 288);
        if (s.dx != dx) ++turns;
    }
    EXPECT_EQ(turns, 3);  // at frames 60, 128 and 196
    EXPECT_EQ(s.frame, 200);
    update_shots();
    EXPECT_EQ(s.kind, 0);
}

TEST_F(ShotTest, BouncingShotStillKillsInTheFrameItIsFreed) {
    struct Case {
        int frame, player_timer;
        int state_after;
    } cases[] = {
        {200, 0, player_killed},    // the 201st frame: freed, and the touch still counts
        {200, 50, player_playing},  // a stunned player is not touched
        {199, 0, player_killed},    // the last frame of its life
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frame);
        SetUp();
        place_player(0, 5, 5);
        players[0].timer = c.player_timer;
        enemy_shots[0] = EnemyShot{76, 80, 4, 0, 2, c.frame};  // reaches the player at x 80
        update_shots();
        EXPECT_EQ(players[0].state, c.state_after);
        // The shot is expected freed when it was at age 200 or when it killed; otherwise it stays
        // kind 2.
        EXPECT_EQ(enemy_shots[0].kind, c.frame == 200 || c.state_after == player_killed ? 0 : 2);
    }
}
