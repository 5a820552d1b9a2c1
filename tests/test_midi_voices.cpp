// FM voices: allocation order, pitch and level registers, percussion, the song's own instruments.
#include <gtest/gtest.h>

#include <string>

#include "log_capture.h"
#include "fm/fm_chip.h"
#include "midi/midi.h"
#include "midi/midi_write.h"

namespace {

class MidiVoices : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(fm_music_init(MUSIC_SAMPLE_RATE), 1);
        // An accepted song that only waits puts the sequencer in bank mode with fresh channels.
        song = midi_build_file(0, 96, {MidiBytes{0x8F, 0xFF, 0xFF, 0x7F, 0xFF, 0x2F, 0x00}});
        capture_log();
        ASSERT_EQ(midi_play(song.data(), song.size()), 1);
        captured_log();
    }
    void TearDown() override { fm_music_shutdown(); }
    MidiBytes song;
};

const int carrier_register[FM_VOICE_COUNT] = {0x43,  0x44,  0x45,  0x4B,  0x4C,  0x4D,  0x53,  0x54,  0x55,
                                              0x143, 0x144, 0x145, 0x14B, 0x14C, 0x14D, 0x153, 0x154, 0x155};

void render(int frames) {
    uint8_t buffer[4 * 256];
    while (frames > 0) {
        int n = frames < 256 ? frames : 256;
        fm_render(buffer, n * 4);
        frames -= n;
    }
}

TEST_F(MidiVoices, SixteenNotesOnOneChannelTakeOverTheFirstVoice) {
    const int expected[15] = {0, 1, 2, 3, 4, 5, 9, 10, 11, 12, 13, 14, 15, 16, 17};
    for (int i = 0; i < 15; ++i) {
        fm_note_on(0, 40 + i, 100);
        EXPECT_TRUE(fm_voices[expected[i]].in_use) << i;
        EXPECT_EQ(fm_voices[expected[i]].note, 40 + i);
    }
    render(4000);  // let the first note's attack finish
    FmChip* chip = fm_chip_get(sequencer.chip);
    ASSERT_NE(chip, nullptr);
    EXPECT_NE(chip->channels[0].operators[1].envelope_state, FM_ENV_ATTACK);
    fm_note_on(0, 90, 100);
    EXPECT_EQ(fm_voices[0].note, 90);
    EXPECT_EQ(chip->channels[0].operators[1].envelope_state, FM_ENV_ATTACK);  // a new attack

    capture_log();
    fm_note_on(1, 60, 100);
    EXPECT_EQ(captured_log(), "fm_get_free_voice failed\n");
    for (const FmVoice& v : fm_voices) EXPECT_FALSE(v.in_use && v.channel == 1);

    capture_log();
    fm_note_off(0, 40);  // its voice was taken over
    EXPECT_EQ(captured_log(), "NoteOff failed\n");
    fm_note_off(0, 90);
    EXPECT_FALSE(fm_voices[0].in_use);
    EXPECT_EQ(fm_registers[0xB0] & 0x20, 0);
}

TEST_F(MidiVoices, PitchGivesBlockAndFNumber) {
    struct Case {
        int note, bend, range, block, fnum;
    } cases[] = {
        // Where the F-number fits, a pitch takes the block below with the doubled F-number.
        {60, 8192, 256, 3, 686},   {69, 8192, 256, 4, 577},  // C4 261.6 Hz, A4 440 Hz
        {12, 8192, 256, 0, 343},   {0, 8192, 256, 0, 343},   // nothing below note 12
        {107, 8192, 256, 7, 647},  {108, 8192, 256, 7, 686},    {114, 8192, 256, 7, 970},
        {115, 8192, 256, 7, 1023}, {127, 16383, 1536, 7, 1023},  // the chip's highest pitch
        {60, 16383, 256, 3, 769},                                // p rises by 255: 1/128 short of D
        {60, 0, 256, 3, 611},                                    // two semitones down: B flat of the octave below
    };
    for (const Case& c : cases) {
        fm_voices[3].b0 = 0xC0;  // bits 6-7 are kept
        fm_set_voice_pitch(3, c.note, c.bend, c.range);
        int fnum = fm_voices[3].a0 | (fm_voices[3].b0 & 3) << 8;
        EXPECT_EQ(fnum, c.fnum) << c.note << " " << c.bend;
        EXPECT_EQ((fm_voices[3].b0 >> 2) & 7, c.block) << c.note << " " << c.bend;
        EXPECT_EQ(fm_voices[3].b0 & 0xE0, 0xE0);
        EXPECT_EQ(fm_registers[0xA3], fm_voices[3].a0);
        EXPECT_EQ(fm_registers[0xB3], fm_voices[3].b0);
    }
}

TEST_F(MidiVoices, PitchBendMovesSoundingNotesOnly) {
    fm_note_on(2, 60, 100);
    fm_note_on(3, 60, 100);
    sequencer.channels[2].pitch_bend = 16383;
    fm_channel_bend(2);
    EXPECT_EQ(fm_voices[0].a0 | (fm_voices[0].b0 & 3) << 8, 769);
    EXPECT_EQ(fm_voices[1].a0 | (fm_voices[1].b0 & 3) << 8, 686);
}

TEST_F(MidiVoices, VolumeSetsTheCarrierLevel) {
    fm_note_on(0, 60, 127);
    fm_note_on(0, 64, 127);
    EXPECT_EQ(fm_registers[carrier_register[0]] & 0x3F, 63 - 63 * 126 / 128);
    fm_channel_volume(0, 0);
    EXPECT_EQ(fm_registers[carrier_register[0]] & 0x3F, 63);
    EXPECT_EQ(fm_registers[carrier_register[1]] & 0x3F, 63);
    // An additive patch (organ) gets the level on both operators.
    sequencer.channels[1].program = 16;
    fm_note_on(1, 60, 64);
    int voice = 2;
    EXPECT_EQ(fm_registers[carrier_register[voice]], fm_registers[carrier_register[voice] - 3]);
}

TEST_F(MidiVoices, BankPatchesAreWrittenAtNoteOn) {
    sequencer.channels[0].program = 40;
    fm_note_on(0, 60, 100);
    const int regs[10] = {0x20, 0x23, 0x40, 0x43, 0x60, 0x63, 0x80, 0x83, 0xE0, 0xE3};
    for (int i = 0; i < 10; ++i)
        if (i != 3) EXPECT_EQ(fm_registers[regs[i]], instrument_bank[40][i]) << i;
    EXPECT_EQ(fm_registers[0xC0], instrument_bank[40][10] | 0x30);
}

TEST_F(MidiVoices, PercussionUsesTheRhythmSection) {
    EXPECT_EQ(fm_registers[0xBD], 0xE0);
    const uint8_t a7 = fm_registers[0xA7], b7 = fm_registers[0xB7];
    const uint8_t a8 = fm_registers[0xA8], b8 = fm_registers[0xB8];
    fm_note_on(9, 42, 100);  // closed hi-hat: no frequency written
    EXPECT_EQ(fm_registers[0xBD], 0xE1);
    EXPECT_EQ(fm_registers[0xA7], a7);
    EXPECT_EQ(fm_registers[0xB7], b7);
    EXPECT_EQ(fm_registers[0xA8], a8);
    EXPECT_EQ(fm_registers[0xB8], b8);
    fm_note_on(9, 36, 100);  // bass drum: chip channel 6 on C3 (block 2, F-number 686), key clear
    EXPECT_EQ(fm_registers[0xA6], 686 & 0xFF);
    EXPECT_EQ(fm_registers[0xB6] & 0x3F, (2 << 2) | (686 >> 8));
    EXPECT_EQ(fm_registers[0xBD], 0xF1);
    fm_note_off(9, 42);
    EXPECT_EQ(fm_registers[0xBD], 0xF0);
    fm_note_on(9, 34, 100);  // outside the map: ignored
    fm_note_on(9, 82, 100);
    EXPECT_EQ(fm_registers[0xBD], 0xF0);
    // The percussion notes and rows that are fixed.
    const int rows[] = {6, 6, 6, 7, 7, 7, 8, 10, 8, 10, 8, 10, 8, 8, 9, 8, 10, 10, 10, 10, 9, 10, 9, 9,
                        9, 8, 8, 8, 8, 8, 6, 6,  9, 9,  7, 7,  8, 8, 7, 7, 8,  8,  8,  7,  7, 6,  6};
    for (int i = 0; i < DRUM_NOTE_COUNT; ++i) EXPECT_EQ(drum_map[i][15], rows[i]) << 35 + i;
}

TEST_F(MidiVoices, MelodicNotesSkipTheRhythmVoices) {
    for (int i = 0; i < 15; ++i) fm_note_on(i < 9 ? 0 : 1, 50 + i, 90);
    for (int v = 6; v <= 8; ++v) EXPECT_FALSE(fm_voices[v].in_use);
}

TEST_F(MidiVoices, FixedBankRows) {
    const uint8_t piano[11] = {0x01, 0x11, 0x4F, 0x00, 0xF1, 0xD2, 0x51, 0x43, 0x00, 0x00, 0x06};
    const uint8_t violin[11] = {0xE1, 0xE2, 0x4E, 0x00, 0x65, 0x61, 0x43, 0x44, 0x02, 0x02, 0x00};
    const uint8_t gunshot[11] = {0x0C, 0x04, 0x00, 0x00, 0xF0, 0xF6, 0xF0, 0xE6, 0x02, 0x00, 0x0E};
    const uint8_t kick[11] = {0x00, 0x00, 0x0B, 0x00, 0xA8, 0xD6, 0x4C, 0x45, 0x00, 0x00, 0x00};
    const uint8_t snare[11] = {0x10, 0xC2, 0x07, 0x23, 0xF7, 0xE0, 0xF5, 0x41, 0x02, 0x02, 0x82};
    for (int i = 0; i < 11; ++i) {
        EXPECT_EQ(instrument_bank[0][i], piano[i]);
        EXPECT_EQ(instrument_bank[40][i], violin[i]);
        EXPECT_EQ(instrument_bank[127][i], gunshot[i]);
        EXPECT_EQ(drum_map[0][4 + i], kick[i]);
        EXPECT_EQ(drum_map[3][4 + i], snare[i]);
    }
    EXPECT_EQ(drum_pitch[36 - 35], 36);
    EXPECT_EQ(drum_pitch[75 - 35], 91);
}

TEST_F(MidiVoices, SongInstrumentsInFileMode) {
    // Operator blocks: KSL MULT FB AR SL EG DR RR TL AM VIB KSR CON, then the two waveforms.
    const uint8_t record[28] = {1, 2, 5, 15, 3, 1, 4, 6, 20, 1, 0, 1, 0, 0, 1, 0, 12, 2, 0, 3, 7, 0, 0, 1, 0, 1, 3, 9};
    MidiBytes t;
    midi_put_event(t, 0, {0xFF, 0x7F, 34, 0x00, 0x00, 0x3F, 0x00, 0x01, 0x04});
    t.insert(t.end(), record, record + 28);
    midi_put_event(t, 0, {0x94, 60, 127});
    midi_put_end(t, 10);
    song = midi_build_file(0, 96, {t});
    capture_log();
    ASSERT_EQ(midi_play(song.data(), song.size()), 1);
    captured_log();
    midi_tick();
    EXPECT_EQ(sequencer.instrument_mode, INSTRUMENTS_FILE);
    EXPECT_EQ(fm_registers[0xBD], 0xC0);
    // Voice 4 is channel 4: operator 1 at 0x09, operator 2 at 0x0C.
    EXPECT_EQ(fm_registers[0x29], 0x80 | 0x20 | 0x10 | 2);
    EXPECT_EQ(fm_registers[0x2C], 0x40 | 1);
    // Additive: the note's level (TL 1 at full velocity) goes to both operators.
    EXPECT_EQ(fm_registers[0x49], 1);
    EXPECT_EQ(fm_registers[0x4C], 1);
    EXPECT_EQ(fm_registers[0x69], 0xF4);
    EXPECT_EQ(fm_registers[0x6C], 0xC3);
    EXPECT_EQ(fm_registers[0x89], 0x36);
    EXPECT_EQ(fm_registers[0x8C], 0x27);
    EXPECT_EQ(fm_registers[0xE9], 3);
    EXPECT_EQ(fm_registers[0xEC], 1);
    EXPECT_EQ(fm_registers[0xC4], 0x30 | 5 << 1 | 1);  // CON 0 becomes the additive bit
    EXPECT_TRUE(fm_voices[4].in_use);
    EXPECT_EQ(fm_voices[4].note, 60);
}

TEST_F(MidiVoices, HostileInstrumentChannelsAreIgnored) {
    uint8_t data[34] = {0x00, 0x00, 0x3F, 0x00, 0x01, 200};
    MidiBytes t;
    midi_put_event(t, 0, {0xFF, 0x7F, 34});
    t.insert(t.end(), data, data + 34);
    midi_put_event(t, 0, {0xFF, 0x7F, 6, 0x00, 0x00, 0x3F, 0x00, 0x02, 0x01});  // rhythm on
    midi_put_event(t, 0, {0x9D, 60, 100});                                      // channel 13: no rhythm row
    midi_put_event(t, 0, {0xBD, 7, 100});
    midi_put_end(t, 10);
    song = midi_build_file(0, 96, {t});
    capture_log();
    ASSERT_EQ(midi_play(song.data(), song.size()), 1);
    midi_tick();
    captured_log();
    EXPECT_EQ(fm_registers[0xBD], 0xE0);
}

TEST_F(MidiVoices, RhythmSwitchedOnInFileModeReleasesVoicesSixToEight) {
    MidiBytes t;
    midi_put_event(t, 0, {0xFF, 0x7F, 6, 0x00, 0x00, 0x3F, 0x00, 0x02, 0x00});  // file mode, rhythm off
    for (int c = 5; c <= 8; ++c) midi_put_event(t, 0, {uint8_t(0x90 | c), 60, 100});
    midi_put_event(t, 0, {0xFF, 0x7F, 6, 0x00, 0x00, 0x3F, 0x00, 0x02, 0x01});  // rhythm on
    midi_put_end(t, 10);
    song = midi_build_file(0, 96, {t});
    capture_log();
    ASSERT_EQ(midi_play(song.data(), song.size()), 1);
    midi_tick();
    captured_log();
    EXPECT_EQ(fm_registers[0xBD], 0xE0);
    for (int v = 6; v <= 8; ++v) {
        EXPECT_FALSE(fm_voices[v].in_use) << v;
        EXPECT_EQ(fm_registers[0xB0 + v] & 0x20, 0) << v;
    }
    // A voice outside the rhythm section keeps its note.
    EXPECT_TRUE(fm_voices[5].in_use);
    EXPECT_EQ(fm_registers[0xB5] & 0x20, 0x20);
}

}  // namespace
