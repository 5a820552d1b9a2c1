// Tests of the log hook: libraries print nothing themselves, and the sequencer's lines wait in
// the queue for the printing thread.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/log.h"
#include "midi/midi.h"
#include "midi/midi_write.h"
#include "world/world_file.h"

namespace {

std::vector<std::string> seen;
void keep(const char* line) { seen.push_back(line); }

class LogHook : public ::testing::Test {
  protected:
    void SetUp() override {
        set_log_hook(nullptr);
        flush_log_queue();  // whatever an earlier test left waiting is dropped
        seen.clear();
    }
    void TearDown() override {
        set_log_hook(nullptr);
        flush_log_queue();
    }
};

TEST_F(LogHook, WithoutAHookTheLibrariesPrintNothing) {
    const std::vector<uint8_t> not_a_world = {'N', 'O', 'P', 'E', 0, 0, 0};
    const MidiBytes song = midi_build_file(0, 96, {{0x00, 0xB0, 120, 0x00, 0x00, 0xFF, 0x2F, 0x00}});
    ASSERT_EQ(fm_music_init(MUSIC_SAMPLE_RATE), 1);
    testing::internal::CaptureStdout();
    EXPECT_EQ(decode_world(not_a_world.data(), not_a_world.size(), "./world/X.GLD"), nullptr);
    ASSERT_EQ(midi_play(song.data(), song.size()), 1);
    midi_tick();
    flush_log_queue();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    fm_music_shutdown();
}

TEST_F(LogHook, LinesReachTheHookWholeAndInOrder) {
    set_log_hook(keep);
    const std::vector<uint8_t> not_a_world = {'N', 'O', 'P', 'E', 0};
    decode_world(not_a_world.data(), not_a_world.size(), "./world/X.GLD");
    log_line("%s %d\n", "line", 2);
    EXPECT_EQ(seen, (std::vector<std::string>{"Unknown file format\n", "line 2\n"}));
    EXPECT_EQ(set_log_hook(nullptr), &keep);
}

TEST_F(LogHook, TheSequencerQueuesItsLinesUntilTheyAreFlushed) {
    set_log_hook(keep);
    ASSERT_EQ(fm_music_init(MUSIC_SAMPLE_RATE), 1);
    MidiBytes t;
    midi_put_event(t, 0, {0xB0, 120, 0});
    midi_put_event(t, 0, {0xB0, 123, 0});
    midi_put_event(t, 0, {0xF9});
    midi_put_end(t, 5);
    const MidiBytes song = midi_build_file(0, 96, {t});
    ASSERT_EQ(midi_play(song.data(), song.size()), 1);
    seen.clear();  // the reader's own lines, printed at once
    midi_tick();   // what the audio thread does: nothing may reach the hook from there
    EXPECT_TRUE(seen.empty());
    flush_log_queue();
    EXPECT_EQ(
        seen,
        (std::vector<std::string>{"ALL SOUNDS OFF\n", "ALL NOTES OFF\n", "SYSEX unhandled message 0xf9, Track: 0\n"}));
    fm_music_shutdown();
}

TEST_F(LogHook, AFullQueueDropsNewLinesAndKeepsTheOldest) {
    set_log_hook(keep);
    const unsigned dropped_before = dropped_log_lines();
    for (int i = 0; i < 300; ++i) log_line_later("queued %d\n", i);
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(dropped_log_lines() - dropped_before, 300u - 256u);
    flush_log_queue();
    ASSERT_EQ(seen.size(), 256u);
    EXPECT_EQ(seen.front(), "queued 0\n");
    EXPECT_EQ(seen.back(), "queued 255\n");
    // Room again once flushed; a long line is cut to the slot and still ends as a line.
    seen.clear();
    log_line_later("%s\n", std::string(500, 'x').c_str());
    flush_log_queue();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], std::string(94, 'x') + "\n");
}

}  // namespace
