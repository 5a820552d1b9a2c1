// The FM chip's frame renderer: oscillators, channels, rhythm section, mixing, envelopes, phases.
#include "fm/fm_chip.h"
#include "fm/fm_chips.h"

// The envelope value of an operator for this frame; FM_SILENT_ENVELOPE or more means silent.
static inline int32_t envelope_value(const FmChip* chip, const FmOperator* op) {
  return op->base_level + op->attenuation + (int32_t)(chip->tremolo_value & op->tremolo_mask);
}

// Level of waveform entry i at envelope value env (env below FM_SILENT_ENVELOPE).
static inline int32_t wave_level(const FmOperator* op, int32_t env, uint32_t i) {
  uint32_t p = (uint32_t)env * 16 + wave_tables[op->waveform_offset + (i & 1023)];
  return p < FM_LEVEL_TABLE_SIZE ? level_table[p] : 0;
}

// Operator output with its phase moved by `modulation`, a 16.16 fraction of the wave.
static inline int32_t operator_output(const FmOperator* op, int32_t env, uint32_t modulation) {
  // Only bits 16-25 are used, so a logical shift gives the same index as an arithmetic one.
  uint32_t index = ((op->phase & 0xFFFF0000u) + modulation) >> 16;
  return wave_level(op, env, index);
}

static inline uint32_t modulation_of(int32_t m) { return (uint32_t)m << 16; }

// One two-operator channel; returns its output for this frame. Everything is read into locals
// first, so the stores to the feedback history cannot force reloads.
static inline int32_t compute_channel(FmChannel* ch, uint32_t tremolo) {
  FmOperator* op1 = &ch->operators[0];
  const FmOperator* op2 = &ch->operators[1];
  int32_t h0 = op1->feedback_history[0];
  int32_t h1 = op1->feedback_history[1];
  int32_t e1 = op1->base_level + op1->attenuation + (int32_t)(tremolo & op1->tremolo_mask);
  int32_t e2 = op2->base_level + op2->attenuation + (int32_t)(tremolo & op2->tremolo_mask);
  int32_t o1 = 0;
  if (e1 < FM_SILENT_ENVELOPE) {
    uint32_t modulation = op1->feedback_shift ? (uint32_t)(h0 + h1) << op1->feedback_shift : 0;
    o1 = operator_output(op1, e1, modulation);
  }
  op1->feedback_history[0] = h1;
  op1->feedback_history[1] = o1;
  int32_t modulation = 0;  // operator 2's modulation input
  int32_t out = 0;
  if (op1->output_target == FM_TARGET_CHANNEL) out = o1;
  else modulation = o1;
  if (e2 < FM_SILENT_ENVELOPE) out += operator_output(op2, e2, modulation_of(modulation));
  return out;
}

static void compute_rhythm(FmChip* chip) {
  FmChannel* ch = chip->channels;
  int32_t* acc = chip->channel_accumulators;
  uint32_t noise = chip->noise_register & 1;

  // Bass drum: channel 6 as a two-operator voice whose modulator lags one frame; doubled.
  {
    FmOperator* op1 = &ch[6].operators[0];
    FmOperator* op2 = &ch[6].operators[1];
    int32_t modulation = 0;
    int32_t e1 = envelope_value(chip, op1);
    int32_t f = op1->feedback_history[0] + op1->feedback_history[1];
    op1->feedback_history[0] = op1->feedback_history[1];
    if (!op1->additive) modulation = op1->feedback_history[0];
    op1->feedback_history[1] = 0;
    if (e1 < FM_SILENT_ENVELOPE) {
      uint32_t feedback = op1->feedback_shift ? (uint32_t)f << op1->feedback_shift : 0;
      op1->feedback_history[1] = operator_output(op1, e1, feedback);
    }
    int32_t e2 = envelope_value(chip, op2);
    if (e2 < FM_SILENT_ENVELOPE)
      acc[6] += 2 * operator_output(op2, e2, modulation_of(modulation));
  }

  uint32_t p7 = (ch[7].operators[0].phase >> 16) & 1023;
  uint32_t p8 = (ch[8].operators[1].phase >> 16) & 1023;
  uint32_t r1 = (((p7 >> 2) ^ (p7 >> 7)) | (p7 >> 3)) & 1;
  uint32_t r2 = ((p8 >> 3) ^ (p8 >> 5)) & 1;

  // High hat: channel 7 operator 1.
  {
    const FmOperator* op = &ch[7].operators[0];
    int32_t e = envelope_value(chip, op);
    if (e < FM_SILENT_ENVELOPE) {
      uint32_t i = r1 ? 0x234 : 0xD0;
      if (r2) i = 0x234;
      if (i & 0x200) {
        if (noise) i = 0x2D0;
      } else {
        if (noise) i = 0x34;
      }
      acc[7] += 2 * wave_level(op, e, i);
    }
  }
  // Snare drum: channel 7 operator 2.
  {
    const FmOperator* op = &ch[7].operators[1];
    int32_t e = envelope_value(chip, op);
    if (e < FM_SILENT_ENVELOPE) {
      uint32_t i = (p7 & 0x100) ? 0x200 : 0x100;
      if (noise) i ^= 0x100;
      acc[7] += 2 * wave_level(op, e, i);
    }
  }
  // Tom-tom: channel 8 operator 1, its own phase only.
  {
    const FmOperator* op = &ch[8].operators[0];
    int32_t e = envelope_value(chip, op);
    if (e < FM_SILENT_ENVELOPE) acc[8] += 2 * operator_output(op, e, 0);
  }
  // Top cymbal: channel 8 operator 2.
  {
    const FmOperator* op = &ch[8].operators[1];
    int32_t e = envelope_value(chip, op);
    if (e < FM_SILENT_ENVELOPE) {
      uint32_t i = (r1 | r2) ? 0x300 : 0x100;
      acc[8] += 2 * wave_level(op, e, i);
    }
  }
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
    default:
      break;
  }
}

// Envelope ticks of this frame. Operators do not affect each other's envelopes, so each busy
// operator runs through all of the frame's ticks in turn; off and held operators have nothing
// to do.
static void tick_busy_envelopes(FmChip* chip, uint32_t first, uint32_t ticks) {
  uint64_t bits = chip->envelope_busy;
  while (bits) {
    int slot = __builtin_ctzll(bits);
    bits &= bits - 1;
    FmOperator* op = &chip->channels[slot >> 1].operators[slot & 1];
    for (uint32_t t = 0; t < ticks; t++) envelope_tick(op, first + t);
    if (op->envelope_state == FM_ENV_OFF) {
      chip->active_operators &= ~(1ull << slot);
      chip->envelope_busy &= ~(1ull << slot);
    } else if (op->envelope_state == FM_ENV_SUSTAIN && op->sustaining) {
      chip->envelope_busy &= ~(1ull << slot);
    }
  }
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
  uint32_t first = chip->envelope_counter + 1;
  chip->envelope_counter += ticks;
  if (ticks && chip->envelope_busy) tick_busy_envelopes(chip, first, ticks);
}

static inline uint32_t phase_increment(const FmChip* chip, const FmChannel& ch,
                                       const FmOperator& op) {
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
// again only when one of those changes; the same goes for which envelopes still move.
static void prepare_steps(FmChip* chip) {
  uint64_t busy = 0;
  for (int c = 0; c < FM_CHANNELS; c++) {
    FmChannel& ch = chip->channels[c];
    for (int o = 0; o < 2; o++) {
      FmOperator& op = ch.operators[o];
      op.frame_step = phase_increment(chip, ch, op);
      bool held = op.envelope_state == FM_ENV_SUSTAIN && op.sustaining;
      if (op.envelope_state != FM_ENV_OFF && !held) busy |= 1ull << (2 * c + o);
    }
  }
  chip->envelope_busy = busy;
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
  // Bit 0 set: XOR with 0x800302, then shift; 0x800302 has bit 0 clear, so shift first.
  for (uint32_t i = 0; i < n; i++) r = (r >> 1) ^ ((0u - (r & 1)) & (0x800302u >> 1));
  chip->noise_register = r;
}

// The tremolo value itself is looked up only for frames in which something sounds.
static inline void advance_oscillators(FmChip* chip) {
  chip->tremolo_counter += chip->tremolo_step;
  // At any sane rate the counter is below twice the period here, so this is a subtraction;
  // the remainder keeps the table index in range for absurd rates too.
  if (chip->tremolo_counter >= 210u << 24) chip->tremolo_counter %= 210u << 24;
  chip->vibrato_counter += chip->vibrato_step;
  chip->vibrato_index = ((chip->vibrato_counter >> 24) & 7) + chip->vibrato_deep;
}

static inline int16_t clamp16(int32_t v) {
  return (int16_t)(v < -32768 ? -32768 : v > 32767 ? 32767 : v);
}

// A silent operator 1 still moves its feedback history along.
static inline void shift_history(FmOperator* op1) {
  op1->feedback_history[0] = op1->feedback_history[1];
  op1->feedback_history[1] = 0;
}

// Left and right sums of the frame: outputs A and C go left, B and D right. A mask is all ones
// or zero, so the masked sums equal the channel's output times its count of outputs per side.
struct FrameMix {
  int32_t left = 0, right = 0;
  void add(const FmChip* chip, int c, int32_t v) {
    left += v * chip->left_gain[c];
    right += v * chip->right_gain[c];
  }
};

static inline void compute_channel_if_active(FmChip* chip, int c, uint64_t active, FrameMix* mix,
                                             uint32_t tremolo) {
  if ((active >> (2 * c)) & 3) {
    int32_t v = compute_channel(&chip->channels[c], tremolo);
    chip->channel_accumulators[c] = v;
    mix->add(chip, c, v);
  } else {
    shift_history(&chip->channels[c].operators[0]);
  }
}

static inline void render_frame(FmChip* chip, int16_t* out) {
  advance_oscillators(chip);
  if (chip->steps_dirty || chip->vibrato_index != chip->steps_vibrato_index) prepare_steps(chip);
  uint64_t active = chip->active_operators;
  bool rhythm = chip->rhythm & 0x20;
  if (active == 0) {
    // Every operator is off: the frame is silent and only the histories move.
    if (chip->history_frames) {
      for (int32_t& a : chip->channel_accumulators) a = 0;
      for (int c = 0; c < FM_CHANNELS; c++)
        if (!rhythm || (c != 7 && c != 8)) shift_history(&chip->channels[c].operators[0]);
      if (!rhythm) chip->history_frames--;  // drums leave channels 7 and 8 alone
    }
    out[0] = 0;
    out[1] = 0;
    advance_envelopes(chip);
    advance_rhythm_phases(chip);
    advance_noise(chip);
    return;
  }

  chip->history_frames = 2;
  uint32_t tremolo = tremolo_table[chip->tremolo_counter >> 24];
  if (!chip->tremolo_deep) tremolo >>= 2;
  chip->tremolo_value = tremolo;
  for (int32_t& a : chip->channel_accumulators) a = 0;
  FrameMix mix;
  compute_channel_if_active(chip, 0, active, &mix, tremolo);
  compute_channel_if_active(chip, 3, active, &mix, tremolo);
  compute_channel_if_active(chip, 1, active, &mix, tremolo);
  compute_channel_if_active(chip, 4, active, &mix, tremolo);
  compute_channel_if_active(chip, 2, active, &mix, tremolo);
  compute_channel_if_active(chip, 5, active, &mix, tremolo);
  if (rhythm) {
    compute_rhythm(chip);
    for (int c = 6; c <= 8; c++) mix.add(chip, c, chip->channel_accumulators[c]);
  } else {
    compute_channel_if_active(chip, 6, active, &mix, tremolo);
    compute_channel_if_active(chip, 7, active, &mix, tremolo);
    compute_channel_if_active(chip, 8, active, &mix, tremolo);
  }
  compute_channel_if_active(chip, 9, active, &mix, tremolo);
  compute_channel_if_active(chip, 12, active, &mix, tremolo);
  compute_channel_if_active(chip, 10, active, &mix, tremolo);
  compute_channel_if_active(chip, 13, active, &mix, tremolo);
  compute_channel_if_active(chip, 11, active, &mix, tremolo);
  compute_channel_if_active(chip, 14, active, &mix, tremolo);
  compute_channel_if_active(chip, 15, active, &mix, tremolo);
  compute_channel_if_active(chip, 16, active, &mix, tremolo);
  compute_channel_if_active(chip, 17, active, &mix, tremolo);

  out[0] = clamp16(mix.left);
  out[1] = clamp16(mix.right);
  advance_envelopes(chip);
  advance_phases(chip);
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
