// Game controllers beside the keyboard, the fullscreen toggle and the pause on losing focus.
#pragma once

#include <SDL.h>

// Controllers drive the players in plugging order: the first one player 1, the second player 2.
constexpr int pad_slots = 2;
// Left stick: beyond this a direction counts in play; menus take a firmer push (with hysteresis).
constexpr int stick_dead_zone = 8000;
constexpr int stick_menu_press = 16000;
constexpr int stick_menu_release = 10000;
// A direction held in a menu repeats after this many frame slots, then every few slots.
constexpr int pad_repeat_delay = 24;
constexpr int pad_repeat_every = 5;

// Installs the event filter, adds the controller mappings of ./gamecontrollerdb.txt when a player
// put one beside data/, and opens the controllers already plugged in. Called by init_platform.
void init_input_extras();

// Runs after every event pump of present_frame: opens controllers plugged in since, closes those
// pulled out (which asks a running game to pause), repeats held menu directions and applies a
// fullscreen switch asked for by F11 or Alt+Return.
void service_input_extras();

// The control mask of `player`'s controller, in the bits of read_controls: D-pad or left stick for
// the directions, A for the action. 0 without a controller.
int read_pad_controls(int player);

// Key-downs a controller sends carry this mark in their keysym's spare field, so a screen can
// tell the controller's A (sent as left Ctrl) from the keyboard's left Ctrl.
constexpr Uint32 controller_key_mark = 0x47325041;
bool key_from_controller(const SDL_KeyboardEvent& key);

// Touch controls (the browser page's pad and buttons on a touch screen): a controller of their
// own for player 1. A direction sends its arrow key and repeats like a controller's D-pad; PUSH is
// the A button, PAUSE the Start button (Return) and BACK the Back button (Escape). From their first
// use on they play player 1 and the controllers play from player 2 on.
enum TouchControl : int {
    touch_down = 0,
    touch_left = 1,
    touch_up = 2,
    touch_right = 3,
    touch_push = 4,
    touch_pause = 5,
    touch_back = 6,
    touch_control_count = 7,
};
void set_touch_control(int control, bool down);
bool touch_controls_used();
// Lets go of every touch control (the page lost its touches).
void release_touch_controls();
// Ends a frame for the touch controls (after its waits, before the game reads again): a control
// pressed since the last call reads as held until the next, even when it was already let go.
void end_touch_frame();

// The fixed keys the game reads while it runs: held on the keyboard, or through a controller
// (Start as Return, Back as Escape, A as left Ctrl, D-pad and stick as the arrow keys).
// forget_key clears both until the key or the button is pressed again.
bool key_held(SDL_Scancode code);
void forget_key(SDL_Scancode code);
// The pause: a player's pause key held (Return by default; a Return of Alt+Return never counts) or
// a controller's Start. forget_pause forgets them all until one is pressed again.
bool pause_held();
void forget_pause();

// Asks the running game to pause (the window lost the input focus, or a controller in use was
// pulled out). take_pause_request returns and clears the request.
void request_pause();
bool take_pause_request();
void clear_pause_request();

// Between the window and desktop fullscreen; in fullscreen the picture keeps its 16:10 shape.
void toggle_fullscreen();
bool is_fullscreen();
// The window's size: scale times 320 x 200 (1 to 4), or for window_scale_fit the largest whole
// multiple the screen's usable area holds. In fullscreen it is the size the window returns to.
void set_window_scale(int scale);
// The window size of a scale on a screen whose usable area is usable_w x usable_h (0 x 0: unknown,
// fit then gives 2). Never smaller than 320 x 200; fit may go past 4 on a large screen.
void window_size_for_scale(int scale, int usable_w, int usable_h, int* w, int* h);
// The same on the screen the window is on now.
void window_size_on_screen(int scale, int* w, int* h);
// Whether OPTIONS offers a window size: fit and 1 always, a larger one only when its window fits
// in the usable area (0 x 0: unknown, every size offered); the same on the screen of the window
// (every size while there is no window).
bool window_scale_offered(int scale, int usable_w, int usable_h);
bool window_scale_offered_here(int scale);
// True from Alt+Return until Return is let go: that Return is the toggle's, not the game's.
bool return_held_with_alt();

// Controller side of the event filter (controllers.cpp): turns button and stick events of an open
// controller into key-down events and held keys; returns false when the event is used up.
bool handle_controller_event(const SDL_Event& event);
void init_controllers();
void service_controllers();
// Number of controllers open in the slots now.
int open_controller_count();
