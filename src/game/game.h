// The game engine's operations: a whole game, stage set-up, the frame loop, players, blocks and display.
#pragma once

#include <cstddef>

#include "game/game_state.h"

// Runs one whole game: mode 0 normal or 1 demonstration, start area (0-based), start stage 0..4,
// one or two players. The outcome is left in `game` and `players`.
void play_game(int mode, int area, int stage, int player_count);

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

// The status text of a player ("e%i %07i letters"); clamps the score to 9999999 like the display.
void format_player_status(int player, char* text, size_t size);

// Outcome of a finished stage as the loop judges it.
enum StageOutcome { stage_cleared = 0, stage_lost = 1, stage_game_over = 2 };
StageOutcome judge_stage();

// True when no block (solid 2) is left in the grid.
bool no_blocks_left();

// Every update of one frame in the loop's order (players, sliding blocks, enemies, chasers,
// shots, items or the potion bonus, stage flow, clock events), without the frame's drawing,
// the Escape test or the wait. The playtest tool runs stages with it.
void update_game_frame();

// One pass of the frame loop (draw, every update, the Escape test, objects, present). Returns
// true when the game is to end now (Escape in a demonstration game, or the abort answered YES).
bool run_game_frame();
