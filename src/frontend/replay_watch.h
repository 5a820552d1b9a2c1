// Watching a replay: the keys that pause it, change its speed, step a frame, skip to the next stage or leave.
#pragma once

#include <cstddef>

// What the watcher's keys have asked for.
struct WatchControls {
    int speed;            // 1, 2, 4 or 8: game frames per 34 ms
    bool paused;
    int single_frames;    // frames still to play one at a time while paused
    bool to_next_stage;   // play on without showing until the stage changes
    bool leave;           // Escape: back to where the replay was started from
};

constexpr int watch_fastest = 8;

// A new replay: speed 1, running.
void start_watch_controls(WatchControls* controls);

// One key-down (SDL key code): Space, Return or P pause and go on; Right or "." plays one frame
// (pausing first); Up or "+" doubles the speed, Down or "-" halves it, 1, 2, 4 and 8 set it; N or
// Tab skips to the next stage; Escape leaves. Other keys do nothing.
void watch_key(WatchControls* controls, int key);

// The game frames to play in the frame slot of 17 ms that starts now (`slot` counts slots from
// the start): at speed 1 one every second slot, at 2 one a slot, at 4 two, at 8 four; while paused
// one of the single frames asked for, if any.
int watch_frames_in_slot(WatchControls* controls, long slot);

// The watcher's note on the status line: "REPLAY", "REPLAY 4X", "REPLAY PAUSED".
void format_watch_note(const WatchControls& controls, char* text, size_t size);

// Plays the replay file at `path` in the window until it ends or Escape is pressed. A replay of
// another world than the current one is played on its own world (found by name and contents below
// ./world, which then becomes current) when `find_world` is set, refused otherwise. A file that
// cannot be played here (damaged, another world or game version) is said in one line on standard
// output and on the screen for a moment. Returns false then.
bool watch_replay(const char* path, bool find_world);
