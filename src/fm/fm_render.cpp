// The FM chip's frame renderer: oscillators, channels, rhythm section, mixing, envelopes, phases.
#include "fm/fm_chip.h"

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
  uint32_t index = ((op->phase & 0xFFFF0000u) + modulation) >> 16;
  return wave_level(op, env, index);
}

static inline uint32_t modulation_of(int32_t m) { return (uint32_t)m << 16; }

static void operator1_feedback(const FmChip* chip, FmOperator* op1, int32_t env) {
  int32_t f = op1->feedback_history[0] + op1->feedback_history[1];
  op1->feedback_history[0] = op1->feedback_history[1];
  op1->feedback_history[1] = 0;
  (void)chip;
  if (env < FM_SILENT_ENVELOPE) {
    uint32_t modulation = op1->feedback_shift ? (uint32_t)f << op1->feedback_shift : 0;
    op1->feedback_history[1] = operator_output(op1, env, modulation);
  }
}

static void compute_channel(FmChip* chip, int c) {
  FmChannel* ch = &chip->channels[c];
  FmOperator* op1 = &ch->operators[0];
  FmOperator* op2 = &ch->operators[1];
  chip->modulation_input_1 = 0;
  chip->modulation_input_2 = 0;
  operator1_feedback(chip, op1, envelope_value(chip, op1));
  if (op1->output_target == FM_TARGET_CHANNEL) chip->channel_accumulators[c] += op1->feedback_history[1];
  else chip->modulation_input_1 += op1->feedback_history[1];
  int32_t e2 = envelope_value(chip, op2);
  if (e2 < FM_SILENT_ENVELOPE)
    chip->channel_accumulators[c] += operator_output(op2, e2, modulation_of(chip->modulation_input_1));
}

static void compute_rhythm(FmChip* chip) {
  FmChannel* ch = chip->channels;
  int32_t* acc = chip->channel_accumulators;
  uint32_t noise = chip->noise_register & 1;

  // Bass drum: channel 6 as a two-operator voice whose modulator lags one frame; doubled.
  {
    FmOperator* op1 = &ch[6].operators[0];
    FmOperator* op2 = &ch[6].operators[1];
    chip->modulation_input_1 = 0;
    int32_t e1 = envelope_value(chip, op1);
    int32_t f = op1->feedback_history[0] + op1->feedback_history[1];
    op1->feedback_history[0] = op1->feedback_history[1];
    if (!op1->additive) chip->modulation_input_1 = op1->feedback_history[0];
    op1->feedback_history[1] = 0;
    if (e1 < FM_SILENT_ENVELOPE) {
      uint32_t modulation = op1->feedback_shift ? (uint32_t)f << op1->feedback_shift : 0;
      op1->feedback_history[1] = operator_output(op1, e1, modulation);
    }
    int32_t e2 = envelope_value(chip, op2);
    if (e2 < FM_SILENT_ENVELOPE)
      acc[6] += 2 * operator_output(op2, e2, modulation_of(chip->modulation_input_1));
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

static void envelope_tick(FmOperator* op, uint32_t c) {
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

static void advance_envelopes(FmChip* chip) {
  chip->envelope_timer += chip->envelope_timer_step;
  while (chip->envelope_timer >= chip->envelope_timer_period) {
    chip->envelope_timer -= chip->envelope_timer_period;
    chip->envelope_counter += 1;
    for (FmChannel& ch : chip->channels)
      for (FmOperator& op : ch.operators) envelope_tick(&op, chip->envelope_counter);
  }
}

static void advance_phases(FmChip* chip) {
  for (FmChannel& ch : chip->channels) {
    for (FmOperator& op : ch.operators) {
      if (op.vibrato) {
        uint32_t f = ch.block_fnum;
        int32_t d = vibrato_table[16 * ((f >> 7) & 7) + chip->vibrato_index];
        if (d != 0) {
          uint32_t f2 = f + (uint32_t)d;
          uint32_t block = (f2 >> 10) & 7;
          op.phase += (chip->phase_steps[f2 & 1023] >> (7 - block)) * op.multiple;
          continue;
        }
      }
      op.phase += op.phase_step;
    }
  }
}

static void advance_noise(FmChip* chip) {
  chip->noise_counter += chip->noise_step;
  uint32_t n = chip->noise_counter >> 16;
  chip->noise_counter &= 0xFFFF;
  for (uint32_t i = 0; i < n; i++) {
    if (chip->noise_register & 1) chip->noise_register ^= 0x800302;
    chip->noise_register >>= 1;
  }
}

static void advance_oscillators(FmChip* chip) {
  chip->tremolo_counter += chip->tremolo_step;
  if (chip->tremolo_counter >= 210u << 24) chip->tremolo_counter -= 210u << 24;
  uint32_t t = tremolo_table[chip->tremolo_counter >> 24];
  chip->tremolo_value = chip->tremolo_deep ? t : t >> 2;
  chip->vibrato_counter += chip->vibrato_step;
  chip->vibrato_index = ((chip->vibrato_counter >> 24) & 7) + chip->vibrato_deep;
}

static inline int16_t clamp16(int32_t v) {
  return (int16_t)(v < -32768 ? -32768 : v > 32767 ? 32767 : v);
}

static void render_frame(FmChip* chip, int16_t* out) {
  advance_oscillators(chip);
  for (int32_t& a : chip->channel_accumulators) a = 0;
  static const int first[6] = {0, 3, 1, 4, 2, 5};
  static const int last[9] = {9, 12, 10, 13, 11, 14, 15, 16, 17};
  for (int c : first) compute_channel(chip, c);
  if (chip->rhythm & 0x20) {
    compute_rhythm(chip);
  } else {
    for (int c = 6; c <= 8; c++) compute_channel(chip, c);
  }
  for (int c : last) compute_channel(chip, c);

  int32_t sum[4] = {0, 0, 0, 0};
  for (int c = 0; c < FM_CHANNELS; c++)
    for (int o = 0; o < 4; o++)
      sum[o] += (int32_t)((uint32_t)chip->channel_accumulators[c] & chip->output_masks[c][o]);
  out[0] = clamp16(sum[0] + sum[2]);
  out[1] = clamp16(sum[1] + sum[3]);

  advance_envelopes(chip);
  advance_phases(chip);
  advance_noise(chip);
}

void fm_chip_render(int n, int16_t* out, int frames) {
  FmChip* chip = fm_chip_get(n);
  if (!out || frames <= 0) return;
  if (!chip) {
    for (int i = 0; i < 2 * frames; i++) out[i] = 0;
    return;
  }
  for (int i = 0; i < frames; i++) render_frame(chip, out + 2 * i);
}
