// A second, deliberately plain FM chip written from the formulas, compared frame by frame with the real one.
//
// The reference keeps the raw register bytes and works every value out again from them when it
// needs it, builds its own tables with the formulas, and renders one frame at a time in the
// documented order, without any shortcut. The real chip's golden checksum only guards against
// change; this guards the formulas: random register programs (both banks, rhythm mode, every
// waveform, key scaling, feedback, long silences) and the game's own songs must come out of
// both chips sample for sample the same.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "log_capture.h"
#include "fm/fm_chip.h"
#include "midi/midi.h"
#include "test_support.h"

namespace {

// ---------------------------------------------------------------------------------------------
// Tables, straight from their formulas.

struct RefTables {
    // Thirteen rows of 512 entries, row i holding the amplitudes of row 0 shifted right by i. In
    // each row, entry 2x is the positive amplitude for step x and entry 2x+1 is its bitwise
    // complement, the matching negative value minus one.
    int level[6656];
    // Each entry is an index into the level table: twice the rounded log attenuation of the sine
    // at that step, plus 1 when the sine is negative.
    int sine[1024];
};

// Worked example for x = 0: 65536 / 2^(1/256) floors to m = 65359; m >> 5 is 2042 and bit 4 of m
// is 0, so n = 4084, the largest amplitude and the peak the output tests expect from one operator.
RefTables build_ref_tables() {
    RefTables t{};
    for (int x = 0; x < 256; x++) {
        int m = (int)std::floor(65536.0 / std::pow(2.0, (x + 1) / 256.0));
        int n = 2 * ((m >> 5) + ((m >> 4) & 1));
        for (int i = 0; i <= 12; i++) {
            t.level[2 * x + 512 * i] = n >> i;
            t.level[2 * x + 1 + 512 * i] = ~(n >> i);
        }
    }
    for (int i = 0; i < 1024; i++) {
        // Sampling at (2i+1)π/1024, the middle of each step, keeps s away from zero, so the
        // logarithm stays finite. The value k >> 1 plus k & 1 rounds 256·log2(1/|s|) to the
        // nearest whole step. Near the peak (i = 255 or 256), |s| is close to 1 and the entry is
        // 0.
        double s = std::sin((2 * i + 1) * M_PI / 1024);
        double a = 8 * std::log2(1 / std::fabs(s));
        double half = a * 32;
        int k = (int)(half * 2);
        t.sine[i] = 2 * ((k >> 1) + (k & 1)) + (s < 0 ? 1 : 0);
    }
    return t;
}

// Built once, on the first call, and shared by every reference chip afterwards.
const RefTables& tables() {
    static const RefTables t = build_ref_tables();
    return t;
}

// One past the end of the level table. level_at maps any position at or beyond it to 0, whatever
// the envelope adds.
const int kSilentEntry = 6656;

// Entry i of waveform w: an index into the level table before the attenuation is added.
int wave_entry(int w, int i) {
    // Waveforms 1 to 5 are built from the sine and from the silent entry. Waveform 6 alternates
    // entry 0 (positive peak) with entry 1 (negative peak). Waveform 7 ramps the even, positive
    // entries in its first half and the odd, negative entries in its second half, since 16369 is
    // odd. Every entry is capped at the silent one.
    const int* sine = tables().sine;
    switch (w) {
    case 0: return sine[i];
    case 1: return i < 512 ? sine[i] : kSilentEntry;
    case 2: return sine[i % 512];
    case 3: return (i & 256) ? kSilentEntry : sine[i % 256];
    case 4: return i < 512 ? sine[2 * i] : kSilentEntry;
    case 5: return i < 512 ? sine[(2 * i) % 512] : kSilentEntry;
    case 6: return i < 512 ? 0 : 1;
    default: return i < 512 ? std::min(16 * i, 6656) : std::min(16369 - 16 * i, 6656);
    }
}

// The level of waveform entry i at envelope value env.
int level_at(int w, int env, int i) {
    // Each envelope unit moves 16 entries, so 32 units cross one 512-entry row and halve the
    // amplitude. At an envelope of 416, p is at least 6656 and the output is always 0, which is
    // why operators at 416 or more are skipped.
    int p = env * 16 + wave_entry(w, i & 1023);
    return p < 6656 ? tables().level[p] : 0;
}

// Indexed by the low four bits of register 0x20; entry 0 gives half the rate of entry 1, and pairs
// 10/11, 12/13 and 14/15 share a value.
const int kMultiple[16] = {1, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 20, 24, 24, 30, 30};

// Sustain level in attenuation units, 16 per step; the top setting 15 jumps to 496 instead of 240.
int sustain_level_of(int sl) { return sl == 15 ? 496 : 16 * sl; }

// f is the top four bits of the F-number. Example: block 7, F-number 0x3C0 gives f = 15 and 4·56 −
// 0 = 224; lower blocks subtract 32 per octave, floored at 0.
int ksl_of(int block, int f) {
    static const int b[16] = {0, 24, 32, 37, 40, 43, 45, 47, 48, 50, 51, 52, 53, 54, 55, 56};
    return std::max(0, 4 * b[f] - 32 * (7 - block));
}

// Counter bits to skip between envelope steps for effective rate e. Rates 16 to 19 wait 2^12
// ticks, each four rates halve the wait, and from 64 up the envelope moves on every tick.
int rate_shift(int e) {
    if (e < 16 || e >= 64) return 0;
    return 12 - (e - 16) / 4;
}

// Row of kIncrements: below 16 is row 14, which is all zeros, so the envelope never moves. Rates
// up to 67 cycle rows 0–3, and 68 to 75 climb through rows 4–11. Anything higher uses row 12, or
// row 13 for attack.
int rate_row(int e) {
    if (e < 16) return 14;
    if (e < 68) return e % 4;
    if (e < 72) return 4 + (e - 68);
    if (e < 76) return 8 + (e - 72);
    return 12;
}

// Rows hold the step sizes for eight consecutive counter positions, picked by (counter >> shift) &
// 7, so fractional rates average out over eight steps.
const int kIncrements[15][8] = {
    {0, 1, 0, 1, 0, 1, 0, 1}, {0, 1, 0, 1, 1, 1, 0, 1}, {0, 1, 1, 1, 0, 1, 1, 1}, {0, 1, 1, 1, 1, 1, 1, 1},
    {1, 1, 1, 1, 1, 1, 1, 1}, {1, 1, 1, 2, 1, 1, 1, 2}, {1, 2, 1, 2, 1, 2, 1, 2}, {1, 2, 2, 2, 1, 2, 2, 2},
    {2, 2, 2, 2, 2, 2, 2, 2}, {2, 2, 2, 4, 2, 2, 2, 4}, {2, 4, 2, 4, 2, 4, 2, 4}, {2, 4, 4, 4, 2, 4, 4, 4},
    {4, 4, 4, 4, 4, 4, 4, 4}, {8, 8, 8, 8, 8, 8, 8, 8}, {0, 0, 0, 0, 0, 0, 0, 0},
};

// A 210-step triangle: 0 for 7 steps, rising by one every 4 steps to 26, then falling. For
// example, i = 106 gives 25, 107 to 109 give 26, and 209 gives 1.
int tremolo_at(int i) {
    if (i < 7) return 0;
    if (i < 107) return 1 + (i - 7) / 4;
    if (i < 110) return 26;
    return 25 - (i - 110) / 4;
}

// Vibrato offset for F-number bits 7-9 = row at vibrato index (step 0-7, plus 8 when deep).
int vibrato_at(int row, int index) {
    // Deep vibrato uses the row itself as amplitude, shallow uses half. Example: row 6 deep gives
    // 6, 3, 0, −3, −6, −3, 0, 3; shallow gives 3, 1, 0, −1, …
    int a = index >= 8 ? row : row >> 1;
    int h = a >> 1;
    const int steps[8] = {a, h, 0, -h, -a, -h, 0, h};
    return steps[index & 7];
}

// ---------------------------------------------------------------------------------------------
// The chip.

enum { OFF, RELEASE, SUSTAIN, DECAY, ATTACK };

// Per-operator state that the registers cannot reconstruct; all other operator settings are reread
// from RefChip::regs on every use.
struct RefOperator {
    // The top bits (phase >> 16) & 1023 index the waveform; the low 16 bits are dropped before
    // modulation is added.
    uint32_t phase = 0;
    int state = OFF;
    // 0 is full level, 511 is silent; key-on does not reset it, so attack starts from wherever
    // release left it.
    int attenuation = 511;
    // Bit 1 is the B0 key, bit 2 the rhythm key. A key-on from one source does not restart an
    // operator the other source already holds.
    int key = 0;
    int rate_key_scale = 0;  // latched by a 0x20 write or a frequency change
    int waveform = 0;        // latched with the opl3 mode of its write
    // The operator's last two outputs, newest in [1]; operator 1 feeds their sum back into its own
    // phase.
    int history[2] = {0, 0};
};

struct RefChannel {
    // Block times two plus the note-select bit, recomputed only when the frequency value changes,
    // not when register 0x08 alone changes.
    int key_code = 0;                             // latched with the note select of the last frequency change
    // Outputs A to D; ref_frame mixes A and C to the left and B and D to the right.
    bool mask[4] = {false, false, false, false};  // latched with the opl3 mode of the C0 write
    RefOperator op[2];
};

// What a run of the reference went through, so that the tests can show that they reached every
// corner they claim to.
struct Coverage {
    // Counters only; they never change the rendered samples.
    long frames = 0, sounding_frames = 0, rhythm_frames = 0, clipped = 0, sides_differ = 0;
    unsigned waveforms = 0;  // bit w: an operator of waveform w sounded
    unsigned drums = 0;      // bit i: rhythm instrument i sounded (bass drum, hh, sd, tom, tc)
    long feedback = 0, key_scaled = 0, rate_scaled = 0, vibrato = 0, tremolo = 0, bank1 = 0;
    long percussive = 0;  // frames with a percussive envelope falling in the sustain state
};

struct RefChip {
    // Raw register bytes of both banks, index = bank · 0x100 + register.
    uint8_t regs[512] = {};
    int address = 0;
    bool opl3 = false;
    RefChannel ch[18];

    // Internal samples per output frame: 14400000 / 288 = 50000, and at 22050 Hz that is about
    // 2.2676.
    double step_scale = 0;
    // Per-frame phase increment for each F-number at block 7; phase_step shifts it right by 7 −
    // block.
    uint32_t phase_steps[1024] = {};
    uint32_t tremolo_step = 0, vibrato_step = 0, noise_step = 0, timer_step = 0;
    // The envelope clock: timer grows by timer_step per frame, and each 65536 advances counter by
    // one, so about 2.27 envelope ticks happen per frame at 22050 Hz.
    uint32_t timer = 0, counter = 0;
    uint32_t tremolo_counter = 0, vibrato_counter = 0;
    uint32_t noise = 1, noise_counter = 0;
    Coverage cover;
};

// Truncates toward zero, as every table and step value here expects.
uint32_t step_of(double v) { return (uint32_t)v; }

// Channels 9–17 use bank 1 at the same offsets as channels 0–8.
int channel_reg(int c) { return (c / 9) * 0x100 + c % 9; }
// Example: channel 4 is n = 4, giving (4 / 3) · 8 + 1 = 9, so its operators sit at 0x09 and 0x0C.
int operator_reg(int c, int o) {
    int n = c % 9;
    return (c / 9) * 0x100 + (n / 3) * 8 + n % 3 + 3 * o;
}
int op_byte(const RefChip& r, int group, int c, int o) { return r.regs[group + operator_reg(c, o)]; }
// A 13-bit value: block in bits 10–12, F-number in bits 0–9. For example, A0 = 0x44 with B0 = 0x2E
// gives 0xE44: block 3, F-number 0x244.
int block_fnum(const RefChip& r, int c) {
    return ((r.regs[0xB0 + channel_reg(c)] & 0x1F) << 8) | r.regs[0xA0 + channel_reg(c)];
}

// The phase resets and attack begins only when no source held the key before.
void ref_key_on(RefOperator& op, int k) {
    if (op.key == 0) {
        op.phase = 0;
        op.state = ATTACK;
    }
    op.key |= k;
}

// An operator that is already off stays off; release begins only once every key source has let go.
void ref_key_off(RefOperator& op, int k) {
    if (op.key == 0) return;
    op.key &= ~k;
    if (op.key == 0 && op.state > RELEASE) op.state = RELEASE;
}

void ref_set_register(RefChip& r, int reg, int value);

// Registers are cleared through ref_set_register, so every key-off, frequency update and mask
// update runs, from high to low in each bank. 0x105 lies outside both sweeps, so opl3 mode
// survives a reset. Afterwards every operator is forced silent at once, without waiting for
// release.
void ref_reset(RefChip& r) {
    r.timer = 0;
    r.counter = 0;
    r.noise = 1;
    r.regs[0x08] = 0;
    for (int reg = 0x01; reg <= 0x04; reg++) ref_set_register(r, reg, 0);
    for (int reg = 0xFF; reg >= 0x20; reg--) ref_set_register(r, reg, 0);
    for (int reg = 0x1FF; reg >= 0x120; reg--) ref_set_register(r, reg, 0);
    for (RefChannel& c : r.ch)
        for (RefOperator& op : c.op) {
            op.state = OFF;
            op.attenuation = 511;
        }
}

// A rate of 0 leaves every step at zero, so nothing moves. Starting from a default RefChip also
// clears opl3 mode and every latched value before the reset.
void ref_create(RefChip& r, int clock, int rate) {
    r = RefChip();
    r.step_scale = rate ? ((double)clock / 288) / rate : 0;
    for (int i = 0; i < 1024; i++) r.phase_steps[i] = step_of(i * 64 * r.step_scale * 64);
    r.tremolo_step = step_of(262144 * r.step_scale);
    r.vibrato_step = step_of(16384 * r.step_scale);
    r.noise_step = step_of(65536 * r.step_scale);
    r.timer_step = step_of(65536 * r.step_scale);
    ref_reset(r);
}

// The frequency of channel c changed (or not) from `old` to its registers' value.
void ref_frequency_update(RefChip& r, int c, int old) {
    int f = block_fnum(r, c);
    if (f == old) return;
    int fnum = f & 1023, block = f >> 10;
    int bit = (r.regs[0x08] & 0x40) ? (fnum >> 8) & 1 : (fnum >> 9) & 1;
    r.ch[c].key_code = block * 2 + bit;
    for (int o = 0; o < 2; o++) {
        int ksr_shift = (op_byte(r, 0x20, c, o) & 0x10) ? 0 : 2;
        r.ch[c].op[o].rate_key_scale = r.ch[c].key_code >> ksr_shift;
    }
}

// Rhythm keys use source 2. When the rhythm bit 0x20 is clear, all six operators are keyed off
// from that source, while their B0 keys still count.
void ref_rhythm_keys(RefChip& r, int value) {
    struct Key {
        int c, o, bit;
    };
    const Key keys[6] = {{6, 0, 0x10}, {6, 1, 0x10}, {7, 0, 0x01}, {7, 1, 0x08}, {8, 0, 0x04}, {8, 1, 0x02}};
    for (const Key& k : keys) {
        RefOperator& op = r.ch[k.c].op[k.o];
        if ((value & 0x20) && (value & k.bit)) ref_key_on(op, 2);
        else ref_key_off(op, 2);
    }
}

// Only operator, frequency/key/connection, 0x08 and bank-0 0xBD writes are stored. 0x101 and 0x104
// are dropped, and 0x105 only switches the mode.
void ref_set_register(RefChip& r, int reg, int value) {
    reg &= 0x1FF;
    value &= 0xFF;
    int bank = reg >> 8, low = reg & 0xFF;
    if (reg == 0x101 || reg == 0x104) return;
    if (reg == 0x105) {
        r.opl3 = value & 1;
        return;
    }
    int group = low & 0xE0;
    if (group == 0x20 || group == 0x40 || group == 0x60 || group == 0x80 || group == 0xE0) {
        int offset = low & 0x1F;
        // Valid offsets are 0–5, 8–13 and 16–21; the gaps are ignored. Example: offset 0x0C is row
        // 1, column 4, giving channel 4, operator 1.
        if (offset > 0x15 || (offset & 7) > 5) return;
        int c = 9 * bank + 3 * (offset >> 3) + (offset & 7) % 3;
        int o = (offset & 7) / 3;
        r.regs[reg] = (uint8_t)value;
        RefOperator& op = r.ch[c].op[o];
        if (group == 0x20) op.rate_key_scale = r.ch[c].key_code >> ((value & 0x10) ? 0 : 2);
        // Outside opl3 mode only waveforms 0–3 are reachable, and a later mode change keeps the
        // latched value until the register is rewritten.
        if (group == 0xE0) op.waveform = value & (r.opl3 ? 7 : 3);
        return;
    }
    // Only bank 0 has a rhythm register; the same address in bank 1 is neither stored nor acted
    // on.
    if (low == 0xBD) {
        if (bank == 0) {
            r.regs[reg] = (uint8_t)value;
            ref_rhythm_keys(r, value);
        }
        return;
    }
    // Covers A0–A8, B0–B8 and C0–C8; addresses such as 0xA9–0xAF fall through. The old frequency
    // is read before the byte is stored so that the change can be detected.
    if (low >= 0xA0 && low <= 0xC8 && (low & 0x0F) <= 8) {
        int c = 9 * bank + (low & 0x0F);
        int old = block_fnum(r, c);
        r.regs[reg] = (uint8_t)value;
        // Every B0 write keys both operators on or off from source 1, depending on bit 0x20, even
        // when only the frequency bits changed.
        if ((low & 0xF0) == 0xB0) {
            for (RefOperator& op : r.ch[c].op) {
                if (value & 0x20) ref_key_on(op, 1);
                else ref_key_off(op, 1);
            }
        }
        if ((low & 0xF0) == 0xA0 || (low & 0xF0) == 0xB0) ref_frequency_update(r, c, old);
        if ((low & 0xF0) == 0xC0)
            for (int m = 0; m < 4; m++) r.ch[c].mask[m] = !r.opl3 || (value & (0x10 << m));
        return;
    }
    // 0x08 written through either bank lands in the same byte.
    if (low == 0x08) r.regs[0x08] = (uint8_t)value;  // from either bank
}

// Ports 0 and 2 latch an address and ports 1 and 3 write data to it. Outside opl3 mode port 2
// reaches bank 1 only for 0x105; any other value selects the bank-0 register.
void ref_port_write(RefChip& r, int port, int value) {
    value &= 0xFF;
    if (port == 0) r.address = value;
    if (port == 2) r.address = r.opl3 ? 0x100 + value : value == 5 ? 0x105 : value;
    if (port == 1 || port == 3) ref_set_register(r, r.address, value);
}

// Picks the bank's port pair from bit 8, exactly as compare_program's port writes do.
void ref_write(RefChip& r, int reg, int value) {
    ref_port_write(r, (reg & 0x100) ? 2 : 0, reg & 0xFF);
    ref_port_write(r, (reg & 0x100) ? 3 : 1, value);
}

// ---- one frame ----

struct Frame {
    // Tremolo depth and vibrato index for this frame, and each channel's summed output before the
    // masks.
    int tremolo, vibrato_index;
    int acc[18];
};

// The top two bits of 0x40 pick the KSL shift: 31 turns it off, otherwise >> 2, >> 1 or none.
// Example: block 7, F-number 0x3C0, KSL 3 and total level 48 give 192 + 224 = 416, exactly the
// silent threshold.
int base_level(const RefChip& r, int c, int o) {
    int f = block_fnum(r, c);
    int ksl = ksl_of(f >> 10, (f >> 6) & 15);
    static const int ksl_shifts[4] = {31, 2, 1, 0};
    int b40 = op_byte(r, 0x40, c, o);
    return (b40 & 0x3F) * 4 + (ksl >> ksl_shifts[b40 >> 6]);
}

// Not clamped, so it can exceed 511; callers only compare it with 416.
int envelope_value(const RefChip& r, const Frame& fr, int c, int o) {
    int am = op_byte(r, 0x20, c, o) & 0x80;
    return base_level(r, c, o) + r.ch[c].op[o].attenuation + (am ? fr.tremolo : 0);
}

// Waveform index of the phase moved by `modulation`, a 16.16 fraction.
int wave_index(uint32_t phase, int64_t modulation) {
    int64_t v = (int64_t)(phase & 0xFFFF0000u) + modulation;
    return (int)((v >> 16) & 1023);
}

int operator_output(const RefChip& r, int c, int o, int env, int64_t modulation) {
    const RefOperator& op = r.ch[c].op[o];
    return level_at(op.waveform, env, wave_index(op.phase, modulation));
}

// Bits 1–3 of C0; setting f gives shift f + 7. The modulation counts in 1/65536 of a waveform
// step, so setting 7 moves the index by a quarter of the two-output sum, and setting 1 by 1/256.
int feedback_shift(const RefChip& r, int c) {
    int f = (r.regs[0xC0 + channel_reg(c)] >> 1) & 7;
    return f ? f + 7 : 0;
}
bool additive(const RefChip& r, int c) { return r.regs[0xC0 + channel_reg(c)] & 1; }

// Records which features an audible operator used; called only for operators under 416.
void note_sounding(RefChip& r, const Frame& fr, int c, int o) {
    Coverage& cv = r.cover;
    const RefOperator& op = r.ch[c].op[o];
    cv.waveforms |= 1u << op.waveform;
    int b20 = op_byte(r, 0x20, c, o);
    if (o == 0 && feedback_shift(r, c)) cv.feedback++;
    if (base_level(r, c, o) != (op_byte(r, 0x40, c, o) & 0x3F) * 4) cv.key_scaled++;
    if (op.rate_key_scale > 0 && (b20 & 0x10)) cv.rate_scaled++;
    if ((b20 & 0x40) && vibrato_at((block_fnum(r, c) >> 7) & 7, fr.vibrato_index) != 0) cv.vibrato++;
    if ((b20 & 0x80) && fr.tremolo) cv.tremolo++;
    if (c >= 9) cv.bank1++;
    if (op.state == SUSTAIN && !(b20 & 0x20)) cv.percussive++;
}

// The feedback sum is taken before the history shifts. A silent operator 1 stores 0, so it neither
// sounds nor modulates next frame. Operator 1 is heard only when additive; otherwise its output,
// times 65536, shifts operator 2's waveform index by that many steps.
void two_operator_channel(RefChip& r, Frame& fr, int c) {
    RefOperator& op1 = r.ch[c].op[0];
    int modulation = 0;
    int e1 = envelope_value(r, fr, c, 0);
    int f = op1.history[0] + op1.history[1];
    op1.history[0] = op1.history[1];
    op1.history[1] = 0;
    if (e1 < 416) {
        int s = feedback_shift(r, c);
        op1.history[1] = operator_output(r, c, 0, e1, s ? (int64_t)f * (1 << s) : 0);
        note_sounding(r, fr, c, 0);
    }
    if (additive(r, c)) fr.acc[c] += op1.history[1];
    else modulation = op1.history[1];
    int e2 = envelope_value(r, fr, c, 1);
    if (e2 < 416) {
        fr.acc[c] += operator_output(r, c, 1, e2, (int64_t)modulation * 65536);
        note_sounding(r, fr, c, 1);
    }
}

// Noise is read from the state left by the previous frame's noise step.
void rhythm_section(RefChip& r, Frame& fr) {
    int noise = r.noise & 1;
    // Bass drum.
    {
        RefOperator& op1 = r.ch[6].op[0];
        int modulation = 0;
        int e1 = envelope_value(r, fr, 6, 0);
        int f = op1.history[0] + op1.history[1];
        op1.history[0] = op1.history[1];
        // Unlike two_operator_channel, the carrier is modulated by the value just moved into
        // history[0], operator 1's output from the previous frame. In additive mode operator 1 is
        // not heard at all.
        if (!additive(r, 6)) modulation = op1.history[0];
        op1.history[1] = 0;
        if (e1 < 416) {
            int s = feedback_shift(r, 6);
            op1.history[1] = operator_output(r, 6, 0, e1, s ? (int64_t)f * (1 << s) : 0);
            note_sounding(r, fr, 6, 0);
        }
        int e2 = envelope_value(r, fr, 6, 1);
        if (e2 < 416) {
            // Every rhythm instrument is doubled; the output tests expect up to twice one
            // operator's peak.
            fr.acc[6] += 2 * operator_output(r, 6, 1, e2, (int64_t)modulation * 65536);
            note_sounding(r, fr, 6, 1);
            r.cover.drums |= 1;
        }
    }
    // Phase bits of the high hat's operator and the cymbal's operator, shared by the high hat,
    // snare and cymbal.
    int p7 = (r.ch[7].op[0].phase >> 16) & 1023;
    int p8 = (r.ch[8].op[1].phase >> 16) & 1023;
    int r1 = (((p7 >> 2) & 1) ^ ((p7 >> 7) & 1)) | ((p7 >> 3) & 1);
    int r2 = ((p8 >> 3) & 1) ^ ((p8 >> 5) & 1);
    // High hat.
    int e = envelope_value(r, fr, 7, 0);
    if (e < 416) {
        // The index is chosen from those phase bits and the noise bit, then read through the
        // operator's own waveform, not through its phase.
        int i = r1 ? 0x234 : 0xD0;
        if (r2) i = 0x234;
        if (i & 0x200) {
            if (noise) i = 0x2D0;
        } else {
            if (noise) i = 0x34;
        }
        fr.acc[7] += 2 * level_at(r.ch[7].op[0].waveform, e, i);
        note_sounding(r, fr, 7, 0);
        r.cover.drums |= 2;
    }
    // Snare drum.
    e = envelope_value(r, fr, 7, 1);
    if (e < 416) {
        // Phase bit 8 of channel 7's first operator picks the index, and the noise bit flips it.
        int i = (p7 & 0x100) ? 0x200 : 0x100;
        if (noise) i ^= 0x100;
        fr.acc[7] += 2 * level_at(r.ch[7].op[1].waveform, e, i);
        note_sounding(r, fr, 7, 1);
        r.cover.drums |= 4;
    }
    // Tom-tom.
    e = envelope_value(r, fr, 8, 0);
    if (e < 416) {
        // The tom uses its own phase, without modulation or feedback.
        fr.acc[8] += 2 * operator_output(r, 8, 0, e, 0);
        note_sounding(r, fr, 8, 0);
        r.cover.drums |= 8;
    }
    // Top cymbal.
    e = envelope_value(r, fr, 8, 1);
    if (e < 416) {
        // Depends only on the two phase bits, without noise.
        int i = (r1 || r2) ? 0x300 : 0x100;
        fr.acc[8] += 2 * level_at(r.ch[8].op[1].waveform, e, i);
        note_sounding(r, fr, 8, 1);
        r.cover.drums |= 16;
    }
}

// Looks up the step for the current counter position in the row.
int increment(int row, uint32_t c, int shift) { return kIncrements[row][(c >> shift) & 7]; }

// Register rate 0 gives an effective rate of k, below 16, so that phase never moves. Otherwise the
// effective rate is 16 + 4·rate + k; for example, attack 15 with k = 0 is 76.
void envelope_step(RefChip& r, int c, int o, uint32_t count) {
    RefOperator& op = r.ch[c].op[o];
    int k = op.rate_key_scale;
    int b60 = op_byte(r, 0x60, c, o), b80 = op_byte(r, 0x80, c, o);
    auto rate = [](int reg_rate) { return reg_rate ? 16 + 4 * reg_rate : 0; };
    int release_e = rate(b80 & 15) + k;
    uint32_t release_mask = (1u << rate_shift(release_e)) - 1;
    switch (op.state) {
    case ATTACK: {
        int e = rate(b60 >> 4) + k;
        int shift = e < 76 ? rate_shift(e) : 0;
        int row = e < 76 ? rate_row(e) : 13;
        uint32_t mask = (1u << shift) - 1;
        if ((count & mask) == 0) {
            // ~attenuation is −attenuation − 1, so each step cuts roughly attenuation·step/8. From
            // 511 with step 1, (−512·1) >> 3 = −64 gives 447. With row 13's step of 8 it gives −1,
            // so attack completes in one tick.
            op.attenuation += (~op.attenuation * increment(row, count, shift)) >> 3;
            if (op.attenuation <= 0) {
                op.attenuation = 0;
                op.state = DECAY;
            }
        }
        break;
    }
    case DECAY: {
        int e = rate(b60 & 15) + k;
        if ((count & ((1u << rate_shift(e)) - 1)) == 0) {
            op.attenuation += increment(rate_row(e), count, rate_shift(e));
            // Decay is not clamped; it ends once the sustain level is reached or passed.
            if (op.attenuation >= sustain_level_of(b80 >> 4)) op.state = SUSTAIN;
        }
        break;
    }
    case SUSTAIN:
        // Bit 0x20 of register 0x20 holds the sustain level. Without it the envelope keeps falling
        // at the release rate but stays in SUSTAIN until key-off.
        if (op_byte(r, 0x20, c, o) & 0x20) break;
        if ((count & release_mask) == 0)
            op.attenuation =
                std::min(op.attenuation + increment(rate_row(release_e), count, rate_shift(release_e)), 511);
        break;
    case RELEASE:
        if ((count & release_mask) == 0) {
            op.attenuation += increment(rate_row(release_e), count, rate_shift(release_e));
            if (op.attenuation >= 511) {
                op.attenuation = 511;
                op.state = OFF;
            }
        }
        break;
    default: break;
    }
}

// Worked example: F-number 363, block 4, MULT 1 at 22050 Hz. The step is 363·4096·2.2676 ≈
// 3371537, shifted right by 3 and doubled: 842884 per frame. A cycle of 1024 << 16 then takes
// about 79.6 frames, about 277 Hz, as HeldNoteHasTheExpectedPitch expects.
void phase_step(RefChip& r, const Frame& fr, int c, int o) {
    RefOperator& op = r.ch[c].op[o];
    int b20 = op_byte(r, 0x20, c, o);
    int multiple = kMultiple[b20 & 15];
    uint32_t f = (uint32_t)block_fnum(r, c);
    if (b20 & 0x40) {
        int d = vibrato_at((f >> 7) & 7, fr.vibrato_index);
        if (d != 0) {
            // The vibrato offset is added to the whole 13-bit value, so the block is taken again
            // from the sum.
            uint32_t f2 = f + (uint32_t)d;
            op.phase += (r.phase_steps[f2 & 1023] >> (7 - ((f2 >> 10) & 7))) * (uint32_t)multiple;
            return;
        }
    }
    op.phase += (r.phase_steps[f & 1023] >> (7 - (f >> 10))) * (uint32_t)multiple;
}

// Saturates instead of wrapping, the behaviour EighteenLoudChannelsClipInsteadOfWrapping checks.
int16_t clamp16(int v) { return (int16_t)std::max(-32768, std::min(32767, v)); }

void ref_frame(RefChip& r, int16_t out[2]) {
    Frame fr{};
    // 1. Oscillators.
    r.tremolo_counter += r.tremolo_step;
    // Wrapping at 210 << 24 keeps the top byte within the 210 tremolo positions; bit 7 of 0xBD
    // clear quarters the depth.
    if (r.tremolo_counter >= 210u << 24) r.tremolo_counter -= 210u << 24;
    fr.tremolo = tremolo_at((int)(r.tremolo_counter >> 24));
    if (!(r.regs[0xBD] & 0x80)) fr.tremolo >>= 2;
    r.vibrato_counter += r.vibrato_step;
    fr.vibrato_index = (int)((r.vibrato_counter >> 24) & 7) + ((r.regs[0xBD] & 0x40) ? 8 : 0);
    // 2, 3. Channels.
    const int first[6] = {0, 3, 1, 4, 2, 5};
    for (int c : first) two_operator_channel(r, fr, c);
    bool rhythm = r.regs[0xBD] & 0x20;
    if (rhythm) {
        rhythm_section(r, fr);
    } else {
        for (int c = 6; c <= 8; c++) two_operator_channel(r, fr, c);
    }
    const int last[9] = {9, 12, 10, 13, 11, 14, 15, 16, 17};
    for (int c : last) two_operator_channel(r, fr, c);
    // 4. Mix.
    int sums[4] = {0, 0, 0, 0};
    // A channel adds to every output its latched mask enables.
    for (int c = 0; c < 18; c++)
        for (int m = 0; m < 4; m++)
            if (r.ch[c].mask[m]) sums[m] += fr.acc[c];
    int left = sums[0] + sums[2], right = sums[1] + sums[3];
    out[0] = clamp16(left);
    out[1] = clamp16(right);
    Coverage& cv = r.cover;
    cv.frames++;
    if (left || right) cv.sounding_frames++;
    if (rhythm) cv.rhythm_frames++;
    // A frame counts as clipped when clamping changed either side.
    if (left != out[0] || right != out[1]) cv.clipped++;
    if (out[0] != out[1]) cv.sides_differ++;
    // 5. Envelopes, then phases.
    r.timer += r.timer_step;
    while (r.timer >= 65536) {
        r.timer -= 65536;
        r.counter++;
        for (int c = 0; c < 18; c++)
            for (int o = 0; o < 2; o++) envelope_step(r, c, o, r.counter);
    }
    for (int c = 0; c < 18; c++)
        for (int o = 0; o < 2; o++) phase_step(r, fr, c, o);
    // 6. Noise.
    r.noise_counter += r.noise_step;
    uint32_t n = r.noise_counter >> 16;
    r.noise_counter &= 0xFFFF;
    for (uint32_t i = 0; i < n; i++) {
        if (r.noise & 1) r.noise ^= 0x800302;
        r.noise >>= 1;
    }
}

// ---------------------------------------------------------------------------------------------
// Random register programs.

struct Random {
    // A 64-bit linear congruential generator; next() returns bits 33–63, and a given seed always
    // replays the same program.
    uint64_t s;
    uint32_t next() {
        s = s * 6364136223846793005ull + 1442695040888963407ull;
        return (uint32_t)(s >> 33);
    }
    int below(int n) { return (int)(next() % (uint32_t)n); }
    bool chance(int percent) { return below(100) < percent; }
};

struct Write {
    int port, value;
};

// The writes of one event, as port writes, mostly a register at a time.
void add_register(std::vector<Write>& w, int reg, int value) {
    w.push_back({(reg & 0x100) ? 2 : 0, reg & 0xFF});
    w.push_back({(reg & 0x100) ? 3 : 1, value & 0xFF});
}

// A playable voice: mostly quick attacks and audible levels, every other field at random.
void random_voice(Random& g, std::vector<Write>& w, int c) {
    for (int o = 0; o < 2; o++) {
        int r = operator_reg(c, o);
        add_register(w, 0x20 + r, g.below(256));
        int tl = g.chance(70) ? g.below(24) : g.below(64);
        add_register(w, 0x40 + r, (g.below(4) << 6) | tl);
        int ar = g.chance(80) ? 8 + g.below(8) : g.below(8);
        add_register(w, 0x60 + r, (ar << 4) | g.below(16));
        add_register(w, 0x80 + r, g.below(256));
        add_register(w, 0xE0 + r, g.below(256));
    }
    // Four times in five, outputs A and B are forced on, so the channel reaches both sides.
    add_register(w, 0xC0 + channel_reg(c), g.below(256) | (g.chance(80) ? 0x30 : 0));
}

void key_channel(Random& g, std::vector<Write>& w, int c, bool on) {
    add_register(w, 0xA0 + channel_reg(c), g.below(256));
    // Bits 6–7 of B0 are set now and then; the reference keeps the byte but uses only bits 0–5.
    add_register(w, 0xB0 + channel_reg(c), (on ? 0x20 : 0) | g.below(32) | (g.chance(5) ? 0xC0 : 0));
}

// The next event of a program: some writes, then a number of frames without writes.
int random_event(Random& g, std::vector<Write>& w) {
    int kind = g.below(100);
    int c = g.below(18);
    if (kind < 30) {
        random_voice(g, w, c);
        key_channel(g, w, c, true);
    } else if (kind < 45) {
        key_channel(g, w, c, g.chance(30));
    } else if (kind < 55) {
        add_register(w, 0xA0 + channel_reg(c), g.below(256));  // a pitch move, no key change
    } else if (kind < 67) {
        // The rhythm register: drums struck by a clear-and-set pair, or anything at all.
        int top = g.below(4) << 6;
        int rhythm = g.chance(75) ? 0x20 : 0;
        add_register(w, 0xBD, top | rhythm);
        add_register(w, 0xBD, top | rhythm | g.below(32));
    } else if (kind < 77) {
        int reg = g.below(512);
        add_register(w, reg, g.below(256));
    } else if (kind < 80) {
        add_register(w, 0x08, g.chance(50) ? 0x40 : g.below(256));
    } else if (kind < 82) {
        add_register(w, 0x105, g.chance(80) ? 1 : 0);
    } else if (kind < 83) {
        add_register(w, 0x104, g.below(64));
    } else if (kind < 85) {
        w.push_back({g.below(4), g.below(256)});  // a stray port write
    } else if (kind < 88) {
        // Many loud additive channels at once, enough to clip.
        for (int n = 8 + g.below(11); n > 0; n--) {
            int ch = g.below(18);
            for (int o = 0; o < 2; o++) {
                int r = operator_reg(ch, o);
                add_register(w, 0x20 + r, 0x20 | g.below(16));
                add_register(w, 0x40 + r, g.below(4));
                add_register(w, 0x60 + r, 0xF0 | g.below(4));
                add_register(w, 0x80 + r, g.below(16));
                add_register(w, 0xE0 + r, g.below(8));
            }
            add_register(w, 0xC0 + channel_reg(ch), g.chance(80) ? 0x31 : 0xF1);
            key_channel(g, w, ch, true);
        }
    } else if (kind < 91) {
        // A long silence: every key off, then long enough for every release to finish.
        for (int ch = 0; ch < 18; ch++) add_register(w, 0xB0 + channel_reg(ch), g.below(32));
        add_register(w, 0xBD, g.below(4) << 6);
        // Returns before the zero-run chance, so a silence always renders its 20000–79999 frames.
        return 20000 + g.below(60000);
    }
    // A run of 0 sends the next event's writes before any frame is rendered.
    if (g.chance(20)) return 0;  // the next writes fall before the same frame
    return g.chance(85) ? g.below(400) : 400 + g.below(8000);
}

// Runs one random program on both chips, comparing every frame. The real chip renders the frames
// between writes in one call, as the music system does between ticks, or one by one.
void compare_program(uint64_t seed, int rate, long frames, Coverage* total) {
    Random g{seed};
    ASSERT_EQ(fm_chip_create(1, 14400000, rate), 0);
    // Static, and rebuilt by ref_create on every call, so nothing carries over between programs.
    static RefChip ref;
    ref_create(ref, 14400000, rate);
    // One program in ten stays outside opl3 mode unless a later random write switches it on.
    if (g.chance(90)) {
        fm_write(0x105, 1);
        ref_write(ref, 0x105, 1);
    }
    std::vector<int16_t> real, mine(2);
    std::vector<Write> writes;
    long done = 0;
    int event = 0;
    while (done < frames) {
        writes.clear();
        int run = random_event(g, writes);
        // A reset before the event's writes, on both chips, one event in a hundred.
        if (g.chance(1)) {
            fm_chip_reset(0);
            ref_reset(ref);
        }
        for (const Write& w : writes) {
            fm_chip_write(0, w.port, w.value);
            ref_port_write(ref, w.port, w.value);
        }
        event++;
        if (run == 0) continue;
        real.assign(2 * (size_t)run, 0);
        // Four times in five the real chip renders the whole run in one call, so its multi-frame
        // path must match the reference's frame-by-frame output.
        if (g.chance(80)) {
            fm_chip_render(0, real.data(), run);
        } else {
            for (int i = 0; i < run; i++) fm_chip_render(0, &real[2 * (size_t)i], 1);
        }
        for (int i = 0; i < run; i++) {
            ref_frame(ref, mine.data());
            if (real[2 * (size_t)i] != mine[0] || real[2 * (size_t)i + 1] != mine[1]) {
                // Destroyed before FAIL() returns, so the next test can create a chip again.
                fm_chip_destroy();
                FAIL() << "seed " << seed << " rate " << rate << ": frame " << done + i << " (event " << event
                       << ", frame " << i << " of " << run << ") real " << real[2 * (size_t)i] << ","
                       << real[2 * (size_t)i + 1] << " reference " << mine[0] << "," << mine[1];
            }
        }
        done += run;
    }
    fm_chip_destroy();
    // Counts are summed and the bit sets combined across programs, so coverage is judged over the
    // whole test.
    Coverage& t = *total;
    const Coverage& c = ref.cover;
    t.frames += c.frames;
    t.sounding_frames += c.sounding_frames;
    t.rhythm_frames += c.rhythm_frames;
    t.clipped += c.clipped;
    t.sides_differ += c.sides_differ;
    t.waveforms |= c.waveforms;
    t.drums |= c.drums;
    t.feedback += c.feedback;
    t.key_scaled += c.key_scaled;
    t.rate_scaled += c.rate_scaled;
    t.vibrato += c.vibrato;
    t.tremolo += c.tremolo;
    t.bank1 += c.bank1;
    t.percussive += c.percussive;
}

// Each expectation states that the random programs reached the corner it names, so a passing
// comparison means something.
void expect_wide_coverage(const Coverage& c) {
    EXPECT_GT(c.sounding_frames, c.frames / 4);
    EXPECT_GT(c.frames - c.sounding_frames, c.frames / 20);  // silences too
    EXPECT_GT(c.rhythm_frames, c.frames / 10);
    EXPECT_EQ(c.waveforms, 0xFFu) << "every waveform sounded";
    EXPECT_EQ(c.drums, 0x1Fu) << "every rhythm instrument sounded";
    EXPECT_GT(c.clipped, 0);
    EXPECT_GT(c.sides_differ, 0);
    EXPECT_GT(c.feedback, 0);
    EXPECT_GT(c.key_scaled, 0);
    EXPECT_GT(c.rate_scaled, 0);
    EXPECT_GT(c.vibrato, 0);
    EXPECT_GT(c.tremolo, 0);
    EXPECT_GT(c.bank1, 0);
    EXPECT_GT(c.percussive, 0);
}

// The chip's tables must be built before they can be compared with the reference's.
TEST(FmReference, TablesAgreeWithTheChips) {
    fm_build_tables();
    const RefTables& t = tables();
    for (int i = 0; i < 6656; i++) ASSERT_EQ(level_table[i], t.level[i]) << i;
    for (int w = 0; w < 8; w++)
        for (int i = 0; i < 1024; i++) ASSERT_EQ(wave_tables[w * 1024 + i], wave_entry(w, i)) << w << " " << i;
}

// Twelve seeds of 150000 frames, about 6.8 seconds each at 22050 Hz.
TEST(FmReference, RandomRegisterProgramsMatchFrameForFrame) {
    Coverage total;
    for (uint64_t seed = 1; seed <= 12; seed++) {
        compare_program(seed, 22050, 150000, &total);
        if (HasFatalFailure()) return;
    }
    expect_wide_coverage(total);
}

// Different rates change every step value derived from step_scale, including a rate below and a
// rate above the chip's internal ratio of 50000 / 22050.
TEST(FmReference, OtherOutputRatesMatchToo) {
    Coverage total;
    const int rates[] = {44100, 11025, 48000};
    for (int i = 0; i < 3; i++) {
        compare_program(100 + (uint64_t)i, rates[i], 60000, &total);
        if (HasFatalFailure()) return;
    }
    EXPECT_GT(total.sounding_frames, total.frames / 4);
}

// ---------------------------------------------------------------------------------------------
// The game's songs, through the sequencer: every register write the music system makes reaches
// the reference too, and one frame at a time the two chips must agree.

RefChip* song_reference = nullptr;

// Only chip 0's register writes are copied, straight into the register logic and past the ports,
// since the observer is given registers, not port writes.
void follow_write(int chip, int reg, int value) {
    if (chip == 0 && song_reference) ref_set_register(*song_reference, reg, value);
}

class GameSongsOnReference : public ::testing::TestWithParam<const char*> {};

// Each fm_render call asks for 4 bytes, exactly one stereo frame of two int16 samples, so both
// chips advance in lockstep.
TEST_P(GameSongsOnReference, EveryFrameMatches) {
    std::vector<uint8_t> song = test_support::read_file(std::string(G2_RUN_DIR) + "/world/" + GetParam());
    if (song.empty()) GTEST_SKIP() << GetParam() << " was not built (abc2midi missing?)";
    ASSERT_EQ(fm_music_init(MUSIC_SAMPLE_RATE), 1);
    static RefChip ref;
    ref_create(ref, 14400000, MUSIC_SAMPLE_RATE);
    // The observer is installed only after this, so this write is repeated by hand.
    ref_set_register(ref, 0x105, 1);  // as the music system's start-up did
    song_reference = &ref;
    fm_write_observer = follow_write;
    capture_log();
    ASSERT_EQ(midi_play(song.data(), song.size()), 1);
    int16_t real[2], mine[2];
    long frames = 0;
    // The first 45 seconds of every song (most of them whole), and a little past the loop point
    // when the song ends sooner: the voices reset and the song starts again.
    long limit = 45L * MUSIC_SAMPLE_RATE;
    bool looped = false;
    while (frames < limit) {
        fm_render(reinterpret_cast<uint8_t*>(real), 4);
        ref_frame(ref, mine);
        if (real[0] != mine[0] || real[1] != mine[1]) {
            ADD_FAILURE() << GetParam() << ": frame " << frames << " real " << real[0] << "," << real[1]
                          << " reference " << mine[0] << "," << mine[1];
            break;
        }
        frames++;
        // After the first restart, at most 5000 more frames are compared.
        if (sequencer.restarts > 0 && !looped) {
            looped = true;
            limit = std::min(limit, frames + 5000);
        }
    }
    captured_log();
    fm_write_observer = nullptr;
    song_reference = nullptr;
    fm_music_shutdown();
    // Checked even after a mismatch, which has already added its own failure.
    EXPECT_GT(ref.cover.sounding_frames, ref.cover.frames / 2);
}

std::vector<std::string> song_names() {
    std::vector<std::string> names;
    for (int i = 1; i <= 20; ++i) names.push_back("AREA" + std::to_string(i) + ".MID");
    names.push_back("THEEND.MID");
    return names;
}
// Kept for the whole run so that the c_str() pointers handed to the test parameters stay valid. It
// is defined above the instantiation, so it is initialised first.
const std::vector<std::string> kSongs = song_names();
std::vector<const char*> song_name_pointers() {
    std::vector<const char*> p;
    for (const std::string& s : kSongs) p.push_back(s.c_str());
    return p;
}

INSTANTIATE_TEST_SUITE_P(Built, GameSongsOnReference, ::testing::ValuesIn(song_name_pointers()));

}  // namespace
