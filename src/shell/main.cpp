// Program entry: brings up the platform, audio, the clock and the assets, then the front end.
#include <cstdio>

#include "audio/audio.h"
#include "frontend/frontend.h"
#include "gfx/gfx.h"
#include "shell/shell.h"

#ifdef __EMSCRIPTEN__
#include "shell/web.h"
#endif

int main(int, char**) {
    // An interrupt or termination ends the game at once; line buffering makes sure every
    // diagnostic line has reached a log file or pipe by then.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const int status = init_platform();
    if (status != 0) return status;
    init_audio();
    start_clock();
    const int assets = load_assets();
    if (assets != 0) return assets;
    fetch_keyboard_state();
#ifdef __EMSCRIPTEN__
    // A page cannot end: both ways out leave the farewell frame instead.
    set_quit_exit(web_farewell);
#endif
    show_logo();
    show_title_story();
    show_main_menu();
#ifdef __EMSCRIPTEN__
    web_farewell(0);
#endif
    stop_clock();
    return 0;
}
