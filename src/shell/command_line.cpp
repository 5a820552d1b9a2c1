// The game's flags (getopt_long): --help, --version, --fullscreen, --window, --scale, --mute,
// --world, --settings and --replay.
#include "shell/command_line.h"

#include "base/command_options.h"

#include "shell/settings.h"

#include <getopt.h>

#include <cstring>

#ifndef G2_VERSION
// Builds that do not define G2_VERSION report "unknown" from --version.
#define G2_VERSION "unknown"
#endif

// Printed by --version as "glimber2 <version>".
const char* const game_version = G2_VERSION;

namespace {

// Shared by the full help on `out` and by every usage error on `err`, so both show the same two
// ways to run the game.
const char* const usage_line =
    "Usage: glimber2 [--fullscreen | --window] [--scale N] [--mute] [--world FILE] "
    "[--settings FILE]\n"
    "       glimber2 --replay FILE\n";

void print_help(FILE* out) {
    std::fputs(usage_line, out);
    std::fputs(
        "Glimber 2: push blocks into the enemies and clear every stage before the clock runs out,\n"
        "alone or two on one keyboard.\n"
        "\n"
        "  --fullscreen      play in fullscreen this time\n"
        "  --window          play in a window this time\n"
        "  --scale N         a window N times 320 x 200 (N from 1 to 4), or fit: as large as the\n"
        "                    screen holds\n"
        "  --mute            no music and no sound effects this time\n"
        "  --world FILE      start with the world FILE loaded instead of world/GLIMBER2.GLD\n"
        "  --settings FILE   read the settings from FILE and keep them there\n"
        "  --replay FILE     watch the replay FILE (a game kept in replays/), then end\n"
        "  -h, --help        print this help and end\n"
        "  --version         print the version and end\n"
        "\n"
        "These flags hold for one run; OPTIONS in the main menu sets volumes, window and keys and\n"
        "keeps them in settings.ini beside the game (the installed game: in\n"
        "$XDG_CONFIG_HOME/glimber2, by default ~/.config/glimber2).\n"
        "\n"
        "The world editor and the modders' tools have options of their own (each answers --help):\n"
        "  glimber2-worldedit [FILE.GLD]    draw and edit worlds\n"
        "  glimber2-worldc                  build, dump, check and draw world files\n"
        "  glimber2-playtest WORLD.GLD      a computer player tries every stage of a world\n"
        "  glimber2-midi2wav IN.mid OUT.wav renders a song as the game plays it\n"
        "  glimber2-replay verify FILE      plays a replay headless and checks it\n"
        "From the build they are build/tools/worldedit/worldedit, build/tools/worldc/worldc and so on.\n",
        out);
}

// Long-only flags take codes from 256 up, above any character value getopt_long returns for a
// short flag, so they never clash with 'h', '?' or ':'.
enum LongOnly { opt_fullscreen = 256, opt_window, opt_scale, opt_mute, opt_world, opt_settings, opt_version, opt_replay };

// Takes "fit" or exactly one digit from 1 to window_scale_max: "3" gives 3, while "0", "12" or ""
// fail. *scale is written only on success.
bool parse_scale(const char* text, int* scale) {
    if (std::strcmp(text, "fit") == 0) {
        *scale = window_scale_fit;
        return true;
    }
    if (std::strlen(text) == 1 && text[0] >= '1' && text[0] <= '0' + window_scale_max) {
        *scale = text[0] - '0';
        return true;
    }
    return false;
}

// Returns command_line_usage so each error path ends the parse in one statement, after its own
// line naming the problem.
CommandLineAction usage_error(FILE* err) {
    std::fputs(usage_line, err);
    std::fputs("Try 'glimber2 --help' for more.\n", err);
    return command_line_usage;
}

}  // namespace

// Every field is first set to "not given", so a later settings step can tell a missing flag from
// one that was named.
CommandLineAction parse_command_line(int argc, char** argv, CommandLine* line, FILE* out, FILE* err) {
    *line = CommandLine{-1, -1, false, nullptr, nullptr, nullptr};
    static const option options[] = {
        {"help", no_argument, nullptr, 'h'},
        {"version", no_argument, nullptr, opt_version},
        {"fullscreen", no_argument, nullptr, opt_fullscreen},
        {"window", no_argument, nullptr, opt_window},
        {"scale", required_argument, nullptr, opt_scale},
        {"mute", no_argument, nullptr, opt_mute},
        {"world", required_argument, nullptr, opt_world},
        {"settings", required_argument, nullptr, opt_settings},
        {"replay", required_argument, nullptr, opt_replay},
        {nullptr, 0, nullptr, 0},
    };
    // Our own words for a wrong flag; a fresh scan each call (tests call this many times).
    opterr = 0;
    // Zero rather than 1 makes GNU getopt reset its internal scan state too, not just its position
    // in argv.
    optind = 0;
    // The leading ':' makes getopt_long return ':' rather than '?' when a flag lacks its value, so
    // option_problem can word the two cases differently.
    for (int c; (c = getopt_long(argc, argv, ":h", options, nullptr)) != -1;) {
        switch (c) {
        // Help and version answer at once: any flags after them are not read, even wrong ones.
        case 'h': print_help(out); return command_line_done;
        case opt_version: std::fprintf(out, "glimber2 %s\n", game_version); return command_line_done;
        // Each of --fullscreen and --window overwrites the field, so the last one given decides.
        case opt_fullscreen: line->fullscreen = 1; break;
        case opt_window: line->fullscreen = 0; break;
        case opt_scale:
            if (!parse_scale(optarg, &line->window_scale)) {
                std::fprintf(err, "glimber2: --scale takes 1, 2, 3, 4 or fit, not '%s'\n", optarg);
                return usage_error(err);
            }
            break;
        case opt_mute: line->mute = true; break;
        case opt_world: line->world = optarg; break;
        case opt_settings: line->settings = optarg; break;
        case opt_replay: line->replay = optarg; break;
        default: {
            // Unknown, ambiguous, a value it does not take or lacks (a short flag is named by its
            // letter: it may stand inside a group such as -xh).
            char problem[160];
            // argv[optind - 1] is the last word getopt_long took, the one holding the bad flag;
            // the optind check keeps the index from going below zero.
            option_problem(c, optind > 0 ? argv[optind - 1] : "", optopt, options, problem, sizeof problem);
            std::fprintf(err, "glimber2: %s\n", problem);
            return usage_error(err);
        }
        }
    }
    // getopt_long by default moves words that are not flags to the end, from optind on, so any
    // word left over is reported: "glimber2 my.gld" names 'my.gld'.
    if (optind < argc) {
        std::fprintf(err, "glimber2: unexpected '%s' (a world is given with --world FILE)\n", argv[optind]);
        return usage_error(err);
    }
    return command_line_play;
}
