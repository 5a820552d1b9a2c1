// The FM chip's frame renderer: oscillators, channels, rhythm section, mixing, envelopes, phases.
#include "fm/fm_chip.h"
#include "fm/fm_chips.h"

// Operator output from the level offset worked out before the frame (see refresh_level): the
// padded level table reads 0 for a silent operator and for a silent wave entry alike, so one
// look-up replaces the range checks.
static inline int32_t fast_output(const FmOperator* op, uint32_t index) {
    return fm_levels_padded[op->level_offset + wave_tables[op->waveform_offset + (index & 1023)]];
}

// One two-operator channel; returns its output for this frame and moves both phases on (the
// phase step comes after the frame's envelope step, but neither depends on the other). Every
// field is read into locals first, so the stores cannot force reloads.
static inline int32_t compute_channel(FmChannel* ch) {
    FmOperator* op1 = &ch->operators[0];
    FmOperator* op2 = &ch->operators[1];
    int32_t h0 = op1->feedback_history[0];
    int32_t h1 = op1->feedback_history[1];
    uint32_t phase1 = op1->phase, phase2 = op2->phase;
    uint32_t feedback = op1->feedback_shift ? (uint32_t)(h0 + h1) << op1->feedback_shift : 0;
    // Only bits 16-25 of the sum are used, so a logical shift serves as well as an arithmetic one.
    int32_t o1 = fast_output(op1, ((phase1 & 0xFFFF0000u) + feedback) >> 16);
    op1->feedback_history[0] = h1;
    op1->feedback_history[1] = o1;
    int32_t modulation = 0;  // operator 2's modulation input
    int32_t out = 0;
    if (op1->output_target == FM_TARGET_CHANNEL) out = o1;
    else modulation = o1;
    out += fast_output(op2, (phase2 >> 16) + (uint32_t)modulation);
    op1->phase = phase1 + op1->frame_step;
    op2->phase = phase2 + op2->frame_step;
    return out;
}

// The rhythm section in place of channels 6-8. A silent instrument reads 0 from the padded
// level table, so it adds nothing, as it should.
static void compute_rhythm(FmChip* chip) {
    FmChannel* ch = chip->channels;
    int32_t* acc = chip->channel_accumulators;
    uint32_t noise = chip->noise_register & 1;

    // Bass drum: channel 6 as a two-operator voice whose modulator lags one frame; doubled.
    {
        FmOperator* op1 = &ch[6].operators[0];
        const FmOperator* op2 = &ch[6].operators[1];
        int32_t h0 = op1->feedback_history[0];
        int32_t h1 = op1->feedback_history[1];
        uint32_t feedback = op1->feedback_shift ? (uint32_t)(h0 + h1) << op1->feedback_shift : 0;
        int32_t modulation = op1->additive ? 0 : h1;  // the previous frame's output
        op1->feedback_history[0] = h1;
        op1->feedback_history[1] = fast_output(op1, ((op1->phase & 0xFFFF0000u) + feedback) >> 16);
        acc[6] += 2 * fast_output(op2, (op2->phase >> 16) + (uint32_t)modulation);
    }

    uint32_t p7 = (ch[7].operators[0].phase >> 16) & 1023;
    uint32_t p8 = (ch[8].operators[1].phase >> 16) & 1023;
    uint32_t r1 = (((p7 >> 2) ^ (p7 >> 7)) | (p7 >> 3)) & 1;
    uint32_t r2 = ((p8 >> 3) ^ (p8 >> 5)) & 1;

    // High hat: channel 7 operator 1.
    {
        uint32_t i = r1 ? 0x234 : 0xD0;
        if (r2) i = 0x234;
        if (i & 0x200) {
            if (noise) i = 0x2D0;
        } else {
            if (noise) i = 0x34;
        }
        acc[7] += 2 * fast_output(&ch[7].operators[0], i);
    }
    // Snare drum: channel 7 operator 2.
    {
        uint32_t i = (p7 & 0x100) ? 0x200 : 0x100;
        if (noise) i ^= 0x100;
        acc[7] += 2 * fast_output(&ch[7].operators[1], i);
    }
    // Tom-tom: channel 8 operator 1, its own phase only.
    acc[8] += 2 * fast_output(&ch[8].operators[0], ch[8].operators[0].phase >> 16);
    // Top cymbal: channel 8 operator 2.
    acc[8] += 2 * fast_output(&ch[8].operators[1], (r1 | r2) ? 0x300 : 0x100);
}

static inline void envelope_tick(FmOperator* op, uint32_t c) {
    switch (op->envelope_state) {
    case FM_ENV_ATTACK:
        if ((c & op->attack_mask) == 0) {
            int32_t inc = increment_rows[op->attack_row + ((c >> op->attack_shift) & 7)];
            op->attenuation += (~op->attenuation * inc) >> 3;
            if (op->attenuation <= 0) {
                op->attenuation = 0;
                op->envelope_state = FM_ENV_DECAY;
            }
        }
        break;
    case FM_ENV_DECAY:
        if ((c & op->decay_mask) == 0) {
            op->attenuation += increment_rows[op->decay_row + ((c >> op->decay_shift) & 7)];
            if (op->attenuation >= op->sustain_level) op->envelope_state = FM_ENV_SUSTAIN;
        }
        break;
    case FM_ENV_SUSTAIN:
        if (op->sustaining) break;
        if ((c & op->release_mask) == 0) {
            op->attenuation += increment_rows[op->release_row + ((c >> op->release_shift) & 7)];
            if (op->attenuation > 511) op->attenuation = 511;
        }
        break;
    case FM_ENV_RELEASE:
        if ((c & op->release_mask) == 0) {
            op->attenuation += increment_rows[op->release_row + ((c >> op->release_shift) & 7)];
            if (op->attenuation >= 511) {
                op->attenuation = 511;
                op->envelope_state = FM_ENV_OFF;
            }
        }
        break;
    default: break;
    }
}

// The counter mask of the operator's current envelope stage: the stage acts at envelope ticks
// whose counter value c has (c & mask) == 0.
static inline uint32_t stage_mask(const FmOperator* op) {
    switch (op->envelope_state) {
    case FM_ENV_ATTACK: return op->attack_mask;
    case FM_ENV_DECAY: return op->decay_mask;
    default: return op->release_mask;
    }
}

// True when no envelope tick can change the operator any more until the next register write:
// off, sustaining, a percussive sustain at the floor, or a stage whose row adds nothing.
static inline bool envelope_holds(const FmOperator* op) {
    const uint32_t still = 14 * 8;  // the row of zero increments
    switch (op->envelope_state) {
    case FM_ENV_ATTACK: return op->attack_row == still && op->attenuation > 0;
    case FM_ENV_DECAY: return op->decay_row == still && op->attenuation < op->sustain_level;
    case FM_ENV_SUSTAIN: return op->sustaining || op->attenuation == 511 || op->release_row == still;
    case FM_ENV_RELEASE: return op->release_row == still && op->attenuation < 511;
    default: return true;
    }
}

static inline bool audible(const FmOperator* op) { return op->base_level + op->attenuation < FM_SILENT_ENVELOPE; }

// The operator's envelope value with this tremolo value, times 16 (where its row of the level
// table starts), or FM_WAVE_SILENT when it cannot sound. It changes only with the tremolo
// value, an envelope step or a register write, so it is worked out then, not every frame.
static inline void refresh_level(FmOperator* op, uint32_t tremolo) {
    int32_t env = op->base_level + op->attenuation + (int32_t)(tremolo & op->tremolo_mask);
    op->level_offset = env < FM_SILENT_ENVELOPE ? (uint32_t)env * 16 : (uint32_t)FM_WAVE_SILENT;
}

static void refresh_levels(FmChip* chip) {
    for (FmChannel& ch : chip->channels) {
        refresh_level(&ch.operators[0], chip->tremolo_value);
        refresh_level(&ch.operators[1], chip->tremolo_value);
    }
    chip->levels_tremolo = chip->tremolo_value;
}

static inline void set_bit(uint64_t* mask, int slot, bool on) {
    *mask = on ? *mask | (1ull << slot) : *mask & ~(1ull << slot);
}

// Wrap-safe "counter value a comes before b" (the envelope counter wraps after about a day).
static inline bool tick_before(uint32_t a, uint32_t b) { return (int32_t)(a - b) < 0; }

// Runs one busy operator's envelope through every tick up to `now` at which its stage acts.
// Skipping straight from one acting tick to the next is the whole trick: with the slow rates
// of most instruments a stage acts once in dozens or thousands of ticks, and a tick at which it
// does not act changes nothing. Operators do not affect each other's envelopes, so each one
// can run through its ticks on its own.
static void catch_up_envelope(FmChip* chip, int slot, uint32_t now) {
    FmOperator* op = &chip->channels[slot >> 1].operators[slot & 1];
    uint32_t c = op->next_envelope_tick;
    while (!tick_before(now, c)) {
        envelope_tick(op, c);
        if (envelope_holds(op)) {
            chip->envelope_busy &= ~(1ull << slot);
            if (op->envelope_state == FM_ENV_OFF) chip->active_operators &= ~(1ull << slot);
            break;
        }
        c = (c | stage_mask(op)) + 1;  // the stage's next acting tick
    }
    op->next_envelope_tick = c;
    set_bit(&chip->audible_operators, slot, audible(op));
    refresh_level(op, chip->levels_tremolo);
}

// The earliest next acting tick of the busy envelopes.
static void find_next_envelope_tick(FmChip* chip) {
    uint64_t bits = chip->envelope_busy;
    if (!bits) return;
    int slot = __builtin_ctzll(bits);
    uint32_t next = chip->channels[slot >> 1].operators[slot & 1].next_envelope_tick;
    for (bits &= bits - 1; bits; bits &= bits - 1) {
        slot = __builtin_ctzll(bits);
        uint32_t t = chip->channels[slot >> 1].operators[slot & 1].next_envelope_tick;
        if (tick_before(t, next)) next = t;
    }
    chip->next_envelope_tick = next;
}

static inline void advance_envelopes(FmChip* chip) {
    uint32_t timer = chip->envelope_timer + chip->envelope_timer_step;
    uint32_t ticks = 0;
    if (chip->envelope_timer_period == 65536) {
        ticks = timer >> 16;
        timer &= 0xFFFF;
    } else {
        while (timer >= chip->envelope_timer_period) {
            timer -= chip->envelope_timer_period;
            ticks++;
        }
    }
    chip->envelope_timer = timer;
    uint32_t now = chip->envelope_counter + ticks;
    chip->envelope_counter = now;
    // Most frames reach no acting tick of any envelope and end here.
    if (!chip->envelope_busy || tick_before(now, chip->next_envelope_tick)) return;
    // Catch up the envelopes that are due and find the next acting tick in the same pass.
    uint32_t next = now + 0x7FFFFFFFu;  // later than any acting tick can be
    for (uint64_t bits = chip->envelope_busy; bits; bits &= bits - 1) {
        int slot = __builtin_ctzll(bits);
        const FmOperator* op = &chip->channels[slot >> 1].operators[slot & 1];
        if (!tick_before(now, op->next_envelope_tick)) catch_up_envelope(chip, slot, now);
        if (tick_before(op->next_envelope_tick, next) && (chip->envelope_busy >> slot) & 1)
            next = op->next_envelope_tick;
    }
    chip->next_envelope_tick = next;
}

static inline uint32_t phase_increment(const FmChip* chip, const FmChannel& ch, const FmOperator& op) {
    if (op.vibrato) {
        uint32_t f = ch.block_fnum;
        int32_t d = vibrato_table[16 * ((f >> 7) & 7) + chip->vibrato_index];
        if (d != 0) {
            uint32_t f2 = f + (uint32_t)d;
            uint32_t block = (f2 >> 10) & 7;
            return (chip->phase_steps[f2 & 1023] >> (7 - block)) * op.multiple;
        }
    }
    return op.phase_step;
}

// The phase increments depend only on registers and the vibrato index, so they are worked out
// again only when one of those changes; the same goes for which envelopes still move, when
// they next act and which operators can be heard.
static void prepare_steps(FmChip* chip) {
    uint64_t busy = 0, loud = 0;
    uint32_t now = chip->envelope_counter;
    for (int c = 0; c < FM_CHANNELS; c++) {
        FmChannel& ch = chip->channels[c];
        for (int o = 0; o < 2; o++) {
            FmOperator& op = ch.operators[o];
            int slot = 2 * c + o;
            op.frame_step = phase_increment(chip, ch, op);
            if (!envelope_holds(&op)) {
                busy |= 1ull << slot;
                op.next_envelope_tick = (now | stage_mask(&op)) + 1;
            }
            if (op.envelope_state != FM_ENV_OFF && audible(&op)) loud |= 1ull << slot;
        }
    }
    chip->envelope_busy = busy;
    chip->audible_operators = loud;
    find_next_envelope_tick(chip);
    refresh_levels(chip);
    chip->mix_mono = 1;
    for (int c = 0; c < FM_CHANNELS; c++)
        if (chip->left_gain[c] != chip->right_gain[c]) chip->mix_mono = 0;
    chip->steps_vibrato_index = chip->vibrato_index;
    chip->steps_dirty = 0;
}

static inline void advance_phases(FmChip* chip) {
    for (FmChannel& ch : chip->channels) {
        ch.operators[0].phase += ch.operators[0].frame_step;
        ch.operators[1].phase += ch.operators[1].frame_step;
    }
}

// While every operator is off, only the phases of channel 7 operator 1 and channel 8 operator 2
// matter: the rhythm section reads them whether they sound or not. Any other off operator's
// phase is restarted by its next key-on before anything can hear it.
static inline void advance_rhythm_phases(FmChip* chip) {
    FmOperator& high_hat = chip->channels[7].operators[0];
    FmOperator& cymbal = chip->channels[8].operators[1];
    high_hat.phase += high_hat.frame_step;
    cymbal.phase += cymbal.frame_step;
}

static inline void advance_noise(FmChip* chip) {
    chip->noise_counter += chip->noise_step;
    uint32_t n = chip->noise_counter >> 16;
    chip->noise_counter &= 0xFFFF;
    uint32_t r = chip->noise_register;
    // Several steps at once: what k steps XOR in depends only on the register's low k bits.
    for (; n >= 8; n -= 8) r = (r >> 8) ^ fm_noise_steps[7][r & 0xFF];
    if (n) r = (r >> n) ^ fm_noise_steps[n - 1][r & ((1u << n) - 1)];
    chip->noise_register = r;
}

static inline void advance_oscillators(FmChip* chip) {
    chip->tremolo_counter += chip->tremolo_step;
    // At any sane rate the counter is below twice the period here, so this is a subtraction;
    // the remainder keeps the table index in range for absurd rates too.
    if (chip->tremolo_counter >= 210u << 24) chip->tremolo_counter %= 210u << 24;
    uint32_t tremolo = tremolo_table[chip->tremolo_counter >> 24];
    chip->tremolo_value = chip->tremolo_deep ? tremolo : tremolo >> 2;
    chip->vibrato_counter += chip->vibrato_step;
    chip->vibrato_index = ((chip->vibrato_counter >> 24) & 7) + chip->vibrato_deep;
}

static inline int16_t clamp16(int32_t v) { return (int16_t)(v < -32768 ? -32768 : v > 32767 ? 32767 : v); }

// A silent operator 1 still moves its feedback history along.
static inline void shift_history(FmOperator* op1) {
    op1->feedback_history[0] = op1->feedback_history[1];
    op1->feedback_history[1] = 0;
}

// Left and right sums of the frame: outputs A and C go left, B and D right. A mask is all ones
// or zero, so the masked sums equal the channel's output times its count of outputs per side.
// When every channel reaches both sides equally (as the music system sets them), one sum
// serves for both.
template <bool Mono>
struct FrameMix {
    int32_t left = 0, right = 0;
    void add(const FmChip* chip, int c, int32_t v) {
        left += v * chip->left_gain[c];
        if (!Mono) right += v * chip->right_gain[c];
    }
    int32_t right_sum() const { return Mono ? left : right; }
};

static inline void advance_channel_phases(FmChannel* ch) {
    ch->operators[0].phase += ch->operators[0].frame_step;
    ch->operators[1].phase += ch->operators[1].frame_step;
}

// A channel neither of whose operators can be heard this frame only moves its history and
// its phases along.
template <bool Mono>
static inline void mix_channel(FmChip* chip, int c, uint64_t audible, FrameMix<Mono>* mix) {
    FmChannel* ch = &chip->channels[c];
    if ((audible >> (2 * c)) & 3) {
        mix->add(chip, c, compute_channel(ch));
    } else {
        shift_history(&ch->operators[0]);
        advance_channel_phases(ch);
    }
}

// The channels of a frame in their fixed order, mixed; phases move on as they go.
template <bool Mono>
static inline void mix_frame(FmChip* chip, uint64_t audible, int16_t* out) {
    FrameMix<Mono> mix;
    mix_channel(chip, 0, audible, &mix);
    mix_channel(chip, 3, audible, &mix);
    mix_channel(chip, 1, audible, &mix);
    mix_channel(chip, 4, audible, &mix);
    mix_channel(chip, 2, audible, &mix);
    mix_channel(chip, 5, audible, &mix);
    if (chip->rhythm & 0x20) {
        int32_t* acc = chip->channel_accumulators;
        acc[6] = acc[7] = acc[8] = 0;
        compute_rhythm(chip);
        for (int c = 6; c <= 8; c++) {
            mix.add(chip, c, acc[c]);
            advance_channel_phases(&chip->channels[c]);
        }
    } else {
        mix_channel(chip, 6, audible, &mix);
        mix_channel(chip, 7, audible, &mix);
        mix_channel(chip, 8, audible, &mix);
    }
    mix_channel(chip, 9, audible, &mix);
    mix_channel(chip, 12, audible, &mix);
    mix_channel(chip, 10, audible, &mix);
    mix_channel(chip, 13, audible, &mix);
    mix_channel(chip, 11, audible, &mix);
    mix_channel(chip, 14, audible, &mix);
    mix_channel(chip, 15, audible, &mix);
    mix_channel(chip, 16, audible, &mix);
    mix_channel(chip, 17, audible, &mix);
    out[0] = clamp16(mix.left);
    out[1] = clamp16(mix.right_sum());
}

static inline void render_frame(FmChip* chip, int16_t* out) {
    advance_oscillators(chip);
    if (chip->steps_dirty || chip->vibrato_index != chip->steps_vibrato_index) prepare_steps(chip);
    uint64_t audible = chip->audible_operators;
    if (audible == 0) {
        // No operator can be heard: the frame is silent and only the histories move.
        bool rhythm = chip->rhythm & 0x20;
        if (chip->history_frames) {
            for (int c = 0; c < FM_CHANNELS; c++)
                if (!rhythm || (c != 7 && c != 8)) shift_history(&chip->channels[c].operators[0]);
            if (!rhythm) chip->history_frames--;  // drums leave channels 7 and 8 alone
        }
        out[0] = 0;
        out[1] = 0;
        advance_envelopes(chip);
        if (chip->active_operators) advance_phases(chip);
        else advance_rhythm_phases(chip);
        advance_noise(chip);
        return;
    }

    chip->history_frames = 2;
    if (chip->tremolo_value != chip->levels_tremolo) refresh_levels(chip);
    if (chip->mix_mono) mix_frame<true>(chip, audible, out);
    else mix_frame<false>(chip, audible, out);
    advance_envelopes(chip);
    advance_noise(chip);
}

void fm_chip_render(int n, int16_t* out, int frames) {
    FmChip* chip = fm_chip_at(n);
    if (!out || frames <= 0) return;
    if (!chip) {
        for (int i = 0; i < 2 * frames; i++) out[i] = 0;
        return;
    }
    for (int i = 0; i < frames; i++) render_frame(chip, out + 2 * i);
}
