// Headless play: the simulated clock and slots, controls fed as masks, the step API's outcomes, and
// snapshots that restore a game so completely that the same controls replay it frame for frame.
#include <gtest/gtest.h>

#include <SDL.h>
#include <unistd.h>

#include <cstdint>
#include <vector>

#include "game/actors.h"
#include "game/frame.h"
#include "game/game.h"
#include "game/headless.h"
#include "game/random.h"
#include "gfx/gfx.h"
#include "shell/shell.h"
#include "world/world_file.h"

namespace {

int slots_seen = 0;
void count_slot() { ++slots_seen; }

class Headless : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        ASSERT_EQ(chdir(G2_RUN_DIR), 0);
        setenv("SDL_VIDEODRIVER", "dummy", 0);
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        ASSERT_EQ(SDL_Init(SDL_INIT_EVENTS), 0);
        ASSERT_EQ(load_assets(), 0);
        ASSERT_NE(current_world, nullptr);
    }
    void SetUp() override {
        start_headless(1700000000, 7);
        slots_seen = 0;
    }
    void TearDown() override { stop_headless(); }
};

// The first stage of the default world holding an enemy of `kind` (alive at the start or
// appearing later), as area * 5 + stage; -1 when none does.
int stage_with_kind(int kind) {
    const World* w = current_world;
    for (int a = 0; a < w->area_count; ++a)
        for (int s = 0; s < world_area_stages; ++s)
            for (const auto& e : w->areas[a].stages[s].enemies)
                if (e.kind == kind || e.pending_kind == kind) return a * world_area_stages + s;
    return -1;
}

// Controls that walk about and push now and then, from a generator of the test's own.
struct ControlScript {
    uint32_t state;
    int held[2] = {0, 0};
    int next(int p) {
        state = state * 1664525u + 1013904223u;
        const uint32_t r = state >> 8;
        if (r % 7 == 0) {
            const int choices[] = {0, control_down, control_left, control_up, control_right, control_action};
            held[p] = choices[(r / 7) % 6];
        }
        return held[p];
    }
};

// What the recorded frames went through, so that each test shows it covered what it claims.
struct Seen {
    bool kinds[enemy_kind_count + 1] = {};
    bool shots = false, items = false, chasers = false, potion = false, sliding = false, death = false;
    void look() {
        for (const Enemy& e : enemies)
            if (e.kind >= 1 && e.kind <= enemy_kind_count) kinds[e.kind] = true;
        for (const EnemyShot& s : enemy_shots) shots |= s.kind != shot_free;
        for (const ItemSlot& s : item_slots) items |= s.kind >= item_letter_b && s.kind <= item_last;
        for (const SlidingBlock& b : sliding_blocks) sliding |= b.col >= 0;
        for (const Player& p : players) death |= p.timer == timer_killed;
        chasers |= stage_time <= 0 && game.phase >= phase_freeze && game.phase <= phase_play;
        potion |= game.phase == phase_potion_bonus;
    }
};

// Runs `frames` frames with the script's controls, recording the controls and each frame's hash.
void run_recorded(int frames, ControlScript& script, std::vector<int>& controls, std::vector<uint64_t>& hashes,
                  Seen* seen) {
    for (int f = 0; f < frames; ++f) {
        const int c0 = script.next(0), c1 = script.next(1);
        controls.push_back(c0);
        controls.push_back(c1);
        const StepResult r = headless_step(c0, c1);
        hashes.push_back(game_state_hash());
        if (seen) seen->look();
        if (r.stage_over) {
            // A new attempt at the same stage, or the next one: play goes on through the records.
            const int next = r.outcome == stage_cleared ? game.stage + 1 : game.stage;
            if (r.outcome == stage_game_over) start_players(game.player_count, game.area, game.stage);
            headless_setup_stage(game.area, next % world_area_stages);
        }
    }
}

void replay(const std::vector<int>& controls, std::vector<uint64_t>& hashes) {
    for (size_t i = 0; i + 1 < controls.size(); i += 2) {
        const StepResult r = headless_step(controls[i], controls[i + 1]);
        hashes.push_back(game_state_hash());
        if (r.stage_over) {
            const int next = r.outcome == stage_cleared ? game.stage + 1 : game.stage;
            if (r.outcome == stage_game_over) start_players(game.player_count, game.area, game.stage);
            headless_setup_stage(game.area, next % world_area_stages);
        }
    }
}

}  // namespace

TEST_F(Headless, PresentedSlotsMoveTheSimulatedClockAndTheStageClock) {
    headless_slot_hook = count_slot;
    stage_time = 100;
    clock_running = 1;
    present_frame(0);
    EXPECT_EQ(slots_seen, 0);
    present_frame(2);
    EXPECT_EQ(slots_seen, 2);
    EXPECT_EQ(headless_clock.ms, 34u);
    // 1000 ms is reached in the 59th slot: the stage clock ticks once there, and once per second on.
    present_frame(56);
    EXPECT_EQ(stage_time, 100);
    present_frame(1);
    EXPECT_EQ(stage_time, 99);
    EXPECT_EQ(wall_clock_seconds(), 1700000001);
    advance_headless_clock(2000);
    EXPECT_EQ(stage_time, 97);
    EXPECT_EQ(wall_clock_seconds(), 1700000003);
    clock_running = 0;
    advance_headless_clock(5000);
    EXPECT_EQ(stage_time, 97) << "a stopped clock does not count";
    EXPECT_EQ(headless_clock.slots, 59u);
    // A caller that drives the clock itself: slots still count, time stands.
    headless_slot_ms = 0;
    present_frame(10);
    EXPECT_EQ(slots_seen, 69);
    EXPECT_EQ(headless_clock.ms, 8003u);
}

TEST_F(Headless, StepFeedsTheControlsThroughReadControlsOnly) {
    ASSERT_TRUE(headless_new_game(mode_normal, 0, 0, 2));
    // Wait out the stage start's invulnerability standing still.
    for (int f = 0; f < 130; ++f) headless_step(0, 0);
    const int x0 = players[0].x, y1 = players[1].y;
    int walked0 = 0, walked1 = 0;
    for (int f = 0; f < 8; ++f) {
        headless_step(control_right, control_up);
        walked0 += players[0].action == action_walk;
        walked1 += players[1].action == action_walk;
    }
    // Each player went its own way (or stood where a wall is in the way).
    EXPECT_TRUE(walked0 == 0 || players[0].x > x0);
    EXPECT_TRUE(walked1 == 0 || players[1].y < y1);
    EXPECT_GT(walked0 + walked1, 0);
    EXPECT_EQ(controls_source, nullptr) << "the masks hold only during the step";
    EXPECT_EQ(read_controls(0), 0);
}

TEST_F(Headless, StepReportsLivesLostAndTheStageOutcome) {
    struct Case {
        const char* what;
        int lives;  // player 1's spare lives
        int item;   // item put under player 1 (0: an enemy touches the player instead)
        StageOutcome outcome;
        int lives_lost;
    };
    const Case cases[] = {
        {"the stage skip clears it", 3, item_skip, stage_cleared, 0},
        {"a death with lives left loses the stage", 3, 0, stage_lost, 1},
        {"the last life ends the game", 0, 0, stage_game_over, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(headless_new_game(mode_normal, 0, 0, 1));
        Player& p = players[0];
        p.lives = c.lives;
        p.timer = 0;
        if (c.item) {
            item_slots[0] = ItemSlot{p.x / cell_size, p.y / cell_size, c.item, 0};
        } else {
            Enemy& e = enemies[0];
            e = Enemy{p.x, p.y, p.x / cell_size, p.y / cell_size, 1, 0, enemy_roller, dir_none, 0, 0, 1, 0};
        }
        int lost = 0, frames = 0;
        StepResult r{};
        while (!r.stage_over && frames < 1000) {
            r = headless_step(0, 0);
            lost += r.lives_lost;
            ++frames;
        }
        ASSERT_TRUE(r.stage_over);
        EXPECT_EQ(r.outcome, c.outcome);
        EXPECT_EQ(lost, c.lives_lost);
        EXPECT_GE(r.phase, phase_stage_over);
        EXPECT_EQ(clock_running, 0);
        const uint64_t after = game_state_hash();
        const StepResult again = headless_step(control_right, 0);
        EXPECT_TRUE(again.stage_over);
        EXPECT_EQ(again.outcome, c.outcome);
        EXPECT_EQ(game_state_hash(), after) << "an ended stage plays no more frames";
    }
}

// Run N frames, snapshot, run M frames recording the records' hash, restore, run the same M frames
// with the same controls: identical every frame. The cases between them meet every enemy kind,
// shots, items, sliding blocks, deaths, the time-out chasers and the potion bonus.
TEST_F(Headless, RestoredSnapshotReplaysTheSameFrames) {
    struct Case {
        const char* what;
        int stage;  // area * 5 + stage; -1: the first stage with enemy kind `kind`
        int kind;
        int players;
        int clock;    // stage clock set after N frames (0: as the stage has it)
        bool potion;  // a potion under player 1 at the start
    };
    std::vector<Case> cases = {
        {"first stage, one player", 0, 0, 1, 0, false},
        {"two players, time running out", 3, 0, 2, 3, false},
        {"potion bonus", 1, 0, 1, 0, true},
        {"hurry-up warning", 2, 0, 2, 16, false},
    };
    for (int kind = 1; kind <= enemy_kind_count; ++kind)
        cases.push_back({"enemy kind", -1, kind, 1 + kind % 2, 0, false});
    Seen seen;
    for (const Case& c : cases) {
        const int where = c.stage >= 0 ? c.stage : stage_with_kind(c.kind);
        SCOPED_TRACE(testing::Message() << c.what << " " << c.kind << " at " << where);
        ASSERT_GE(where, 0);
        ASSERT_TRUE(headless_new_game(mode_normal, where / world_area_stages, where % world_area_stages, c.players));
        if (c.potion) item_slots[0] = ItemSlot{players[0].x / cell_size, players[0].y / cell_size, item_potion, 0};
        ControlScript script{static_cast<uint32_t>(where * 31 + c.kind)};
        std::vector<int> controls;
        std::vector<uint64_t> first, second;
        run_recorded(150, script, controls, first, nullptr);
        if (c.clock) stage_time = c.clock;
        GameSnapshot snapshot;
        save_game_state(&snapshot);
        const uint64_t at_snapshot = game_state_hash();
        controls.clear();
        first.clear();
        run_recorded(400, script, controls, first, &seen);
        EXPECT_NE(game_state_hash(), at_snapshot);
        restore_game_state(snapshot);
        EXPECT_EQ(game_state_hash(), at_snapshot);
        replay(controls, second);
        ASSERT_EQ(first.size(), second.size());
        for (size_t f = 0; f < first.size(); ++f) ASSERT_EQ(first[f], second[f]) << "frame " << f << " after restore";
    }
    for (int kind = 1; kind <= enemy_kind_count; ++kind) EXPECT_TRUE(seen.kinds[kind]) << "enemy kind " << kind;
    EXPECT_TRUE(seen.shots);
    EXPECT_TRUE(seen.items);
    EXPECT_TRUE(seen.sliding);
    EXPECT_TRUE(seen.death);
    EXPECT_TRUE(seen.chasers);
    EXPECT_TRUE(seen.potion);
}

// A restore leaves nothing of the frames played after the snapshot: the generator, the clock
// events and the simulated clock go back too (each of these alone would change what follows).
TEST_F(Headless, RestoreTakesBackTheGeneratorClockAndWarnings) {
    ASSERT_TRUE(headless_new_game(mode_normal, 0, 0, 1));
    GameSnapshot snapshot;
    save_game_state(&snapshot);
    const uint32_t generator = random_generator_state();
    const HeadlessClock clock = headless_clock;
    random_int();
    advance_headless_clock(5000);
    hurry_up_shown = !hurry_up_shown;
    hurry_up_warnings += 1;
    restore_game_state(snapshot);
    EXPECT_EQ(random_generator_state(), generator);
    EXPECT_EQ(headless_clock.ms, clock.ms);
    EXPECT_EQ(headless_clock.next_tick_ms, clock.next_tick_ms);
    EXPECT_EQ(hurry_up_shown, snapshot.state.hurry_up_shown);
    EXPECT_EQ(hurry_up_warnings, snapshot.state.hurry_up_warnings);
    EXPECT_EQ(stage_time, snapshot.state.stage_time);
}

// Two games from the same seed and clock are the same game.
TEST_F(Headless, SameSeedSameGame) {
    std::vector<uint64_t> runs[2];
    for (auto& hashes : runs) {
        start_headless(1700000000, 99);
        ASSERT_TRUE(headless_new_game(mode_demo, 0, 2, 2));
        for (int f = 0; f < 600; ++f) {
            headless_step(0, 0);
            hashes.push_back(game_state_hash());
        }
    }
    EXPECT_EQ(runs[0], runs[1]);
}

// Without the pictures a frame keeps the same records, in a demonstration and in a normal game.
TEST_F(Headless, FramesWithoutDrawingKeepTheSameRecords) {
    for (const int mode : {mode_demo, mode_normal}) {
        SCOPED_TRACE(mode);
        std::vector<uint64_t> runs[2];
        for (int drawn = 0; drawn < 2; ++drawn) {
            start_headless(1700000000, 5);
            headless_drawing = drawn == 1;
            ASSERT_TRUE(headless_new_game(mode, 1, 1, 2));
            ControlScript script{12345};
            for (int f = 0; f < 900; ++f) {
                const int c0 = script.next(0), c1 = script.next(1);
                if (headless_step(c0, c1).stage_over) break;
                runs[drawn].push_back(game_state_hash());
            }
        }
        EXPECT_GT(runs[0].size(), 100u);
        EXPECT_EQ(runs[0], runs[1]);
    }
}

// One step per frame from its input alone: a game stepped aside from the running one comes out as
// the running one does from the same inputs and leaves the running game untouched; the stage
// clock counts the input's seconds only while it runs; the re-seeding points read the input's
// wall-clock second, so two steps in one second draw the same numbers and another second others.
TEST_F(Headless, StepPlaysAStateFromItsInputAlone) {
    headless_drawing = false;
    ASSERT_TRUE(headless_new_game(mode_demo, 0, 1, 2));
    const GameState start = game_state;
    GameState aside = start;
    ControlScript script{5};
    std::vector<FrameInput> inputs;
    for (int f = 0; f < 400; ++f) {
        FrameInput in{};
        in.controls[0] = script.next(0);
        in.controls[1] = script.next(1);
        in.clock_seconds = f % 29 == 0 ? 1 : 0;
        in.wall_seconds = 1700000000 + f / 29;
        inputs.push_back(in);
    }
    const uint64_t untouched = game_state_hash();
    for (const FrameInput& in : inputs) step_game(aside, in);
    EXPECT_EQ(game_state_hash(), untouched) << "stepping another state leaves the running game alone";
    for (const FrameInput& in : inputs) step_game(game_state, in);
    EXPECT_EQ(game_state_hash(), game_state_hash(aside));
    EXPECT_NE(game_state_hash(aside), game_state_hash(start));

    struct Case {
        int running, seconds, time_after;
    } clock_cases[] = {{1, 3, 97}, {0, 3, 100}, {1, 0, 100}};
    for (const Case& c : clock_cases) {
        GameState s = start;
        s.stage_time = 100;
        s.clock_running = c.running;
        s.game.enemies_left = 99;  // keeps the clock as set
        FrameInput in{};
        in.clock_seconds = c.seconds;
        in.wall_seconds = 1700000000;
        step_game(s, in);
        EXPECT_EQ(s.stage_time, c.time_after) << c.running << " " << c.seconds;
    }

    GameState same[3] = {start, start, start};
    const int64_t seconds[3] = {1700000500, 1700000500, 1700000501};
    for (int i = 0; i < 3; ++i) {
        same[i].random_state = 12345u + static_cast<uint32_t>(i);  // re-seeded before it counts
        FrameInput in{};
        in.wall_seconds = seconds[i];
        step_game(same[i], in);
    }
    EXPECT_EQ(same[0].random_state, same[1].random_state) << "one wall-clock second, the same numbers";
    EXPECT_NE(same[0].random_state, same[2].random_state);
}
