// MIDI reader and sequencer timing: header checks, framing of every event kind, hostile files, ticks.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "log_capture.h"
#include "midi/midi.h"
#include "midi/midi_write.h"

namespace {

class MidiReader : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(fm_music_init(MUSIC_SAMPLE_RATE), 1); }
    void TearDown() override { fm_music_shutdown(); }

    // Plays a song kept alive by the fixture; returns midi_play's result and its printed lines.
    int play(const MidiBytes& bytes, std::string* out = nullptr) {
        song = bytes;
        capture_log();
        int result = midi_play(song.data(), song.size());
        std::string text = captured_log();
        if (out != nullptr) *out = text;
        return result;
    }

    // Renders frames one at a time until `done` holds; returns the frame index or -1.
    template <typename F>
    int frames_until(F done, int limit) {
        uint8_t frame[4];
        for (int i = 0; i < limit; ++i) {
            fm_render(frame, 4);
            if (done()) return i;
        }
        return -1;
    }

    MidiBytes song;
};

MidiBytes note_track(uint32_t delta, uint8_t note) {
    MidiBytes t;
    midi_put_event(t, delta, {0x90, note, 100});
    midi_put_end(t, 10);
    return t;
}

bool note_sounding(int note) {
    for (const FmVoice& v : fm_voices)
        if (v.in_use && v.note == note) return true;
    return false;
}

TEST_F(MidiReader, AcceptsFormatsZeroAndOneAndRejectsTwo) {
    struct Case {
        int format, tracks, accepted, track_count;
    } cases[] = {{0, 1, 1, 1}, {1, 17, 1, 17}, {2, 2, 0, 0}};
    for (const Case& c : cases) {
        std::vector<MidiBytes> tracks(size_t(c.tracks), note_track(0, 60));
        std::string out;
        EXPECT_EQ(play(midi_build_file(c.format, 96, tracks), &out), c.accepted) << c.format;
        EXPECT_EQ(bool(sequencer.playing), bool(c.accepted));
        EXPECT_EQ(sequencer.format, c.format);
        if (c.accepted) {
            EXPECT_EQ(sequencer.track_count, c.track_count);
            EXPECT_EQ(out,
                      "Midi type: " + std::to_string(c.format) + "\nNumber of tracks: " + std::to_string(c.tracks) +
                          "\nDelta ticks per quater note: 96\n");
        } else {
            EXPECT_EQ(out, "");
        }
    }
}

TEST_F(MidiReader, RejectsFilesWithoutHeaderAndLeavesSilence) {
    for (const MidiBytes& bytes : {MidiBytes{}, MidiBytes{'M', 'T', 'h'}, MidiBytes{'R', 'I', 'F', 'F', 0, 0},
                                   MidiBytes{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0}}) {
        EXPECT_EQ(play(bytes), 0);
        EXPECT_FALSE(sequencer.playing);
    }
    uint8_t block[64] = {};
    fm_render(block, sizeof block);
    for (uint8_t b : block) EXPECT_EQ(b, 0);
}

TEST_F(MidiReader, ClampsSixtyTracksToFortyEight) {
    std::vector<MidiBytes> tracks(60, note_track(0, 60));
    std::string out;
    ASSERT_EQ(play(midi_build_file(1, 96, tracks), &out), 1);
    EXPECT_EQ(sequencer.track_count, 48);
    EXPECT_NE(out.find("Number of tracks: 48\n"), std::string::npos);
}

TEST_F(MidiReader, SecondChunkNotTrackKeepsTheFirst) {
    MidiBytes bytes = midi_build_file(1, 96, {note_track(0, 60), note_track(0, 62)});
    size_t second = 14 + 8 + note_track(0, 60).size();
    memcpy(&bytes[second], "XTrk", 4);
    std::string out;
    ASSERT_EQ(play(bytes, &out), 1);
    EXPECT_NE(out.find("Error reading MTrk, 1 tracks will be played\n"), std::string::npos);
    EXPECT_EQ(sequencer.track_count, 1);
}

TEST_F(MidiReader, ReadsVariableLengthQuantities) {
    struct Case {
        std::vector<uint8_t> bytes;
        uint32_t value;
        uint32_t used;
        bool ended;
    } cases[] = {
        {{0x00}, 0, 1, false},
        {{0x7F}, 127, 1, false},
        {{0x81, 0x00}, 128, 2, false},
        {{0xFF, 0x7F}, 16383, 2, false},
        {{0x81, 0x80, 0x00}, 16384, 3, false},
        {{0x81}, 1, 1, true},  // runs past the end: the track ends there
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> data = c.bytes;
        data.push_back(0x55);  // a byte of the next event, never part of the quantity
        sequencer.data = data.data();
        sequencer.size = uint32_t(data.size());
        MidiTrack t = {};
        t.end = uint32_t(c.ended ? c.bytes.size() : data.size());
        EXPECT_EQ(read_vlq(t), c.value);
        EXPECT_EQ(t.cursor, c.used);
        EXPECT_EQ(bool(t.ended), c.ended);
    }
}

// Each case: event bytes placed between a first delta of 0 and a note on of note 72.
// Framing is right when note 72 sounds in the first tick and the track has not ended.
TEST_F(MidiReader, FramesEveryEventKind) {
    std::vector<uint8_t> text200(200, 0x90);  // bytes that would be notes if not skipped
    std::vector<uint8_t> text_meta = {0xFF, 0x01, 0x81, 0x48};
    text_meta.insert(text_meta.end(), text200.begin(), text200.end());
    struct Case {
        const char* name;
        std::vector<uint8_t> event;
    } cases[] = {
        {"note off", {0x80, 0x3C, 0x40}},
        {"key pressure", {0xA0, 0x3C, 0x40}},
        {"controller", {0xB0, 0x0A, 0x20}},
        {"program", {0xC0, 0x05}},
        {"channel pressure", {0xD0, 0x05}},
        {"pitch bend", {0xE0, 0x00, 0x40}},
        {"sysex", {0xF0, 0x05, 0x7E, 0x7F, 0x09, 0x01, 0xF7}},
        {"empty sysex", {0xF0, 0xF7}},
        {"sysex continuation", {0xF7, 0x01, 0x02, 0xF7}},
        {"song position", {0xF2, 0x01, 0x02}},
        {"song select", {0xF3, 0x01}},
        {"quarter frame", {0xF1}},
        {"undefined", {0xFD}},
        {"200-byte text", text_meta},
        {"tempo", {0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20}},
        {"other sequencer event", {0xFF, 0x7F, 0x03, 0x00, 0x00, 0x41}},
    };
    for (const Case& c : cases) {
        MidiBytes t = {0x00};
        t.insert(t.end(), c.event.begin(), c.event.end());
        midi_put_event(t, 0, {0x90, 72, 100});
        midi_put_end(t, 50);
        ASSERT_EQ(play(midi_build_file(0, 96, {t})), 1);
        capture_log();
        midi_tick();
        captured_log();
        EXPECT_TRUE(note_sounding(72)) << c.name;
        EXPECT_FALSE(sequencer.tracks[0].ended) << c.name;
        EXPECT_EQ(sequencer.instrument_mode, INSTRUMENTS_BANK) << c.name;
    }
}

TEST_F(MidiReader, RunningStatusRepeatsTheLastStatus) {
    MidiBytes t;
    midi_put_event(t, 0, {0x90, 0x3C, 0x40});
    midi_put_event(t, 0, {0x3E, 0x40});
    midi_put_end(t, 10);
    ASSERT_EQ(play(midi_build_file(0, 96, {t})), 1);
    midi_tick();
    EXPECT_TRUE(note_sounding(0x3C));
    EXPECT_TRUE(note_sounding(0x3E));
}

TEST_F(MidiReader, EndingEventsAndUnhandledBytes) {
    struct Case {
        std::vector<uint8_t> events;
        bool ended;
        const char* printed;
    } cases[] = {
        {{0x00, 0xF8, 0x00, 0x90, 0x48, 0x40}, true, ""},
        {{0x00, 0xFC}, true, ""},
        {{0x00, 0xFF, 0x2F, 0x00, 0x00, 0x90, 0x48, 0x40}, true, ""},
        // A data byte before any status: reported, skipped, and the note after it plays.
        {{0x00, 0x3C, 0x00, 0x90, 0x48, 0x40, 0x10}, false, "SYSEX unhandled message 0x0, Track: 0\n"},
        {{0x00, 0xF9, 0x00, 0x00, 0x90, 0x48, 0x40, 0x10}, false, "SYSEX unhandled message 0xf9, Track: 0\n"},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(play(midi_build_file(0, 96, {MidiBytes(c.events)})), 1);
        capture_log();
        midi_tick();
        EXPECT_EQ(captured_log(), c.printed);
        EXPECT_EQ(bool(sequencer.tracks[0].ended), c.ended);
        EXPECT_EQ(note_sounding(0x48), !c.ended);
    }
}

MidiBytes busy_song() {
    MidiBytes t;
    midi_put_tempo(t, 0, 20000);
    midi_put_event(t, 0, {0xF0, 0x03, 0x01, 0x02, 0xF7});
    midi_put_event(t, 0, {0xFF, 0x03, 0x04, 'S', 'o', 'n', 'g'});
    midi_put_event(t, 0, {0xC0, 0x10});
    midi_put_event(t, 0, {0x90, 0x3C, 0x64});
    midi_put_event(t, 2, {0x3E, 0x64});
    midi_put_event(t, 1, {0xE0, 0x10, 0x50});
    midi_put_event(t, 1, {0xB0, 0x07, 0x50});
    midi_put_event(t, 0, {0x99, 0x24, 0x64});
    midi_put_event(t, 3, {0x80, 0x3C, 0x00});
    midi_put_end(t, 2);
    MidiBytes u;
    midi_put_event(u, 1, {0x91, 0x40, 0x50});
    midi_put_event(u, 0x90, {0x81, 0x40, 0x00});
    midi_put_end(u, 0);
    return midi_build_file(1, 24, {t, u});
}

// Every prefix of a valid file is played in a buffer of exactly that size; under
// AddressSanitizer any read past the end fails the test.
TEST_F(MidiReader, TruncatedFilesNeverReadPastTheEnd) {
    const MidiBytes full = busy_song();
    for (size_t len = 0; len <= full.size(); ++len) {
        uint8_t* bytes = static_cast<uint8_t*>(malloc(len ? len : 1));
        memcpy(bytes, full.data(), len);
        capture_log();
        if (midi_play(bytes, len)) {
            uint8_t block[4096];
            for (int i = 0; i < 20; ++i) fm_render(block, sizeof block);
        }
        midi_stop();
        captured_log();
        free(bytes);
    }
}

TEST_F(MidiReader, RandomlyDamagedFilesAlwaysFinishTheirTicks) {
    const MidiBytes full = busy_song();
    std::mt19937 random(1234);
    for (int round = 0; round < 400; ++round) {
        MidiBytes damaged = full;
        for (int k = 0; k < 6; ++k) damaged[14 + random() % (damaged.size() - 14)] = uint8_t(random());
        uint8_t* bytes = static_cast<uint8_t*>(malloc(damaged.size()));
        memcpy(bytes, damaged.data(), damaged.size());
        capture_log();
        if (midi_play(bytes, damaged.size()))
            for (int i = 0; i < 200; ++i) midi_tick();
        midi_stop();
        captured_log();
        free(bytes);
    }
}

TEST_F(MidiReader, TempoGivesFramesPerTick) {
    struct Case {
        uint16_t division;
        int32_t tempo;
        int ticks_per_second, samples_per_tick;
    } cases[] = {
        {96, 500000, 192, 114},
        {480, 500000, 960, 22},
        {1, 16777215, 0, 369937},   // slower than one tick a second: 16.8 s a tick, as the tempo says
        {65535, 1, 2147483647, 0},  // faster than one tick a frame: one tick per frame
    };
    for (const Case& c : cases) {
        sequencer.division = c.division;
        midi_set_tempo(c.tempo);
        EXPECT_EQ(sequencer.ticks_per_second, c.ticks_per_second) << c.division << " " << c.tempo;
        EXPECT_EQ(sequencer.samples_per_tick, c.samples_per_tick) << c.division << " " << c.tempo;
    }
    midi_set_tempo(0);  // ignored
    EXPECT_EQ(sequencer.samples_per_tick, 0);
}

TEST_F(MidiReader, SixtyTicksPerSecondAndFirstEventInTickDeltaPlusOne) {
    EXPECT_EQ(sequencer.samples_per_tick, 367);  // and a half, carried from tick to tick
    ASSERT_EQ(play(midi_build_file(0, 96, {note_track(60, 60)})), 1);
    // Tick 1 falls on frame 0, so tick 61 falls on frame 22050, one second later.
    EXPECT_EQ(frames_until([] { return note_sounding(60); }, 30000), 22050);
}

TEST_F(MidiReader, TicksStayInStepAcrossBlocks) {
    const MidiBytes full = busy_song();
    std::vector<uint8_t> whole(4 * 5000), pieces(4 * 5000);
    ASSERT_EQ(play(full), 1);
    fm_render(whole.data(), int(whole.size()));
    midi_stop();
    fm_music_shutdown();
    ASSERT_EQ(fm_music_init(MUSIC_SAMPLE_RATE), 1);
    ASSERT_EQ(play(full), 1);
    const int sizes[] = {4, 400, 36, 1024, 12, 4096};
    size_t at = 0;
    for (int i = 0; at < pieces.size(); ++i) {
        size_t n = std::min(size_t(sizes[i % 6]), pieces.size() - at);
        fm_render(pieces.data() + at, int(n));
        at += n;
    }
    EXPECT_EQ(whole, pieces);
    int nonzero = 0;
    for (uint8_t b : whole) nonzero += b != 0;
    EXPECT_GT(nonzero, 1000);
}

TEST_F(MidiReader, RestartsInTheTickTheLastTrackEndsWithChannelsReset) {
    MidiBytes t;
    midi_put_event(t, 0, {0xC0, 33});
    midi_put_event(t, 0, {0xB0, 7, 40});
    midi_put_event(t, 0, {0x90, 60, 100});
    midi_put_event(t, 3, {0xB1, 7, 20});  // a later change, undone by the restart
    midi_put_end(t, 2);
    ASSERT_EQ(play(midi_build_file(0, 96, {t, note_track(2, 64)})), 1);
    for (int i = 0; i < 11; ++i) midi_tick();  // track 0 ends in tick 6, track 1 in tick 13
    EXPECT_EQ(sequencer.channels[0].program, 33);
    EXPECT_EQ(sequencer.channels[1].volume, 20);
    EXPECT_TRUE(sequencer.tracks[0].ended);
    EXPECT_FALSE(sequencer.tracks[1].ended);
    midi_tick();
    EXPECT_EQ(sequencer.restarts, 0u);
    ASSERT_TRUE(note_sounding(64));
    const uint8_t tail_level = fm_registers[0x44];  // voice 1 holds note 64
    // Tick 13: track 1 ends and the song starts again at once, so its first events fall one
    // song's length (12 ticks) after the first pass's.
    midi_tick();
    EXPECT_EQ(sequencer.restarts, 1u);
    EXPECT_EQ(sequencer.channels[1].volume, 127);
    EXPECT_EQ(sequencer.channels[0].program, 33);
    EXPECT_EQ(sequencer.channels[0].volume, 40);
    EXPECT_TRUE(note_sounding(60));
    EXPECT_FALSE(note_sounding(64));
    EXPECT_EQ(fm_registers[0xB1] & 0x20, 0) << "the old note is keyed off";
    EXPECT_EQ(fm_registers[0x44], tail_level) << "and its tail is not cut";
    EXPECT_EQ(sequencer.tracks[0].cursor, sequencer.tracks[0].start + 12);  // past the three first events
    EXPECT_EQ(sequencer.tracks[1].delay, 1u);                               // this tick was the new pass's first of two
}

TEST_F(MidiReader, ControllersAndSequencerEvents) {
    MidiBytes t;
    midi_put_event(t, 0, {0xB2, 6, 12});  // data entry with no selection: bend range
    midi_put_event(t, 0, {0xB3, 101, 0});
    midi_put_event(t, 0, {0xB3, 100, 1});  // fine tuning selected
    midi_put_event(t, 0, {0xB3, 6, 12});   // not the bend range
    midi_put_event(t, 0, {0xB4, 38, 5});
    midi_put_event(t, 0, {0xB5, 10, 20});
    midi_put_event(t, 0, {0xB6, 120, 0});
    midi_put_event(t, 0, {0xB6, 121, 0});
    midi_put_event(t, 0, {0xB6, 123, 0});
    midi_put_event(t, 1, {0xFF, 0x7F, 0x06, 0x00, 0x00, 0x3F, 0x00, 0x03, 0x04});  // bend ranges
    midi_put_end(t, 5);
    ASSERT_EQ(play(midi_build_file(0, 96, {t})), 1);
    capture_log();
    midi_tick();
    EXPECT_EQ(captured_log(), "ALL SOUNDS OFF\nRESET ALL CONTROLLERS\nALL NOTES OFF\n");
    EXPECT_EQ(sequencer.channels[2].bend_range, 1536);
    EXPECT_EQ(sequencer.channels[3].bend_range, 256);
    EXPECT_EQ(sequencer.channels[4].bend_range, 256 + 5);
    EXPECT_EQ(sequencer.channels[5].pan, 20);
    EXPECT_EQ(sequencer.instrument_mode, INSTRUMENTS_BANK);
    midi_tick();
    midi_tick();
    EXPECT_EQ(sequencer.instrument_mode, INSTRUMENTS_FILE);
    for (const MidiChannel& ch : sequencer.channels) EXPECT_EQ(ch.bend_range, 4 * 128);
    EXPECT_EQ(fm_registers[0xBD] & 0x20, 0);  // file mode switched the rhythm section off
}

}  // namespace
