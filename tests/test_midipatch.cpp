// midipatch: the instrument file's voices, rhythm switch and bend range reach the game's sequencer;
// loop ends on the bar; mistakes in a song or an instrument file are reported, not written.
#include <gtest/gtest.h>

#include <string>

#include "fm/fm_chip.h"
#include "midi/midi.h"
#include "midi/midi_write.h"
#include "midipatch.h"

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
    testing::internal::CaptureStdout();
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
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(struck);
}

TEST_F(MidiPatchPlayback, EveryTrackEndsOnTheBarAfterTheLastNote) {
    const uint32_t cases[][2] = {{384, 384}, {380, 384}, {385, 768}, {100, 384}};
    for (const auto& c : cases) {
        MidiBytes out;
        std::string error;
        ASSERT_TRUE(patch(small_song(c[0]), "", out, error)) << error;
        testing::internal::CaptureStdout();
        ASSERT_EQ(midi_play(out.data(), out.size()), 1);
        midi_set_tempo(500000);
        uint32_t ticks = 0;
        while (sequencer.restarts == 0 && ticks < 10000) {
            midi_tick();
            ++ticks;
        }
        testing::internal::GetCapturedStdout();
        EXPECT_GE(ticks, c[1] + 1) << c[0];
        EXPECT_LE(ticks, c[1] + 2) << c[0];
        EXPECT_EQ(sequencer.instrument_mode, INSTRUMENTS_BANK) << "no instrument file: the bank plays";
    }
}

TEST_F(MidiPatchPlayback, ReleaseTailsDoNotComeBackWhenTheSongStartsAgain) {
    // An organ note held to the loop end with a slow release: when the song starts again and its
    // instruments are loaded anew, the voice must already be silent.
    const char* voices =
        "instrument slow connection=add\n"
        "  mod tl=0 ar=15 sustain=1 rr=1\n"
        "  car tl=0 ar=15 sustain=1 rr=1\n"
        "channel 0 slow\n";
    MidiBytes track;
    midi_put_tempo(track, 0, 500000);
    midi_put_event(track, 96, {0x90, 60, 127});  // after a beat, so the check sees the old round
    midi_put_event(track, 288, {0x80, 60, 0});
    midi_put_end(track, 0);
    MidiBytes out;
    std::string error;
    ASSERT_TRUE(patch(midi_build_file(0, 96, {track}), voices, out, error)) << error;
    testing::internal::CaptureStdout();
    ASSERT_EQ(midi_play(out.data(), out.size()), 1);
    while (sequencer.restarts == 0) render(16);
    render(2 * 114);  // the instruments of the new round are loaded
    testing::internal::GetCapturedStdout();
    FmChip* chip = fm_chip_get(sequencer.chip);
    ASSERT_NE(chip, nullptr);
    for (const FmOperator& op : chip->channels[0].operators) {
        EXPECT_TRUE(op.envelope_state == FM_ENV_ATTACK || op.attenuation >= 400)
            << "state " << int(op.envelope_state) << " attenuation " << op.attenuation;
    }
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

}  // namespace
