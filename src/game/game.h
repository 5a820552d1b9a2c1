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
void setup_area_graphics(int area);     // the same without the music
void load_area_music(int area);         // the area's music, loaded (not started)
void setup_stage(int area, int stage);  // copy the stage into the running state, reset everyone
// The pictures of the screens between stages, as the step's flow shows them: picture `frame` of
// the "ENTERING AREA" page (the first draws the page, the others the area name's wave), and of
// the stage intro ("AREA %i-%i" and "GET READY!" on even pictures, the bare stage on odd ones).
void draw_area_page(int frame);
void draw_stage_intro(int frame);

// Game loop helpers.
void update_stage_flow();  // deaths, the phase counter, random item drops, the pause starting

// The pause as a screen of its own (flow_paused): end_pause goes back to play (the frame's rest is
// the caller's), the clock running again while an enemy is left.
void end_pause();
// The abort question as a screen of its own (flow_asking): ask_abort stops the clock, plays its
// sound, forgets Escape and selects NO; answer_abort takes one frame's keys (frame_key_* bits:
// Left selects YES, Right NO, Escape answers NO, left Ctrl or Return answers the selection) and
// returns 1 to abort the game, 0 to go on (back to play, the clock running again while an enemy is
// left), -1 while it waits.
void ask_abort();
int answer_abort(int32_t keys);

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
// the Escape test or the wait; a pause starting stops it before the clock events. The playtest
// tool runs stages with it.
void update_game_frame();

// Sets up a new game (the records cleared, the players' start values) and enters its first screen:
// the area page (unless show_start_area_intro is clear) or the stage intro. False, with the game
// finished, when the world has no such start.
bool start_game(int mode, int area, int stage, int player_count);

// The step's part for the flow of the game (inside step_game): a frame of play, or a frame of the
// screen the game is on, moving to the next screen when this one ends.
struct FrameInput;
struct FrameResult;
void step_flow(const FrameInput& input, FrameResult* result);

// The picture of a frame after its step, by the screen the game is on: the objects over the
// playfield in play, the pause's or the abort question's picture, the area page's, the stage
// intro's, the celebration's, "GAME OVER".
void draw_game_frame();
// The same as a whole picture, without the screen before it (watching a replay at any speed).
void draw_whole_game_frame();

// One pass of the frame loop (the playfield when the step plays, step_game, what it asks of the
// window, the frame's picture, present for its slots). Returns true when
// the game is to end now (Escape in a demonstration game, or the abort answered YES). Without an
// input it reads the window's (read_frame_input).
bool run_game_frame(const FrameInput& input, FrameResult* result = nullptr);
bool run_game_frame();

// The pause asked for in this frame: the input's pause key inside step_game; outside it (tests
// that run the updates alone) a pause request or a pause key held now.
bool frame_pause_asked();
