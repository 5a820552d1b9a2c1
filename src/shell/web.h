// The browser build's edge: frame figures for the page, the page's fullscreen, files kept in the
// browser's storage and the farewell frame. Only the browser build (__EMSCRIPTEN__) defines them.
#pragma once

// Called by present_frame: once the picture is shown (the work since the last wait ended counts
// as the frame's CPU time; the time since the last picture is the frame's length) and once its
// waits are over.
void web_frame_shown();
void web_frame_waited();

// Waits about `ms` milliseconds, ending on the display refresh nearest that moment (the page's
// requestAnimationFrame); a page in the background ends it by a timer instead.
void web_wait_refresh(unsigned ms);
// How far behind its schedule the pacing may fall before it starts the schedule again.
constexpr int web_schedule_slack_ms = 100;

// Asks the page to switch its game area into or out of fullscreen.
void web_toggle_fullscreen();

// Copies a file the game has just written into the browser's storage.
void web_keep_file(const char* path);
// Tells the page that the players' keys changed (its line of hints names the keys as set).
void web_keys_changed();
// Drops a kept file's copy from the browser's storage (the game removed the file).
void web_forget_file(const char* path);

// Leaves the game for good: the "thanks for playing" frame, sound and clock stopped, the page
// told. Never returns; the page stays alive and idle.
[[noreturn]] void web_farewell(int status);
