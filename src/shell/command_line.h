// The game's command line: GNU-style flags for the window, the sound, the world, the settings file and a replay.
#pragma once

#include <cstdio>

// What the flags asked for; fields a flag did not name keep "as the settings say".
struct CommandLine {
    int fullscreen;    // -1 not given, 0 --window, 1 --fullscreen (the last one given wins)
    int window_scale;  // -1 not given, else 1..4 or window_scale_fit (--scale fit)
    bool mute;
    const char* world;     // --world FILE, or nullptr
    const char* settings;  // --settings FILE, or nullptr
    const char* replay;    // --replay FILE, or nullptr
};

enum CommandLineAction {
    command_line_play = 0,   // start the game
    command_line_done = 1,   // --help or --version answered: end with status 0
    command_line_usage = 2,  // a flag that is not known or lacks its value: end with status 2
};

// Reads argv with getopt_long (restarting its scan, so it can be called more than once). Help and
// version go to `out`; a wrong flag gets a line naming it and the usage line on `err`.
CommandLineAction parse_command_line(int argc, char** argv, CommandLine* line, FILE* out, FILE* err);

// The game's version, as the build gives it.
extern const char* const game_version;
