// Demonstration games on every stage of the default world, headless and on a simulated clock:
// each runs through play_game until it ends or Escape is pressed after a few thousand frames.
#include <gtest/gtest.h>

#include <SDL.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "audio/audio.h"
#include "frontend/frontend.h"
#include "game/actors.h"
#include "game/game.h"
#include "game/game_state.h"
#include "game/headless.h"
#include "game/random.h"
#include "gfx/gfx.h"
#include "shell/shell.h"

namespace {

// Escape is held once the game has run long enough.
int slots_in_game = 0;
int escape_after_slots = 0;
bool shield_players = false;  // keeps the demonstration players invulnerable: longer games

// Counts of what happened, gathered while the games run.
int kills_seen = 0;
int landings_seen = 0;
int shots_seen = 0;
int previous_dying[enemy_slots];
int previous_shot[enemy_shot_slots];

void check_slots() {
    for (const ItemSlot& s : item_slots)
        if (s.kind > item_none) {
            ASSERT_TRUE(cell_inside(s.col, s.row)) << s.col << "," << s.row << " kind " << s.kind;
        }
    for (int i = 0; i < enemy_slots; ++i) {
        const Enemy& e = enemies[i];
        if (e.kind < enemy_none && previous_dying[i] >= enemy_none) ++kills_seen;
        if (e.kind == enemy_none && previous_dying[i] < enemy_none) ++landings_seen;
        previous_dying[i] = e.kind;
        ASSERT_GE(e.kind, -enemy_kind_count);
        ASSERT_LE(e.kind, enemy_kind_count);
        ASSERT_GT(e.x, -400);
        ASSERT_LT(e.x, 800);
    }
    for (int i = 0; i < enemy_shot_slots; ++i) {
        const EnemyShot& s = enemy_shots[i];
        const bool flying = s.kind >= shot_fast && s.kind <= shot_exploding;
        if (flying && previous_shot[i] == shot_free) ++shots_seen;
        previous_shot[i] = s.kind;
        if (flying) {
            ASSERT_GT(s.x, -64);
            ASSERT_LT(s.x, 400);
        }
    }
}

// After every simulated frame slot.
void on_slot() {
    if (++slots_in_game == escape_after_slots) keyboard_state[SDL_SCANCODE_ESCAPE] = 1;
    check_slots();
    if (shield_players)
        for (Player& p : players)
            if (p.state == player_playing && p.timer <= 0) p.timer = -50;
}

}  // namespace

// Loads the assets once; every test plays headless on the simulated clock.
class DemoGames : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        ASSERT_EQ(chdir(G2_RUN_DIR), 0);
        setenv("SDL_VIDEODRIVER", "dummy", 0);
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        ASSERT_EQ(SDL_Init(SDL_INIT_EVENTS), 0);
        init_audio();
        ASSERT_EQ(load_assets(), 0);
        start_headless(1700000000, 1);
    }
    static void TearDownTestSuite() { stop_headless(); }
    void SetUp() override {
        ASSERT_NE(current_world, nullptr);
        headless_slot_hook = on_slot;
        kills_seen = landings_seen = shots_seen = 0;
    }
    void TearDown() override {
        headless_slot_hook = nullptr;
        shield_players = false;
    }

    // One demonstration game on every stage, one or two players by turns, Escape held after
    // `frames` frames if the game is still running then.
    void play_every_stage(int frames) {
        const int areas = current_world->area_count;
        ASSERT_GT(areas, 0);
        int escaped = 0, ended = 0;
        for (int area = 0; area < areas; ++area) {
            for (int stage = 0; stage < world_area_stages; ++stage) {
                SCOPED_TRACE(testing::Message() << "area " << area + 1 << " stage " << stage + 1);
                const int count = 1 + (area + stage) % 2;
                for (int& k : previous_dying) k = enemy_none;
                for (int& k : previous_shot) k = shot_free;
                keyboard_state[SDL_SCANCODE_ESCAPE] = 0;
                slots_in_game = 0;
                escape_after_slots = 2 * frames;  // two slots per game frame
                play_whole_game(mode_demo, area, stage, count);
                if (slots_in_game >= escape_after_slots) ++escaped;
                else ++ended;
                keyboard_state[SDL_SCANCODE_ESCAPE] = 0;
                EXPECT_EQ(clock_running, 0);
                EXPECT_EQ(game.mode, mode_demo) << "a demonstration stays one";
                if (HasFatalFailure()) return;
            }
        }
        std::printf(
            "%d escaped, %d ended by themselves; %d enemies killed, %d landed, %d shots "
            "fired; %u simulated seconds so far\n",
            escaped, ended, kills_seen, landings_seen, shots_seen, headless_clock.ms / 1000);
    }
};

TEST_F(DemoGames, EveryStageOfTheDefaultWorldEndsWithoutFault) {
    play_every_stage(3000);
    EXPECT_GT(kills_seen, 0);
}

TEST_F(DemoGames, ShieldedPlayersLastUntilEscape) {
    shield_players = true;
    play_every_stage(2000);
    EXPECT_GT(kills_seen, 0);
    EXPECT_GT(landings_seen, 0);
    EXPECT_GT(shots_seen, 0);
}
