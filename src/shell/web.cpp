// The browser build's edge: frame figures and pacing, touch controls, the page's fullscreen, stored
// files and the farewell.
#ifdef __EMSCRIPTEN__
#include "shell/web.h"

#include "gfx/gfx.h"
#include "shell/controllers.h"
#include "shell/settings.h"
#include "shell/shell.h"

#include <SDL_mixer.h>
#include <emscripten.h>

#include <cstdio>

namespace {

// Presents and work time over the current ten-second window (of the browser's clock).
double window_start = -1;
double last_wait_end = -1;
int window_presents = 0;
double window_busy = 0;
double window_busy_max = 0;
double window_longest = 0;
double last_shown = -1;
double first_frame_at = -1;

// The figures of the last complete window, for the page.
int last_presents = -1;
double last_busy_mean = 0;
double last_busy_max = 0;
double last_longest = 0;

constexpr double figure_window_ms = 10000;

// The refresh a wait ended on, by the page's clock (the time of the last wait when none did).
double woke_at() {
    return EM_ASM_DOUBLE({ return Module.g2WokeAt || performance.now(); });
}

}  // namespace

// The page's wait (page.js): asyncify returns to the browser until the refresh comes.
EM_ASYNC_JS(void, wait_refresh_js, (double ms), {
    await new Promise(function(resolve) { Module.g2WaitRefresh(ms, resolve); });
});

void web_wait_refresh(unsigned ms) { wait_refresh_js(ms); }

void web_frame_shown() {
    const double now = emscripten_get_now();
    // A frame lasts from the refresh its picture was made on to the next such refresh.
    const double shown = woke_at();
    if (last_shown >= 0 && shown - last_shown > window_longest) window_longest = shown - last_shown;
    last_shown = shown;
    if (first_frame_at < 0) {
        // Milliseconds since the page began to load: the time to the first picture.
        first_frame_at = EM_ASM_DOUBLE({ return performance.now(); });
        std::printf("web: first frame %.0f ms after the page began to load\n", first_frame_at);
    }
    if (window_start < 0) window_start = now;
    if (last_wait_end >= 0) {
        const double busy = now - last_wait_end;
        window_busy += busy;
        if (busy > window_busy_max) window_busy_max = busy;
    }
    ++window_presents;
    if (now - window_start >= figure_window_ms) {
        last_presents = window_presents;
        last_busy_mean = window_busy / window_presents;
        last_busy_max = window_busy_max;
        last_longest = window_longest;
        std::printf("web: %d presents in 10 s, longest frame %.1f ms, CPU per frame %.2f ms on average, %.2f ms at "
                    "most\n",
                    last_presents, last_longest, last_busy_mean, last_busy_max);
        window_start = now;
        window_presents = 0;
        window_busy = 0;
        window_busy_max = 0;
        window_longest = 0;
    }
}

void web_frame_waited() { last_wait_end = emscripten_get_now(); }

// The page reads the figures through these (-1 presents: no window complete yet).
extern "C" EMSCRIPTEN_KEEPALIVE int web_presents_per_10s() { return last_presents; }
extern "C" EMSCRIPTEN_KEEPALIVE double web_cpu_per_frame_ms() { return last_busy_mean; }
extern "C" EMSCRIPTEN_KEEPALIVE double web_cpu_per_frame_max_ms() { return last_busy_max; }
extern "C" EMSCRIPTEN_KEEPALIVE double web_first_frame_ms() { return first_frame_at; }
extern "C" EMSCRIPTEN_KEEPALIVE double web_longest_frame_ms() { return last_longest; }

// Starts a new window now and forgets the last one (the benchmark measures one screen at a time).
extern "C" EMSCRIPTEN_KEEPALIVE void web_restart_figures() {
    window_start = -1;
    window_presents = 0;
    window_busy = 0;
    window_busy_max = 0;
    window_longest = 0;
    last_shown = -1;
    last_presents = -1;
}

// The page's touch controls: a control (TouchControl) pressed or let go.
extern "C" EMSCRIPTEN_KEEPALIVE void web_touch(int control, int down) { set_touch_control(control, down != 0); }
extern "C" EMSCRIPTEN_KEEPALIVE void web_touch_release_all() { release_touch_controls(); }
// A player's control bits as the game reads them now (the browser test looks through this).
extern "C" EMSCRIPTEN_KEEPALIVE int web_controls(int player) { return read_controls(player); }

void web_toggle_fullscreen() {
    EM_ASM({
        if (Module.g2ToggleFullscreen) Module.g2ToggleFullscreen();
    });
}

// The name of a player's key as set, for the page's hints: action 0..5 as in player_keys (push,
// down, left, up, right, pause), 6 the key player 1 pushes with in a two-player game.
extern "C" EMSCRIPTEN_KEEPALIVE const char* web_key_name(int player, int action) {
    static char name[64];
    name[0] = '\0';
    if (player < 0 || player > 1 || action < 0 || action > 6) return name;
    const int32_t code = action == 6 ? (player == 0 ? two_player_push_key(player_keys) : player_keys[1][0])
                                     : player_keys[player][action];
    return key_file_name(code, name, sizeof name);
}

void web_keys_changed() {
    EM_ASM({
        if (Module.g2KeysChanged) Module.g2KeysChanged();
    });
}

void web_keep_file(const char* path) {
    EM_ASM(
        {
            if (Module.g2KeepFile) Module.g2KeepFile(UTF8ToString($0));
        },
        path);
}

void web_forget_file(const char* path) {
    EM_ASM(
        {
            if (Module.g2ForgetFile) Module.g2ForgetFile(UTF8ToString($0));
        },
        path);
}

void web_farewell(int status) {
    clear_screen();
    copy_image(title_image);
    // The menus' own colours: white heading with the dark shadow the menus use.
    draw_text_centred("THANKS FOR PLAYING!", 125, 255, 252);
    draw_text_centred("RELOAD THE PAGE TO PLAY AGAIN", 145, 254, 252);
    show_screen();
    Mix_HaltChannel(-1);
    Mix_HookMusic(nullptr, nullptr);
    Mix_CloseAudio();
    stop_clock();
    std::fflush(stdout);
    EM_ASM(
        {
            if (Module.g2Farewell) Module.g2Farewell($0);
        },
        status);
    // The runtime stays: the page keeps its last frame and its buttons, and nothing runs.
    for (;;) emscripten_sleep(60000);
}

#endif
