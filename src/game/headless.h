// Headless play for tools, tests and computer players: a simulated clock, no presentation, controls
// fed as key masks, a step API over single game frames, and snapshots of the whole game state.
#pragma once

#include <cstdint>

#include "game/game.h"
#include "game/game_state.h"

// Simulated time. Every frame slot that present_frame would wait moves it on by 17 ms; the stage
// clock ticks once per whole simulated second, as the timer thread would; the wall-clock seconds
// the generator re-seeds from are base_seconds + ms / 1000.
struct HeadlessClock {
    uint32_t ms;            // simulated milliseconds since the clock was set
    uint32_t next_tick_ms;  // when the stage clock ticks next
    int64_t base_seconds;   // wall-clock seconds at ms 0
    uint64_t slots;         // frame slots simulated since the clock was set
};
extern thread_local HeadlessClock headless_clock;

// Starts headless play: present_frame neither shows, pumps nor waits but simulates its slots, the
// wall clock is the simulated one (set to ms 0 at `base_seconds`), the generator is seeded with
// `seed` and any test source of random numbers is removed. The caller provides the screen surface
// and the sprites (load_assets or their own), as drawing still goes on.
void start_headless(int64_t base_seconds, uint32_t seed);

// Hands presentation, the wall clock and the controls back to the platform.
void stop_headless();

// Sets the simulated clock back to ms 0 at `base_seconds` (a new run that must not depend on the last).
void set_headless_clock(int64_t base_seconds);

// Moves simulated time on by `ms`, ticking the stage clock at every whole simulated second reached.
void advance_headless_clock(uint32_t ms);

// Milliseconds each simulated frame slot moves the clock on: 17 (a frame slot) from start_headless.
// 0 leaves the clock to the caller (the soak moves it one game frame per picture presented).
extern thread_local uint32_t headless_slot_ms;

// Called after every simulated frame slot when set: framehash hashes the screen there, tests check
// the records. present_frame_hook (shell) still runs once at the start of every present_frame.
extern thread_local void (*headless_slot_hook)();

// A running game and where the simulated clock stands: taking and restoring one is a plain copy,
// cheap enough to try moves ahead on and go back.
struct GameSnapshot {
    GameState state;
    HeadlessClock clock;
};

void save_game_state(GameSnapshot* snapshot);
void restore_game_state(const GameSnapshot& snapshot);

// The step API: one stage set up without intros or music, then one game frame per call with the
// players' controls given as the masks read_controls returns (control_action, control_down, ...).
// Every call runs the loop's own frame (run_game_frame: drawing, every update in order, the Escape
// test, present_frame(2) as two simulated slots). Needs start_headless.

// A new game at `area`, `stage` of the current world: the records cleared, the players' start
// values, then headless_setup_stage. False when there is no such stage.
bool headless_new_game(int mode, int area, int stage, int player_count);

// Sets up `area`, `stage` for a new attempt, keeping the players' scores, lives and letters: the
// area's colours and tiles (no music), the stage set-up, the clock started. A lost stage is tried
// again with the same area and stage. False when there is no such stage.
bool headless_setup_stage(int area, int stage);

struct StepResult {
    bool stage_over;       // the stage has ended (phase above 499); judged in `outcome`
    StageOutcome outcome;  // when stage_over: cleared, lost, or game over, as the game loop judges it
    int lives_lost;        // lives the players lost in this frame
    int phase;             // the phase counter after the frame
};

// Plays one game frame with these controls. Once the stage is over it plays nothing more and
// returns the same judgement until the next set-up. The input has no pause, Escape or answer keys:
// the headless game is play alone.
StepResult headless_step(int controls_player1, int controls_player2);

// When false, headless_step runs only the frame's updates (update_game_frame) and its two slots of
// simulated time: no drawing, no Escape test, about a hundred times faster. The records come out
// the same as with drawing, except that a score above 9,999,999 stays unclamped (only the status
// line of a normal game clamps it). True at start_headless.
extern thread_local bool headless_drawing;
