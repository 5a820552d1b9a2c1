// midipatch: the instrument file's voices, rhythm switch and bend range reach the game's sequencer;
// loop ends on the bar; mistakes in a song or an instrument file are reported, not written.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "log_capture.h"
#include "fm/fm_chip.h"
#include "midi/midi.h"
#include "midi/midi_write.h"
#include "midipatch.h"

#include <sys/stat.h>
#include <unistd.h>

#include "base/file_io.h"
#include "file_faults.h"

namespace {

const char* kVoices =
    "# test voices\n"
    "rhythm on\n"
    "bend 5\n"
    "instrument lead feedback=5 connection=fm\n"
    "  mod mult=3 tl=33 ar=12 dr=4 sl=6 rr=7 ksl=2 wave=1 sustain=1 vib=1\n"
    "  car mult=1 tl=0 ar=15 dr=2 sl=3 rr=9 wave=6 am=1 ksr=1\n"
    "instrument organ feedback=0 connection=add\n"
    "  mod mult=1 tl=20 ar=15\n"
    "  car mult=2 tl=0 ar=15\n"
    "instrument snare\n"
    "  mod mult=2 tl=6 ar=15 dr=7 sl=15 rr=7 wave=0\n"
    "channel 0 lead\n"
    "channel 1 organ\n"
    "channel 7 snare\n"
    "drum 38 7\n";

void render(int frames) {
    uint8_t buffer[4 * 256];
    while (frames > 0) {
        const int n = frames < 256 ? frames : 256;
        fm_render(buffer, n * 4);
        frames -= n;
    }
}

// A format 1 song: a tempo track, one melodic track and one percussion track.
MidiBytes small_song(uint32_t last_note_end) {
    MidiBytes tempo, melody, drums;
    midi_put_tempo(tempo, 0, 500000);
    midi_put_end(tempo, 0);
    midi_put_event(melody, 0, {0x90, 60, 100});
    midi_put_event(melody, last_note_end, {0x80, 60, 0});
    midi_put_end(melody, 7);  // abc2midi leaves a few ticks after the last note
    midi_put_event(drums, 96, {0x99, 38, 110});
    midi_put_event(drums, 48, {0x89, 38, 0});
    midi_put_end(drums, 0);
    return midi_build_file(1, 96, {tempo, melody, drums});
}

bool patch(const MidiBytes& in, const std::string& text, MidiBytes& out, std::string& error) {
    SongVoices voices;
    song_voices_clear(voices);
    return parse_song_voices(text, "test.fm", voices, error) && midipatch(in, voices, out, error);
}

class MidiPatchPlayback : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(fm_music_init(MUSIC_SAMPLE_RATE), 1); }
    void TearDown() override { fm_music_shutdown(); }
};

TEST_F(MidiPatchPlayback, TheGameReadsTheInstrumentsRhythmSwitchAndBendRange) {
    MidiBytes out;
    std::string error;
    ASSERT_TRUE(patch(small_song(384), kVoices, out, error)) << error;
    capture_log();
    ASSERT_EQ(midi_play(out.data(), out.size()), 1);
    render(4 * 367);  // a few ticks: the events at the start are dispatched
    EXPECT_EQ(sequencer.instrument_mode, INSTRUMENTS_FILE);
    EXPECT_EQ(fm_registers[0xBD] & 0x20, 0x20) << "rhythm section on";
    for (const MidiChannel& ch : sequencer.channels) EXPECT_EQ(ch.bend_range, 5 * 128);

    // Channel 0 (chip channel 0: operators at 0x00 and 0x03): the lead's register values.
    EXPECT_EQ(fm_registers[0x20], 0x40 | 0x20 | 0x03);  // vib, sustain, mult 3
    EXPECT_EQ(fm_registers[0x23], 0x80 | 0x10 | 0x01);  // am, ksr, mult 1
    EXPECT_EQ(fm_registers[0x40], (2 << 6) | 33);       // modulator ksl 2, tl 33
    EXPECT_EQ(fm_registers[0x60], 0xC4);
    EXPECT_EQ(fm_registers[0x63], 0xF2);
    EXPECT_EQ(fm_registers[0x80], 0x67);
    EXPECT_EQ(fm_registers[0x83], 0x39);
    EXPECT_EQ(fm_registers[0xE0], 1);
    EXPECT_EQ(fm_registers[0xE3], 6);
    EXPECT_EQ(fm_registers[0xC0], 0x30 | (5 << 1));  // feedback 5, frequency modulation
    // Channel 1: both operators sound.
    EXPECT_EQ(fm_registers[0xC1], 0x31);
    EXPECT_EQ(fm_registers[0x24], 0x02);
    // The snare row takes its single operator (0x14) from the instrument's modulator.
    EXPECT_EQ(fm_registers[0x34], 0x02);
    EXPECT_EQ(fm_registers[0x74], 0xF7);
    EXPECT_EQ(fm_registers[0x94], 0xF7);

    // The percussion note 38 was moved to channel 7 and strikes the snare of the rhythm section.
    bool struck = false;
    for (int i = 0; i < 400 && !struck; ++i) {
        render(64);
        struck = (fm_registers[0xBD] & 0x08) != 0;
    }
    captured_log();
    EXPECT_TRUE(struck);
}

TEST_F(MidiPatchPlayback, EveryTrackEndsOnTheBarAfterTheLastNote) {
    const uint32_t cases[][2] = {{384, 384}, {380, 384}, {385, 768}, {100, 384}};
    for (const auto& c : cases) {
        MidiBytes out;
        std::string error;
        ASSERT_TRUE(patch(small_song(c[0]), "", out, error)) << error;
        capture_log();
        ASSERT_EQ(midi_play(out.data(), out.size()), 1);
        midi_set_tempo(500000);
        uint32_t ticks = 0;
        while (sequencer.restarts == 0 && ticks < 10000) {
            midi_tick();
            ++ticks;
        }
        captured_log();
        EXPECT_GE(ticks, c[1] + 1) << c[0];
        EXPECT_LE(ticks, c[1] + 2) << c[0];
        EXPECT_EQ(sequencer.instrument_mode, INSTRUMENTS_BANK) << "no instrument file: the bank plays";
    }
}

// Mean square of the left samples of the next `frames` frames.
double power(int frames) {
    std::vector<int16_t> stereo(2 * size_t(frames));
    fm_render(reinterpret_cast<uint8_t*>(stereo.data()), frames * 4);
    double sum = 0;
    for (size_t i = 0; i < stereo.size(); i += 2) sum += double(stereo[i]) * stereo[i];
    return sum / frames;
}

TEST_F(MidiPatchPlayback, ReleaseTailsDoNotComeBackWhenTheSongStartsAgain) {
    // A soft organ note with a slow release ends at the loop end. When the song starts again and
    // its instruments are loaded anew, the tail rings on as it was, never at the instrument's
    // full level; nothing is put before the loop end to hide it.
    const char* voices =
        "instrument slow connection=add\n"
        "  mod tl=0 ar=15 sustain=1 rr=1\n"
        "  car tl=0 ar=15 sustain=1 rr=1\n"
        "channel 0 slow\n";
    MidiBytes track;
    midi_put_tempo(track, 0, 500000);
    midi_put_event(track, 96, {0x90, 60, 40});  // after a beat, so the tail is alone at the join
    midi_put_event(track, 288, {0x80, 60, 0});
    midi_put_end(track, 0);
    MidiBytes out;
    std::string error;
    ASSERT_TRUE(patch(midi_build_file(0, 96, {track}), voices, out, error)) << error;
    capture_log();
    ASSERT_EQ(midi_play(out.data(), out.size()), 1);
    // Up to the frame where the song starts again, in steps of one tick (114 frames).
    while (sequencer.restarts == 0) render(1);
    captured_log();
    const int level = 63 - 63 * volume_curve[(127 * 40) >> 7] / 128;  // the note's level, as TL
    ASSERT_GT(level, 20);
    EXPECT_EQ(fm_registers[0x43] & 0x3F, level) << "the carrier keeps the note's level";
    EXPECT_EQ(fm_registers[0x40] & 0x3F, level) << "so does the second output";
    const double after_join = power(114);
    EXPECT_GT(after_join, 0.0) << "the tail rings on";
    const double later = power(114);
    EXPECT_LE(later, after_join) << "and only fades";
    // Not a single instrument event waits before the loop end.
    int instrument_events = 0;
    for (size_t i = 0; i + 8 < out.size(); ++i)
        instrument_events +=
            out[i] == 0xFF && out[i + 1] == 0x7F && out[i + 3] == 0x00 && out[i + 5] == 0x3F && out[i + 7] == 0x01;
    EXPECT_EQ(instrument_events, 1);
}

TEST(MidiPatch, MistakesAreReportedWithTheirPlace) {
    struct Case {
        const char* text;
        const char* error;
    } cases[] = {
        {"instrument a\n  mod mult=16\n", "test.fm:2: mult must be a number from 0 to 15"},
        {"channel 0 nothing\n", "test.fm:1: unknown instrument nothing"},
        {"car tl=3\n", "test.fm:1: operator line outside an instrument"},
        {"rhythm maybe\n", "test.fm:1: rhythm must be on or off"},
        {"instrument a connection=ring\n", "test.fm:1: connection must be fm or add"},
        {"\n\nvolume 3\n", "test.fm:3: unknown line: volume"},
    };
    for (const Case& c : cases) {
        SongVoices voices;
        song_voices_clear(voices);
        std::string error;
        EXPECT_FALSE(parse_song_voices(c.text, "test.fm", voices, error)) << c.text;
        EXPECT_EQ(error, c.error);
    }
}

TEST(MidiPatch, SongsThatCannotPlayOnTheirOwnInstrumentsAreRefused) {
    MidiBytes out;
    std::string error;
    // Percussion without a drum line.
    EXPECT_FALSE(patch(small_song(384), "rhythm on\n", out, error));
    EXPECT_EQ(error, "percussion note 38 has no drum line");
    // Two notes at once on one melodic channel: one chip voice cannot hold both.
    MidiBytes melody;
    midi_put_event(melody, 0, {0x90, 60, 100});
    midi_put_event(melody, 10, {0x90, 64, 100});
    midi_put_event(melody, 10, {0x80, 60, 0});
    midi_put_event(melody, 0, {0x80, 64, 0});
    midi_put_end(melody, 0);
    EXPECT_FALSE(patch(midi_build_file(0, 96, {melody}), "rhythm on\n", out, error));
    EXPECT_EQ(error, "channel 0: note 64 starts at tick 10 while note 60 sounds");
    // A note ending on the tick the next begins is fine, whatever order the file has them in.
    MidiBytes legato;
    midi_put_event(legato, 0, {0x90, 60, 100});
    midi_put_event(legato, 10, {0x90, 64, 100});
    midi_put_event(legato, 0, {0x80, 60, 0});
    midi_put_event(legato, 10, {0x80, 64, 0});
    midi_put_end(legato, 0);
    EXPECT_TRUE(patch(midi_build_file(0, 96, {legato}), "rhythm on\n", out, error)) << error;
    // Not a song at all, and a track that runs past the end of the file.
    EXPECT_FALSE(patch(MidiBytes{'R', 'I', 'F', 'F'}, "", out, error));
    MidiBytes cut = small_song(384);
    cut.resize(cut.size() - 5);
    EXPECT_FALSE(patch(cut, "", out, error));
}

TEST(MidiPatch, BytesOutOfRangeAreRefusedNotUsed) {
    // A note byte of 128 or more on the percussion channel would index past the drum table, and a
    // time signature's note value of 2^-32 or less would shift past the width of the bar count.
    auto drum_song = [](uint8_t note) {
        MidiBytes drums;
        midi_put_event(drums, 0, {0x99, note, 110});
        midi_put_event(drums, 48, {0x89, note, 0});
        midi_put_end(drums, 0);
        return midi_build_file(0, 96, {drums});
    };
    auto signed_song = [](uint8_t power) {
        MidiBytes t;
        midi_put_event(t, 0, {0xFF, 0x58, 0x04, 0x03, power, 0x18, 0x08});
        midi_put_event(t, 0, {0x90, 60, 100});
        midi_put_event(t, 96, {0x80, 60, 0});
        midi_put_end(t, 0);
        return midi_build_file(0, 96, {t});
    };
    const std::string drum_lines = "rhythm on\ninstrument s\n  mod mult=1\nchannel 7 s\ndrum 38 7\n";
    const struct {
        const char* what;
        MidiBytes song;
        const char* error;  // "" for a song that is finished
    } cases[] = {
        {"drum note 38", drum_song(38), ""},
        {"drum note 127", drum_song(127), "percussion note 127 has no drum line"},
        {"drum note 128", drum_song(128), "percussion note byte 128 is not a note (0 to 127)"},
        {"drum note 255", drum_song(255), "percussion note byte 255 is not a note (0 to 127)"},
        {"three quarters", signed_song(2), ""},
        {"note value 2^-31", signed_song(31), ""},
        {"note value 2^-32", signed_song(32), "time signature with a note value of 2^-32"},
        {"note value 2^-255", signed_song(255), "time signature with a note value of 2^-255"},
    };
    for (const auto& c : cases) {
        MidiBytes out;
        std::string error;
        EXPECT_EQ(patch(c.song, drum_lines, out, error), c.error[0] == 0) << c.what;
        EXPECT_EQ(error, c.error) << c.what;
    }
}

TEST(MidiPatch, DataBytesOf128OrMoreAreRefusedWithOrWithoutInstruments) {
    const auto song_with = [](std::vector<uint8_t> event) {
        MidiBytes t;
        midi_put_event(t, 0, {0x90, 60, 100});
        t.push_back(0);  // at once after the note
        t.insert(t.end(), event.begin(), event.end());
        midi_put_event(t, 96, {0x80, 60, 0});
        midi_put_end(t, 0);
        return midi_build_file(0, 96, {t});
    };
    const std::string drum_lines = "rhythm on\ninstrument s\n  mod mult=1\nchannel 7 s\ndrum 38 7\n";
    const struct {
        const char* what;
        std::vector<uint8_t> event;
        const char* error;
    } cases[] = {
        {"percussion note 255 on", {0x99, 0xFF, 0x40}, "percussion note byte 255 is not a note (0 to 127)"},
        {"percussion note 128 off", {0x89, 0x80, 0x00}, "percussion note byte 128 is not a note (0 to 127)"},
        {"percussion velocity 200", {0x99, 38, 200}, "channel 10: event 99 at tick 0 has a data byte of 200 (0 to 127)"},
        {"note 130", {0x90, 130, 100}, "channel 1: event 90 at tick 0 has a data byte of 130 (0 to 127)"},
        {"controller value 255", {0xB2, 7, 255}, "channel 3: event B2 at tick 0 has a data byte of 255 (0 to 127)"},
        {"program 128", {0xC0, 128}, "channel 1: event C0 at tick 0 has a data byte of 128 (0 to 127)"},
        {"pressure 129", {0xD5, 129}, "channel 6: event D5 at tick 0 has a data byte of 129 (0 to 127)"},
        {"bend 0x80", {0xE0, 0x00, 0x80}, "channel 1: event E0 at tick 0 has a data byte of 128 (0 to 127)"},
    };
    for (const auto& c : cases) {
        for (const std::string& lines : {std::string(), drum_lines}) {
            MidiBytes out;
            std::string error;
            EXPECT_FALSE(patch(song_with(c.event), lines, out, error)) << c.what << (lines.empty() ? "" : " (drums)");
            EXPECT_EQ(error, c.error) << c.what;
        }
    }
    // The largest data bytes are fine.
    MidiBytes out;
    std::string error;
    EXPECT_TRUE(patch(song_with({0xB0, 127, 127}), "", out, error)) << error;
}

TEST(MidiPatchTool, FilesThatCannotBeReadOrWrittenAreSaid) {
    TempDir tmp;
    const std::string tool = G2_BINARY_DIR "/tools/midipatch/midipatch";
    const std::string song = tmp.path + "/song.mid";
    const MidiBytes bytes = small_song(384);
    ASSERT_EQ(replace_file(song.c_str(), bytes.data(), bytes.size()).status, file_ok);
    ASSERT_EQ(mkfifo((tmp.path + "/pipe").c_str(), 0600), 0);
    const std::string out = tmp.path + "/out.mid";
    const struct {
        std::string args, says;
    } cases[] = {
        // Devices and pipes would be read until memory runs out, or for ever.
        {"/dev/zero " + out, "cannot read /dev/zero: not a regular file"},
        {song + " " + out + " /dev/zero", "cannot read /dev/zero: not a regular file"},
        {tmp.path + "/pipe " + out, "cannot read " + tmp.path + "/pipe: not a regular file"},
        {song + " /dev/full", "cannot write /dev/full: not a regular file"},
        {song + " " + tmp.path + "/pipe", "cannot write " + tmp.path + "/pipe: not a regular file"},
        {song + " " + tmp.path + "/no/such/folder.mid",
         "cannot write " + tmp.path + "/no/such/folder.mid: No such file or directory"},
    };
    for (const auto& c : cases) {
        std::string said;
        EXPECT_EQ(run_within(20, tool + " " + c.args, &said), 1) << c.args << "\n" << said;
        EXPECT_EQ(said, "midipatch: " + c.says + "\n") << c.args;
        EXPECT_NE(access(out.c_str(), F_OK), 0) << c.args;
    }
    // A full disk: the old file stays as it was and nothing else is left.
    ASSERT_EQ(replace_file(out.c_str(), "old", 3).status, file_ok);
    std::string said;
    EXPECT_EQ(run_on_full_disk(64, tool + " " + song + " " + out, &said), 1) << said;
    EXPECT_EQ(said, "midipatch: cannot write " + out + ": File too large\n");
    std::vector<uint8_t> kept;
    ASSERT_EQ(read_file_bytes(out.c_str(), 100, &kept).status, file_ok);
    EXPECT_EQ(std::string(kept.begin(), kept.end()), "old");
    said.clear();
    run("ls " + tmp.path, &said);
    EXPECT_EQ(said, "out.mid\npipe\nsong.mid\n");
    // And with room, the song is finished.
    said.clear();
    EXPECT_EQ(run_within(20, tool + " " + song + " " + out, &said), 0) << said;
}

}  // namespace
