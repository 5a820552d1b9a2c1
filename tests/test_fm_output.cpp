// FM chip output: silence, levels, clipping, output routing, rhythm switching, pitch and a golden render.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "fm/fm_chip.h"

namespace {

class FmOutputTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(fm_chip_create(1, 14400000, 22050), 0); }
    void TearDown() override { fm_chip_destroy(); }

    // Renders one frame at a time, as the music system does.
    std::vector<int16_t> render(int frames, int chip = 0) {
        std::vector<int16_t> out(2 * (size_t)frames);
        for (int i = 0; i < frames; i++) fm_chip_render(chip, &out[2 * (size_t)i], 1);
        return out;
    }
};

// A held, loud sine voice on channel c (bank offsets for channels 9-17), keyed at once.
void write_to(int chip, int reg, int value) {
    int bank = (reg >> 8) & 1;
    fm_chip_write(chip, bank ? 2 : 0, reg & 0xFF);
    fm_chip_write(chip, bank ? 3 : 1, value);
}

int channel_base(int c) { return c < 9 ? c : 0x100 + c - 9; }
int operator_base(int c) {
    static const int offsets[9] = {0x00, 0x01, 0x02, 0x08, 0x09, 0x0A, 0x10, 0x11, 0x12};
    return (c < 9 ? 0 : 0x100) + offsets[c % 9];
}

void loud_voice(int chip, int c, int connection, int fnum, int block, bool key = true) {
    for (int o = 0; o < 2; o++) {
        int r = operator_base(c) + 3 * o;
        write_to(chip, 0x20 + r, 0x21);  // sustaining, MULT 1
        write_to(chip, 0x40 + r, 0x00);
        write_to(chip, 0x60 + r, 0xF0);
        write_to(chip, 0x80 + r, 0x0F);
        write_to(chip, 0xE0 + r, 0x00);
    }
    write_to(chip, 0xC0 + channel_base(c), connection);
    write_to(chip, 0xA0 + channel_base(c), fnum & 0xFF);
    write_to(chip, 0xB0 + channel_base(c), (key ? 0x20 : 0) | (block << 2) | (fnum >> 8));
}

TEST_F(FmOutputTest, SilentAfterCreateAndAfterReset) {
    for (int16_t s : render(2000)) ASSERT_EQ(s, 0);
    loud_voice(0, 0, 0x31, 0x244, 4);
    bool sound = false;
    for (int16_t s : render(200)) sound |= s != 0;
    EXPECT_TRUE(sound);
    fm_chip_reset(0);
    for (int16_t s : render(2000)) ASSERT_EQ(s, 0);
}

TEST_F(FmOutputTest, OneAdditiveChannelStaysWithinTwoFullOperators) {
    fm_write(0x105, 1);
    loud_voice(0, 0, 0x31, 0x244, 4);
    int lo = 0, hi = 0;
    std::vector<int16_t> out = render(22050);
    for (size_t i = 0; i < out.size(); i += 2) {
        ASSERT_EQ(out[i], out[i + 1]);
        lo = std::min<int>(lo, out[i]);
        hi = std::max<int>(hi, out[i]);
    }
    EXPECT_LE(hi, 2 * 4084);
    EXPECT_GE(lo, 2 * -4085);
    EXPECT_GT(hi, 2 * 4084 - 100);  // both operators in phase reach the peak
}

TEST_F(FmOutputTest, RhythmInstrumentDoublesItsOperator) {
    // Tom-tom: channel 8 operator 1 on its own phase; as an ordinary additive channel it gives
    // one operator's level, in rhythm mode twice that.
    fm_write(0x105, 1);
    loud_voice(0, 8, 0x31, 0x244, 4, false);
    write_to(0, 0x40 + operator_base(8) + 3, 0x3F);  // carrier quiet in both cases
    write_to(0, 0x80 + operator_base(8) + 3, 0x0F);
    write_to(0, 0xBD, 0x24);
    int hi = 0;
    for (int16_t s : render(5000)) hi = std::max<int>(hi, s);
    EXPECT_GT(hi, 2 * 4084 - 100);
    EXPECT_LE(hi, 2 * 4084);
}

TEST_F(FmOutputTest, EighteenLoudChannelsClipInsteadOfWrapping) {
    fm_write(0x105, 1);
    for (int c = 0; c < FM_CHANNELS; c++) loud_voice(0, c, 0x31, 0x244, 4);
    std::vector<int16_t> out = render(22050);
    int lo = 0, hi = 0;
    for (size_t i = 2; i < out.size(); i++) {
        lo = std::min<int>(lo, out[i]);
        hi = std::max<int>(hi, out[i]);
        // A wrapped sum would jump across the whole range between neighbouring frames.
        ASSERT_LT(std::abs(out[i] - out[i - 2]), 20000) << i;
    }
    EXPECT_EQ(hi, 32767);
    EXPECT_EQ(lo, -32768);
}

TEST_F(FmOutputTest, OutputMasksRouteToTheirSides) {
    struct Case {
        int outputs;
        bool left, right;
    };
    const Case cases[] = {{0x10, true, false}, {0x20, false, true},  {0x40, true, false}, {0x80, false, true},
                          {0x30, true, true},  {0x00, false, false}, {0xC0, true, true}};
    for (const Case& k : cases) {
        fm_chip_reset(0);
        write_to(0, 0x105, 1);
        loud_voice(0, 4, k.outputs | 0x01, 0x244, 4);
        bool left = false, right = false;
        std::vector<int16_t> out = render(2000);
        for (size_t i = 0; i < out.size(); i += 2) {
            left |= out[i] != 0;
            right |= out[i + 1] != 0;
        }
        EXPECT_EQ(left, k.left) << std::hex << k.outputs;
        EXPECT_EQ(right, k.right) << std::hex << k.outputs;
    }
    // Outside opl3 mode every output is on, whatever C0 says: each side carries A + C.
    fm_chip_reset(0);
    write_to(0, 0x105, 0);
    loud_voice(0, 4, 0x41, 0x244, 4);
    std::vector<int16_t> out = render(2000);
    for (size_t i = 0; i < out.size(); i += 2) ASSERT_EQ(out[i], out[i + 1]);
}

TEST(FmRhythmSwitch, ChannelsSixToEightAreOrdinaryTheFrameAfterRhythmOff) {
    // Two chips, the same voices on channels 6-8; chip 0 plays in rhythm mode for a while.
    ASSERT_EQ(fm_chip_create(2, 14400000, 22050), 0);
    for (int chip = 0; chip < 2; chip++)
        for (int c = 6; c <= 8; c++) loud_voice(chip, c, 0x01, 0x150 + 40 * c, 4);
    write_to(0, 0xBD, 0x20);
    int16_t a[2], b[2];
    bool differed = false;
    for (int i = 0; i < 3000; i++) {
        if (i == 1000) write_to(0, 0xBD, 0x00);
        fm_chip_render(0, a, 1);
        fm_chip_render(1, b, 1);
        if (i < 1000) {
            differed |= a[0] != b[0];
        } else {
            ASSERT_EQ(a[0], b[0]) << i;
            ASSERT_EQ(a[1], b[1]) << i;
        }
    }
    EXPECT_TRUE(differed);
    fm_chip_destroy();
}

TEST(FmSilentModulator, EnvelopeAt416NeitherSoundsNorModulates) {
    // Chip 1's modulator never leaves attenuation 511; chip 0's is keyed at full level but its
    // total level plus key scaling is exactly 416, so it must not move the carrier either.
    ASSERT_EQ(fm_chip_create(2, 14400000, 22050), 0);
    for (int chip = 0; chip < 2; chip++) {
        loud_voice(chip, 0, 0x0E, 0x3C0, 7, false);  // frequency modulation, strong feedback
        write_to(chip, 0x40, 0xC0 | 48);             // KSL 3 at block 7, F-number 0x3C0: 224 + 192
    }
    write_to(1, 0x60, 0x00);  // attack rate 0: stays silent
    write_to(0, 0xB0, 0x3F);
    write_to(1, 0xB0, 0x3F);
    int16_t a[2], b[2];
    for (int i = 0; i < 4000; i++) {
        fm_chip_render(0, a, 1);
        fm_chip_render(1, b, 1);
        ASSERT_EQ(a[0], b[0]) << i;
    }
    EXPECT_EQ(fm_chip_get(0)->channels[0].operators[0].feedback_history[1], 0);
    write_to(0, 0x40, 0xC0 | 31);  // 224 + 124 = 348: now it modulates
    bool differed = false;
    for (int i = 0; i < 4000; i++) {
        fm_chip_render(0, a, 1);
        fm_chip_render(1, b, 1);
        differed |= a[0] != b[0];
    }
    EXPECT_TRUE(differed);
    fm_chip_destroy();
}

// Fundamental frequency from the rising zero crossings, interpolated between frames.
double measure_frequency(const std::vector<int16_t>& out) {
    double first = -1, last = -1;
    int crossings = 0;
    for (size_t i = 2; i < out.size(); i += 2) {
        int a = out[i - 2], b = out[i];
        if (a < 0 && b >= 0) {
            double t = (double)(i / 2 - 1) + (double)-a / (double)(b - a);
            if (first < 0) first = t;
            last = t;
            crossings++;
        }
    }
    if (crossings < 2) return 0;
    return (crossings - 1) * 22050.0 / (last - first);
}

TEST_F(FmOutputTest, HeldNoteHasTheExpectedPitch) {
    struct Case {
        int block;
        double hz;
    };
    const Case cases[] = {{4, 277.0}, {5, 554.0}, {3, 138.5}};
    for (const Case& k : cases) {
        fm_chip_reset(0);
        // Carrier only: modulator silent, so the output is a plain sine.
        loud_voice(0, 0, 0x00, 363, k.block);
        fm_write(0x40, 0x3F);
        double f = measure_frequency(render(22050));
        EXPECT_NEAR(f, k.hz, 1.0) << "block " << k.block;
    }
}

// The scripted song of the golden render: several instruments, vibrato, tremolo, feedback,
// percussive envelopes, key-offs, pitch moves, outputs C and D and the rhythm section.
void golden_writes(int frame) {
    struct Write {
        int reg, value;
    };
    if (frame == 0) {
        static const Write setup[] = {
            {0x105, 1},
            {0x08, 0x00},
            {0xBD, 0xC0},
            // channel 0: feedback FM voice
            {0x20, 0x21},
            {0x40, 0x1A},
            {0x60, 0xF4},
            {0x80, 0x24},
            {0xE0, 0x00},
            {0x23, 0x21},
            {0x43, 0x00},
            {0x63, 0xC3},
            {0x83, 0x26},
            {0xE3, 0x00},
            {0xC0, 0x3C},
            // channel 1: additive with vibrato and tremolo, key scaling
            {0x21, 0xE2},
            {0x41, 0x90},
            {0x61, 0xA5},
            {0x81, 0x47},
            {0xE1, 0x01},
            {0x24, 0xE1},
            {0x44, 0x48},
            {0x64, 0x94},
            {0x84, 0x37},
            {0xE4, 0x02},
            {0xC1, 0x31},
            // channel 2: percussive pluck with KSR and feedback 7
            {0x22, 0x13},
            {0x42, 0x25},
            {0x62, 0xF6},
            {0x82, 0x86},
            {0xE2, 0x04},
            {0x25, 0x11},
            {0x45, 0xC3},
            {0x65, 0xF5},
            {0x85, 0x55},
            {0xE5, 0x05},
            {0xC2, 0x3E},
            // channel 3: left only (output C), square and log-saw waves
            {0x28, 0x24},
            {0x48, 0x20},
            {0x68, 0xF2},
            {0x88, 0x13},
            {0xE8, 0x06},
            {0x2B, 0x21},
            {0x4B, 0x08},
            {0x6B, 0xE2},
            {0x8B, 0x14},
            {0xEB, 0x07},
            {0xC3, 0x42},
            // channel 4: right only (output D)
            {0x29, 0x61},
            {0x49, 0x10},
            {0x69, 0xF3},
            {0x89, 0x22},
            {0xE9, 0x03},
            {0x2C, 0x61},
            {0x4C, 0x04},
            {0x6C, 0xF3},
            {0x8C, 0x23},
            {0xEC, 0x00},
            {0xC4, 0x82},
            // channel 12 (bank 1): tremolo bell
            {0x128, 0xA7},
            {0x148, 0x1C},
            {0x168, 0xF1},
            {0x188, 0x31},
            {0x1E8, 0x00},
            {0x12B, 0xA1},
            {0x14B, 0x02},
            {0x16B, 0xF1},
            {0x18B, 0x31},
            {0x1EB, 0x00},
            {0x1C3, 0x36},
            // rhythm voices: channel 6 bass drum, 7 high hat / snare, 8 tom / cymbal
            {0x30, 0x01},
            {0x50, 0x0A},
            {0x70, 0xF8},
            {0x90, 0x66},
            {0xF0, 0x00},
            {0x33, 0x01},
            {0x53, 0x00},
            {0x73, 0xF6},
            {0x93, 0x66},
            {0xF3, 0x00},
            {0xC6, 0x38},
            {0x31, 0x01},
            {0x51, 0x00},
            {0x71, 0xF7},
            {0x91, 0x67},
            {0xF1, 0x00},
            {0x34, 0x01},
            {0x54, 0x00},
            {0x74, 0xF7},
            {0x94, 0x67},
            {0xF4, 0x00},
            {0xC7, 0x30},
            {0x32, 0x05},
            {0x52, 0x00},
            {0x72, 0xF8},
            {0x92, 0x57},
            {0xF2, 0x00},
            {0x35, 0x01},
            {0x55, 0x00},
            {0x75, 0xF5},
            {0x95, 0x55},
            {0xF5, 0x00},
            {0xC8, 0x30},
            {0xA6, 0x57},
            {0xB6, 0x09},
            {0xA7, 0x01},
            {0xB7, 0x09},
            {0xA8, 0x01},
            {0xB8, 0x09},
            // notes
            {0xA0, 0x6B},
            {0xB0, 0x31},
            {0xA1, 0x81},
            {0xB1, 0x2D},
            {0xA3, 0x44},
            {0xB3, 0x2E},
            {0xA4, 0x57},
            {0xB4, 0x2A},
            {0x1A3, 0xCA},
            {0x1B3, 0x36},
        };
        for (const Write& w : setup) fm_write(w.reg, w.value);
    }
    // Pluck on channel 2 every quarter second, alternating notes.
    if (frame % 5512 == 0) {
        fm_write(0xB2, 0x0E);
        fm_write(0xA2, (frame / 5512) % 2 ? 0x81 : 0x44);
        fm_write(0xB2, 0x2E);
    }
    // Drums: bass drum on the beat, snare between, high hat every eighth; cymbal and tom later.
    if (frame % 2756 == 0 && frame < 88200) {
        int step = frame / 2756;
        int bits = 0x01;
        if (step % 4 == 0) bits |= 0x10;
        if (step % 4 == 2) bits |= 0x08;
        if (step % 8 == 7) bits |= 0x02;
        if (step % 16 == 13) bits |= 0x04;
        fm_write(0xBD, 0xE0);
        fm_write(0xBD, 0xE0 | bits);
    }
    // Slow pitch rise on channel 1 (vibrato voice) and a note change on channel 0.
    if (frame % 400 == 0) fm_write(0xA1, 0x81 + (frame / 400) % 64);
    if (frame == 33075) fm_write(0xB0, 0x11);  // key-off: release
    if (frame == 44100) {
        fm_write(0x08, 0x40);
        fm_write(0xA0, 0xB0);
        fm_write(0xB0, 0x36);
    }
    if (frame == 55125) fm_write(0xBD, 0x80);  // shallow vibrato, rhythm off
    if (frame == 66150) fm_write(0xB4, 0x0A);
    // Rhythm off: channels 6-8 ordinary voices keyed through B0.
    if (frame == 88200) {
        fm_write(0xBD, 0x00);
        fm_write(0xB6, 0x29);
        fm_write(0xB8, 0x2D);
    }
    if (frame == 99225) fm_write(0x1B3, 0x16);
}

uint64_t fnv1a(uint64_t h, uint8_t byte) { return (h ^ byte) * 1099511628211ull; }

TEST_F(FmOutputTest, GoldenRender) {
    fm_chip_reset(0);
    uint64_t hash = 14695981039346656037ull;
    int peak_left = 0, peak_right = 0;
    bool sides_differ = false;
    int16_t frame[2];
    for (int i = 0; i < 5 * 22050; i++) {
        golden_writes(i);
        fm_chip_render(0, frame, 1);
        for (int16_t s : frame) {
            uint16_t u = (uint16_t)s;
            hash = fnv1a(hash, (uint8_t)(u & 0xFF));
            hash = fnv1a(hash, (uint8_t)(u >> 8));
        }
        peak_left = std::max(peak_left, std::abs((int)frame[0]));
        peak_right = std::max(peak_right, std::abs((int)frame[1]));
        sides_differ |= frame[0] != frame[1];
    }
    EXPECT_GT(peak_left, 4000);
    EXPECT_GT(peak_right, 4000);
    EXPECT_TRUE(sides_differ);
    // Recorded from the first, straightforward renderer; any optimisation must keep it.
    EXPECT_EQ(hash, 0xcbb477101c952d7bull) << std::hex << hash;
}

}  // namespace
