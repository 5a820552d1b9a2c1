// Music in tune, on time and in stereo: pitch, tempo and pan measured on what the chip plays.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <string>
#include <utility>
#include <vector>

#include "log_capture.h"
#include "fm/fm_chip.h"
#include "midi/midi.h"
#include "midi/midi_write.h"

namespace {

double note_hz(double note) { return 440.0 * std::pow(2.0, (note - 69.0) / 12.0); }
double cents(double hz, double reference) { return 1200.0 * std::log2(hz / reference); }

// A sequencer-specific event that gives `channel` a plain sine: the carrier at full level, the
// modulator silent enough not to colour it, no vibrato or tremolo.
void put_sine_instrument(MidiBytes& track, int channel) {
    uint8_t record[28] = {};
    for (int op = 0; op < 2; ++op) {
        uint8_t* b = record + 13 * op;
        b[1] = 1;                 // MULT 1
        b[3] = 15;                // instant attack
        b[5] = 1;                 // held while keyed
        b[8] = op == 0 ? 63 : 0;  // TL
        b[12] = 1;                // frequency modulation
    }
    midi_put_event(track, 0, {0xFF, 0x7F, 34, 0x00, 0x00, 0x3F, 0x00, 0x01, uint8_t(channel)});
    track.insert(track.end(), record, record + 28);
}

// One held note on channel 0: with the song's sine in file mode, or bank program 74 (a recorder
// without vibrato) otherwise; `bend_semitones` sets the range before the bend.
MidiBytes held_note(bool file_mode, int note, int bend = 8192, int bend_semitones = 2) {
    MidiBytes t;
    if (file_mode) put_sine_instrument(t, 0);
    else midi_put_event(t, 0, {0xC0, 74});
    midi_put_event(t, 0, {0xB0, 6, uint8_t(bend_semitones)});
    midi_put_event(t, 0, {0xE0, uint8_t(bend & 0x7F), uint8_t(bend >> 7)});
    midi_put_event(t, 0, {0x90, uint8_t(note), 127});
    midi_put_event(t, 2000, {0x80, uint8_t(note), 0});
    midi_put_end(t, 0);
    return midi_build_file(0, 96, {t});
}

// The left channel of the first `frames` frames of a song.
std::vector<double> render_left(const MidiBytes& song, int frames) {
    EXPECT_EQ(fm_music_init(MUSIC_SAMPLE_RATE), 1);
    capture_log();
    EXPECT_EQ(midi_play(song.data(), song.size()), 1);
    std::vector<int16_t> stereo(2 * size_t(frames));
    fm_render(reinterpret_cast<uint8_t*>(stereo.data()), frames * 4);
    captured_log();
    fm_music_shutdown();
    std::vector<double> left(static_cast<size_t>(frames));
    for (int i = 0; i < frames; ++i) left[size_t(i)] = stereo[2 * size_t(i)];
    return left;
}

// Energy of the DFT of already windowed samples at `hz`.
double dft_energy(const std::vector<double>& windowed, double hz) {
    const std::complex<double> step = std::polar(1.0, -2.0 * M_PI * hz / MUSIC_SAMPLE_RATE);
    std::complex<double> phasor = 1.0, sum = 0.0;
    for (double v : windowed) {
        sum += v * phasor;
        phasor *= step;
    }
    return std::norm(sum);
}

// The frequency of the strongest partial within 1.5 semitones of `expected` in n samples from
// `from` (Hann window): a scan in 5-cent steps, then a golden-section search around the best.
double measure_hz(const std::vector<double>& x, size_t from, size_t n, double expected) {
    std::vector<double> w(n);
    for (size_t i = 0; i < n; ++i) w[i] = x[from + i] * (0.5 - 0.5 * std::cos(2.0 * M_PI * double(i) / double(n - 1)));
    double best = expected, best_energy = -1;
    for (int c = -150; c <= 150; c += 5) {
        const double hz = expected * std::pow(2.0, c / 1200.0);
        const double e = dft_energy(w, hz);
        if (e > best_energy) best_energy = e, best = hz;
    }
    double lo = best * std::pow(2.0, -5 / 1200.0), hi = best * std::pow(2.0, 5 / 1200.0);
    for (int i = 0; i < 30; ++i) {
        const double a = hi - (hi - lo) * 0.618, b = lo + (hi - lo) * 0.618;
        if (dft_energy(w, a) > dft_energy(w, b)) hi = b;
        else lo = a;
    }
    return 0.5 * (lo + hi);
}

// The pitch a held note sounds at, measured over 64 of its periods after a tenth of a second.
double sounding_hz(const MidiBytes& song, double expected) {
    const size_t settle = MUSIC_SAMPLE_RATE / 10;
    const size_t n = size_t(64.0 * MUSIC_SAMPLE_RATE / expected);
    const std::vector<double> x = render_left(song, int(settle + n));
    return measure_hz(x, settle, n, expected);
}

TEST(Pitch, EveryNoteFrom24To108IsWithinThreeCentsInBothModes) {
    for (bool file_mode : {true, false}) {
        double worst = 0;
        for (int note = 24; note <= 108; ++note) {
            const double hz = sounding_hz(held_note(file_mode, note), note_hz(note));
            const double off = cents(hz, note_hz(note));
            EXPECT_LT(std::fabs(off), 3.0)
                << (file_mode ? "file" : "bank") << " mode, note " << note << ": " << hz << " Hz";
            if (std::fabs(off) > std::fabs(worst)) worst = off;
        }
        printf("%s mode: worst note %+.2f cents\n", file_mode ? "file" : "bank", worst);
    }
}

TEST(Pitch, BendsAreWithinThreeCents) {
    struct Case {
        int note, bend, semitones;
    } cases[] = {
        {60, 16383, 2},  {60, 0, 2},     {69, 12288, 2},  {45, 4096, 2},   {33, 10000, 2},
        {96, 15000, 2},  {57, 8193, 2},  {57, 8191, 2},   {72, 16383, 12}, {72, 0, 12},
        {48, 11000, 12}, {84, 2500, 12}, {100, 9000, 12}, {24, 16383, 2},  {106, 14000, 2},
    };
    for (const Case& c : cases) {
        const double written = c.note + (c.bend - 8192) / 8192.0 * c.semitones;
        const double hz = sounding_hz(held_note(true, c.note, c.bend, c.semitones), note_hz(written));
        EXPECT_LT(std::fabs(cents(hz, note_hz(written))), 3.0)
            << "note " << c.note << " bend " << c.bend << " range " << c.semitones << ": " << hz << " Hz";
    }
}

// The pitch chip channel c plays at with MULT 1: its phase step per frame as a frequency.
double channel_hz(int c) {
    const FmChip* chip = fm_chip_get(sequencer.chip);
    return chip->channels[c].base_step * 2.0 * MUSIC_SAMPLE_RATE / 67108864.0;
}

TEST(Pitch, DrumsSoundTheirPitchNotesInTune) {
    // Bank mode: the bass drum and the tom-tom sound their pitch note one octave up.
    ASSERT_EQ(fm_music_init(MUSIC_SAMPLE_RATE), 1);
    MidiBytes wait;
    midi_put_end(wait, 1000);
    const MidiBytes song = midi_build_file(0, 96, {wait});
    capture_log();
    ASSERT_EQ(midi_play(song.data(), song.size()), 1);
    int checked = 0;
    for (int n = DRUM_FIRST_NOTE; n < DRUM_FIRST_NOTE + DRUM_NOTE_COUNT; ++n) {
        const int row = drum_map[n - DRUM_FIRST_NOTE][15];
        if (row != RHYTHM_BASS_DRUM && row != RHYTHM_TOM) continue;
        fm_note_on(PERCUSSION_CHANNEL, n, 100);
        const int pitch = drum_pitch[n - DRUM_FIRST_NOTE] + 12;
        EXPECT_LT(std::fabs(cents(channel_hz(row), note_hz(pitch))), 3.0) << "percussion note " << n;
        ++checked;
    }
    EXPECT_GE(checked, 20);
    captured_log();
    fm_music_shutdown();

    // File mode: the bass drum on C2, the snare's and the tom's channels on G2.
    ASSERT_EQ(fm_music_init(MUSIC_SAMPLE_RATE), 1);
    MidiBytes t;
    midi_put_event(t, 0, {0xFF, 0x7F, 6, 0x00, 0x00, 0x3F, 0x00, 0x02, 0x01});
    for (int c = RHYTHM_BASS_DRUM; c <= RHYTHM_TOM; ++c) midi_put_event(t, 0, {uint8_t(0x90 | c), 60, 100});
    midi_put_end(t, 10);
    const MidiBytes drums = midi_build_file(0, 96, {t});
    capture_log();
    ASSERT_EQ(midi_play(drums.data(), drums.size()), 1);
    midi_tick();
    captured_log();
    EXPECT_LT(std::fabs(cents(channel_hz(6), note_hz(36))), 3.0);
    EXPECT_LT(std::fabs(cents(channel_hz(7), note_hz(43))), 3.0);
    EXPECT_LT(std::fabs(cents(channel_hz(8), note_hz(43))), 3.0);
    fm_music_shutdown();
}

// Plays a song until its first tick has run; the chip stays up for the test to look at.
void start_song(const MidiBytes& song) {
    ASSERT_EQ(fm_music_init(MUSIC_SAMPLE_RATE), 1);
    capture_log();
    ASSERT_EQ(midi_play(song.data(), song.size()), 1);
    uint8_t frame[4];
    fm_render(frame, 4);
    captured_log();
}

TEST(Pan, ValuesPlaceVoicesOnTheChipsOutputs) {
    struct Case {
        int pan;
        uint8_t outputs;  // C0 bits 4-7: A and C left, B and D right
        int attenuation;  // TL steps added to the note's level
    } cases[] = {
        {0, 0x50, 4},  {21, 0x50, 4}, {22, 0x70, 5},  {49, 0x70, 5},  {50, 0x30, 0},  {64, 0x30, 0},
        {78, 0x30, 0}, {79, 0xB0, 5}, {106, 0xB0, 5}, {107, 0xA0, 4}, {127, 0xA0, 4},
    };
    for (bool file_mode : {false, true}) {
        for (const Case& c : cases) {
            MidiBytes t;
            if (file_mode) put_sine_instrument(t, 2);
            midi_put_event(t, 0, {0xB2, 10, uint8_t(c.pan)});
            midi_put_event(t, 0, {0x92, 60, 127});
            midi_put_end(t, 100);
            start_song(midi_build_file(0, 96, {t}));
            const int voice = file_mode ? 2 : 0;
            EXPECT_EQ(fm_registers[0xC0 + voice] & 0xF0, c.outputs) << "pan " << c.pan;
            const FmChip* chip = fm_chip_get(sequencer.chip);
            for (int out = 0; out < 4; ++out)
                EXPECT_EQ(chip->output_masks[voice][out] != 0, ((c.outputs >> (4 + out)) & 1) != 0)
                    << "pan " << c.pan << " output " << out;
            // Velocity 127 at volume 127 is level 126: TL 1 of a carrier at TL 0.
            EXPECT_EQ(fm_registers[0x40 + (voice == 2 ? 5 : 3)] & 0x3F, 1 + c.attenuation) << "pan " << c.pan;
            fm_music_shutdown();
        }
    }
}

TEST(Pan, AChangeMovesSoundingNotesAndTheRhythmSection) {
    MidiBytes t;
    midi_put_event(t, 0, {0x90, 60, 100});
    midi_put_event(t, 0, {0x91, 64, 100});
    midi_put_event(t, 0, {0x99, 38, 100});
    midi_put_end(t, 100);
    start_song(midi_build_file(0, 96, {t}));
    EXPECT_EQ(fm_registers[0xC0] & 0xF0, 0x30);
    fm_channel_pan(0);  // unchanged pan: nothing moves
    EXPECT_EQ(fm_registers[0xC0] & 0xF0, 0x30);
    sequencer.channels[0].pan = 127;
    fm_channel_pan(0);
    EXPECT_EQ(fm_registers[0xC0] & 0xF0, 0xA0);
    EXPECT_EQ(fm_registers[0xC1] & 0xF0, 0x30);  // channel 1's voice stays
    sequencer.channels[PERCUSSION_CHANNEL].pan = 0;
    fm_channel_pan(PERCUSSION_CHANNEL);
    for (int c = 6; c <= 8; ++c) EXPECT_EQ(fm_registers[0xC0 + c] & 0xF0, 0x50) << c;
    fm_note_on(PERCUSSION_CHANNEL, 36, 100);
    EXPECT_EQ(fm_registers[0xC6] & 0xF0, 0x50);
    fm_music_shutdown();
}

// Mean square of the left and right samples of a held sine note at a pan, after its attack.
void pan_power(int pan, double& left, double& right, bool& identical) {
    MidiBytes t;
    put_sine_instrument(t, 0);
    midi_put_event(t, 0, {0xB0, 10, uint8_t(pan)});
    midi_put_event(t, 0, {0x90, 69, 127});
    midi_put_event(t, 400, {0x80, 69, 0});
    midi_put_end(t, 0);
    const MidiBytes song = midi_build_file(0, 96, {t});
    ASSERT_EQ(fm_music_init(MUSIC_SAMPLE_RATE), 1);
    capture_log();
    ASSERT_EQ(midi_play(song.data(), song.size()), 1);
    std::vector<int16_t> stereo(2 * 22050);
    fm_render(reinterpret_cast<uint8_t*>(stereo.data()), int(stereo.size() * 2));
    captured_log();
    fm_music_shutdown();
    left = right = 0;
    identical = true;
    for (size_t i = 2 * 2205; i < stereo.size(); i += 2) {
        left += double(stereo[i]) * stereo[i];
        right += double(stereo[i + 1]) * stereo[i + 1];
        identical = identical && stereo[i] == stereo[i + 1];
    }
}

TEST(Pan, LeftAndRightFollowThePanAtTheSamePower) {
    double centre_left, centre_right;
    bool identical;
    pan_power(64, centre_left, centre_right, identical);
    EXPECT_TRUE(identical) << "a centred song is the same on both sides";
    const double centre_db = 10 * std::log10(centre_left + centre_right);
    struct Case {
        int pan;
        double left_over_right_db;  // the side difference the place gives (+ is left)
    } cases[] = {{0, 999}, {30, 6.0}, {100, -6.0}, {127, -999}};
    for (const Case& c : cases) {
        double left, right;
        pan_power(c.pan, left, right, identical);
        EXPECT_FALSE(identical) << "pan " << c.pan;
        if (c.left_over_right_db > 100) EXPECT_EQ(right, 0) << "pan " << c.pan;
        else if (c.left_over_right_db < -100) EXPECT_EQ(left, 0) << "pan " << c.pan;
        else EXPECT_NEAR(10 * std::log10(left / right), c.left_over_right_db, 0.5) << "pan " << c.pan;
        EXPECT_NEAR(10 * std::log10(left + right), centre_db, 0.5) << "power at pan " << c.pan;
    }
}

struct TempoChange {
    uint32_t tick;
    uint32_t tempo;  // microseconds per quarter note
};

// A format 1 song: the tempo map in track 0, a note on every beat in track 1, both ending at `end`.
MidiBytes tempo_song(int division, const std::vector<TempoChange>& map, uint32_t end) {
    MidiBytes conductor, notes;
    uint32_t at = 0;
    for (const TempoChange& c : map) {
        midi_put_tempo(conductor, c.tick - at, c.tempo);
        at = c.tick;
    }
    midi_put_end(conductor, end - at);
    at = 0;
    for (uint32_t beat = 0; beat + uint32_t(division) <= end; beat += uint32_t(division)) {
        midi_put_event(notes, beat - at, {0x90, 60, 100});
        midi_put_event(notes, uint32_t(division) / 2, {0x80, 60, 0});
        at = beat + uint32_t(division) / 2;
    }
    midi_put_end(notes, end - at);
    return midi_build_file(1, division, {conductor, notes});
}

// Seconds from tick 0 to tick `end` by the tempo map (sixty ticks a second before any tempo).
double map_seconds(int division, const std::vector<TempoChange>& map, uint32_t end) {
    if (map.empty()) return end / 60.0;
    double seconds = 0;
    for (size_t i = 0; i < map.size(); ++i) {
        const uint32_t until = i + 1 < map.size() ? map[i + 1].tick : end;
        seconds += double(until - map[i].tick) * map[i].tempo / division / 1e6;
    }
    return seconds;
}

TEST(Tempo, EveryPassLastsAsLongAsItsTempoMapSays) {
    struct Case {
        int division;
        std::vector<TempoChange> map;
        uint32_t end;
    } cases[] = {
        {96, {{0, 500000}}, 96 * 64},                                            // 120 bpm: 114.84 frames a tick
        {480, {{0, 454545}}, 480 * 80},                                          // 132 bpm: 20.88 frames a tick
        {480, {{0, 652173}}, 480 * 48},                                          // 92 bpm
        {384, {{0, 1000000}}, 384 * 24},                                         // 60 bpm
        {1000, {{0, 250000}}, 1000 * 100},                                       // 240 bpm: 5.51 frames a tick
        {120, {{0, 500001}}, 120 * 60},                                          // not a whole number of beats a minute
        {96, {}, 96 * 24},                                                       // no tempo: sixty ticks a second
        {480, {{0, 500000}, {480 * 16, 666666}, {480 * 32, 400000}}, 480 * 48},  // 120, 90, 150 bpm
        {192, {{0, 600000}, {192 * 3 + 50, 300000}, {192 * 9, 1200000}}, 192 * 32},  // a change off the beat
    };
    for (const Case& c : cases) {
        const MidiBytes song = tempo_song(c.division, c.map, c.end);
        const double expected = map_seconds(c.division, c.map, c.end);
        ASSERT_EQ(fm_music_init(MUSIC_SAMPLE_RATE), 1);
        capture_log();
        ASSERT_EQ(midi_play(song.data(), song.size()), 1);
        std::vector<long> pass_starts = {0};
        long frame = 0;
        uint8_t block[4 * 32];
        while (pass_starts.size() < 4 && frame < long(4 * expected * MUSIC_SAMPLE_RATE) + MUSIC_SAMPLE_RATE) {
            fm_render(block, sizeof block);
            frame += 32;
            if (sequencer.restarts >= pass_starts.size()) pass_starts.push_back(frame);
        }
        captured_log();
        fm_music_shutdown();
        ASSERT_EQ(pass_starts.size(), 4u) << "division " << c.division;
        for (size_t pass = 1; pass < pass_starts.size(); ++pass) {
            const double seconds = double(pass_starts[pass] - pass_starts[pass - 1]) / MUSIC_SAMPLE_RATE;
            EXPECT_NEAR(seconds / expected, 1.0, 0.001)
                << "division " << c.division << ", first tempo " << (c.map.empty() ? 0 : c.map[0].tempo) << ", pass "
                << pass << ": " << seconds << " s for " << expected << " s";
        }
    }
}

}  // namespace
