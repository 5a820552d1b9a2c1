// The game engine's operations: a whole game, stage set-up, the frame loop, players, blocks and display.
#pragma once

#include <cstddef>

#include "game/game_state.h"

// How a game ended.
enum GameOutcome {
    outcome_aborted = 0,         // Escape: the abort question answered YES, or Escape in a demonstration
    outcome_game_over = 1,       // every player lost the last life
    outcome_demo_ended = 2,      // a demonstration ended after a stage (or the start was not valid)
    outcome_world_finished = 3,  // the last stage of the last area was cleared
};

// Runs one game: mode_normal or mode_demo, start area (0-based), start stage 0..4, one or two
// players, until one of the outcomes; the scores are left in `game` and `players`. Every outcome
// but outcome_world_finished closes the game here ("GAME OVER" after a normal game's last life,
// the menu palette back). After outcome_world_finished the caller shows the ending and then calls
// end_game (the front end's play_whole_game does both).
GameOutcome play_game(int mode, int area, int stage, int player_count);

// Whether play_game shows the "ENTERING AREA" page of the area a game starts in (areas entered
// later always show theirs). Set for every game; the world editor's test play clears it for the
// length of a test game so that the stage starts at once.
extern bool show_start_area_intro;
// Escape in a normal game asks whether to abort it (true, the game's own rule); the editor's test
// play clears it, so Escape goes straight back as its help says.
extern bool escape_asks_to_abort;

// The close of a finished world: "GAME OVER" in a normal game (about 5 seconds, or until a key),
// then the event queue emptied and the menu palette installed.
void end_game();

// present_frame for the engine's pictures: shows the screen for `frames` slots, then counts the
// stage clock's seconds the timer counted meanwhile off stage_time (while the clock runs).
void present_game_frame(int frames);

// Stage set-up and area transitions.
void setup_area(int area);              // palette 240..255, tiles into sprites 235..239, text colour, music
void show_area_intro();                 // the "ENTERING AREA" page with the area name in a wave
void setup_stage(int area, int stage);  // copy the stage into the running state, reset everyone
void show_stage_intro();                // "AREA %i-%i" and "GET READY!" blinking four times

// Game loop helpers.
void update_stage_flow();  // deaths, the phase counter, random item drops, pause
int ask_abort();           // 1 to abort the game, 0 to go on

// One frame of every player; a ready player's next command.
void update_players();
void choose_player_action(int player);

// Blocks: the push itself and one frame of every sliding block.
void push_block(int player);
void update_sliding_blocks();

// Display: the cell grid, then everything over it and the status line.
void draw_playfield();
void draw_objects();

// The picture of a player in this frame: returns false when nothing is drawn, otherwise the
// sprite and the y at which it is drawn (x is the player's x).
bool player_picture(int player, int* sprite, int* y);

// The status text of a player ("e%i %07i letters"), the score shown at most 9999999.
void format_player_status(int player, char* text, size_t size);

// The highest score the status line shows, and the score clamp that goes with it: where the
// status line is shown (not in a demonstration, not during the potion bonus) a score above it is
// set back to it. The step does this at the end of every frame and after the stage bonus.
constexpr int max_shown_score = 9999999;
void clamp_scores();

// Outcome of a finished stage as the loop judges it.
enum StageOutcome { stage_cleared = 0, stage_lost = 1, stage_game_over = 2 };
StageOutcome judge_stage();

// True when no block (solid 2) is left in the grid.
bool no_blocks_left();

// Every update of one frame in the loop's order (players, sliding blocks, enemies, chasers,
// shots, items or the potion bonus, stage flow, clock events), without the frame's drawing,
// the Escape test or the wait. The playtest tool runs stages with it.
void update_game_frame();

// One pass of the frame loop (the playfield, step_game, the objects, present). Returns true when
// the game is to end now (Escape in a demonstration game, or the abort answered YES). Without an
// input it reads the window's (read_frame_input).
struct FrameInput;
struct FrameResult;
bool run_game_frame(const FrameInput& input, FrameResult* result = nullptr);
bool run_game_frame();

// The pause asked for in this frame: the input's pause key inside step_game; outside it (tests
// that run the updates alone) a pause request or a pause key held now.
bool frame_pause_asked();
