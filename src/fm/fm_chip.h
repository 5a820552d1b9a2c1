// The emulated OPL3 FM chip: state records, register interface, frame renderer and shared tables.
#pragma once

#include <cstdint>

// Envelope states of an operator; the order matters (a key-off releases states above release).
enum FmEnvelopeState : uint8_t {
    FM_ENV_OFF = 0,
    FM_ENV_RELEASE = 1,
    FM_ENV_SUSTAIN = 2,
    FM_ENV_DECAY = 3,
    FM_ENV_ATTACK = 4,
};

// Where an operator's output goes: operator 2's modulation input or the channel's accumulator.
enum FmOutputTarget : uint8_t {
    FM_TARGET_MODULATION = 0,
    FM_TARGET_CHANNEL = 1,
};

// Key sources: a key-on through B0 and a key-on through the rhythm register.
enum : uint8_t {
    FM_KEY_B0 = 1,
    FM_KEY_RHYTHM = 2,
};

enum : int {
    FM_LEVEL_TABLE_SIZE = 13 * 512,  // 6656; a wave entry this large means silence
    FM_WAVE_SILENT = 6656,
    FM_SILENT_ENVELOPE = 416,  // an envelope value this large gives no output
    FM_CHANNELS = 18,
};

struct FmOperator {
    // Phase generator.
    uint32_t phase;       // waveform index is bits 16-25; an off operator's may stand still
    uint32_t phase_step;  // base_step * multiple
    uint32_t frame_step;  // what the phase generator adds: phase_step, or the vibrato step
    // Envelope.
    int32_t attenuation;  // 0 loudest .. 511 silent
    int32_t base_level;   // total_level + (ksl_base >> ksl_shift)
    uint32_t tremolo_mask;
    uint8_t envelope_state;   // FmEnvelopeState
    uint8_t key;              // FM_KEY_B0 | FM_KEY_RHYTHM
    uint8_t waveform;         // 0..7
    uint8_t output_target;    // FmOutputTarget (operator 1 only; operator 2 always the channel)
    int32_t waveform_offset;  // waveform * 1024
    // Renderer bookkeeping: envelope value * 16 for the current tremolo value, or FM_WAVE_SILENT
    // when the operator cannot sound (kept up to date by the renderer, see fm_render.cpp).
    uint32_t level_offset;
    // Operator 1 only (kept beside the other values each frame reads).
    int32_t feedback_shift;       // 0, or 8..14
    int32_t feedback_history[2];  // the last two outputs
    uint8_t additive;             // connection bit of C0

    // Register-derived values.
    uint8_t multiple;    // in halves of the frequency
    uint8_t ksr_shift;   // 0 or 2
    uint8_t sustaining;  // envelope type: hold at the sustain level while keyed
    uint8_t vibrato;
    uint8_t ksl_shift;                              // 31 (no key scaling), 2, 1 or 0
    int32_t total_level;                            // TL * 4
    int32_t attack_rate, decay_rate, release_rate;  // 0 or 16 + 4 * R
    int32_t sustain_level;
    int32_t rate_key_scale;  // key_code >> ksr_shift, as last computed

    // Envelope tick parameters; rows are offsets into increment_rows (row * 8).
    uint32_t attack_mask, attack_shift, attack_row;
    uint32_t decay_mask, decay_shift, decay_row;
    uint32_t release_mask, release_shift, release_row;
    // Renderer bookkeeping: the envelope counter value of the next tick at which this operator's
    // envelope stage acts (meaningful while the chip counts it among its busy envelopes).
    uint32_t next_envelope_tick;
};

struct FmChannel {
    uint32_t block_fnum;  // block in bits 10-12, F-number in bits 0-9
    uint32_t base_step;   // phase_steps[F-number] >> (7 - block)
    int32_t ksl_base;
    int32_t key_code;         // block * 2 + one F-number bit
    FmOperator operators[2];  // [0] operator 1 (modulator), [1] operator 2 (carrier)
};

struct FmChip {
    FmChannel channels[FM_CHANNELS];  // channel n of bank b is entry 9 * b + n

    uint32_t address;                       // 9-bit register number latched by the address ports
    uint8_t opl3_mode;                      // bit 0 of register 0x105
    uint8_t note_select;                    // last value of register 0x08
    uint8_t rhythm;                         // bits 0-5 of 0xBD
    uint8_t tremolo_deep;                   // bit 7 of 0xBD
    uint32_t vibrato_deep;                  // 0 or 8
    uint32_t output_masks[FM_CHANNELS][4];  // outputs A, B, C, D: all ones or zero

    uint32_t phase_steps[1024];  // phase step per F-number at block 7

    uint32_t envelope_timer, envelope_timer_step, envelope_timer_period;
    uint32_t envelope_counter;
    uint32_t tremolo_counter, tremolo_step;
    uint32_t vibrato_counter, vibrato_step;
    uint32_t noise_register;
    uint32_t noise_counter, noise_step;

    int32_t clock;  // input clock in Hz
    int32_t rate;   // output rate in Hz
    double step_scale;

    // Per-frame scratch values. The renderer keeps the modulation inputs and the ordinary
    // channels' outputs in local variables; only the rhythm section adds into its channels'
    // accumulators.
    int32_t channel_accumulators[FM_CHANNELS];
    uint32_t tremolo_value;
    uint32_t vibrato_index;

    // Renderer bookkeeping: bit 2 * channel + operator is set while that operator's envelope is
    // not off (an off operator is silent and its phase is restarted by its next key-on), and the
    // number of frames for which feedback histories may still hold non-zero values.
    uint64_t active_operators;
    uint32_t history_frames;
    // Active operators whose envelope can still move, and those loud enough to be heard at
    // all (base_level + attenuation below FM_SILENT_ENVELOPE); the frame steps and these masks
    // are recomputed after any register write (steps_dirty) and whenever the vibrato index
    // changes. The envelopes next act at the envelope counter value next_envelope_tick.
    uint64_t envelope_busy;
    uint64_t audible_operators;
    uint32_t next_envelope_tick;
    uint32_t steps_vibrato_index;
    uint8_t steps_dirty;
    // Per channel, how many of its outputs reach each side (0, 1 or 2): A and C for the left,
    // B and D for the right; the same sums as the masks give, for a cheaper mix.
    int32_t left_gain[FM_CHANNELS];
    int32_t right_gain[FM_CHANNELS];
    // Set while every channel reaches both sides equally, so that one sum serves for both; and
    // the tremolo value the operators' level offsets were worked out with.
    uint8_t mix_mono;
    uint32_t levels_tremolo;
};

// Shared tables, built by the first fm_chip_create (or fm_build_tables) and read-only afterwards.
extern int32_t level_table[FM_LEVEL_TABLE_SIZE];
extern uint16_t wave_tables[8 * 1024];
extern const uint8_t multiple_table[16];
extern const uint16_t sustain_table[16];
extern uint8_t ksl_table[128];
extern uint8_t rate_shift_table[96];
extern uint8_t rate_row_table[96];  // row offsets (row * 8) into increment_rows
extern const uint8_t increment_rows[15 * 8];
extern uint8_t tremolo_table[210];
extern int8_t vibrato_table[128];

// Builds the shared tables; safe to call more than once.
void fm_build_tables();

// Creates `count` chips; 0 on success, -1 when chips exist already or memory runs out.
int fm_chip_create(int count, int clock, int rate);
// Releases every chip.
void fm_chip_destroy();
// The chip with this number, or nullptr.
FmChip* fm_chip_get(int chip);
void fm_chip_reset(int chip);
// Port 0/2: address for bank 0/1; port 1/3: data. Returns bit 7 of the status (always 0).
int fm_chip_write(int chip, int port, int value);
// Sees every write made through the data ports (chip, latched 9-bit register, value) before it
// is applied; tests follow what the music system writes with it. nullptr: nobody listens.
extern void (*fm_write_observer)(int chip, int reg, int value);
// Writes a 9-bit register of chip 0 through its ports.
void fm_write(int reg, int value);
// Applies one register write.
void fm_set_register(FmChip* chip, int reg, int value);
// Renders `frames` stereo frames (left, right) into `out`, replacing what is there.
void fm_chip_render(int chip, int16_t* out, int frames);
