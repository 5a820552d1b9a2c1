// The game's flags: each flag and its value, help and version, wrong flags ending with status 2;
// the real program answers them before it opens a window.
#include "shell/command_line.h"
#include "shell/settings.h"
#include "tool_run.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Holds everything one parse produced: the action, the parsed record, both output streams as text
// and the argument strings.
struct Outcome {
    CommandLineAction action;
    CommandLine line;
    std::string out, err;
    // Moving an Outcome moves the vector's buffer but not the strings in it, so pointers into them
    // stay valid both on return from parse and after o = parse(...).
    std::vector<std::string> args;  // kept alive: the record points into them
};

// Rewinds first because the parser left the position at the end of what it wrote, then closes the
// temporary file, which also removes it.
std::string read_stream(FILE* f) {
    std::string text;
    std::rewind(f);
    char buffer[512];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
    std::fclose(f);
    return text;
}

// The program name is put first as argv[0], and argv ends with nullptr, which argc does not count;
// both streams go to temporary files so the output can be compared as text.
Outcome parse(const std::vector<std::string>& args) {
    Outcome o;
    o.args = args;
    o.args.insert(o.args.begin(), "glimber2");
    std::vector<char*> argv;
    // argv points into o.args, not into the caller's vector, so the record's pointers live as long
    // as the Outcome.
    for (std::string& a : o.args) argv.push_back(a.data());
    argv.push_back(nullptr);
    FILE* out = std::tmpfile();
    FILE* err = std::tmpfile();
    o.action = parse_command_line(static_cast<int>(argv.size() - 1), argv.data(), &o.line, out, err);
    o.out = read_stream(out);
    o.err = read_stream(err);
    return o;
}

// Maps null to a placeholder so STREQ can compare and print an unset path.
const char* text_or_null(const char* text) { return text ? text : "(none)"; }

}  // namespace

// A value of -1 for fullscreen or scale means that flag was not given.
TEST(CommandLine, FlagsThatStartTheGame) {
    struct Case {
        std::vector<std::string> args;
        int fullscreen, scale;
        bool mute;
        const char* world;
        const char* settings;
    } cases[] = {
        {{}, -1, -1, false, nullptr, nullptr},
        {{"--fullscreen"}, 1, -1, false, nullptr, nullptr},
        {{"--window"}, 0, -1, false, nullptr, nullptr},
        {{"--fullscreen", "--window"}, 0, -1, false, nullptr, nullptr},  // the last one wins
        {{"--window", "--fullscreen"}, 1, -1, false, nullptr, nullptr},
        {{"--scale", "1"}, -1, 1, false, nullptr, nullptr},
        {{"--scale=4"}, -1, 4, false, nullptr, nullptr},
        {{"--scale", "fit"}, -1, window_scale_fit, false, nullptr, nullptr},
        {{"--mute"}, -1, -1, true, nullptr, nullptr},
        {{"--world", "world/other/OTHER.GLD"}, -1, -1, false, "world/other/OTHER.GLD", nullptr},
        {{"--world=-odd name.GLD"}, -1, -1, false, "-odd name.GLD", nullptr},
        {{"--settings", "/tmp/mine.ini", "--mute", "--scale", "3", "--fullscreen"},
         1,
         3,
         true,
         nullptr,
         "/tmp/mine.ini"},
        {{"--full", "--mu"}, 1, -1, true, nullptr, nullptr},  // unambiguous abbreviations, as GNU allows
        {{
             "--mute",
             "--",
         },
         -1,
         -1,
         true,
         nullptr,
         nullptr},
    };
    // Every case must ask to play and print nothing on either stream.
    for (const Case& c : cases) {
        const Outcome o = parse(c.args);
        const std::string what = testing::PrintToString(c.args);
        EXPECT_EQ(o.action, command_line_play) << what;
        EXPECT_EQ(o.line.fullscreen, c.fullscreen) << what;
        EXPECT_EQ(o.line.window_scale, c.scale) << what;
        EXPECT_EQ(o.line.mute, c.mute) << what;
        EXPECT_STREQ(text_or_null(o.line.world), text_or_null(c.world)) << what;
        EXPECT_STREQ(text_or_null(o.line.settings), text_or_null(c.settings)) << what;
        EXPECT_EQ(o.out, "") << what;
        EXPECT_EQ(o.err, "") << what;
    }
}

// Each case writes nothing to standard output and writes its own message, then the two usage lines
// and the help hint, to standard error; -xh stops at x before reaching h, and --he=1 resolves to
// --help before its value is refused.
TEST(CommandLine, WrongFlagsEndWithTheUsageLine) {
    struct Case {
        std::vector<std::string> args;
        const char* said;  // the first line on standard error
    } cases[] = {
        {{"--bogus"}, "glimber2: unknown flag '--bogus'"},
        {{"-x"}, "glimber2: unknown flag '-x'"},
        {{"-xh"}, "glimber2: unknown flag '-x'"},   // before the help it stands with
        {{"--s"}, "glimber2: '--s' is ambiguous: --scale or --settings"},
        {{"--s", "2"}, "glimber2: '--s' is ambiguous: --scale or --settings"},
        {{"--mute=yes"}, "glimber2: --mute takes no value"},
        {{"--help=1"}, "glimber2: --help takes no value"},
        {{"--he=1"}, "glimber2: --help takes no value"},
        {{"--bogus=1"}, "glimber2: unknown flag '--bogus'"},
        {{"--mute", "-xh"}, "glimber2: unknown flag '-x'"},
        {{"--sc"}, "glimber2: --scale needs a value"},
        {{"--scale"}, "glimber2: --scale needs a value"},
        {{"--world"}, "glimber2: --world needs a value"},
        {{"--mute", "--settings"}, "glimber2: --settings needs a value"},
        {{"--scale", "5"}, "glimber2: --scale takes 1, 2, 3, 4 or fit, not '5'"},
        {{"--scale", "0"}, "glimber2: --scale takes 1, 2, 3, 4 or fit, not '0'"},
        {{"--scale", "2x"}, "glimber2: --scale takes 1, 2, 3, 4 or fit, not '2x'"},
        {{"--scale", ""}, "glimber2: --scale takes 1, 2, 3, 4 or fit, not ''"},
        {{"GLIMBER2.GLD"}, "glimber2: unexpected 'GLIMBER2.GLD' (a world is given with --world FILE)"},
        {{"--", "--mute"}, "glimber2: unexpected '--mute' (a world is given with --world FILE)"},
    };
    for (const Case& c : cases) {
        const Outcome o = parse(c.args);
        const std::string what = testing::PrintToString(c.args);
        EXPECT_EQ(o.action, command_line_usage) << what;
        EXPECT_EQ(o.out, "") << what;
        EXPECT_EQ(o.err,
                  std::string(c.said) +
                      "\nUsage: glimber2 [--fullscreen | --window] [--scale N] [--mute] [--world FILE] "
                      "[--settings FILE]\n       glimber2 --replay FILE\nTry 'glimber2 --help' for more.\n")
            << what;
    }
}

// Help answers even after other flags and even before a bogus flag, so parsing ends at --help.
TEST(CommandLine, HelpAndVersionAnswerAndEnd) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--help"}, {"-h"}, {"--mute", "--help"}, {"--help", "--bogus"}}) {
        const Outcome o = parse(args);
        EXPECT_EQ(o.action, command_line_done);
        EXPECT_EQ(o.err, "");
        // rfind(text, 0) == 0 checks that the output starts with text.
        EXPECT_EQ(o.out.rfind("Usage: glimber2 ", 0), 0u);
        for (const char* named :
             {"--fullscreen", "--window", "--scale N", "--mute", "--world FILE", "--settings FILE", "--version",
              "glimber2-worldedit", "glimber2-worldc", "glimber2-playtest", "glimber2-midi2wav", "~/.config/glimber2",
              "--replay FILE", "glimber2-replay verify FILE"})
            EXPECT_NE(o.out.find(named), std::string::npos) << named;
        // Every line fits a terminal of 100 columns.
        size_t start = 0;
        // Only lines that end in a newline are measured, and each must be at most 100 characters.
        for (size_t end; (end = o.out.find('\n', start)) != std::string::npos; start = end + 1)
            EXPECT_LE(end - start, 100u) << o.out.substr(start, end - start);
    }
    const Outcome v = parse({"--version"});
    EXPECT_EQ(v.action, command_line_done);
    // The version answer is the program name followed by game_version, which must not be the text
    // unknown.
    EXPECT_EQ(v.out, std::string("glimber2 ") + game_version + "\n");
    EXPECT_STRNE(game_version, "unknown");
}

// --replay names the file to watch; without a value it is a wrong flag like the others.
TEST(CommandLine, ReplayNamesTheFileToWatch) {
    // --replay sets line.replay alongside other flags, the abbreviation --rep is accepted, and
    // without the flag replay stays null.
    Outcome o = parse({"--mute", "--replay", "replays/game-20261217-093012.g2r"});
    EXPECT_EQ(o.action, command_line_play);
    EXPECT_STREQ(text_or_null(o.line.replay), "replays/game-20261217-093012.g2r");
    EXPECT_TRUE(o.line.mute);
    o = parse({"--rep=a.g2r"});
    EXPECT_STREQ(text_or_null(o.line.replay), "a.g2r");
    o = parse({"--world", "W.GLD"});
    EXPECT_EQ(o.line.replay, nullptr);
    o = parse({"--replay"});
    EXPECT_EQ(o.action, command_line_usage);
    EXPECT_EQ(o.err.rfind("glimber2: --replay needs a value\n", 0), 0u) << o.err;
}

TEST(CommandLine, TheProgramAnswersBeforeAnyWindow) {
    // No display at all: the flags are answered before the media library starts.
    const std::string game = std::string("env -u DISPLAY SDL_VIDEODRIVER=none ") + G2_RUN_DIR + "/glimber2";
    struct Case {
        std::string args;
        int status;
        std::string start;
    } cases[] = {
        {"--help", 0, "Usage: glimber2 "},
        {"--version", 0, "glimber2 "},
        {"--no-such-flag", 2, "glimber2: unknown flag '--no-such-flag'\nUsage: glimber2 "},
        {"--scale 9", 2, "glimber2: --scale takes"},
    };
    // Wrong flags end with status 2 and help and version with 0, and the captured output must
    // begin with the expected text.
    for (const Case& c : cases) {
        std::string output;
        EXPECT_EQ(run(game + " " + c.args, &output), c.status) << c.args << "\n" << output;
        EXPECT_EQ(output.rfind(c.start, 0), 0u) << c.args << "\n" << output;
    }
}
