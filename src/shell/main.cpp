// Program entry: reads the flags and the settings, brings up the platform, audio, the clock and
// the assets, then the front end.
#include <cstdio>

#include "audio/audio.h"
#include "base/log.h"
#include "frontend/frontend.h"
#include "frontend/replay_watch.h"
#include "frontend/world_screens.h"
#include "game/replay_play.h"
#include "gfx/gfx.h"
#include "shell/command_line.h"
#include "shell/settings.h"
#include "shell/shell.h"
#include "world/world_file.h"

#ifdef __EMSCRIPTEN__
#include "shell/web.h"
#endif

// --world FILE: that world replaces the default one; one that cannot be loaded or played leaves
// the default.
static void load_chosen_world(const char* path) {
    switch (choose_world(path)) {
    case world_chosen: return;
    case world_unreadable:
        std::printf("World file %s could not be loaded; playing the default world\n", path);
        return;
    case world_without_areas:
        std::printf("World file %s has no areas; playing the default world\n", path);
        return;
    }
}

int main(int argc, char** argv) {
    // An interrupt or termination ends the game at once; line buffering makes sure every
    // diagnostic line has reached a log file or pipe by then.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    // The libraries' diagnostic lines (world loader, music, MIDI) go to standard output.
    set_log_hook(print_log_line);
    CommandLine line;
    const CommandLineAction action = parse_command_line(argc, argv, &line, stdout, stderr);
    if (action == command_line_done) return 0;
    if (action == command_line_usage) return 2;
    if (line.settings) std::snprintf(settings_path, sizeof settings_path, "%s", line.settings);
    load_settings(settings_path, &player_settings);
    run_overrides = RunOverrides{line.fullscreen, line.window_scale, line.mute};
    apply_key_settings();
    const int status = init_platform();
    if (status != 0) return status;
    init_audio();
    apply_sound_settings();
    start_clock();
    record_games = true;  // every game played is kept in replays/ (and for its score entries)
    const int assets = load_assets();
    if (assets != 0) return assets;
    if (line.world) load_chosen_world(line.world);
    fetch_keyboard_state();
    apply_display_settings();
    // --replay FILE: that game is watched, then the program ends (status 1 when it cannot be played).
    if (line.replay) {
        const bool watched = watch_replay(line.replay, true);
        stop_clock();
        return watched ? 0 : 1;
    }
#ifdef __EMSCRIPTEN__
    // A page cannot end: both ways out leave the farewell frame instead.
    set_quit_exit(web_farewell);
#endif
    arm_title_hint();
    show_logo();
    show_title_story();
    show_main_menu();
#ifdef __EMSCRIPTEN__
    web_farewell(0);
#endif
    stop_clock();
    return 0;
}
