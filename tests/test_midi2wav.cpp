// midi2wav, the modders' renderer: WAV layout, song length, and its answers to bad input.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "midi/midi_write.h"
#include "test_support.h"

#include "file_faults.h"

namespace {

using test_support::read_file;

// The tool must already be built under G2_BINARY_DIR; SetUp skips every test when this path is not
// executable.
const std::string tool = std::string(G2_BINARY_DIR) + "/tools/midi2wav/midi2wav";

struct ToolRun {
    int status;
    std::string out;
};

// Runs the tool through the shell and returns its exit status and everything it printed. The
// status is -1 when popen fails or when the tool did not exit normally, for example when a signal
// ended it, so such a run never matches the expected codes 0, 1 or 2.
ToolRun run(const std::string& args) {
    ToolRun r{-1, ""};
    // The 2>&1 sends stderr into the same pipe, so error messages can be searched in r.out along
    // with normal output.
    FILE* p = popen((tool + " " + args + " 2>&1").c_str(), "r");
    if (p == nullptr) return r;
    char line[512];
    while (fgets(line, sizeof line, p) != nullptr) r.out += line;
    int status = pclose(p);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

// Reads a little-endian 32-bit value at byte offset `at` with no bounds check, so callers assert
// the file holds at least the 44-byte header first.
uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

class Midi2Wav : public ::testing::Test {
  protected:
    void SetUp() override {
        if (access(tool.c_str(), X_OK) != 0) GTEST_SKIP() << "midi2wav is not built";
        ASSERT_TRUE(scratch.ok());
        dir = scratch.path;
        // One note for 120 ticks at 96 per quarter and 120 bpm: the song lasts 0.625 s.
        MidiBytes t;
        // A tempo of 500000 µs per quarter is 120 bpm. Sixty ticks at 96 per quarter take 0.3125
        // s, so the 120-tick note lasts 0.625 s.
        midi_put_tempo(t, 0, 500000);
        midi_put_event(t, 0, {0x90, 60, 100});
        midi_put_event(t, 120, {0x80, 60, 0});
        midi_put_end(t, 0);
        write("song.mid", midi_build_file(0, 96, {t}));
    }
    void write(const std::string& name, const std::vector<uint8_t>& bytes) {
        ASSERT_TRUE(test_support::write_file(dir + "/" + name, bytes));
    }
    test_support::TempDir scratch{"g2m2w"};
    std::string dir;
};

// At 1.5 s and 22050 Hz there are 33075 frames. Each stereo 16-bit frame takes 4 bytes, so the
// data holds 132300 bytes, the file 132344, and the RIFF size at offset 4, which counts everything
// after its first 8 bytes, is 36 + 132300.
TEST_F(Midi2Wav, RendersExactSecondsAsStereoWav) {
    ToolRun r = run(dir + "/song.mid " + dir + "/out.wav 1.5");
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("Midi type: 0\n"), std::string::npos);
    // Checks that realtime_factor begins the last line. Searching back from size - 2 skips the
    // trailing newline and finds the newline before the last line; one past it is where that line
    // starts.
    EXPECT_EQ(r.out.rfind("realtime_factor: "), r.out.rfind('\n', r.out.size() - 2) + 1) << r.out;
    std::vector<uint8_t> wav = read_file(dir + "/out.wav");
    ASSERT_GE(wav.size(), 44u);
    EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");
    EXPECT_EQ(std::string(wav.begin() + 8, wav.begin() + 16), "WAVEfmt ");
    // Offsets 22 and 34 hold 16-bit fields, so only the low half of le32 is compared.
    EXPECT_EQ(le32(wav, 22) & 0xFFFF, 2u);   // channels
    EXPECT_EQ(le32(wav, 24), 22050u);        // rate
    EXPECT_EQ(le32(wav, 34) & 0xFFFF, 16u);  // bits
    const uint32_t frames = 33075;           // 1.5 s
    EXPECT_EQ(le32(wav, 40), frames * 4);
    EXPECT_EQ(wav.size(), 44 + frames * 4);
    EXPECT_EQ(le32(wav, 4), 36 + frames * 4);
}

TEST_F(Midi2Wav, DefaultLengthIsOnePassOfTheSong) {
    ToolRun r = run(dir + "/song.mid " + dir + "/out.wav");
    ASSERT_EQ(r.status, 0) << r.out;
    std::vector<uint8_t> wav = read_file(dir + "/out.wav");
    ASSERT_GE(wav.size(), 44u);
    // Data bytes divided by 4 bytes per frame, then by the rate, gives seconds; the tolerance
    // allows some slack around 0.625.
    const double seconds = le32(wav, 40) / 4 / 22050.0;
    EXPECT_NEAR(seconds, 0.625, 0.03);
}

// Exit status 1 marks a file that cannot be read or written, and 2 marks bad arguments or usage.
TEST_F(Midi2Wav, RefusesBadInputWithAMessage) {
    write("text.mid", {'h', 'e', 'l', 'l', 'o'});
    write("format2.mid", midi_build_file(2, 96, {MidiBytes{0x00, 0xFF, 0x2F, 0x00}}));
    struct Case {
        std::string args;
        int status;
        std::string says;
    } cases[] = {
        {dir + "/missing.mid " + dir + "/o.wav", 1, "cannot read"},
        {dir + "/text.mid " + dir + "/o.wav", 1, "not a MIDI file"},
        {dir + "/format2.mid " + dir + "/o.wav", 1, "not a MIDI file"},
        {dir + "/song.mid " + dir + "/o.wav -3", 2, "SECONDS"},
        {dir + "/song.mid " + dir + "/o.wav many", 2, "SECONDS"},
        // A WAV file's 32-bit size fields end at 1073741814 frames (48695.77 s): longer renders
        // would wrap them, so they are refused before anything is written.
        {dir + "/song.mid " + dir + "/o.wav 86400", 2, "a WAV file holds at most 1073741814 frames"},
        {dir + "/song.mid " + dir + "/o.wav 48695.8", 2, "SECONDS must be at most 48695"},
        {dir + "/song.mid " + dir + "/o.wav 1e300", 2, "SECONDS must be at most 48695"},
        {dir + "/song.mid " + dir + "/no/such/dir/o.wav", 1, "cannot write"},
        {"", 2, "usage"},
    };
    // Every case writes to the same o.wav, so the absence check also proves that no earlier case
    // left a file behind.
    for (const Case& c : cases) {
        ToolRun r = run(c.args);
        EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.out;
        EXPECT_NE(r.out.find(c.says), std::string::npos) << c.args << "\n" << r.out;
        EXPECT_NE(access((dir + "/o.wav").c_str(), F_OK), 0) << c.args << ": no file is left behind";
    }
}

// Opening a FIFO with no other end blocks, so these cases run through run_within, with 20 as its
// first argument, rather than through run.
TEST_F(Midi2Wav, FilesThatCannotBeReadOrWrittenAreSaid) {
    // A header that announces 65535 tracks and holds none.
    write("empty.mid", {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0xFF, 0xFF, 0, 96});
    ASSERT_EQ(mkfifo((dir + "/pipe.mid").c_str(), 0600), 0);
    ASSERT_EQ(mkfifo((dir + "/pipe.wav").c_str(), 0600), 0);
    const std::string song = dir + "/song.mid ";
    struct Case {
        std::string args;
        std::string says;
    } cases[] = {
        {dir + "/empty.mid " + dir + "/o.wav", dir + "/empty.mid has no track the game can play"},
        {dir + "/pipe.mid " + dir + "/o.wav", "cannot read " + dir + "/pipe.mid: not a regular file"},
        {"/dev/zero " + dir + "/o.wav", "cannot read /dev/zero: not a regular file"},
        {dir + " " + dir + "/o.wav", "cannot read " + dir + ": not a regular file"},
        {song + "/dev/full 5", "cannot write /dev/full: not a regular file"},
        {song + dir + "/pipe.wav 5", "cannot write " + dir + "/pipe.wav: not a regular file"},
        {song + dir, "cannot write " + dir + ": not a regular file"},
        {"--scales /dev/full", "cannot write /dev/full: not a regular file"},
    };
    for (const Case& c : cases) {
        std::string out;
        EXPECT_EQ(run_within(20, tool + " " + c.args, &out), 1) << c.args << "\n" << out;
        EXPECT_NE(out.find("midi2wav: " + c.says + "\n"), std::string::npos) << c.args << "\n" << out;
        // No "rendered" text may appear once any input or output has been refused.
        EXPECT_EQ(out.find("rendered"), std::string::npos) << out;
        EXPECT_NE(access((dir + "/o.wav").c_str(), F_OK), 0) << c.args << ": no file is left behind";
    }
    // Confirms /dev/full is a character device on this system, so its cases really test the
    // not-regular-file refusal.
    struct stat st {};
    ASSERT_EQ(stat("/dev/full", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
}

// Each run must fail with status 1 and "File too large" while the existing three-byte file keeps
// its old contents.
TEST_F(Midi2Wav, AFullDiskKeepsTheOldFileAndLeavesNoPartOfTheNew) {
    write("out.wav", {'o', 'l', 'd'});
    write("scales.mid", {'o', 'l', 'd'});
    const struct {
        std::string args, out;
    } cases[] = {
        {dir + "/song.mid " + dir + "/out.wav 5", dir + "/out.wav"},
        {"--scales " + dir + "/scales.mid", dir + "/scales.mid"},
    };
    for (const auto& c : cases) {
        std::string out;
        EXPECT_EQ(run_on_full_disk(1024, tool + " " + c.args, &out), 1) << out;
        EXPECT_NE(out.find("midi2wav: cannot write " + c.out + ": File too large\n"), std::string::npos) << out;
        EXPECT_EQ(read_file(c.out), (std::vector<uint8_t>{'o', 'l', 'd'}));
    }
    // The sorted listing must show only the files the test created, so no partial or temporary
    // output survives.
    std::string names;
    ::run("ls " + dir, &names);
    EXPECT_EQ(names, "out.wav\nscales.mid\nsong.mid\n");
}

TEST_F(Midi2Wav, TheFileSizeLimitIsAFailedWrite) {
    // ulimit -f with the signal at its default, which would end the tool in the middle of a write.
    write("out.wav", {'o', 'l', 'd'});
    std::string out;
    // exec makes the tool replace the shell, so the status returned is the tool's own. Status 1
    // with the message shows it reported the limit itself instead of being ended by the signal.
    EXPECT_EQ(::run("ulimit -f 50 && exec " + tool + " " + dir + "/song.mid " + dir + "/out.wav 5", &out), 1) << out;
    EXPECT_NE(out.find("midi2wav: cannot write " + dir + "/out.wav: File too large\n"), std::string::npos) << out;
    EXPECT_EQ(read_file(dir + "/out.wav"), (std::vector<uint8_t>{'o', 'l', 'd'}));
    std::string names;
    ::run("ls " + dir, &names);
    EXPECT_EQ(names, "out.wav\nsong.mid\n");
}

}  // namespace
