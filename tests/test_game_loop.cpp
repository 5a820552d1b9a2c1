// The game loop: stage outcome, deaths and the phase counter, random drops, pause, the abort question,
// and whole games played on a one-area fixture world with a scripted keyboard.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "audio/audio.h"
#include "frontend/frontend.h"
#include "game/actors.h"
#include "game/frame.h"
#include "game/random.h"
#include "game/replay_play.h"
#include "game/replay_store.h"
#include "gfx/gfx.h"
#include "shell/shell.h"
#include "test_engine_fixture.h"
#include "test_support.h"

using namespace fixture;

namespace {

// Frame slots are not waited for: the pacing seam calls a per-test hook instead of sleeping.
uint32_t fake_ticks = 0;
uint32_t count_ticks() { return fake_ticks; }
void (*slot_hook)() = nullptr;
int slots_presented = 0;
void hooked_delay(uint32_t ms) {
    fake_ticks += ms;
    ++slots_presented;
    if (slot_hook) slot_hook();
}

class Loop : public ::testing::Test {
  protected:
    void SetUp() override {
        set_pacing_clock(count_ticks, hooked_delay);
        slot_hook = nullptr;
        slots_presented = 0;
        reset_engine();
    }
    void TearDown() override {
        set_pacing_clock(nullptr, nullptr);
        slot_hook = nullptr;
    }
};

}  // namespace

TEST_F(Loop, StageOutcome) {
    struct Case {
        int players;
        int state0, lives0, state1, lives1;
        StageOutcome outcome;
    };
    const Case cases[] = {
        {1, player_playing, 2, player_killed, 0, stage_cleared},
        {1, player_dead, 2, player_killed, 0, stage_lost},
        {1, player_dead, -1, player_killed, 0, stage_game_over},
        {2, player_dead, 1, player_playing, 0, stage_cleared},  // the survivor clears it for both
        {2, player_out, -1, player_playing, 1, stage_cleared},
        {2, player_dead, 0, player_dead, 2, stage_lost},
        {2, player_dead, -1, player_out, -1, stage_game_over},
        {2, player_out, -1, player_dead, 0, stage_lost},
    };
    for (const Case& c : cases) {
        reset_engine(c.players);
        players[0].state = c.state0;
        players[0].lives = c.lives0;
        players[0].timer = c.state0 == player_playing ? -40 : 201;
        players[1].state = c.state1;
        players[1].lives = c.lives1;
        players[1].timer = c.state1 == player_playing ? -40 : 201;
        EXPECT_EQ(judge_stage(), c.outcome) << c.players << " " << c.state0 << " " << c.state1;
        if (c.outcome == stage_cleared) {
            EXPECT_EQ(players[0].timer, 0);
            if (c.players == 2) {
                EXPECT_EQ(players[1].timer, 0);
            }
        }
    }
}

TEST_F(Loop, DeathsMoveThePhaseWhenTheLastPlayingPlayerDies) {
    struct Case {
        int players, state0, state1, phase;
        int phase_after, state0_after, state1_after;
    };
    const Case cases[] = {
        {1, player_killed, player_killed, 250, 401, player_dead, player_killed},
        {1, player_killed, player_killed, 0, 401, player_dead, player_killed},
        {2, player_killed, player_playing, 0, 0, player_dead, player_playing},
        {2, player_killed, player_out, 0, 401, player_dead, player_out},  // 400, then +1
        {2, player_killed, player_killed, -300, 401, player_dead, player_dead},
        {2, player_dead, player_killed, 0, 401, player_dead, player_dead},
        {2, player_playing, player_killed, 0, 0, player_playing, player_dead},
    };
    for (const Case& c : cases) {
        reset_engine(c.players);
        load_grid({});
        stage_time = 10;  // no random drops
        players[0].state = c.state0;
        players[1].state = c.state1;
        game.phase = c.phase;
        update_stage_flow();
        EXPECT_EQ(game.phase, c.phase_after) << c.players << " " << c.state0 << " " << c.state1;
        EXPECT_EQ(players[0].state, c.state0_after);
        EXPECT_EQ(players[1].state, c.state1_after);
    }
}

TEST_F(Loop, PhaseCounter) {
    struct Case {
        int phase, after;
        bool enemies_killed;
    };
    const Case cases[] = {
        {0, 0, false},  {1, 2, false},       {499, 500, false},   {-500, -499, false}, {-4, -3, false},
        {-3, 0, false}, {-501, -501, false}, {-700, -700, false}, {-1, 0, true},       {-2, 0, true},
    };
    for (const Case& c : cases) {
        reset_engine();
        load_grid({});
        stage_time = 10;
        place_player(0, 1, 1);
        add_enemy(0, 5, 5, 2);
        add_enemy(3, 7, 5, 6);
        game.enemies_left += 3;  // more to come: the kills do not end the stage
        game.phase = c.phase;
        update_stage_flow();
        EXPECT_EQ(game.phase, c.after) << c.phase;
        EXPECT_EQ(enemies[0].kind < 0, c.enemies_killed) << c.phase;
        EXPECT_EQ(enemies[3].kind < 0, c.enemies_killed) << c.phase;
        EXPECT_EQ(enemies[1].kind, 0);
    }
}

TEST_F(Loop, RandomItemDrops) {
    struct Case {
        int mode, phase, items, time;
        std::vector<int> randoms;
        int kind, col, row, on_field;
    };
    const Case cases[] = {
        {mode_normal, 0, 0, 16, {0, 5, 3, 2, 1, 1}, 28, 5, 3, 1},         // 26 + 2
        {mode_normal, -40, 2, 16, {0, 5, 3, 2, 0, 7, 1, 1}, 9, 5, 3, 3},  // the item hidden at (7, 1)
        {mode_demo, 0, 0, 16, {0, 5, 3, 2, 0, 8, 1, 1}, 0, 5, 3, 1},      // no potions (14) in a demo
        {mode_normal, 0, 0, 16, {0, 5, 3, 2, 1, 3, 4}, 5, 5, 3, 1},       // one in three: 1 + r % 33
        {mode_normal, 0, 0, 16, {0, 0, 0}, 0, 0, 0, 0},                   // a wall: nothing dropped
        {mode_normal, 0, 0, 16, {1}, 0, 0, 0, 0},                         // 99 chances in 100: nothing
        {mode_normal, 0, 3, 16, {0, 5, 3}, 0, 0, 0, 3},                   // enough items lying
        {mode_normal, 0, 0, 15, {0, 5, 3}, 0, 0, 0, 0},                   // too little time
        {mode_normal, 1, 0, 16, {0, 5, 3}, 0, 0, 0, 0},                   // the stage is ending
        {mode_normal, -501, 0, 16, {0, 5, 3}, 0, 0, 0, 0},                // potion bonus
    };
    for (const Case& c : cases) {
        reset_engine(1, c.mode);
        load_grid({"####################", "#..................#", "#..................#", "#..................#"});
        grid[cell_index(7, 1)].item = item_lightning;
        grid[cell_index(8, 1)].item = item_potion;
        game.phase = c.phase;
        game.items_on_field = c.items;
        stage_time = c.time;
        script_randoms(c.randoms);
        update_stage_flow();
        EXPECT_EQ(item_slots[0].kind, c.kind) << c.randoms.size();
        EXPECT_EQ(item_slots[0].col, c.col);
        EXPECT_EQ(item_slots[0].row, c.row);
        EXPECT_EQ(item_slots[0].age, 0);
        EXPECT_EQ(game.items_on_field, c.on_field);
    }
}

namespace {
int64_t drop_second = 0;
int64_t drop_clock() { return drop_second; }
}  // namespace

TEST_F(Loop, RandomDropsNeverPileUpOnOneCell) {
    // The enemies re-seed the generator from the wall clock every frame, so within one second
    // the drop draws the same numbers frame after frame. Find a second in which an item drops
    // onto an open cell, and play frames in it.
    reset_engine();
    load_grid({"####################", "#..................#", "#..................#", "#..................#",
               "#..................#", "#..................#", "#..................#", "#..................#",
               "#..................#", "#..................#", "#..................#", "####################"});
    random_source = nullptr;
    bool found = false;
    for (drop_second = 0; drop_second < 1000000 && !found; ++drop_second) {
        seed_random(static_cast<uint32_t>(drop_second));
        if (random_int() % 100 != 0) continue;
        const int col = random_int() % world_cols, row = random_int() % world_rows;
        found = col >= 1 && col <= 18 && row >= 1 && row <= 10;
    }
    ASSERT_TRUE(found);
    --drop_second;
    wall_clock_source = drop_clock;
    place_player(0, 0, 0);  // out of the way, in the wall corner
    stage_time = 60;
    for (int frame = 0; frame < 25; ++frame) {
        update_enemies();
        update_items();
        update_stage_flow();
    }
    int lying[world_cells] = {};
    int dropped = 0;
    for (const ItemSlot& s : item_slots) {
        if (s.kind < 1 || s.kind > 33) continue;
        ++dropped;
        EXPECT_EQ(++lying[cell_index(s.col, s.row)], 1) << "two items on (" << s.col << ", " << s.row << ")";
    }
    EXPECT_GE(dropped, 1);
    EXPECT_EQ(game.items_on_field, dropped);
}

namespace {
int return_presses_at = 0;
void press_return_later() {
    if (slots_presented == return_presses_at) hold(SDL_SCANCODE_RETURN);
}

// A frame's stage flow, then, when it paused, the paused frames as the loop plays them (picture,
// two slots, the next frame's input from the keyboard) until a frame ends the pause.
void stage_flow_through_pause() {
    update_stage_flow();
    for (int frame = 0; frame < 1000 && game_state.flow == flow_paused; ++frame) {
        draw_game_frame();
        present_game_frame(2);
        step_game(game_state, read_frame_input());
    }
    EXPECT_EQ(game_state.flow, flow_play);
}
}  // namespace

TEST_F(Loop, PauseLastsUntilAFreshReturnPress) {
    struct Case {
        int mode, enemies;
        bool paused;
        int clock_after;
    };
    for (const Case& c : {Case{mode_normal, 2, true, 1}, Case{mode_normal, 0, true, 0}, Case{mode_demo, 2, false, 1}}) {
        reset_engine(1, c.mode);
        load_grid({});
        stage_time = 10;
        game.enemies_left = c.enemies;
        clock_running = 1;
        slots_presented = 0;
        return_presses_at = 20;
        slot_hook = press_return_later;
        hold(SDL_SCANCODE_RETURN);  // the press that starts the pause, still held
        stage_flow_through_pause();
        if (c.paused) {
            EXPECT_EQ(slots_presented, 20);  // the held key alone did not end it
            EXPECT_EQ(keyboard_state[SDL_SCANCODE_RETURN], 0);
        } else {
            EXPECT_EQ(slots_presented, 0);
        }
        EXPECT_EQ(clock_running, c.clock_after) << c.mode << " " << c.enemies;
    }
}

TEST_F(Loop, PausedPictureShowsASlidingBlockInOneCell) {
    // Sprite n of this sheet is filled with colour n, on the screen's own palette of distinct
    // colours, so a pixel tells the sprite drawn there.
    for (int i = 0; i < 256; ++i) game_palette[i] = SDL_Color{Uint8(i), Uint8(255 - i), Uint8(i / 2), 255};
    ASSERT_TRUE(create_screen_surface());
    SDL_Surface* sheet = SDL_CreateRGBSurface(0, 320, 256, 8, 0, 0, 0, 0);
    ASSERT_NE(sheet, nullptr);
    SDL_SetPaletteColors(sheet->format->palette, game_palette, 0, 256);
    for (int n = 0; n < 256; ++n) {
        SDL_Rect r{16 * (n % 20), 16 * (n / 20), 16, 16};
        SDL_FillRect(sheet, &r, static_cast<Uint32>(n));
    }
    SDL_Surface* saved = sprite_sheet;
    set_sprite_sheet(sheet);
    reset_engine(1, mode_normal);
    for (Cell& c : grid) c = Cell{0, 1, 0, 0};  // open floor 1 (sprite 237) everywhere
    grid[cell_index(4, 5)].solid = cell_block;
    sliding_blocks[0] = SlidingBlock{4, 5, 1, 0, 0, 200, 0};
    game.enemies_left = 2;
    // One frame as the loop runs it, paused in its stage flow.
    draw_playfield();
    update_sliding_blocks();
    return_presses_at = 4;
    slot_hook = press_return_later;
    hold(SDL_SCANCODE_RETURN);
    stage_flow_through_pause();
    EXPECT_EQ(slots_presented, 4);
    EXPECT_EQ(get_pixel(16 * 4 + 8, 16 * 5 + 8), 237) << "the cell the block left shows its floor";
    EXPECT_EQ(get_pixel(16 * 5 + 8, 16 * 5 + 8), 236) << "the block where it is";
    set_sprite_sheet(saved);
    SDL_FreeSurface(sheet);
    release_all_keys();
}

namespace {
SDL_Scancode later_key = SDL_SCANCODE_UNKNOWN;
void press_later_key() {
    if (slots_presented == return_presses_at) hold(later_key);
}
}  // namespace

TEST_F(Loop, ThePlayersChosenPauseKeysPauseAndOnlyTheyEndIt) {
    // Player 1 pauses with P, player 2 with Right Shift; Return is player 2's push now.
    int32_t keys[2][6];
    std::memcpy(keys, default_player_keys, sizeof keys);
    keys[0][5] = SDL_SCANCODE_P;
    keys[1][5] = SDL_SCANCODE_RSHIFT;
    keys[1][0] = SDL_SCANCODE_RETURN;
    set_player_keys(keys);
    struct Case {
        SDL_Scancode starts, ends;
        bool paused;
    } cases[] = {
        {SDL_SCANCODE_P, SDL_SCANCODE_P, true},
        {SDL_SCANCODE_RSHIFT, SDL_SCANCODE_P, true},  // either pause key ends it
        {SDL_SCANCODE_P, SDL_SCANCODE_RSHIFT, true},
        {SDL_SCANCODE_RETURN, SDL_SCANCODE_P, false},
    };
    for (const Case& c : cases) {
        reset_engine(1, mode_normal);
        load_grid({});
        game.enemies_left = 2;
        clock_running = 1;
        slots_presented = 0;
        return_presses_at = 20;
        // Return held through the pause does not end it either.
        later_key = c.ends;
        slot_hook = press_later_key;
        hold(c.starts);
        hold(SDL_SCANCODE_RETURN);
        stage_flow_through_pause();
        EXPECT_EQ(slots_presented, c.paused ? 20 : 0) << SDL_GetScancodeName(c.starts);
        if (c.paused) {
            EXPECT_EQ(keyboard_state[c.starts], 0);
            EXPECT_EQ(keyboard_state[c.ends], 0);
        }
        EXPECT_EQ(keyboard_state[SDL_SCANCODE_RETURN], 1);
        EXPECT_EQ(clock_running, 1);
        release_all_keys();
    }
    set_player_keys(default_player_keys);
}

namespace {
std::vector<std::vector<SDL_Scancode>> key_script;
size_t key_step = 0;
// Before every frame of a question: the keys of the next step of the script are held.
void play_key_script() {
    release_all_keys();
    if (key_step < key_script.size())
        for (SDL_Scancode k : key_script[key_step]) hold(k);
    ++key_step;
}

// The abort question asked, then answered frame by frame as the loop plays it (its picture, two
// slots, the next frame's keys): its first look at the keys comes at once, Escape just forgotten.
int abort_through_frames() {
    ask_abort();
    int answer = answer_abort(read_frame_input().keys);
    for (int frame = 0; frame < 1000 && answer < 0; ++frame) {
        draw_game_frame();
        present_game_frame(2);
        answer = answer_abort(read_frame_input().keys);
    }
    return answer;
}

// One frame of the loop and, when it asked the question, the frames until it is answered.
bool frame_through_question() {
    bool ends = run_game_frame();
    for (int frame = 0; frame < 1000 && !ends && game_state.flow == flow_asking; ++frame) ends = run_game_frame();
    return ends;
}
}  // namespace

TEST_F(Loop, AbortQuestion) {
    struct Case {
        std::vector<std::vector<SDL_Scancode>> keys;  // one entry per presented frame
        int answer;
    };
    const Case cases[] = {
        {{{SDL_SCANCODE_ESCAPE}}, 0},  // Escape again: go on
        {{{SDL_SCANCODE_RETURN}}, 0},  // NO is selected at first
        {{{SDL_SCANCODE_LEFT}, {SDL_SCANCODE_LCTRL}}, 1},
        {{{SDL_SCANCODE_LEFT}, {}, {SDL_SCANCODE_RETURN}}, 1},
        {{{SDL_SCANCODE_LEFT}, {SDL_SCANCODE_RIGHT}, {SDL_SCANCODE_RETURN}}, 0},
        {{{SDL_SCANCODE_LEFT}, {SDL_SCANCODE_ESCAPE}}, 0},
    };
    for (const Case& c : cases) {
        reset_engine();
        load_grid({});
        game.enemies_left = 1;
        clock_running = 1;
        key_script = c.keys;
        key_step = 0;
        slot_hook = nullptr;
        hold(SDL_SCANCODE_ESCAPE);
        // The hook changes the keys at the first slot of each presented frame (two slots each).
        slot_hook = [] {
            if (slots_presented % 2 == 1) play_key_script();
        };
        EXPECT_EQ(abort_through_frames(), c.answer) << c.keys.size();
        EXPECT_EQ(game_state.flow, flow_play);
        EXPECT_EQ(keyboard_state[SDL_SCANCODE_ESCAPE], 0);
        EXPECT_EQ(clock_running, 1);
    }
}

TEST_F(Loop, EscapeEndsADemoAtOnceAndAsksInANormalGame) {
    struct Case {
        int mode;
        std::vector<std::vector<SDL_Scancode>> answer;
        bool ends;
        int slots;  // frame slots presented within the frame
    };
    const Case cases[] = {
        {mode_demo, {}, true, 0},
        {mode_normal, {{SDL_SCANCODE_LEFT}, {SDL_SCANCODE_RETURN}}, true, 4},
        {mode_normal, {{SDL_SCANCODE_ESCAPE}}, false, 4},  // question, then the frame itself
    };
    for (const Case& c : cases) {
        reset_engine(1, c.mode);
        load_grid({"####################", "#..................#", "####################"});
        place_player(0, 3, 1);
        stage_time = 10;
        key_script = c.answer;
        key_step = 0;
        slots_presented = 0;
        slot_hook = [] {
            if (slots_presented % 2 == 1) play_key_script();
        };
        hold(SDL_SCANCODE_ESCAPE);
        EXPECT_EQ(frame_through_question(), c.ends) << c.mode;
        EXPECT_EQ(slots_presented, c.slots) << c.mode;
    }
}

// A message held inside a frame (the hurry-up warning here, the potion result likewise) keeps the
// window's keyboard live: an Escape pressed while it shows is tested after the frame's updates, in
// that same frame, and the step reports it among the keys it tested.
TEST_F(Loop, EscapePressedWhileAMessageIsHeldCountsInThatFrame) {
    struct Case {
        int mode;
        int press_at_slot;  // 0: never
        bool ends;
    };
    const Case cases[] = {
        {mode_demo, 100, true},  // during the 192 slots of HURRY UP!!
        {mode_demo, 0, false},
    };
    for (const Case& c : cases) {
        reset_engine(1, c.mode);
        load_grid({"####################", "#..................#", "####################"});
        place_player(0, 3, 1);
        stage_time = 15;
        slots_presented = 0;
        static int press_at;
        press_at = c.press_at_slot;
        slot_hook = [] {
            if (press_at > 0 && slots_presented == press_at) hold(SDL_SCANCODE_ESCAPE);
        };
        EXPECT_EQ(run_game_frame(), c.ends) << c.press_at_slot;
        EXPECT_EQ(hurry_up_warnings, 1) << c.press_at_slot;
        keyboard_state[SDL_SCANCODE_ESCAPE] = 0;
        hurry_up_warnings = 0;
    }
    // The step itself, fed an input, tests the input's key unless told to read the keyboard.
    reset_engine(1, mode_demo);
    load_grid({"####################", "#..................#", "####################"});
    place_player(0, 3, 1);
    stage_time = 100;
    hold(SDL_SCANCODE_ESCAPE);
    FrameInput in{};
    FrameResult r = step_game(game_state, in);
    EXPECT_FALSE(r.game_ends);
    EXPECT_EQ(r.keys & frame_key_escape, 0);
    in.keys = frame_key_escape;
    keyboard_state[SDL_SCANCODE_ESCAPE] = 0;
    r = step_game(game_state, in);
    EXPECT_TRUE(r.game_ends);
    EXPECT_EQ(r.keys, frame_key_escape);
}

// Whole games on a world of one area whose stages are a walled room with the player in it.
namespace {

std::unique_ptr<test_support::RoomWorld> room;

// A fresh room world, made the current one; with a block at 9,5 in every stage when asked.
void make_world(bool with_block) {
    room = std::make_unique<test_support::RoomWorld>();
    if (with_block)
        for (int s = 0; s < world_area_stages; ++s) room->cell(s, 9, 5).solid = cell_block;
    current_world = &room->world;
}

// What the scripted player does in the first frame of the first attempt: clear the stage, clear it during
// a potion bonus, or die.
enum Act { act_clear, act_potion_clear, act_die };
Act stage_act;
int attempts = 0, deepest_stage = -1, score_at_stage1 = -1, lives_at_stage1 = -1, mode_at_stage1 = -1;
bool answering = false;

void script_game() {
    if (clock_running != 1 || answering) return;
    if (players[0].timer == -119) {  // the first frame of an attempt
        ++attempts;
        if (game.stage > deepest_stage) deepest_stage = game.stage;
        if (game.stage == 1) {
            score_at_stage1 = players[0].score;
            lives_at_stage1 = players[0].lives;
            mode_at_stage1 = game.mode;
        }
        const bool first = attempts == 1;
        if (first && stage_act == act_clear) game.phase = phase_stage_over;
        if (first && stage_act == act_potion_clear) {
            game.mode = mode_potion;
            game.phase = phase_potion_over;
        }
        if (first && stage_act == act_die) kill_player(0);
        if (!first) {
            // Leave the game: Escape, then YES.
            answering = true;
            key_script = {{SDL_SCANCODE_LEFT}, {SDL_SCANCODE_RETURN}};
            key_step = 0;
            hold(SDL_SCANCODE_ESCAPE);
        }
    }
}

// Every present_frame shows an even number of slots: act once per presented picture.
void script_slot() {
    if (slots_presented % 2 == 0) return;
    if (answering) play_key_script();
    else script_game();
}

}  // namespace

TEST_F(Loop, WholeGames) {
    struct Case {
        const char* name;
        int mode, start_stage, lives;
        bool with_block;
        Act act;
        int attempts, deepest, score1, lives1, lives_end, area_end;
        GameOutcome outcome;
    };
    const Case cases[] = {
        // Every block gone: 50000 points and an extra life, only in a normal game.
        {"total destruction", mode_normal, 0, 3, false, act_clear, 2, 1, 50000, 4, 4, 0, outcome_aborted},
        {"blocks left", mode_normal, 0, 3, true, act_clear, 2, 1, 0, 3, 3, 0, outcome_aborted},
        {"potion bonus end", mode_normal, 0, 3, false, act_potion_clear, 2, 1, 0, 3, 3, 0, outcome_aborted},
        {"demo clears a stage and ends", mode_demo, 0, 3, false, act_clear, 1, 0, -1, -1, 3, 0, outcome_demo_ended},
        // A lost stage is tried again in a normal game, and ends a demonstration.
        {"lost, tried again", mode_normal, 0, 3, false, act_die, 2, 0, -1, -1, 2, 0, outcome_aborted},
        {"demo lost", mode_demo, 0, 3, false, act_die, 1, 0, -1, -1, 2, 0, outcome_demo_ended},
        {"last life lost: game over", mode_normal, 0, 0, false, act_die, 1, 0, -1, -1, -1, 0, outcome_game_over},
        // The last stage of the last area: the ending, then game over.
        {"world done", mode_normal, 4, 3, true, act_clear, 1, 4, -1, -1, 3, 1, outcome_world_finished},
    };
    for (const Case& c : cases) {
        make_world(c.with_block);
        stage_act = c.act;
        attempts = 0;
        deepest_stage = -1;
        score_at_stage1 = lives_at_stage1 = mode_at_stage1 = -1;
        answering = false;
        slots_presented = 0;
        release_all_keys();
        slot_hook = script_slot;
        // The start lives are set by the game; a case with fewer takes them away at the first frame.
        if (c.lives != 3) {
            slot_hook = [] {
                if (clock_running == 1 && players[0].timer == -119 && attempts == 0 && slots_presented % 2 == 1)
                    players[0].lives = 0;
                script_slot();
            };
        }
        EXPECT_EQ(play_whole_game(c.mode, 0, c.start_stage, 1), c.outcome) << c.name;
        EXPECT_EQ(attempts, c.attempts) << c.name;
        EXPECT_EQ(deepest_stage, c.deepest) << c.name;
        EXPECT_EQ(score_at_stage1, c.score1) << c.name;
        EXPECT_EQ(lives_at_stage1, c.lives1) << c.name;
        if (c.score1 >= 0) {
            EXPECT_EQ(mode_at_stage1, mode_normal) << c.name;
        }
        EXPECT_EQ(players[0].lives, c.lives_end) << c.name;
        EXPECT_EQ(game.area, c.area_end) << c.name;
        EXPECT_EQ(clock_running, 0) << c.name;
        if (c.area_end == 1) {
            EXPECT_EQ(players[0].stage_reached, 5) << c.name;
        }
    }
    current_world = nullptr;
}

TEST_F(Loop, APushAndItsCrushHappenInOneFrame) {
    // The players move before the sliding blocks, and the blocks before the enemies: a push
    // that starts in this frame already crushes the enemy in the cell ahead of the block.
    reset_engine();
    load_grid({"####################", "#.B.................", "####################"});
    place_player(0, 1, 1, dir_right);
    players[0].action = 5;  // the push sequence reaches its sixth value in this frame
    add_enemy(0, 3, 1, 2, dir_left);
    add_enemy(1, 17, 1, 2, dir_none);
    stage_time = 100;
    EXPECT_FALSE(run_game_frame());
    EXPECT_LT(enemies[0].kind, 0);
    EXPECT_EQ(players[0].score, 200);
    EXPECT_EQ(players[0].state, player_playing);
    EXPECT_EQ(game.enemies_left, 1);
}

namespace {
int celebration_slots = 0;
void count_celebration() {
    if (game.phase >= 501 && game.phase <= 516) ++celebration_slots;
    script_slot();
}
}  // namespace

TEST_F(Loop, CelebrationLastsSixteenPicturesThenHolds) {
    // The scripted player ends the stage at phase 500; the celebration then shows phases
    // 501..516, two slots each, and holds the last picture for 100 slots.
    make_world(true);
    stage_act = act_clear;
    attempts = 0;
    deepest_stage = -1;
    answering = false;
    slots_presented = 0;
    celebration_slots = 0;
    release_all_keys();
    slot_hook = count_celebration;
    play_game(mode_normal, 0, 0, 1);
    EXPECT_EQ(celebration_slots, 16 * 2 + 100);
    current_world = nullptr;
}

TEST_F(Loop, DemonstrationGoesOnIntoTheNextAreaAndTheEnding) {
    struct Case {
        const char* name;
        int start_area;
        int attempts, area_end, stage_reached;
        GameOutcome outcome;
    } cases[] = {
        {"fifth stage of the first area: the next area", 0, 2, 1, 5, outcome_aborted},
        {"fifth stage of the last area: the ending", 1, 1, 2, 10, outcome_world_finished},
    };
    for (const Case& c : cases) {
        make_world(true);
        static Area two_areas[2];
        two_areas[0] = room->area;
        two_areas[1] = room->area;
        room->world.areas = two_areas;
        room->world.area_count = 2;
        stage_act = act_clear;
        attempts = 0;
        deepest_stage = -1;
        answering = false;
        slots_presented = 0;
        release_all_keys();
        slot_hook = script_slot;
        EXPECT_EQ(play_whole_game(mode_demo, c.start_area, 4, 1), c.outcome) << c.name;
        EXPECT_EQ(attempts, c.attempts) << c.name;  // a second attempt is left with Escape
        EXPECT_EQ(game.area, c.area_end) << c.name;
        EXPECT_EQ(players[0].stage_reached, c.stage_reached) << c.name;
    }
    current_world = nullptr;
}

namespace {
int attempt_start_slot[4];
void note_attempt_starts() {
    if (clock_running == 1 && !answering && players[0].timer == -119 && slots_presented % 2 == 1 && attempts < 4)
        attempt_start_slot[attempts] = slots_presented;
    script_slot();
}
}  // namespace

TEST_F(Loop, TheStartAreaPageCanBeLeftOutButLaterAreasShowTheirs) {
    // A demonstration from the last stage of the first area of two: it clears that stage, enters
    // the second area and leaves there. Without the start area's page (the editor's test play) the
    // first stage starts 200 wave pictures (400 slots) sooner; the next area shows its page as ever.
    int first[2], between[2];
    for (const bool shown : {true, false}) {
        make_world(true);
        static Area two_areas[2];
        two_areas[0] = room->area;
        two_areas[1] = room->area;
        room->world.areas = two_areas;
        room->world.area_count = 2;
        stage_act = act_clear;
        attempts = 0;
        deepest_stage = -1;
        answering = false;
        slots_presented = 0;
        release_all_keys();
        for (int& s : attempt_start_slot) s = -1;
        slot_hook = note_attempt_starts;
        show_start_area_intro = shown;
        play_whole_game(mode_demo, 0, 4, 1);
        show_start_area_intro = true;
        ASSERT_EQ(attempts, 2) << shown;
        first[shown] = attempt_start_slot[0];
        between[shown] = attempt_start_slot[1] - attempt_start_slot[0];
    }
    EXPECT_EQ(first[true] - first[false], 400);
    EXPECT_EQ(between[true], between[false]);
    EXPECT_GT(between[false], 400);  // the second area's page, its stage intro, the celebration
    current_world = nullptr;
}

namespace {
int strikes_heard = 0;
void count_strikes(int id) {
    if (id == sound_enemy_destroyed) ++strikes_heard;
}
}  // namespace

TEST_F(Loop, FinishedWorldLeavesTheEndingToTheFrontEnd) {
    // The last stage of the last area cleared: play_game stops before the ending; play_whole_game
    // shows it (its block strikes seven enemies down) and then closes the game.
    for (const bool whole : {false, true}) {
        make_world(true);
        stage_act = act_clear;
        attempts = 0;
        deepest_stage = -1;
        answering = false;
        slots_presented = 0;
        release_all_keys();
        slot_hook = script_slot;
        strikes_heard = 0;
        play_sound_hook = count_strikes;
        const GameOutcome outcome = whole ? play_whole_game(mode_normal, 0, 4, 1) : play_game(mode_normal, 0, 4, 1);
        play_sound_hook = nullptr;
        EXPECT_EQ(outcome, outcome_world_finished) << whole;
        EXPECT_EQ(strikes_heard, whole ? 7 : 0) << whole;
        EXPECT_EQ(players[0].stage_reached, world_area_stages) << whole;
    }
    current_world = nullptr;
}

// Games played through the loop with a scripted keyboard, the timer's seconds and a moving wall
// clock are recorded, and played back headless through the loop they give the same state hash
// after every frame, the recorded hashes included.
namespace {

struct KeyEvent {
    int slot;
    SDL_Scancode key;
    bool down;
};
std::vector<KeyEvent> key_events;
size_t next_key_event = 0;
int64_t scripted_wall() { return 1700000000 + slots_presented / 59; }

void scripted_keyboard() {
    if (slots_presented % 59 == 0) clock_tick(1000, nullptr);
    while (next_key_event < key_events.size() && key_events[next_key_event].slot <= slots_presented) {
        const KeyEvent& e = key_events[next_key_event++];
        hold(e.key, e.down);
    }
}

EnemyEntry walker(int col, int row) {
    EnemyEntry e{};
    e.x = col * 16;
    e.y = row * 16;
    e.vx = col;
    e.vy = row;
    e.count = 1;
    e.kind = 2;
    e.dir = dir_none;
    e.frame_step = 1;
    return e;
}

}  // namespace

TEST_F(Loop, GamesPlayedThroughTheLoopReplayFrameForFrame) {
    // A press held for a few pictures: down at `slot`, up 8 slots later.
    auto press = [](int slot, SDL_Scancode key) {
        return std::vector<KeyEvent>{{slot, key, true}, {slot + 8, key, false}};
    };
    struct Case {
        const char* name;
        int players;
        int time;  // the stages' clock: a short one lets the chasers take every life
        std::vector<std::vector<KeyEvent>> script;
        GameOutcome outcome;
        int pause_keys, questions;  // frames recorded with a pause key (one starts a pause, one ends it), with Escape
    };
    // The area's and the stage's pages take the first 590 slots or so.
    const Case cases[] = {
        {"one player walks, pauses, says NO, then YES", 1, 99,
         {{{150, SDL_SCANCODE_RIGHT, true}, {400, SDL_SCANCODE_RIGHT, false}},
          {{420, SDL_SCANCODE_DOWN, true}, {700, SDL_SCANCODE_DOWN, false}},
          press(720, SDL_SCANCODE_LCTRL),
          press(800, SDL_SCANCODE_RETURN),  // pause
          press(900, SDL_SCANCODE_RETURN),  // and on
          press(1000, SDL_SCANCODE_ESCAPE),
          press(1040, SDL_SCANCODE_LCTRL),  // NO is selected
          {{1100, SDL_SCANCODE_LEFT, true}, {1300, SDL_SCANCODE_LEFT, false}},
          press(1400, SDL_SCANCODE_ESCAPE),
          {{1430, SDL_SCANCODE_LEFT, true}, {1460, SDL_SCANCODE_LEFT, false}},
          press(1470, SDL_SCANCODE_LCTRL)},  // YES
         outcome_aborted, 2, 2},
        {"two players walk, then abort", 2, 99,
         {{{150, SDL_SCANCODE_RIGHT, true}, {400, SDL_SCANCODE_RIGHT, false}},
          {{160, SDL_SCANCODE_SPACE, true}, {300, SDL_SCANCODE_SPACE, false}},
          {{310, SDL_SCANCODE_LALT, true}, {500, SDL_SCANCODE_LALT, false}},
          press(900, SDL_SCANCODE_ESCAPE),
          {{930, SDL_SCANCODE_LEFT, true}, {960, SDL_SCANCODE_LEFT, false}},
          press(970, SDL_SCANCODE_LCTRL)},
         outcome_aborted, 0, 1},
        {"the chasers take the last life", 1, 2, {}, outcome_game_over, 0, 0},
    };
    const bool recording_before = record_games;
    record_games = true;
    for (const Case& c : cases) {
        make_world(false);
        for (int s = 0; s < world_area_stages; ++s) {
            room->stage(s).time = c.time;
            room->stage(s).enemies[0] = walker(12, 6);
            room->stage(s).enemies[1] = walker(15, 8);
        }
        key_events.clear();
        for (const auto& part : c.script) key_events.insert(key_events.end(), part.begin(), part.end());
        std::stable_sort(key_events.begin(), key_events.end(),
                         [](const KeyEvent& a, const KeyEvent& b) { return a.slot < b.slot; });
        next_key_event = 0;
        release_all_keys();
        slots_presented = 0;
        take_clock_ticks();
        slot_hook = scripted_keyboard;
        wall_clock_source = scripted_wall;
        random_source = nullptr;  // the game's own generator, as a replay plays it
        std::vector<uint64_t> recorded;
        loop_recording_hashes = &recorded;
        EXPECT_EQ(play_game(mode_normal, 0, 0, c.players), c.outcome) << c.name;
        loop_recording_hashes = nullptr;
        slot_hook = nullptr;
        wall_clock_source = nullptr;
        release_all_keys();
        ASSERT_FALSE(finished_game_replay.empty()) << c.name;
        EXPECT_GT(recorded.size(), 100u) << c.name;

        Replay replay;
        char why[256];
        ASSERT_EQ(replay_decode(finished_game_replay.data(), finished_game_replay.size(), &replay, why, sizeof why),
                  replay_ok)
            << c.name << ": " << why;
        EXPECT_EQ(replay.header.flags & replay_flag_loop, replay_flag_loop) << c.name;
        int pause_keys = 0, questions = 0;
        ReplayCursor cursor;
        replay_start(replay, &cursor);
        int32_t row[replay_max_fields];
        while (replay_next_frame(replay, &cursor, row)) {
            const int32_t keys = row[replay_command_keys];
            if (keys & frame_key_pause) ++pause_keys;
            if (keys & frame_key_escape) ++questions;
        }
        EXPECT_EQ(pause_keys, c.pause_keys) << c.name;
        EXPECT_EQ(questions, c.questions) << c.name;
        std::vector<uint64_t> played;
        const ReplayCheck check = play_loop_replay(replay, &played);
        EXPECT_TRUE(check.hashes_match) << c.name << " first mismatch at " << check.first_mismatch;
        EXPECT_GE(check.hashes_checked, 2u) << c.name;
        EXPECT_TRUE(check.game_over) << c.name;
        EXPECT_EQ(played.size(), recorded.size()) << c.name;
        size_t same = 0;
        while (same < played.size() && same < recorded.size() && played[same] == recorded[same]) ++same;
        EXPECT_EQ(same, recorded.size()) << c.name << ": the first frame that differs";
        // Stepped frame by frame (as the watch and the checker play it) it goes the same way.
        const ReplayCheck stepped = play_replay_headless(replay, &played);
        EXPECT_TRUE(stepped.hashes_match) << c.name << " stepped: first mismatch at " << stepped.first_mismatch;
        EXPECT_EQ(stepped.hashes_checked, check.hashes_checked) << c.name;
        same = 0;
        while (same < played.size() && same < recorded.size() && played[same] == recorded[same]) ++same;
        EXPECT_EQ(same, recorded.size()) << c.name << " stepped: the first frame that differs";
        EXPECT_EQ(played.size(), recorded.size()) << c.name;
        // Both tell the same stages, each with its frames of play (the pages, the intro, the pause
        // and the question are frames of the replay but not of a stage's time).
        ASSERT_EQ(stepped.stages.size(), check.stages.size()) << c.name;
        uint32_t stage_frames = 0;
        for (size_t i = 0; i < check.stages.size(); ++i) {
            EXPECT_EQ(stepped.stages[i].frames, check.stages[i].frames) << c.name << " stage " << i;
            EXPECT_EQ(stepped.stages[i].outcome, check.stages[i].outcome) << c.name << " stage " << i;
            stage_frames += check.stages[i].frames;
        }
        EXPECT_LT(stage_frames + stage_intro_frames, check.frames) << c.name;
        set_pacing_clock(count_ticks, hooked_delay);  // headless play handed the pacing back
    }
    record_games = recording_before;
    current_world = nullptr;
}

// The screens of a game are frames of the step: fed scripted inputs, every step returns at once
// (nothing presented, nothing waited for) and the game goes through the area page, the stage
// intro, play, the pause, the abort question answered NO, the celebration with the
// total-destruction bonus, the next stage and "GAME OVER"; a second game is aborted with YES.
TEST_F(Loop, EveryScreenOfAGameIsAFrameOfTheStep) {
    constexpr int any = -1;  // screen_frame or clock not checked
    struct Step {
        const char* what;
        int32_t keys;
        int times;  // frames with these keys
        int flow, screen_frame, clock;
        int32_t effects;  // asked for by the last of them
    };
    const int32_t yes = frame_key_yes, no = frame_key_no, ok = frame_key_answer, esc = frame_key_escape;
    const int32_t pause = frame_key_pause, key = frame_key_any;
    const Step first_game[] = {
        {"the page waits", 0, 5, flow_area_page, 5, 0, 0},
        {"a key ends it", key, 1, flow_stage_intro, 0, 0, 0},
        {"GET READY! blinks", 0, 7, flow_stage_intro, 7, 0, 0},
        {"play starts", 0, 1, flow_play, any, 1, frame_start_music},
        {"a pause", pause, 1, flow_paused, any, 0, 0},
        {"held on", 0, 30, flow_paused, any, 0, 0},
        {"a fresh press ends it", pause, 1, flow_play, any, 1, 0},
        {"Escape asks", esc, 1, flow_asking, any, 0, 0},
        {"the question waits", 0, 10, flow_asking, any, 0, 0},
        {"Left selects YES", yes, 1, flow_asking, any, 0, 0},
        {"Right selects NO", no, 1, flow_asking, any, 0, 0},
        {"answered NO", ok, 1, flow_play, any, 1, 0},
        {"Escape asks again", esc, 1, flow_asking, any, 0, 0},
        {"Escape answers NO", esc, 1, flow_play, any, 1, 0},
    };
    make_world(false);
    for (int s = 0; s < world_area_stages; ++s) {
        room->stage(s).enemies[0] = walker(12, 6);
        room->stage(s).enemies[1] = walker(15, 8);
    }
    auto play = [](const Step& st) {
        FrameResult r{};
        for (int i = 0; i < st.times; ++i) {
            FrameInput in{};
            in.keys = st.keys;
            in.wall_seconds = 1700000000;
            r = step_game(game_state, in);
            EXPECT_FALSE(r.game_ends) << st.what;
        }
        EXPECT_EQ(game_state.flow, st.flow) << st.what;
        if (st.screen_frame != any) {
            EXPECT_EQ(game_state.screen_frame, st.screen_frame) << st.what;
        }
        if (st.clock != any) {
            EXPECT_EQ(clock_running, st.clock) << st.what;
        }
        EXPECT_EQ(r.effects, st.effects) << st.what;
    };
    ASSERT_TRUE(start_game(mode_normal, 0, 0, 1));
    EXPECT_EQ(game_state.flow, flow_area_page);
    for (const Step& st : first_game) play(st);

    // The stage is cleared by its last frame of play; the celebration counts the phase up to 516
    // a frame at a time, then its last picture is held with the bonus (no block is left).
    game.phase = phase_stage_over - 1;
    play({"the stage's last frame", 0, 1, flow_play, any, 1, 0});
    EXPECT_EQ(game.phase, phase_stage_over);
    play({"the celebration starts", 0, 1, flow_celebrating, any, 0, frame_stop_music});
    EXPECT_EQ(game.phase, phase_stage_over + 1);
    play({"and counts up", 0, 15, flow_celebrating, any, 0, 0});
    EXPECT_EQ(game.phase, phase_celebration_end + 1);
    const int score = players[0].score;
    play({"the hold with the bonus", esc | key, 1, flow_bonus_hold, 1, 0, 0});
    EXPECT_EQ(players[0].score, score + 50000);
    play({"the next stage's intro", 0, 1, flow_stage_intro, 0, 0, 0});
    EXPECT_EQ(game.stage, 1);
    play({"GET READY!", 0, 7, flow_stage_intro, 7, 0, 0});
    play({"play", 0, 1, flow_play, any, 1, frame_start_music});

    // The last life lost: "GAME OVER" shows for 150 frames unless a key ends it sooner.
    players[0].lives = -1;
    game.phase = phase_stage_over - 1;
    play({"the stage's last frame", 0, 1, flow_play, any, 1, 0});
    play({"GAME OVER", 0, 1, flow_game_over, 0, 0, frame_stop_music | frame_flush_keys});
    EXPECT_TRUE(step_takes_any_key(game_state));
    play({"it waits", 0, game_over_frames - 1, flow_game_over, game_over_frames - 1, 0, 0});
    EXPECT_FALSE(step_takes_any_key(game_state));
    play({"and ends by itself", 0, 1, flow_finished, any, 0, 0});
    EXPECT_EQ(game_state.outcome, outcome_game_over);

    // A second game: no page, play at once, then Escape, YES and the answer end it.
    show_start_area_intro = false;
    ASSERT_TRUE(start_game(mode_normal, 0, 0, 1));
    show_start_area_intro = true;
    play({"the intro", 0, 8, flow_play, any, 1, frame_start_music});
    play({"Escape asks", esc, 1, flow_asking, any, 0, 0});
    play({"Left selects YES", yes, 1, flow_asking, any, 0, 0});
    FrameInput in{};
    in.keys = ok;
    const FrameResult r = step_game(game_state, in);
    EXPECT_TRUE(r.game_ends);
    EXPECT_EQ(game_state.flow, flow_finished);
    EXPECT_EQ(game_state.outcome, outcome_aborted);
    EXPECT_EQ(r.effects, frame_stop_music);
    EXPECT_EQ(clock_running, 0);
    EXPECT_EQ(slots_presented, 0) << "a step never presents a screen of its own";
    current_world = nullptr;
}
