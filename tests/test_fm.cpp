// FM chip: shared tables, port and register semantics, envelope behaviour.
#include <gtest/gtest.h>

#include <cstring>

#include "fm/fm_chip.h"

namespace {

// Creates one chip with clock 14400000 and rate 22050 before each test and destroys it after; chip
// points at that chip's state, so tests read its fields right after register writes.
class FmChipTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(fm_chip_create(1, 14400000, 22050), 0);
        chip = fm_chip_get(0);
        ASSERT_NE(chip, nullptr);
    }
    void TearDown() override { fm_chip_destroy(); }

    // Renders one frame per call into a two-sample buffer that is thrown away, so only the chip's
    // state changes count and loops can check that state between frames.
    void render(int frames) {
        int16_t out[2];
        for (int i = 0; i < frames; i++) fm_chip_render(0, out, 1);
    }
    // Operator n of a channel: 0 is the one the register comments call operator 1, 1 is operator
    // 2.
    FmOperator& op(int channel, int n) { return chip->channels[channel].operators[n]; }

    FmChip* chip = nullptr;
};

// Entry 512 is 4084 shifted right once, 2042, and entry 1 is the complement of 4084, -4085. After
// the last row every value has been shifted out, so the last even entry is 0.
TEST(FmTables, LevelTable) {
    fm_build_tables();
    EXPECT_EQ(level_table[0], 4084);
    EXPECT_EQ(level_table[1], -4085);
    EXPECT_EQ(level_table[512], 2042);
    // Every row of 512 halves the one above it; odd entries are the complements of even ones.
    for (int i = 512; i < FM_LEVEL_TABLE_SIZE; i += 2) {
        EXPECT_EQ(level_table[i], level_table[i % 512] >> (i / 512)) << i;
        EXPECT_EQ(level_table[i + 1], ~level_table[i]) << i;
    }
    // Within the first row even entries never increase.
    for (int i = 2; i < 512; i += 2) EXPECT_LE(level_table[i], level_table[i - 2]) << i;
    EXPECT_EQ(level_table[FM_LEVEL_TABLE_SIZE - 2], 0);
}

// Eight waves of 1024 entries each, found at wave*1024 + index; FM_WAVE_SILENT marks entries that
// give no output. Wave 3 at indices 64 and 255 must match wave 0 at the same indices.
TEST(FmTables, WaveTables) {
    fm_build_tables();
    struct Case {
        int wave, index, entry;
    };
    const Case cases[] = {
        {0, 0, 4274},
        {0, 1, 3462},
        {0, 256, 0},
        {0, 512, 4275},
        {0, 768, 1},
        {1, 256, 0},
        {1, 600, FM_WAVE_SILENT},
        {1, 1023, FM_WAVE_SILENT},
        {2, 768, 0},
        {2, 512, 4274},
        {3, 64, wave_tables[64]},
        {3, 255, wave_tables[255]},
        {3, 256, FM_WAVE_SILENT},
        {3, 512, 4274},
        {4, 128, 0},
        {4, 384, 1},
        {4, 512, FM_WAVE_SILENT},
        {5, 128, 0},
        {5, 384, 0},
        {5, 700, FM_WAVE_SILENT},
        {6, 0, 0},
        {6, 511, 0},
        {6, 512, 1},
        {6, 1023, 1},
        {7, 0, 0},
        {7, 1, 16},
        {7, 415, 6640},
        {7, 416, 6656},
        {7, 512, 6656},
        {7, 1023, 1},
        {7, 1022, 17},
    };
    for (const Case& c : cases)
        EXPECT_EQ(wave_tables[c.wave * 1024 + c.index], c.entry) << "wave " << c.wave << " i " << c.index;
    // Sine: the second half mirrors the first with the sign bit set.
    for (int i = 0; i < 512; i++) EXPECT_EQ(wave_tables[512 + i], wave_tables[i] + 1) << i;
}

TEST(FmTables, SmallTables) {
    fm_build_tables();
    const int ksl7[16] = {0, 96, 128, 148, 160, 172, 180, 188, 192, 200, 204, 208, 212, 216, 220, 224};
    // ksl_table is indexed by block*16 plus the upper F-number bits; OperatorRegisters reads the
    // entry for block 7 and value 15, 224, back as a channel's ksl_base.
    for (int f = 0; f < 16; f++) EXPECT_EQ(ksl_table[7 * 16 + f], ksl7[f]) << f;
    EXPECT_EQ(ksl_table[6 * 16 + 15], 192);
    for (int f = 0; f < 16; f++) EXPECT_EQ(ksl_table[f], 0) << f;  // block 0 never scales

    struct Rate {
        int e, shift, row;
    };
    // By effective rate: 0 to 15 give shift 0 and row 14; 16 to 19 give shift 12 and rows 0 to 3;
    // each later group of four has a shift one smaller, down to 0 from 64, where the rows run on
    // to 12 at 76 and stay 12 to 95. rate_row_table stores the row times 8.
    const Rate rates[] = {{0, 0, 14}, {15, 0, 14}, {16, 12, 0}, {19, 12, 3}, {20, 11, 0},
                          {60, 1, 0}, {63, 1, 3},  {64, 0, 0},  {67, 0, 3},  {68, 0, 4},
                          {71, 0, 7}, {72, 0, 8},  {75, 0, 11}, {76, 0, 12}, {95, 0, 12}};
    for (const Rate& r : rates) {
        EXPECT_EQ(rate_shift_table[r.e], r.shift) << r.e;
        EXPECT_EQ(rate_row_table[r.e], r.row * 8) << r.e;
    }
    EXPECT_EQ(multiple_table[0], 1);
    EXPECT_EQ(multiple_table[11], 20);
    EXPECT_EQ(multiple_table[15], 30);
    EXPECT_EQ(sustain_table[14], 224);
    EXPECT_EQ(sustain_table[15], 496);

    struct Entry {
        int index, value;
    };
    // Tremolo rises from 0 to 26 at 107 to 109, then falls back, down to 1 at 209.
    const Entry tremolo[] = {{0, 0},    {6, 0},    {7, 1},    {10, 1},   {11, 2},
                             {106, 25}, {107, 26}, {109, 26}, {110, 25}, {209, 1}};
    for (const Entry& t : tremolo) EXPECT_EQ(tremolo_table[t.index], t.value) << t.index;
    // Vibrato is indexed by 16 times a depth row plus a position: row 7 swings between 7 and -7,
    // row 1 reaches only 1 and row 0 stays 0.
    const Entry vibrato[] = {{16 * 7 + 0, 3},  {16 * 7 + 1, 1}, {16 * 7 + 2, 0}, {16 * 7 + 4, -3},
                             {16 * 7 + 5, -1}, {16 * 7 + 8, 7}, {16 * 7 + 9, 3}, {16 * 7 + 12, -7},
                             {16 * 1 + 0, 0},  {16 * 1 + 8, 1}, {16 * 1 + 9, 0}, {0 * 16 + 12, 0}};
    for (const Entry& v : vibrato) EXPECT_EQ(vibrato_table[v.index], v.value) << v.index;
}

TEST_F(FmChipTest, StepsAtOutputRate) {
    // step_scale sets the other steps: envelope_timer_step and noise_step are step_scale times
    // 65536 truncated (148607.85 to 148607), and vibrato_step is a quarter of that (37151.96 to
    // 37151).
    EXPECT_DOUBLE_EQ(chip->step_scale, 2.2675736961451247);
    EXPECT_EQ(chip->envelope_timer_step, 148607u);
    EXPECT_EQ(chip->noise_step, 148607u);
    EXPECT_EQ(chip->tremolo_step, 594430u);
    EXPECT_EQ(chip->vibrato_step, 37151u);
    EXPECT_EQ(chip->envelope_timer_period, 65536u);
    EXPECT_EQ(chip->phase_steps[1], 9287u);  // 1 * 64 * 2.2676 * 64, truncated
    EXPECT_EQ(chip->phase_steps[1023], 9501605u);
    EXPECT_EQ(chip->noise_register, 1u);
}

// A second create while a chip exists returns -1, and index 1 has no chip. After destroy, writes
// and reset do nothing and render writes zeros over the 5 already there; a rate of 0 is still
// accepted, giving step_scale 0.
TEST(FmChipLife, CreateOnceDestroyAndCreateAgain) {
    ASSERT_EQ(fm_chip_create(1, 14400000, 22050), 0);
    EXPECT_EQ(fm_chip_create(1, 14400000, 22050), -1);
    EXPECT_EQ(fm_chip_get(1), nullptr);
    fm_chip_destroy();
    EXPECT_EQ(fm_chip_get(0), nullptr);
    // Calls without a chip do nothing.
    fm_write(0xB0, 0x20);
    fm_chip_reset(0);
    int16_t out[2] = {5, 5};
    fm_chip_render(0, out, 1);
    EXPECT_EQ(out[0], 0);
    ASSERT_EQ(fm_chip_create(1, 14400000, 0), 0);
    EXPECT_EQ(fm_chip_get(0)->step_scale, 0.0);
    fm_chip_destroy();
}

// After a key-on, a write to 0xC3 and ten frames, reset must leave every operator off, unkeyed and
// at attenuation 511, and every output mask all ones.
TEST_F(FmChipTest, ResetLeavesEveryOperatorSilent) {
    fm_write(0xB0, 0x20);
    fm_write(0xC3, 0x10);
    render(10);
    fm_chip_reset(0);
    for (const FmChannel& ch : chip->channels) {
        for (int o = 0; o < 2; o++) {
            EXPECT_EQ(ch.operators[o].envelope_state, FM_ENV_OFF);
            EXPECT_EQ(ch.operators[o].attenuation, 511);
            EXPECT_EQ(ch.operators[o].key, 0);
        }
    }
    for (int c = 0; c < FM_CHANNELS; c++)
        for (int o = 0; o < 4; o++) EXPECT_EQ(chip->output_masks[c][o], 0xFFFFFFFFu);
}

// Outside opl3 mode port 2 latches only the low address, so 0x20 is latched as 0x20 and the data
// reaches channel 0 rather than channel 9; 0x05 is latched as 0x105, and writing 1 there sets
// opl3_mode. After that port 2 latches 0x120, reaching channel 9.
TEST_F(FmChipTest, Port2LatchesOpl3ModeRegisterOnlyOutsideOpl3Mode) {
    fm_chip_write(0, 2, 0x20);  // outside opl3 mode: bank 0 register 0x20
    fm_chip_write(0, 3, 0x01);
    EXPECT_EQ(chip->address, 0x20u);
    EXPECT_EQ(op(0, 0).multiple, 2);
    EXPECT_EQ(op(9, 0).multiple, 1);

    fm_chip_write(0, 2, 0x05);
    EXPECT_EQ(chip->address, 0x105u);
    fm_chip_write(0, 3, 0x01);
    EXPECT_EQ(chip->opl3_mode, 1);

    fm_chip_write(0, 2, 0x20);  // opl3 mode: bank 1
    fm_chip_write(0, 3, 0x03);
    EXPECT_EQ(chip->address, 0x120u);
    EXPECT_EQ(op(9, 0).multiple, 6);
    EXPECT_EQ(op(0, 0).multiple, 2);

    // waveform_offset is waveform*1024, 7168 for wave 7. Once 0x105 is cleared the same write of
    // 0x07 keeps only two bits and gives wave 3.
    fm_chip_write(0, 0, 0xE0);  // waveforms 4-7 only in opl3 mode
    fm_chip_write(0, 1, 0x07);
    EXPECT_EQ(op(0, 0).waveform, 7);
    EXPECT_EQ(op(0, 0).waveform_offset, 7 * 1024);
    fm_write(0x105, 0);
    fm_write(0xE0, 0x07);
    EXPECT_EQ(op(0, 0).waveform, 3);
}

// Block 7 with F-number 0x3C0 gives ksl_base 224. TL 5 is stored times four as 20; KSL 3 adds all
// of 224 (244), KSL 1 adds 224 >> 2 = 56 (76) and KSL 0 adds nothing.
TEST_F(FmChipTest, OperatorRegisters) {
    fm_write(0xA0, 0x00);
    fm_write(0xB0, 0x1C);  // block 7, F-number 0: ksl_base 0
    fm_write(0xA0, 0xC0);
    fm_write(0xB0, 0x1F);  // block 7, F-number 0x3C0: upper bits 15
    EXPECT_EQ(chip->channels[0].ksl_base, 224);

    struct Case {
        int reg, value;
        int channel, o;
    };
    // 0x40 written to operator 2 of channel 0 with KSL 3 (shift 0) and TL 5.
    fm_write(0x43, 0xC5);
    EXPECT_EQ(op(0, 1).total_level, 20);
    EXPECT_EQ(op(0, 1).ksl_shift, 0);
    EXPECT_EQ(op(0, 1).base_level, 20 + 224);
    fm_write(0x40, 0x45);  // KSL 1: shift 2
    EXPECT_EQ(op(0, 0).base_level, 20 + 56);
    fm_write(0x40, 0x05);  // KSL 0: no scaling
    EXPECT_EQ(op(0, 0).base_level, 20);

    // Writing every bit of 0x35 sets the tremolo mask to all ones, vibrato and sustaining, KSR
    // shift 0 and MULT 15 as 30; clearing it gives KSR shift 2 and multiple 1.
    fm_write(0x35, 0xFF);  // channel 8 operator 2
    const FmOperator& a = op(8, 1);
    EXPECT_EQ(a.tremolo_mask, 0xFFFFFFFFu);
    EXPECT_EQ(a.vibrato, 1);
    EXPECT_EQ(a.sustaining, 1);
    EXPECT_EQ(a.ksr_shift, 0);
    EXPECT_EQ(a.multiple, 30);
    fm_write(0x35, 0x00);
    EXPECT_EQ(a.tremolo_mask, 0u);
    EXPECT_EQ(a.ksr_shift, 2);
    EXPECT_EQ(a.multiple, 1);

    // Both stored rates fit 4 times the register value plus 16: AR 15 becomes 76 and RR 10 becomes
    // 56. SL 3 becomes 48, and DR 0 takes row 14 like rate 0 in the tables.
    fm_write(0x68, 0xF0);  // channel 3 operator 1: AR 15 is an instant attack, DR 0
    EXPECT_EQ(op(3, 0).attack_rate, 76);
    EXPECT_EQ(op(3, 0).attack_row, 13u * 8);
    EXPECT_EQ(op(3, 0).decay_rate, 0);
    EXPECT_EQ(op(3, 0).decay_row, 14u * 8);
    fm_write(0x8B, 0x3A);  // channel 3 operator 2: SL 3, RR 10
    EXPECT_EQ(op(3, 1).sustain_level, 48);
    EXPECT_EQ(op(3, 1).release_rate, 56);
    EXPECT_EQ(op(3, 1).release_shift, 2u);
    EXPECT_EQ(op(3, 1).release_mask, 3u);

    // 0x105 is set first so that bank-1 register 0x1C2 reaches channel 11. Feedback 6 gives shift
    // 13; clearing the register gives shift 0 and sends the operator to modulation.
    fm_write(0x105, 1);
    fm_write(0x1C2, 0x0D);  // bank 1: channel 11, feedback 6, additive
    EXPECT_EQ(op(11, 0).feedback_shift, 13);
    EXPECT_EQ(op(11, 0).additive, 1);
    EXPECT_EQ(op(11, 0).output_target, FM_TARGET_CHANNEL);
    fm_write(0x1C2, 0x00);
    EXPECT_EQ(op(11, 0).feedback_shift, 0);
    EXPECT_EQ(op(11, 0).output_target, FM_TARGET_MODULATION);
}

// Block 4 with F-number 0x36B packs as 4 << 10 plus 0x36B, 0x136B. key_code is block*2 plus one
// F-number bit: bit 9 by default (4*2 + 1 = 9), bit 8 once note select is on, so 0x26B gives 8 and
// 0x16B gives 9. MULT 1 doubles base_step, and the attack shift takes rate 20 (AR 1) plus
// rate_key_scale 9.
TEST_F(FmChipTest, FrequencyUpdateAndKeyScaling) {
    fm_write(0x20, 0x11);  // KSR set: rate key scale is the whole key code
    fm_write(0x60, 0x11);
    fm_write(0xA0, 0x6B);
    fm_write(0xB1, 0x11);  // another channel: no effect on channel 0
    fm_write(0xB0, 0x13);  // block 4, F-number 0x36B (bit 9 set, bit 8 set)
    const FmChannel& ch = chip->channels[0];
    EXPECT_EQ(ch.block_fnum, 0x136Bu);
    EXPECT_EQ(ch.base_step, chip->phase_steps[0x36B] >> 3);
    EXPECT_EQ(ch.key_code, 9);
    EXPECT_EQ(op(0, 0).rate_key_scale, 9);
    EXPECT_EQ(op(0, 1).rate_key_scale, 2);  // KSR clear: key code >> 2
    EXPECT_EQ(op(0, 0).phase_step, ch.base_step * 2);
    EXPECT_EQ(op(0, 0).attack_shift, (uint32_t)rate_shift_table[20 + 9]);

    fm_write(0x08, 0x40);  // note select takes F-number bit 8 from the next update on
    fm_write(0xA0, 0x6B);
    EXPECT_EQ(ch.key_code, 9);  // same value: nothing recomputed
    fm_write(0xB0, 0x12);       // F-number 0x26B: bit 9 set, bit 8 clear
    EXPECT_EQ(ch.key_code, 8);
    fm_write(0xB0, 0x11);  // F-number 0x16B: bit 8 set
    EXPECT_EQ(ch.key_code, 9);
}

TEST_F(FmChipTest, RepeatedWritesAndIgnoredRegistersChangeNothing) {
    fm_write(0x105, 1);  // so that bank-1 writes reach bank 1
    fm_write(0xA0, 0x44);
    fm_write(0xB0, 0x32);
    render(5);
    // The snapshot is taken after setup; after each write the chip is copied back from it, so
    // every write is tested from the same state and none builds on another.
    static FmChip before;
    std::memcpy(&before, chip, sizeof before);
    const int writes[][2] = {
        {0xA0, 0x44},  {0xB0, 0x32},  {0x26, 0xFF}, {0x27, 0xFF}, {0x4E, 0xFF},  {0x6F, 0xFF},
        {0x96, 0xFF},  {0xFF, 0xFF},  {0xA9, 0xFF}, {0xB9, 0xFF}, {0xC9, 0xFF},  {0xCF, 0xFF},
        {0x01, 0xFF},  {0x02, 0xFF},  {0x03, 0xFF}, {0x04, 0xFF}, {0x1BD, 0xFF}, {0x101, 0xFF},
        {0x136, 0xFF}, {0x1C9, 0xFF}, {0x10, 0xFF}, {0xD0, 0xFF},
    };
    for (const auto& w : writes) {
        fm_write(w[0], w[1]);
        before.address = chip->address;          // the latch is the one thing a write must change,
        before.steps_dirty = chip->steps_dirty;  // besides the renderer's note to look again
        EXPECT_EQ(std::memcmp(&before, chip, sizeof before), 0) << std::hex << w[0];
        std::memcpy(chip, &before, sizeof before);
    }
}

// AR 6 keeps the carrier attacking after 100 frames. A second key-on with the same value must
// leave phase, attenuation and state alone; only a key-off and then a fresh key-on reset the phase
// to 0 and restart the attack.
TEST_F(FmChipTest, RepeatedKeyOnDoesNotRestart) {
    fm_write(0x63, 0x60);  // slow attack: one step every 64 envelope ticks
    fm_write(0xA0, 0x44);
    fm_write(0xB0, 0x32);
    render(100);
    const FmOperator& carrier = op(0, 1);
    uint32_t phase = carrier.phase;
    int32_t attenuation = carrier.attenuation;
    ASSERT_EQ(carrier.envelope_state, FM_ENV_ATTACK);
    ASSERT_LT(attenuation, 511);
    fm_write(0xB0, 0x32);
    EXPECT_EQ(carrier.phase, phase);
    EXPECT_EQ(carrier.attenuation, attenuation);
    EXPECT_EQ(carrier.envelope_state, FM_ENV_ATTACK);
    fm_write(0xB0, 0x12);  // key-off, then key-on restarts
    EXPECT_EQ(carrier.envelope_state, FM_ENV_RELEASE);
    fm_write(0xB0, 0x32);
    EXPECT_EQ(carrier.phase, 0u);
    EXPECT_EQ(carrier.envelope_state, FM_ENV_ATTACK);
}

// key is a set of sources, FM_KEY_RHYTHM and FM_KEY_B0, and the operator goes to release only when
// both are clear. The drum table maps each 0xBD bit to its operators, 0x10 keying both operators
// of channel 6. Writing a drum bit without bit 0x20 turns rhythm mode off and releases it.
TEST_F(FmChipTest, RhythmKeysAndB0KeyAreSeparateSources) {
    FmOperator& hh = op(7, 0);
    FmOperator& sd = op(7, 1);
    fm_write(0xA7, 0x44);
    fm_write(0xB7, 0x12);
    fm_write(0xBD, 0x21);  // rhythm mode, high hat
    EXPECT_EQ(hh.key, FM_KEY_RHYTHM);
    EXPECT_EQ(hh.envelope_state, FM_ENV_ATTACK);
    EXPECT_EQ(sd.key, 0);
    render(10);
    fm_write(0xB7, 0x32);  // B0 key on channel 7: already keyed operator is not restarted
    EXPECT_NE(hh.phase, 0u);
    EXPECT_EQ(hh.key, FM_KEY_RHYTHM | FM_KEY_B0);
    EXPECT_EQ(sd.key, FM_KEY_B0);
    fm_write(0xBD, 0x20);  // the drum bit clears, the B0 key still holds it
    EXPECT_EQ(hh.key, FM_KEY_B0);
    EXPECT_NE(hh.envelope_state, FM_ENV_RELEASE);
    fm_write(0xB7, 0x12);
    EXPECT_EQ(hh.key, 0);
    EXPECT_EQ(hh.envelope_state, FM_ENV_RELEASE);

    struct Drum {
        int bit, channel, o;
    };
    const Drum drums[] = {{0x10, 6, 0}, {0x10, 6, 1}, {0x01, 7, 0}, {0x08, 7, 1}, {0x04, 8, 0}, {0x02, 8, 1}};
    for (const Drum& d : drums) {
        fm_write(0xBD, 0x20 | d.bit);
        EXPECT_EQ(op(d.channel, d.o).key, FM_KEY_RHYTHM) << d.bit;
        fm_write(0xBD, d.bit);  // rhythm mode off releases every drum
        EXPECT_EQ(op(d.channel, d.o).key, 0) << d.bit;
        EXPECT_EQ(op(d.channel, d.o).envelope_state, FM_ENV_RELEASE) << d.bit;
    }
    // 0xC0 sets deep tremolo and deep vibrato and, without bit 0x20, leaves rhythm off.
    fm_write(0xBD, 0xC0);
    EXPECT_EQ(chip->tremolo_deep, 1);
    EXPECT_EQ(chip->vibrato_deep, 8u);
    EXPECT_EQ(chip->rhythm, 0);
}

// AR 15 reaches attenuation 0 within one frame, and with DR 0 the carrier stays at 0 in sustain
// for a full second of 22050 frames.
TEST_F(FmChipTest, AttackFifteenDecayZeroHoldsFullLevel) {
    fm_write(0x23, 0x20);
    fm_write(0x63, 0xF0);
    fm_write(0x83, 0x0F);
    fm_write(0xB0, 0x20);
    render(1);  // one frame carries at least one envelope tick
    EXPECT_EQ(op(0, 1).attenuation, 0);
    render(22050);
    EXPECT_EQ(op(0, 1).attenuation, 0);
    EXPECT_EQ(op(0, 1).envelope_state, FM_ENV_SUSTAIN);
}

// Decay stops at or just past SL 4's level of 64, less than 8 beyond it.
TEST_F(FmChipTest, DecayStopsAtSustainLevelWhenSustaining) {
    fm_write(0x23, 0x20);  // sustaining
    fm_write(0x63, 0xF8);
    fm_write(0x83, 0x40);  // SL 4 = 64
    fm_write(0xB0, 0x20);
    render(22050);
    EXPECT_EQ(op(0, 1).envelope_state, FM_ENV_SUSTAIN);
    EXPECT_GE(op(0, 1).attenuation, 64);
    EXPECT_LT(op(0, 1).attenuation, 64 + 8);
}

// Without sustaining, the sustain state keeps falling at RR 12: attenuation never decreases and
// reaches 511 within a second. The state still reads sustain until key-off moves it to release,
// and one frame later, already at 511, it is off.
TEST_F(FmChipTest, PercussiveSustainFallsAtReleaseRateToSilence) {
    fm_write(0x23, 0x00);  // not sustaining
    fm_write(0x63, 0xFF);
    fm_write(0x83, 0x2C);  // SL 2, RR 12
    fm_write(0xB0, 0x20);
    const FmOperator& carrier = op(0, 1);
    int last = 0;
    bool reached_sustain = false;
    for (int i = 0; i < 22050; i++) {
        render(1);
        if (carrier.envelope_state == FM_ENV_SUSTAIN) reached_sustain = true;
        if (reached_sustain) {
            EXPECT_EQ(carrier.envelope_state, FM_ENV_SUSTAIN);
            EXPECT_GE(carrier.attenuation, last);
        }
        last = carrier.attenuation;
    }
    EXPECT_TRUE(reached_sustain);
    EXPECT_EQ(carrier.attenuation, 511);
    EXPECT_EQ(carrier.envelope_state, FM_ENV_SUSTAIN);
    fm_write(0xB0, 0x00);
    EXPECT_EQ(carrier.envelope_state, FM_ENV_RELEASE);
    render(1);
    EXPECT_EQ(carrier.envelope_state, FM_ENV_OFF);
}

// The ten-second cap ends the loop if the release never finishes; finishing in more than half a
// second shows RR 5 is slow.
TEST_F(FmChipTest, ReleaseFallsTo511AndOff) {
    fm_write(0x23, 0x20);
    fm_write(0x63, 0xF0);
    fm_write(0x83, 0x05);  // RR 5: a slow release
    fm_write(0xB0, 0x20);
    render(100);
    fm_write(0xB0, 0x00);
    const FmOperator& carrier = op(0, 1);
    int last = carrier.attenuation;
    int frames = 0;
    while (carrier.envelope_state == FM_ENV_RELEASE && frames < 10 * 22050) {
        render(1);
        EXPECT_GE(carrier.attenuation, last);
        last = carrier.attenuation;
        frames++;
    }
    EXPECT_EQ(carrier.envelope_state, FM_ENV_OFF);
    EXPECT_EQ(carrier.attenuation, 511);
    EXPECT_GT(frames, 22050 / 2);  // RR 5 takes seconds, not frames
}

// With F-number bits 7 to 9 clear, each frame must advance the phase by exactly phase_step despite
// deep vibrato; after 0x37F at least one frame must differ. Unsigned subtraction keeps the
// difference right when the phase wraps.
TEST_F(FmChipTest, VibratoWithoutUpperFnumberBitsKeepsTheFrequency) {
    fm_write(0xBD, 0x40);  // deep vibrato
    fm_write(0x20, 0x41);  // vibrato, MULT 1
    fm_write(0x23, 0x41);
    fm_write(0xA0, 0x7F);  // F-number 0x7F: bits 7-9 clear
    fm_write(0xB0, 0x30);
    const FmOperator& m = op(0, 0);
    for (int i = 0; i < 5000; i++) {
        uint32_t before = m.phase;
        render(1);
        EXPECT_EQ(m.phase - before, m.phase_step);
    }
    fm_write(0xB0, 0x33);  // F-number 0x37F: vibrato moves the step
    bool moved = false;
    for (int i = 0; i < 5000; i++) {
        uint32_t before = m.phase;
        render(1);
        if (m.phase - before != m.phase_step) moved = true;
    }
    EXPECT_TRUE(moved);
}

// Seven clock and rate pairs, among them rate 1, a negative rate and clock 0. Each runs 3000
// rounds of ports from -1 to 4 with values from -20 to 279, and registers from -128 to 895 with
// values from -128 to 383, rendering every 150 rounds; after reset, 32 frames must be all zeros.
TEST(FmChipHostile, RandomWritesAtOddRatesStayInRangeAndResetSilences) {
    struct Setup {
        int clock, rate;
    };
    const Setup setups[] = {{14400000, 22050}, {14400000, 1},  {14400000, 96000}, {1, 22050},
                            {2000000000, 1},   {14400000, -5}, {0, 22050}};
    for (const Setup& setup : setups) {
        ASSERT_EQ(fm_chip_create(1, setup.clock, setup.rate), 0);
        uint32_t seed = 2024;
        // A fixed-seed linear congruential step that wraps modulo 2^32 and returns the upper 24
        // bits, so every run makes the same writes.
        auto next = [&seed]() { return seed = seed * 1103515245u + 12345u, seed >> 8; };
        int16_t out[64];
        for (int i = 0; i < 3000; i++) {
            fm_chip_write(0, (int)(next() % 6) - 1, (int)(next() % 300) - 20);
            fm_set_register(fm_chip_get(0), (int)(next() % 0x400) - 0x80, (int)(next() % 512) - 128);
            // Absurd rates make every frame run tens of thousands of envelope and noise steps.
            if (i % 150 == 0) fm_chip_render(0, out, setup.rate == 22050 ? 32 : 1);
        }
        fm_chip_reset(0);
        // 32 frames of two samples fill all 64 entries of out, so the check covers the whole
        // buffer.
        fm_chip_render(0, out, 32);
        for (int16_t v : out) EXPECT_EQ(v, 0) << setup.clock << " " << setup.rate;
        fm_chip_destroy();
    }
}

}  // namespace
