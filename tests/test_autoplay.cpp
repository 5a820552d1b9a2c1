// Tests of the computer players: the skilled player's games replay through the plain engine, the same seed gives the same game, it clears what can be cleared and can lose, and the curve's figures.
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "../tools/autoplay/autoplay.h"
#include "../tools/common/wall_watch.h"
#include "game/actors.h"
#include "game/game.h"
#include "game/game_state.h"
#include "game/headless.h"
#include "gfx/gfx.h"
#include "shell/shell.h"
#include "test_support.h"
#include "world/world_file.h"

namespace {

using test_support::RoomWorld;

// Stages drawn as 12 rows of 20 characters: '#' wall, 'o' block, '.' open, '1'..'7' an enemy of
// that kind (a flyer starts down-right), 'P' the first player's start.
void lay_out(RoomWorld& w, int s, const char* const rows[12], int time) {
    Stage& st = w.stage(s);
    std::memset(st.enemies, 0, sizeof st.enemies);
    int enemy = 0;
    for (int row = 0; row < 12; ++row)
        for (int col = 0; col < 20; ++col) {
            const char c = rows[row][col];
            w.cell(s, col, row) = Cell{0, 1, static_cast<int8_t>(c == '#' ? 1 : c == 'o' ? 2 : 0), 0};
            if (c >= '1' && c <= '7' && enemy < 16) {
                EnemyEntry& e = st.enemies[enemy++];
                e.x = col * 16;
                e.y = row * 16;
                e.kind = c - '0';
                e.dir = dir_none;
                e.frame_step = 1;
                if (c == '3') {
                    e.vx = 2;  // a flyer's speeds
                    e.vy = 2;
                    e.dir = 3;
                }
            }
            if (c == 'P') {
                st.player_start[0][0] = st.player_start[1][0] = col * 16;
                st.player_start[0][1] = st.player_start[1][1] = row * 16;
            }
        }
    st.time = time;
}

// Blocks in rows and three walkers: a stage a good player clears.
const char* const blocks_and_walkers[12] = {
    "####################", "#P.....o.......o...#", "#..o.........o.....#", "#.....o...1....o...#",
    "#.o.......o........#", "#....o.......o..o..#", "#..o....1.....o....#", "#.......o..o.......#",
    "#.o..o........o..1.#", "#.........o.....o..#", "#....o.......o.....#", "####################",
};
// Shooters, a flyer and runners among the blocks: a busy stage for the replay.
const char* const busy[12] = {
    "####################", "#P.....o...7...o...#", "#..o.........o.....#", "#.....o...4....o...#",
    "#.o.......o......6.#", "#....o.......o..o..#", "#..o....3.....o....#", "#.......o..o...5...#",
    "#.o..o........o....#", "#.........o.....o..#", "#..2.o.......o..7..#", "####################",
};
// Not a block to push and six runners: no player can win here.
const char* const hopeless[12] = {
    "####################", "#P.................#", "#..................#", "#..................#",
    "#..........6.....6.#", "#..................#", "#......6...........#", "#..........6.....6.#",
    "#..................#", "#.....6............#", "#..................#", "####################",
};

// A flyer boxed in at the foot of a one-cell shaft stands still, and no block lies in the shaft:
// a block has to be pushed along row 3 to the shaft's mouth first, then down it.
const char* const boxed_flyer[12] = {
    "####################", "#P.................#", "#..................#", "#........#.....o...#",
    "#........#.#.......#", "#........#.#.......#", "#........#3#.......#", "#........###.......#",
    "#..................#", "#..................#", "#..................#", "####################",
};
// A flyer boxed in a one-cell passage between pairs of blocks: no block slides to it until the
// first block of a pair is broken against the second.
const char* const flyer_between_blocks[12] = {
    "####################", "#P.................#", "#..................#", "#..................#",
    "#....########......#", "#....oo...3oo......#", "#....########......#", "#..................#",
    "#..................#", "#..................#", "#..................#", "####################",
};

class Autoplay : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        setenv("SDL_VIDEODRIVER", "dummy", 0);
        ASSERT_TRUE(create_screen_surface());
    }
    void SetUp() override {
        lay_out(world, 0, blocks_and_walkers, 120);
        lay_out(world, 1, busy, 120);
        lay_out(world, 2, hopeless, 40);
        lay_out(world, 3, boxed_flyer, 60);
        lay_out(world, 4, flyer_between_blocks, 60);
        current_world = &world.world;
    }
    void TearDown() override { current_world = nullptr; }
    RoomWorld world;
};

// Replays the recorded controls through the engine alone, attempt after attempt as the engine
// judges them, and compares every frame's records with the recording.
void expect_replays(int area, int stage, int seed, int players, const RunRecord& rec, int warnings_before) {
    hurry_up_warnings = warnings_before;  // a count since the program started, part of the records
    start_headless(run_base_seconds(seed), run_generator_seed(seed));
    headless_drawing = false;
    ASSERT_TRUE(headless_new_game(mode_normal, area, stage, players));
    const size_t frames = rec.hashes.size();
    ASSERT_GT(frames, 0u);
    for (size_t f = 0; f < frames; ++f) {
        const StepResult r = headless_step(rec.masks[2 * f], rec.masks[2 * f + 1]);
        ASSERT_EQ(game_state_hash(), rec.hashes[f]) << "the replay leaves the game at frame " << f;
        if (r.stage_over && r.outcome == stage_lost) headless_setup_stage(area, stage);
    }
    stop_headless();
}

// The skilled player acts only through the key masks: fed to the plain engine, they give the same
// game frame for frame, for one player and for two, winning or losing.
TEST_F(Autoplay, SkilledGamesReplayThroughThePlainEngine) {
    struct Case {
        int stage, seed, players;
    } cases[] = {{0, 1, 1}, {1, 2, 1}, {1, 3, 2}, {2, 0, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "stage " << c.stage << " seed " << c.seed << " players " << c.players);
        RunOptions opt;
        opt.players = c.players;
        opt.frames = 3000;
        RunRecord rec;
        const int warnings_before = hurry_up_warnings;
        const StageRun run = play_stage_run(0, c.stage, c.seed, opt, &rec);
        ASSERT_EQ(rec.masks.size(), 2 * rec.hashes.size());
        EXPECT_DOUBLE_EQ(run.seconds, rec.hashes.size() * 0.034);
        int pressed = 0;
        for (uint8_t m : rec.masks) pressed += m != 0;
        EXPECT_GT(pressed, 0) << "the player pressed keys";
        expect_replays(0, c.stage, c.seed, c.players, rec, warnings_before);
    }
}

// The same seed gives the same game; another seed another one.
TEST_F(Autoplay, SameSeedSameGame) {
    RunOptions opt;
    opt.frames = 2500;
    RunRecord a, b, c;
    const StageRun ra = play_stage_run(0, 1, 5, opt, &a);
    const StageRun rb = play_stage_run(0, 1, 5, opt, &b);
    play_stage_run(0, 1, 6, opt, &c);
    EXPECT_EQ(a.masks, b.masks);
    EXPECT_EQ(a.hashes, b.hashes);
    EXPECT_EQ(ra.cleared, rb.cleared);
    EXPECT_EQ(ra.lives_lost, rb.lives_lost);
    EXPECT_EQ(ra.kills, rb.kills);
    EXPECT_NE(a.hashes, c.hashes);
}

// A stage a good player clears is cleared without a life lost, every seed; a stage no player
// can win is lost with every life, and it still plays to the end.
TEST_F(Autoplay, ClearsWhatCanBeClearedAndCanLose) {
    for (int seed = 0; seed < 4; ++seed) {
        SCOPED_TRACE(seed);
        const StageRun won = play_stage_run(0, 0, seed, RunOptions{});
        EXPECT_TRUE(won.cleared);
        EXPECT_EQ(won.kills, 3);
        EXPECT_EQ(won.lives_lost, 0);
        const StageRun lost = play_stage_run(0, 2, seed, RunOptions{});
        EXPECT_FALSE(lost.cleared);
        EXPECT_EQ(lost.lives_lost, 4);
        EXPECT_FALSE(lost.frame_limit);
    }
}

// An enemy that stands where no block's lane reaches it is killed by two pushes: one that lines
// a block up with it (or breaks the block in front of one that is), one that slides the block
// into it.
TEST_F(Autoplay, LinesABlockUpForAStandingEnemy) {
    for (int stage : {3, 4})
    for (int seed = 0; seed < 3; ++seed) {
        SCOPED_TRACE(stage);
        SCOPED_TRACE(seed);
        const StageRun run = play_stage_run(0, stage, seed, RunOptions{});
        EXPECT_TRUE(run.cleared);
        EXPECT_EQ(run.kills, 1);
        EXPECT_EQ(run.lives_lost, 0);
        EXPECT_LT(run.clear_seconds, 30.0);
    }
}

// The idle player presses nothing: a walker on its row reaches it once the start's shield is
// gone; the first life lost is timed from the start of the stage.
TEST_F(Autoplay, IdlePlayerStandsStill) {
    const char* const lane[12] = {
        "####################", "#P...............1.#", "####################", "####################",
        "####################", "####################", "####################", "####################",
        "####################", "####################", "####################", "####################",
    };
    lay_out(world, 3, lane, 99);
    RunOptions idle;
    idle.who = Autoplayer::idle;
    idle.until_first_death = true;
    RunRecord rec;
    const StageRun r = play_stage_run(0, 3, 0, idle, &rec);
    for (uint8_t m : rec.masks) ASSERT_EQ(m, 0);
    EXPECT_EQ(r.lives_lost, 1);
    // 15 cells at one pixel a frame at most, and the shield of the first 120 frames.
    EXPECT_GE(r.first_death_seconds, 120 * 0.034);
    EXPECT_LE(r.first_death_seconds, 20.0);
    EXPECT_DOUBLE_EQ(r.first_death_seconds, r.seconds);
}

// What the world editor asks: the skilled player's clears and lives over the seeds, and how soon
// an idle player dies.
TEST_F(Autoplay, TryStage) {
    const StageTrial clear = try_stage(0, 0, 3);
    EXPECT_EQ(clear.runs, 3);
    EXPECT_EQ(clear.cleared, 3);
    EXPECT_EQ(clear.lives_lost, 0);
    EXPECT_TRUE(clear.idle_first_death < 0 || clear.idle_first_death > 4.0) << clear.idle_first_death;
    const StageTrial hopeless_trial = try_stage(0, 2, 2);
    EXPECT_EQ(hopeless_trial.cleared, 0);
    EXPECT_EQ(hopeless_trial.lives_lost, 8);
    EXPECT_GE(hopeless_trial.idle_first_death, 0.0);
    EXPECT_EQ(try_stage(3, 0, 2).runs, 0) << "a stage the world does not have is not played";
    EXPECT_EQ(try_stage(0, 5, 2).runs, 0);
}

// The novice player acts only through its keys as well, and looking leaves the game as it was.
TEST_F(Autoplay, NoviceGamesReplayThroughThePlainEngine) {
    struct Case {
        int stage, seed, players;
    } cases[] = {{0, 1, 1}, {1, 2, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "stage " << c.stage << " seed " << c.seed);
        RunOptions opt;
        opt.who = Autoplayer::novice;
        opt.players = c.players;
        opt.frames = 2500;
        RunRecord rec;
        const int warnings_before = hurry_up_warnings;
        play_stage_run(0, c.stage, c.seed, opt, &rec);
        int pressed = 0;
        for (uint8_t m : rec.masks) pressed += m != 0;
        EXPECT_GT(pressed, 0);
        expect_replays(0, c.stage, c.seed, c.players, rec, warnings_before);
    }
    start_headless(run_base_seconds(0), run_generator_seed(0));
    headless_drawing = false;
    ASSERT_TRUE(headless_new_game(mode_normal, 0, 1, 1));
    NovicePlayer np;
    reset_novice_player(&np, 1);
    for (int f = 0; f < 200; ++f) {
        const uint64_t before = game_state_hash();
        const int mask = novice_controls(&np, 0);
        ASSERT_EQ(game_state_hash(), before) << "frame " << f;
        headless_step(mask, 0);
    }
    stop_headless();
}

// It sees late: an enemy that steps into the lane of the block in front of it is pushed at
// exactly the delay later; the enemy is moved by hand, the game is not run.
TEST_F(Autoplay, NoviceSeesAQuarterOfASecondLate) {
    const char* const shaft[12] = {
        "####################", "#..................#", "#..................#", "#..................#",
        "#....P.............#", "#....o.............#", "#..................#", "#..................#",
        "#..................#", "#..................#", "#..............1...#", "####################",
    };
    lay_out(world, 3, shaft, 99);
    start_headless(run_base_seconds(0), run_generator_seed(0));
    headless_drawing = false;
    ASSERT_TRUE(headless_new_game(mode_normal, 0, 3, 1));
    NovicePlayer np;
    reset_novice_player(&np, 3);
    const int enters = 20;
    int pushed = -1;
    for (int f = 0; f < 60 && pushed < 0; ++f) {
        players[0].x = 5 * 16;  // it stays where it is: only its keys are looked at
        players[0].y = 4 * 16;
        players[0].dir = dir_down;
        players[0].action = action_ready;
        if (f == enters) {
            enemies[0].x = 5 * 16;  // into the lane below the block, four cells down
            enemies[0].y = 9 * 16;
        }
        if (novice_controls(&np, 0) == control_action) pushed = f;
    }
    stop_headless();
    EXPECT_EQ(pushed, enters + novice_delay_frames);
}

// It takes an item lying a few steps away, and it does not lie in wait: over a whole stage it
// never stands on one cell for two seconds while it could move.
TEST_F(Autoplay, NoviceTakesNearItemsAndKeepsMoving) {
    const char* const room[12] = {
        "####################", "#P.................#", "#..................#", "#....o.......o.....#",
        "#..................#", "#.........o........#", "#..o...............#", "#..............o...#",
        "#.......1..........#", "#..................#", "#..........o.......#", "####################",
    };
    lay_out(world, 3, room, 99);
    start_headless(run_base_seconds(2), run_generator_seed(2));
    headless_drawing = false;
    ASSERT_TRUE(headless_new_game(mode_normal, 0, 3, 1));
    item_slots[0] = ItemSlot{};
    item_slots[0].col = 4;
    item_slots[0].row = 1;
    item_slots[0].kind = item_fruit_first;
    ++game.items_on_field;
    NovicePlayer np;
    reset_novice_player(&np, 5);
    int taken = -1, still = 0, longest_still = 0, last_x = -1, last_y = -1;
    for (int f = 0; f < 1500; ++f) {
        const int mask = novice_controls(&np, 0);
        const StepResult r = headless_step(mask, 0);
        if (taken < 0 && item_slots[0].kind != item_fruit_first) taken = f;
        const Player& pl = players[0];
        if (pl.state == player_playing && game.phase <= phase_play && pl.x == last_x && pl.y == last_y) ++still;
        else still = 0;
        longest_still = std::max(longest_still, still);
        last_x = pl.x;
        last_y = pl.y;
        if (r.stage_over) break;
    }
    stop_headless();
    EXPECT_GE(taken, 0) << "the fruit three steps away";
    EXPECT_LT(taken, 60);
    EXPECT_LT(longest_still, 60) << "frames on one cell";
}

// Every figure of two runs is the same.
void expect_same_run(const StageRun& a, const StageRun& b) {
    EXPECT_EQ(a.cleared, b.cleared);
    EXPECT_EQ(a.clear_seconds, b.clear_seconds);
    EXPECT_EQ(a.kills, b.kills);
    EXPECT_EQ(a.lives_lost, b.lives_lost);
    EXPECT_EQ(a.items, b.items);
    EXPECT_EQ(a.clock_out, b.clock_out);
    EXPECT_EQ(a.frame_limit, b.frame_limit);
    EXPECT_EQ(a.seconds, b.seconds);
    EXPECT_EQ(a.first_death_seconds, b.first_death_seconds);
    EXPECT_EQ(a.wall_frames, b.wall_frames);
    EXPECT_EQ(a.wall_col, b.wall_col);
    EXPECT_EQ(a.wall_row, b.wall_row);
}

// Two games played at the same time in two threads are the games played one after the other:
// the same keys and the same records at every frame. Each thread has its own game and draws into
// copies of the screen and the sprite sheet, and the games of the main thread stay as they were.
TEST_F(Autoplay, TwoGamesAtOnceInTwoThreads) {
    struct Case {
        int stage, seed, players;
        Autoplayer who;
    } pairs[][2] = {
        {{1, 2, 1, Autoplayer::skilled}, {1, 3, 2, Autoplayer::skilled}},  // one stage, two games
        {{0, 4, 1, Autoplayer::novice}, {2, 1, 1, Autoplayer::skilled}},   // a clear beside a loss
    };
    for (const auto& pair : pairs) {
        RunRecord alone[2], together[2];
        StageRun alone_run[2], together_run[2];
        RunOptions opt[2];
        for (int k = 0; k < 2; ++k) {
            opt[k].who = pair[k].who;
            opt[k].players = pair[k].players;
            opt[k].frames = 2000;
            alone_run[k] = play_stage_run(0, pair[k].stage, pair[k].seed, opt[k], &alone[k]);
        }
        const uint64_t main_game = game_state_hash();
        DrawingSurfaces surfaces[2] = {copy_drawing_surfaces(), copy_drawing_surfaces()};
        ASSERT_NE(surfaces[0].screen, nullptr);
        std::atomic<int> ready{0};
        auto play = [&](int k) {
            bind_game_names();
            use_drawing_surfaces(surfaces[k]);
            ready.fetch_add(1);
            while (ready.load() < 2) std::this_thread::yield();  // both start together
            together_run[k] = play_stage_run(0, pair[k].stage, pair[k].seed, opt[k], &together[k]);
            use_drawing_surfaces(DrawingSurfaces{nullptr, nullptr});
        };
        std::thread first(play, 0), second(play, 1);
        first.join();
        second.join();
        for (DrawingSurfaces& d : surfaces) free_drawing_surfaces(&d);
        EXPECT_EQ(game_state_hash(), main_game) << "the main thread's game is left alone";
        for (int k = 0; k < 2; ++k) {
            SCOPED_TRACE(::testing::Message() << "stage " << pair[k].stage << " seed " << pair[k].seed);
            EXPECT_EQ(together[k].masks, alone[k].masks);
            EXPECT_EQ(together[k].hashes, alone[k].hashes);
            EXPECT_EQ(together[k].attempt_start, alone[k].attempt_start);
            expect_same_run(together_run[k], alone_run[k]);
        }
    }
}

// The runner's threads give the results of the runs played one after the other here, in task
// order, whatever the number of jobs; with more than one job the caller's game is left alone.
TEST_F(Autoplay, RunnerResultsDoNotDependOnJobs) {
    std::vector<RunTask> tasks;
    const Autoplayer who[] = {Autoplayer::skilled, Autoplayer::idle, Autoplayer::novice};
    for (int stage = 0; stage < 3; ++stage)
        for (int k = 0; k < 3; ++k) {
            RunTask t;
            t.stage = stage;
            t.seed = stage * 3 + k;
            t.options.who = who[k];
            t.options.players = stage == 1 && k == 0 ? 2 : 1;
            t.options.frames = 1500;
            t.options.until_first_death = who[k] == Autoplayer::idle;
            tasks.push_back(t);
        }
    std::vector<StageRun> one, three, many;
    ASSERT_TRUE(play_runs(tasks, 1, &one));
    start_headless(run_base_seconds(9), run_generator_seed(9));
    ASSERT_TRUE(headless_new_game(mode_normal, 0, 0, 1));
    const uint64_t main_game = game_state_hash();
    ASSERT_TRUE(play_runs(tasks, 3, &three));
    EXPECT_EQ(game_state_hash(), main_game);
    stop_headless();
    ASSERT_TRUE(play_runs(tasks, 64, &many));  // more jobs than tasks
    ASSERT_EQ(one.size(), tasks.size());
    ASSERT_EQ(three.size(), tasks.size());
    ASSERT_EQ(many.size(), tasks.size());
    int cleared = 0, lost = 0;
    for (size_t t = 0; t < tasks.size(); ++t) {
        SCOPED_TRACE(t);
        expect_same_run(three[t], one[t]);
        expect_same_run(many[t], one[t]);
        cleared += one[t].cleared;
        lost += one[t].lives_lost;
    }
    EXPECT_GT(cleared, 0) << "the table has clears";
    EXPECT_GT(lost, 0) << "and losses";
    std::vector<StageRun> none;
    EXPECT_TRUE(play_runs({}, 3, &none));
    EXPECT_TRUE(none.empty());
}

// The 90 % intervals of the tables: no spread gives no doubt, the mean lies inside its interval,
// which narrows as the runs grow in number, and the same runs give the same interval.
TEST(CurveFigures, IntervalsByResampling) {
    auto mean_interval = [](const std::vector<double>& v) {
        return interval_90([&](Resample* r) {
            double sum = 0;
            for (size_t k = 0; k < v.size(); ++k) sum += v[r->pick(v.size())];
            return sum / double(v.size());
        });
    };
    const Interval same = mean_interval({2, 2, 2, 2});
    EXPECT_DOUBLE_EQ(same.low, 2);
    EXPECT_DOUBLE_EQ(same.high, 2);
    std::vector<double> few, many;
    for (int i = 0; i < 8; ++i) few.push_back(i % 2);
    for (int i = 0; i < 64; ++i) many.push_back(i % 2);
    const Interval a = mean_interval(few), b = mean_interval(many);
    EXPECT_LT(a.low, 0.5);
    EXPECT_GT(a.high, 0.5);
    EXPECT_LT(b.high - b.low, a.high - a.low);
    EXPECT_GT(b.low, 0.3);
    EXPECT_LT(b.high, 0.7);
    const Interval again = mean_interval(few);
    EXPECT_DOUBLE_EQ(again.low, a.low);
    EXPECT_DOUBLE_EQ(again.high, a.high);
}

// The watch the soak, playtest and worldc check keep: a live enemy inside a wall (or off the
// grid) for over a second is caught; one on open floor, a dying one, and one whose stage put it
// somewhere wild to begin with are not.
TEST_F(Autoplay, WallWatchCatchesAnEnemyInsideAWall) {
    lay_out(world, 3, blocks_and_walkers, 99);  // walkers in slots 0..2, all on open floor
    const Stage& stage = world.stage(3);
    struct Case {
        const char* name;
        int x, y, kind;
        bool wild_start;
        bool caught;
    } cases[] = {
        {"in the top border", 16 * 16, 0, enemy_flyer, false, true},
        {"half into a wall, its middle inside", 0 * 16 + 7, 5 * 16, enemy_walker, false, true},
        {"off the grid", -40, 5 * 16, enemy_walker, false, true},
        {"on open floor", 2 * 16, 1 * 16, enemy_walker, false, false},
        {"passing a wall corner, its middle outside", 1 * 16 - 7, 1 * 16, enemy_walker, false, false},
        {"dying in the border", 16 * 16, 0, -enemy_flyer, false, false},
        {"a start in a wall", 16 * 16, 0, enemy_walker, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Stage s = stage;
        if (c.wild_start) s.enemies[0].x = 0;  // the stage itself puts it into the border
        for (Enemy& e : enemies) e = Enemy{};
        for (int i = 0; i < world_cells; ++i) grid[i] = s.cells[i];
        enemies[0].x = c.x;
        enemies[0].y = c.y;
        enemies[0].kind = c.kind;
        wallwatch::Watch watch;
        bool over = false;
        for (int f = 0; f < wallwatch::frame_limit; ++f) over |= watch.look(&s);
        EXPECT_FALSE(over) << "a second is allowed";
        EXPECT_EQ(watch.look(&s), c.caught);
        EXPECT_EQ(watch.longest, c.caught ? wallwatch::frame_limit + 1 : 0);
    }
}

TEST(CurveFigures, RankCorrelationAndPlacesOutOfOrder) {
    struct Case {
        std::vector<double> values;
        double correlation;
        double places;
    } cases[] = {
        {{0.1, 0.2, 0.3, 0.4}, 1.0, 0},
        {{0.4, 0.3, 0.2, 0.1}, -1.0, 3},
        {{0.1, 0.3, 0.2, 0.4}, 0.8, 1},         // one neighbour swap
        {{0.1, 0.1, 0.3, 0.4}, 0.948683, 0.5},  // a tie shares its ranks
        {{0.5, 0.5, 0.5}, 0.0, 1},              // no order at all
        {{0.2}, 0.0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(rank_correlation(c.values), c.correlation, 1e-5);
        int worst = -2;
        EXPECT_DOUBLE_EQ(places_out_of_order(c.values, &worst), c.places);
        if (c.places > 0) {
            EXPECT_GE(worst, 0);
        }
    }
}

}  // namespace
