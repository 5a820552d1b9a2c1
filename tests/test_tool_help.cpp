// The modders' tools answer --help with their usage on standard output and status 0, and name
// what is wrong with a flag they refuse (a value it does not take, an abbreviation of two flags).
#include <gtest/gtest.h>

#include <string>

#include "tool_run.h"

namespace {

struct ToolCase {
    const char* tool;  // under the build folder
    const char* args;
    int status;
    const char* first_line;  // of standard output
};

}  // namespace

TEST(ToolFlags, HelpIsTheUsageOnStandardOutputAndWrongFlagsAreNamed) {
    const ToolCase cases[] = {
        {"tools/worldc/worldc", "--help", 0, "usage: worldc build SRC_DIR OUT.GLD [--songs DIR]"},
        {"tools/worldc/worldc", "--help=1", 2, "worldc: --help takes no value"},
        {"tools/midi2wav/midi2wav", "--help", 0, "usage: midi2wav IN.mid OUT.wav [SECONDS]"},
        {"tools/midi2wav/midi2wav", "-h", 0, "usage: midi2wav IN.mid OUT.wav [SECONDS]"},
        {"tools/midi2wav/midi2wav", "--help=1", 2, "midi2wav: --help takes no value"},
        {"tools/midi2wav/midi2wav", "--scales", 2, "midi2wav: --scales needs a value"},
        {"tools/midi2wav/midi2wav", "--bogus a.mid b.wav", 2, "midi2wav: unknown flag '--bogus'"},
        {"tools/midipatch/midipatch", "--help", 0, "usage: midipatch IN.mid OUT.mid [INSTRUMENTS.fm ...]"},
        {"tools/midipatch/midipatch", "--help=1", 2, "midipatch: --help takes no value"},
        {"tools/midipatch/midipatch", "-x a.mid b.mid", 2, "midipatch: unknown flag '-x'"},
        {"tools/soak/soak", "--help", 0, "usage: soak --frames N --seed S [--game G] [--frame-ms MS] [--quiet]"},
        {"tools/soak/soak", "--help=1", 2, "soak: --help takes no value"},
        {"tools/soak/soak", "--frames", 2, "soak: --frames needs a value"},
        {"tools/soak/soak", "--bogus", 2, "soak: unknown flag '--bogus'"},
    };
    for (const ToolCase& c : cases) {
        const std::string command = std::string(G2_BINARY_DIR) + "/" + c.tool + " " + c.args;
        std::string out;
        // Standard output alone: standard error goes nowhere.
        EXPECT_EQ(run("(" + command + " 2>/dev/null)", &out), c.status) << command << "\n" << out;
        EXPECT_EQ(out.substr(0, out.find('\n')), c.first_line) << command << "\n" << out;
        if (c.status != 0) {
            EXPECT_NE(out.find("usage: "), std::string::npos) << command << ": the usage follows\n" << out;
        }
    }
}
