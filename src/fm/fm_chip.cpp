// The FM chip's life cycle, its ports and the effect of every register write.
#include "fm/fm_chip.h"
#include "fm/fm_chips.h"

#include <cstdlib>

// Chips live in one calloc'd array owned by fm_chip_create and fm_chip_destroy, and fm_chip_count
// is its length; fm_chip_get reaches them through fm_chip_at.
FmChip* fm_chips = nullptr;
int fm_chip_count = 0;
// Called by fm_chip_write for data-port writes only, before fm_set_register applies them, so the
// register writes that fm_chip_reset makes directly are never reported.
void (*fm_write_observer)(int chip, int reg, int value) = nullptr;

// Operator register offset (low five bits) -> channel * 2 + operator, or -1 for no operator.
static const int8_t operator_slots[32] = {
    0,  2,  4,  1,  3,  5,  -1, -1,  // 0x00-0x07: channels 0-2
    6,  8,  10, 7,  9,  11, -1, -1,  // 0x08-0x0F: channels 3-5
    12, 14, 16, 13, 15, 17, -1, -1,  // 0x10-0x17: channels 6-8
    -1, -1, -1, -1, -1, -1, -1, -1,
};

// Envelope tick parameters for an effective rate e.
static void set_rate_parameters(int e, uint32_t* mask, uint32_t* shift, uint32_t* row) {
    *shift = rate_shift_table[e];
    *mask = (1u << *shift) - 1;
    *row = rate_row_table[e];
}

// The effective rate is the stored rate (0 or 20..76) plus rate_key_scale (0..15). From 76 up the
// attack is instant, e.g. R=15 gives 76 at any key scale, while R=14 with key scale 3 gives 75 and
// goes through the tables.
static void update_attack(FmOperator* op) {
    int e = op->attack_rate + op->rate_key_scale;
    if (e < 76) {
        set_rate_parameters(e, &op->attack_mask, &op->attack_shift, &op->attack_row);
    } else {
        op->attack_shift = 0;
        op->attack_mask = 0;
        op->attack_row = 13 * 8;  // instant attack
    }
}

// Decay and release use the tables for every rate: at most 76 + 15 = 91, inside the 96 entries.
static void update_decay(FmOperator* op) {
    set_rate_parameters(op->decay_rate + op->rate_key_scale, &op->decay_mask, &op->decay_shift, &op->decay_row);
}

static void update_release(FmOperator* op) {
    set_rate_parameters(op->release_rate + op->rate_key_scale, &op->release_mask, &op->release_shift, &op->release_row);
}

// After a change of MULT/KSR or of the channel's frequency.
static void update_operator_rates(const FmChannel* ch, FmOperator* op) {
    // The phase step is set before the early return, so a MULT change takes effect even when the
    // key scale stays the same; the three rates are recomputed only when it changes.
    op->phase_step = ch->base_step * op->multiple;
    int k = ch->key_code >> op->ksr_shift;
    if (k == op->rate_key_scale) return;
    op->rate_key_scale = k;
    update_attack(op);
    update_decay(op);
    update_release(op);
}

static void key_on(FmChip* chip, int c, int o, uint8_t k) {
    FmOperator* op = &chip->channels[c].operators[o];
    // key is a mask of key sources: only the first source to key on restarts the phase and the
    // attack, and a second source only adds its bit. The active bit is 2 * channel + operator, up
    // to 35, hence 64 bits.
    if (op->key == 0) {
        op->phase = 0;
        op->envelope_state = FM_ENV_ATTACK;
        chip->active_operators |= 1ull << (2 * c + o);
    }
    op->key |= k;
}

static void key_off(FmChip* chip, int c, int o, uint8_t k) {
    FmOperator* op = &chip->channels[c].operators[o];
    // Only this source's bit is cleared, and release begins once no source holds the key, and only
    // from attack, decay or sustain.
    if (op->key == 0) return;
    op->key &= (uint8_t)~k;
    if (op->key == 0 && op->envelope_state > FM_ENV_RELEASE) op->envelope_state = FM_ENV_RELEASE;
}

static void set_key(FmChip* chip, int c, int o, bool on, uint8_t k) {
    if (on) key_on(chip, c, o, k);
    else key_off(chip, c, o, k);
}

// An unchanged value returns early. ksl_table takes block and the top four F-number bits (7 bits,
// 128 entries); phase_steps are for block 7, so block 4 shifts by 3, dividing by 8. Example: block
// 4, F-number 0x240 gives key code 9, or 8 when note_select bit 6 picks bit 8 instead of bit 9.
static void frequency_update(FmChip* chip, FmChannel* ch, uint32_t block_fnum) {
    if (block_fnum == ch->block_fnum) return;
    ch->block_fnum = block_fnum;
    ch->ksl_base = ksl_table[block_fnum >> 6];
    uint32_t fnum = block_fnum & 1023;
    uint32_t block = block_fnum >> 10;
    ch->base_step = chip->phase_steps[fnum] >> (7 - block);
    uint32_t bit = (chip->note_select & 0x40) ? (fnum >> 8) & 1 : (fnum >> 9) & 1;
    ch->key_code = (int32_t)(block * 2 + bit);
    for (FmOperator& op : ch->operators) {
        op.base_level = op.total_level + (ch->ksl_base >> op.ksl_shift);
        update_operator_rates(ch, &op);
    }
}

// Bit 5 enables rhythm mode: then bits 4-0 key the operators of channels 6-8 as the rhythm source,
// the bass drum taking both of channel 6, and B0 keys stay untouched; without it only the rhythm
// source is dropped.
static void write_rhythm(FmChip* chip, int value) {
    chip->tremolo_deep = (value >> 7) & 1;
    chip->vibrato_deep = (value & 0x40) ? 8 : 0;
    chip->rhythm = (uint8_t)(value & 0x3F);
    if (value & 0x20) {
        set_key(chip, 6, 0, value & 0x10, FM_KEY_RHYTHM);  // bass drum
        set_key(chip, 6, 1, value & 0x10, FM_KEY_RHYTHM);
        set_key(chip, 7, 0, value & 0x01, FM_KEY_RHYTHM);  // high hat
        set_key(chip, 7, 1, value & 0x08, FM_KEY_RHYTHM);  // snare drum
        set_key(chip, 8, 0, value & 0x04, FM_KEY_RHYTHM);  // tom-tom
        set_key(chip, 8, 1, value & 0x02, FM_KEY_RHYTHM);  // top cymbal
    } else {
        for (int c = 6; c <= 8; c++) {
            key_off(chip, c, 0, FM_KEY_RHYTHM);
            key_off(chip, c, 1, FM_KEY_RHYTHM);
        }
    }
}

// Without OPL3 mode all four outputs are on; with it bits 4-7 select A-D. Feedback bits 1-3 of 0
// turn feedback off (shift 0), otherwise give shifts 8..14. Bit 0 sends operator 1 to the channel
// instead of into operator 2.
static void write_connection(FmChip* chip, int c, int value) {
    uint32_t* masks = chip->output_masks[c];
    for (int o = 0; o < 4; o++) masks[o] = (!chip->opl3_mode || (value & (0x10 << o))) ? 0xFFFFFFFFu : 0u;
    chip->left_gain[c] = (int32_t)(masks[0] & 1) + (int32_t)(masks[2] & 1);
    chip->right_gain[c] = (int32_t)(masks[1] & 1) + (int32_t)(masks[3] & 1);
    FmOperator* op1 = &chip->channels[c].operators[0];
    int f = (value >> 1) & 7;
    op1->feedback_shift = f ? f + 7 : 0;
    op1->additive = value & 1;
    op1->output_target = op1->additive ? FM_TARGET_CHANNEL : FM_TARGET_MODULATION;
    chip->channels[c].operators[1].output_target = FM_TARGET_CHANNEL;
}

// slot is channel * 2 + operator. A KSR bit of 1 gives full key scaling (shift 0). A KSL shift of
// 31 clears the byte-sized ksl_base; TL runs 0..252. Waveforms are limited to 0-3 outside OPL3
// mode.
static void write_operator(FmChip* chip, int group, int slot, int value) {
    FmChannel* ch = &chip->channels[slot >> 1];
    FmOperator* op = &ch->operators[slot & 1];
    switch (group) {
    case 0x20:
        op->tremolo_mask = (value & 0x80) ? 0xFFFFFFFFu : 0u;
        op->vibrato = (value >> 6) & 1;
        op->sustaining = (value >> 5) & 1;
        op->ksr_shift = (value & 0x10) ? 0 : 2;
        op->multiple = multiple_table[value & 15];
        update_operator_rates(ch, op);
        break;
    case 0x40: {
        static const uint8_t ksl_shifts[4] = {31, 2, 1, 0};
        op->ksl_shift = ksl_shifts[(value >> 6) & 3];
        op->total_level = (value & 0x3F) * 4;
        op->base_level = op->total_level + (ch->ksl_base >> op->ksl_shift);
        break;
    }
    case 0x60:
        op->attack_rate = (value >> 4) ? 16 + 4 * (value >> 4) : 0;
        op->decay_rate = (value & 15) ? 16 + 4 * (value & 15) : 0;
        update_attack(op);
        update_decay(op);
        break;
    case 0x80:
        op->sustain_level = sustain_table[(value >> 4) & 15];
        op->release_rate = (value & 15) ? 16 + 4 * (value & 15) : 0;
        update_release(op);
        break;
    case 0xE0:
        op->waveform = (uint8_t)(value & (chip->opl3_mode ? 7 : 3));
        op->waveform_offset = op->waveform * 1024;
        break;
    }
}

// steps_dirty is set for every write, ignored ones included. Bank 1 uses channels 9-17: e.g. 0x148
// has group 0x40 and offset 8, slot 6, plus 18 is slot 24, channel 12 operator 1.
void fm_set_register(FmChip* chip, int reg, int value) {
    if (!chip) return;
    reg &= 0x1FF;
    value &= 0xFF;
    chip->steps_dirty = 1;
    int bank = reg >> 8;
    if (bank) {
        if (reg == 0x101) return;
        // Four-operator pairing is not emulated: every channel plays as two operators, and the
        // music system never pairs channels.
        if (reg == 0x104) return;
        if (reg == 0x105) {
            chip->opl3_mode = value & 1;
            return;
        }
    }
    int low = reg & 0xFF;
    int base = bank * 9;
    switch (low & 0xE0) {
    case 0x20:
    case 0x40:
    case 0x60:
    case 0x80:
    case 0xE0: {
        int slot = operator_slots[low & 0x1F];
        if (slot < 0) return;
        write_operator(chip, low & 0xE0, slot + 2 * base, value);
        return;
    }
    default: break;
    }
    // The low nibble is the channel, so 0xA9-0xAF and the like are ignored; 0xBD counts only in
    // bank 0. A0 replaces the F-number's low 8 bits; B0 keys both operators as the B0 source and
    // sets block and the F-number's top two bits.
    if (low >= 0xA0 && low <= 0xC8) {
        int n = low & 0x0F;
        if (low == 0xBD) {
            if (bank == 0) write_rhythm(chip, value);
            return;
        }
        if (n > 8) return;
        int c = base + n;
        FmChannel* ch = &chip->channels[c];
        switch (low & 0xF0) {
        case 0xA0: frequency_update(chip, ch, (ch->block_fnum & ~0xFFu) | (uint32_t)value); return;
        case 0xB0:
            set_key(chip, c, 0, value & 0x20, FM_KEY_B0);
            set_key(chip, c, 1, value & 0x20, FM_KEY_B0);
            frequency_update(chip, ch, ((uint32_t)(value & 0x1F) << 8) | (ch->block_fnum & 0xFF));
            return;
        case 0xC0: write_connection(chip, c, value); return;
        }
        return;
    }
    switch (low) {
    // note_select is read only by frequency_update, so channels keep their key codes until their
    // frequency next changes.
    case 0x08: chip->note_select = (uint8_t)value; return;
    case 0x02:
    case 0x03:
    case 0x04:
        // Timers, their control and the status flags: the music system neither starts timers
        // nor reads the status, so they are not emulated.
        return;
    default: return;  // 0x01 and every register that selects nothing
    }
}

// A step size from a double, kept inside the 32-bit range for any clock and rate.
static uint32_t to_step(double v) {
    // The negated test also sends NaN, zero and negatives to 0.
    if (!(v > 0)) return 0;
    if (v >= 4294967295.0) return 0xFFFFFFFFu;
    return (uint32_t)v;
}

// calloc zeroes every field, and fm_chips and fm_chip_count are set before fm_chip_reset, which
// looks the chip up by number. step_scale is the chip's sample rate (clock / 288) over the output
// rate: clock 288000 and rate 1000 give 1, so phase_steps[512] = 512 * 4096 = 2097152. Rate 0
// makes every step 0.
int fm_chip_create(int count, int clock, int rate) {
    if (fm_chips || count <= 0) return -1;
    fm_build_tables();
    fm_chips = (FmChip*)std::calloc((size_t)count, sizeof(FmChip));
    if (!fm_chips) {
        fm_chip_count = 0;
        return -1;
    }
    fm_chip_count = count;
    for (int n = 0; n < count; n++) {
        FmChip* chip = &fm_chips[n];
        chip->clock = clock;
        chip->rate = rate;
        chip->step_scale = rate ? ((double)clock / 288.0) / rate : 0.0;
        for (int i = 0; i < 1024; i++) chip->phase_steps[i] = to_step((double)i * 64 * chip->step_scale * 64);
        chip->tremolo_step = to_step(262144.0 * chip->step_scale);
        chip->vibrato_step = to_step(16384.0 * chip->step_scale);
        chip->noise_step = to_step(65536.0 * chip->step_scale);
        chip->envelope_timer_step = to_step(65536.0 * chip->step_scale);
        chip->envelope_timer_period = 65536;
        fm_chip_reset(n);
    }
    return 0;
}

// fm_chips back to nullptr lets a later fm_chip_create succeed.
void fm_chip_destroy() {
    std::free(fm_chips);
    fm_chips = nullptr;
    fm_chip_count = 0;
}

FmChip* fm_chip_get(int chip) { return fm_chip_at(chip); }

// The noise register starts at 1. Zero writes key off B0 and rhythm and clear the operator
// registers, from 0xFF down and 0x1FF down to 0x120, so 0x105 and OPL3 mode keep their value.
// Envelopes are then forced off, because key_off only enters release.
void fm_chip_reset(int n) {
    FmChip* chip = fm_chip_get(n);
    if (!chip) return;
    chip->envelope_timer = 0;
    chip->envelope_counter = 0;
    chip->noise_register = 1;
    chip->note_select = 0;
    for (int reg = 0x01; reg <= 0x04; reg++) fm_set_register(chip, reg, 0);
    for (int reg = 0xFF; reg >= 0x20; reg--) fm_set_register(chip, reg, 0);
    for (int reg = 0x1FF; reg >= 0x120; reg--) fm_set_register(chip, reg, 0);
    for (FmChannel& ch : chip->channels) {
        for (FmOperator& op : ch.operators) {
            op.envelope_state = FM_ENV_OFF;
            op.attenuation = 511;
        }
    }
    chip->active_operators = 0;
}

// In OPL2 mode port 2 reaches bank 1 only for 5 (0x105, so OPL3 can be enabled); other values
// latch bank-0 addresses. Both data ports write the latched address.
int fm_chip_write(int n, int port, int value) {
    FmChip* chip = fm_chip_get(n);
    if (!chip) return 0;
    value &= 0xFF;
    switch (port) {
    case 0: chip->address = (uint32_t)value; break;
    case 2:
        if (chip->opl3_mode) chip->address = 0x100u + (uint32_t)value;
        else chip->address = value == 5 ? 0x105u : (uint32_t)value;
        break;
    case 1:
    case 3:
        if (fm_write_observer) fm_write_observer(n, (int)chip->address, value);
        fm_set_register(chip, (int)chip->address, value);
        break;
    default: break;
    }
    return 0;  // no timers, so no status bits
}

// Bit 8 chooses the address port, so outside OPL3 mode a bank-1 register other than 0x105 lands in
// bank 0: 0x1A0 writes 0xA0.
void fm_write(int reg, int value) {
    int bank = (reg >> 8) & 1;
    fm_chip_write(0, bank ? 2 : 0, reg & 0xFF);
    fm_chip_write(0, bank ? 3 : 1, value);
}
