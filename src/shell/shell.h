// Platform shell: start-up of window and renderer, frame presentation and pacing, the one-second
// stage clock, keyboard state and key bindings.
#pragma once

#include <SDL.h>

#include <atomic>
#include <cstdint>

// Process-wide handles created by init_platform (never released; SDL_Quit at exit does that).
extern SDL_Window* main_window;
extern SDL_Renderer* main_renderer;
extern SDL_Surface* presentation_surface;  // 640 x 400, 32 bits
extern SDL_Texture* presentation_texture;  // 640 x 400, ARGB8888, streaming

constexpr int window_width = 640;
constexpr int window_height = 400;
constexpr int frame_slot_ms = 17;

// Loads palettes, font, images, sprite sheet, sound effects and the default world, and creates
// the screen surface. Returns 0, or (after printing a line naming the file) an exit status of 5
// or more when a palette, the font, the logo or the sprite sheet is missing or too short:
// 5 palette, 6 font, 7 logo, 8 sprite sheet.
int load_assets();

// Start-up steps 1 to 6: SDL, exit handler, window and renderer, presentation surface and
// texture, hidden cursor. Prints the failure line and returns its exit status (1 to 4), or 0.
int init_platform();

// Shows the screen surface at twice its size, then waits `frames` frame slots of 17 ms
// (0 or less: no wait). Events are pumped before every slot.
void present_frame(int frames);
// Called at the start of every present_frame when set (the soak checks the game there). Per thread.
extern thread_local void (*present_frame_hook)();
// Headless play: when set, present_frame shows nothing, pumps no events and does not wait; it
// calls this once for each of its frame slots instead (the harness advances simulated time there).
// Per thread: a thread playing headless leaves the others' frames alone.
extern thread_local void (*headless_frame_slot)();

// Waits until the end of the current 17 ms frame slot (the deadline advances by exactly 17 ms).
void wait_frame();

// The steps of present_frame without the waits: scale, convert, upload, present.
void show_screen();

// Makes a file the game has just written outlast the run where files are forgotten with the page
// (the browser build copies it into the browser's storage); nothing on the desktop.
void keep_written_file(const char* path);
// The game has removed a file it kept that way: the browser build forgets its stored copy too.
void forget_written_file(const char* path);

// Pacing seam: the tick source and the sleep that wait_frame uses (SDL_GetTicks and SDL_Delay
// by default). Passing nullptr restores the default. reset_pacing forgets the schedule.
using TickSource = uint32_t (*)();
using DelayFunction = void (*)(uint32_t ms);
void set_pacing_clock(TickSource ticks, DelayFunction delay);
void reset_pacing();

// The one-second timer of the stage clock. clock_tick is its callback (runs on SDL's timer
// thread): it only counts the seconds, which the game takes with take_clock_ticks between frames
// and counts off its stage clock while that runs. Nothing of the game is touched on that thread.
void start_clock();
void stop_clock();
uint32_t clock_tick(uint32_t interval, void* param);
// The seconds counted since the last call (and counting starts again from 0).
int take_clock_ticks();

// Keyboard state indexed by SDL scancode, non-zero while held. Writable: clearing an entry
// forgets a press until SDL reports the key pressed again. Until fetch_keyboard_state runs it
// points at a private zeroed array of SDL_NUM_SCANCODES entries (tests write into it).
extern uint8_t* keyboard_state;
void fetch_keyboard_state();

// Control bits of read_controls, and the order of a player's five bindings.
enum ControlBit : int {
    control_action = 1,
    control_down = 2,
    control_left = 4,
    control_up = 8,
    control_right = 16,
};
constexpr int binding_action = 0;
constexpr int binding_down = 1;
constexpr int binding_left = 2;
constexpr int binding_up = 3;
constexpr int binding_right = 4;

// Two players x five scancodes: action, down, left, up, right. Per thread: a game played headless
// in another thread sets its own (set_action_key) and leaves the window's alone.
extern thread_local int32_t key_bindings[2][5];

// The keys the players chose, six each: the five above, then pause (binding_pause in
// shell/settings.h); 0 is no key, which only a pause may be. key_bindings is made from them.
// The defaults are today's keys: player 1 the arrows, left Ctrl and Return; player 2 left Shift,
// Space, left Alt, left Ctrl and Backspace, without a pause of its own.
extern const int32_t default_player_keys[2][6];
extern int32_t player_keys[2][6];
// Makes `keys` the players' keys and key_bindings follow (player 1 with a one-player push).
void set_player_keys(const int32_t keys[2][6]);
// Player 1's push in two-player games: the chosen key, or Tab when that key is also one of
// player 2's (as left Ctrl is by default: player 2's right).
int32_t two_player_push_key(const int32_t keys[2][6]);

// The OR of the control bits of all controls of `player` (0 or 1) whose key is held now, and of
// those held on that player's game controller (read_pad_controls).
int read_controls(int player);
// When set, read_controls returns this source's mask for the player instead of the keys and
// controllers (a computer player or a recorded game acts through it).
extern thread_local int (*controls_source)(int player);

// Player 1's action key: the chosen push key (left Ctrl by default) when other_players is 0,
// two_player_push_key otherwise (Tab by default).
void set_action_key(int other_players);

// True when a key-down event was waiting; every other event before it is discarded, events
// behind it stay queued.
bool poll_key_pressed();
// The same, giving the key's SDL key code in *key (0 when there was none).
bool poll_key_down(int* key);

// Takes and discards every waiting event.
void flush_events();
