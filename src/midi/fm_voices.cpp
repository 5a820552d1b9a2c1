// FM voices: voice allocation, patches, levels, pitch and the rhythm section's percussion.
#include <cmath>
#include <cstdio>

#include "base/log.h"
#include "midi/midi.h"

FmVoice fm_voices[FM_VOICE_COUNT];

// Register offsets of voices 0..17: A0/B0/C0, and operator 1 (operator 2 is 3 further).
static const uint16_t channel_offset[FM_VOICE_COUNT] = {0,     1,     2,     3,     4,     5,     6,     7,     8,
                                                        0x100, 0x101, 0x102, 0x103, 0x104, 0x105, 0x106, 0x107, 0x108};
static const uint16_t operator_offset[FM_VOICE_COUNT] = {0x00,  0x01,  0x02,  0x08,  0x09,  0x0A,  0x10,  0x11,  0x12,
                                                         0x100, 0x101, 0x102, 0x108, 0x109, 0x10A, 0x110, 0x111, 0x112};

// Rhythm rows 6..10: the single operator each of rows 7..10 plays, its chip channel, its key bit.
static const uint16_t row_operator[11] = {0, 0, 0, 0, 0, 0, 0, 0x14, 0x12, 0x15, 0x11};
static const uint8_t row_channel[11] = {0, 0, 0, 0, 0, 0, 6, 7, 8, 8, 7};
static const uint8_t row_key_bit[11] = {0, 0, 0, 0, 0, 0, 0x10, 0x08, 0x04, 0x02, 0x01};

static uint8_t row_ksl[11];
static uint8_t row_loudness[11];
static uint8_t rhythm_on;
static uint8_t rhythm_register;  // shadow of 0xBD

// Entry i is floor(sqrt(128 * i)): a velocity or volume of 0..127 as a loudness of 0..127.
const uint8_t volume_curve[128] = {
    0,   11,  16,  19,  22,  25,  27,  29,  32,  33,  35,  37,  39,  40,  42,  43,  45,  46,  48,  49,  50,  51,
    53,  54,  55,  56,  57,  58,  59,  60,  61,  62,  64,  64,  65,  66,  67,  68,  69,  70,  71,  72,  73,  74,
    75,  75,  76,  77,  78,  79,  80,  80,  81,  82,  83,  83,  84,  85,  86,  86,  87,  88,  89,  89,  90,  91,
    91,  92,  93,  93,  94,  95,  96,  96,  97,  97,  98,  99,  99,  100, 101, 101, 102, 103, 103, 104, 104, 105,
    106, 106, 107, 107, 108, 109, 109, 110, 110, 111, 112, 112, 113, 113, 114, 114, 115, 115, 116, 117, 117, 118,
    118, 119, 119, 120, 120, 121, 121, 122, 122, 123, 123, 124, 124, 125, 125, 126, 126, 127,
};

// The chip sounds F-number f at block b as f * 2^b * (clock / 288) / 2^20 Hz. Entry r is the
// F-number at block 0 of the pitch r/128 semitones above MIDI note 12, tuned to A4 = 440 Hz
// (note 69, 57 semitones above note 12), kept in 1/65536 so that rounding happens only once.
static uint32_t fnum_values[FNUM_TABLE_SIZE];

static const uint32_t* build_fnum_table() {
    const double chip_rate = FM_CHIP_CLOCK / 288.0;
    for (int r = 0; r < FNUM_TABLE_SIZE; ++r) {
        const double hz = 440.0 * std::pow(2.0, (r - 57 * 128) / double(FNUM_TABLE_SIZE));
        fnum_values[r] = uint32_t(std::llround(hz * 1048576.0 / chip_rate * 65536.0));
    }
    return fnum_values;
}

const uint32_t* const fnum_table = build_fnum_table();

void fm_pitch_to_block_fnum(int p, int* block, int* fnum) {
    if (p < 0) p = 0;
    const int octave = p / FNUM_TABLE_SIZE;
    const uint64_t f0 = fnum_table[p % FNUM_TABLE_SIZE];  // 343..686 F-numbers at block 0
    // One block lower with twice the F-number is the same pitch in finer steps, when it fits.
    if (octave >= 1 && octave <= 8) {
        const uint32_t doubled = uint32_t((f0 * 2 + 0x8000) >> 16);
        if (doubled <= 1023) {
            *block = octave - 1;
            *fnum = int(doubled);
            return;
        }
    }
    if (octave > 7) {
        *block = 7;  // above the chip's highest pitch
        *fnum = 1023;
        return;
    }
    *block = octave;
    *fnum = int((f0 + 0x8000) >> 16);
}

static bool bank_mode() { return sequencer.instrument_mode == INSTRUMENTS_BANK; }

// While the rhythm section is on, voices 6, 7 and 8 belong to it.
static bool voice_reserved(int v) { return rhythm_on && v >= 6 && v <= 8; }

FmPanPlace fm_pan_place(int pan) {
    // Left is outputs A + C, right B + D: a side fed twice is 6 dB up, so the off-centre places
    // are turned down to keep the power of a centred note (hard: 2 x -3 dB; half: 3.75 dB down).
    if (pan < 22) return {0x50, 4};   // A + C
    if (pan < 50) return {0x70, 5};   // A + B + C
    if (pan < 79) return {0x30, 0};   // A + B
    if (pan < 107) return {0xB0, 5};  // A + B + D
    return {0xA0, 4};                 // B + D
}

// The MIDI channel whose pan places chip channel v: the percussion channel for the rhythm
// section in bank mode; in file mode the channel of the same number (for the rhythm section the
// snare's channel 7 and the tom's channel 8, which the hi-hat and the cymbal share).
static int pan_channel(int v) {
    if (bank_mode()) return voice_reserved(v) ? PERCUSSION_CHANNEL : fm_voices[v].channel & 15;
    return v & 15;
}

static FmPanPlace voice_place(int v) { return fm_pan_place(sequencer.channels[pan_channel(v)].pan); }

// C0 of chip channel v: the patch's feedback and connection with the place's output bits.
static void write_voice_outputs(int v, uint8_t c0) {
    fm_music_write(0xC0 + channel_offset[v], (c0 & 0x0F) | voice_place(v).outputs);
}

int fm_get_free_voice(int c) {
    if (!bank_mode()) return c;
    for (int v = 0; v < FM_VOICE_COUNT; ++v)
        if (!voice_reserved(v) && !fm_voices[v].in_use) return v;
    for (int v = 0; v < FM_VOICE_COUNT; ++v)
        if (!voice_reserved(v) && fm_voices[v].channel == c) return v;
    return -1;
}

int fm_find_note_voice(int c, int n) {
    if (!bank_mode()) return c;
    for (int v = 0; v < FM_VOICE_COUNT; ++v) {
        const FmVoice& fv = fm_voices[v];
        if (!voice_reserved(v) && fv.in_use && fv.channel == c && fv.note == n) return v;
    }
    return -1;
}

void fm_load_patch(int voice, const uint8_t* p) {
    if (voice < 0 || voice >= FM_VOICE_COUNT) return;
    FmVoice& fv = fm_voices[voice];
    // A voice without a note keeps the level its outputs have: a release tail still ringing in it
    // goes on as it was and never comes back at the new instrument's level; its next note on
    // sets the level. Operator 1 takes the patch's level only while it merely modulates (or
    // silence when it newly becomes an output).
    const bool keep_level = !fv.in_use;
    const bool was_output = (fv.c0 & 1) != 0;
    fv.carrier_ksl = p[3] & 0xC0;
    fv.carrier_loudness = uint8_t(63 - (p[3] & 0x3F));
    fv.c0 = p[10] | 0x30;
    const int op1 = operator_offset[voice], op2 = op1 + 3;
    fm_music_write(0x20 + op1, p[0]);
    fm_music_write(0x20 + op2, p[1]);
    if (!keep_level || !(p[10] & 1)) fm_music_write(0x40 + op1, p[2]);
    else if (!was_output) fm_music_write(0x40 + op1, (p[2] & 0xC0) | 63);
    if (!keep_level) fm_music_write(0x40 + op2, p[3]);
    fm_music_write(0x60 + op1, p[4]);
    fm_music_write(0x60 + op2, p[5]);
    fm_music_write(0x80 + op1, p[6]);
    fm_music_write(0x80 + op2, p[7]);
    fm_music_write(0xE0 + op1, p[8]);
    fm_music_write(0xE0 + op2, p[9]);
    write_voice_outputs(voice, fv.c0);
}

void fm_load_drum_patch(int row, const uint8_t* p) {
    if (row == RHYTHM_BASS_DRUM) {
        fm_load_patch(6, p);
        return;
    }
    if (row < RHYTHM_SNARE || row > RHYTHM_HIHAT) return;
    row_ksl[row] = p[2] & 0xC0;
    row_loudness[row] = uint8_t(63 - (p[2] & 0x3F));
    const int op = row_operator[row];
    fm_music_write(0x20 + op, p[0]);
    // An instrument that is not struck keeps its level until its next strike, as voices do.
    if (rhythm_register & row_key_bit[row]) fm_music_write(0x40 + op, p[2]);
    fm_music_write(0x60 + op, p[4]);
    fm_music_write(0x80 + op, p[6]);
    fm_music_write(0xE0 + op, p[8]);
    write_voice_outputs(row_channel[row], p[10]);
}

static int clamp_level(int level) { return level < 0 ? 0 : level > 127 ? 127 : level; }

void fm_set_voice_level(int voice, int level) {
    if (voice < 0 || voice >= FM_VOICE_COUNT) return;
    const FmVoice& fv = fm_voices[voice];
    int tl = 63 - (fv.carrier_loudness * volume_curve[clamp_level(level)]) / 128 + voice_place(voice).attenuation;
    int value = fv.carrier_ksl | (tl > 63 ? 63 : tl);
    fm_music_write(0x40 + operator_offset[voice] + 3, value);
    if (fv.c0 & 1) fm_music_write(0x40 + operator_offset[voice], value);
}

void fm_set_drum_level(int row, int level) {
    if (row == RHYTHM_BASS_DRUM) {
        fm_set_voice_level(6, level);
        return;
    }
    if (row < RHYTHM_SNARE || row > RHYTHM_HIHAT) return;
    int tl =
        63 - (row_loudness[row] * volume_curve[clamp_level(level)]) / 128 + voice_place(row_channel[row]).attenuation;
    fm_music_write(0x40 + row_operator[row], (tl > 63 ? 63 : tl) | row_ksl[row]);
}

void fm_set_voice_pitch(int voice, int n, int bend, int range) {
    if (voice < 0 || voice >= FM_VOICE_COUNT) return;
    const int p = (n - 12) * 128 + int(int64_t(bend - 8192) * range / 8192);
    int block, fnum;
    fm_pitch_to_block_fnum(p, &block, &fnum);
    FmVoice& fv = fm_voices[voice];
    fv.a0 = uint8_t(fnum & 0xFF);
    fv.b0 = uint8_t((fv.b0 & 0xC0) | 0x20 | (block << 2) | (fnum >> 8));
    fm_music_write(0xA0 + channel_offset[voice], fv.a0);
    fm_music_write(0xB0 + channel_offset[voice], fv.b0);
}

void fm_rhythm_key(int row, int on) {
    if (row < RHYTHM_BASS_DRUM || row > RHYTHM_HIHAT) return;
    if (on) rhythm_register |= row_key_bit[row];
    else rhythm_register &= uint8_t(~row_key_bit[row]);
    fm_music_write(0xBD, rhythm_register);
}

void fm_set_rhythm(int on) {
    // Voices 6..8 become the rhythm section: notes they still hold are keyed off and freed, or
    // their operators would go on sounding under the drums as a stuck tone.
    if ((on & 1) && !rhythm_on) {
        for (int v = 6; v <= 8; ++v) {
            FmVoice& fv = fm_voices[v];
            fv.in_use = 0;
            fv.b0 &= uint8_t(~0x20);
            fm_music_write(0xB0 + channel_offset[v], fv.b0);
        }
    }
    rhythm_on = uint8_t(on & 1);
    rhythm_register = uint8_t(0xC0 | (rhythm_on ? 0x20 : 0));
    fm_music_write(0xBD, rhythm_register);
}

// Sets a rhythm row's frequency (bass drum and toms) with its key bit clear.
static void set_row_frequency(int row, int fnum, int block) {
    FmVoice& fv = fm_voices[row];
    fv.a0 = uint8_t(fnum & 0xFF);
    fv.b0 = uint8_t((fv.b0 & 0xC0) | ((block & 7) << 2) | ((fnum >> 8) & 3));
    fm_music_write(0xA0 + row, fv.a0);
    fm_music_write(0xB0 + row, fv.b0);
}

void fm_rhythm_defaults() {
    // The snare, cymbal and hi-hat take their pitch from chip channels 7 and 8, which bank-mode
    // songs never tune; a fixed start frequency keeps them noisy and bright instead of frozen.
    set_row_frequency(RHYTHM_SNARE, 512, 5);
    set_row_frequency(RHYTHM_TOM, 512, 4);
}

void fm_drum_note_on(int n, int v) {
    if (n < DRUM_FIRST_NOTE || n >= DRUM_FIRST_NOTE + DRUM_NOTE_COUNT) return;
    const uint8_t* record = drum_map[n - DRUM_FIRST_NOTE];
    const int row = record[15];
    fm_rhythm_key(row, 0);
    fm_set_drum_level(row, 0);
    fm_load_drum_patch(row, record + 4);
    if (row == RHYTHM_BASS_DRUM || row == RHYTHM_TOM) {
        // Pitch note q sounds in block q / 12, an octave above the melodic note q.
        int block, fnum;
        fm_pitch_to_block_fnum(drum_pitch[n - DRUM_FIRST_NOTE] * 128, &block, &fnum);
        set_row_frequency(row, fnum, block);
    }
    fm_set_drum_level(row, (sequencer.channels[PERCUSSION_CHANNEL].volume * v) >> 7);
    fm_rhythm_key(row, 1);
}

void fm_file_drum_note_on(int c, int v) {
    if (c < RHYTHM_BASS_DRUM || c > RHYTHM_HIHAT) return;
    fm_rhythm_key(c, 0);
    if (c <= RHYTHM_TOM) {
        // The bass drum on C2, the snare and tom channels on G2.
        int block, fnum;
        fm_pitch_to_block_fnum((c == RHYTHM_BASS_DRUM ? 36 - 12 : 43 - 12) * 128, &block, &fnum);
        set_row_frequency(c, fnum, block);
    }
    fm_set_drum_level(c, (sequencer.channels[c].volume * v) >> 7);
    fm_rhythm_key(c, 1);
}

// In file mode with the rhythm section on, channels 6 and up are percussion rows.
static bool file_percussion(int c) { return !bank_mode() && rhythm_on && c >= 6; }

void fm_note_on(int c, int n, int v) {
    if (bank_mode() && c == PERCUSSION_CHANNEL) {
        fm_drum_note_on(n, v);
        return;
    }
    if (file_percussion(c)) {
        fm_file_drum_note_on(c, v);  // channels 11..15 have no row and are ignored
        return;
    }
    if (v == 0) {
        fm_note_off(c, n);
        return;
    }
    int voice = fm_get_free_voice(c);
    if (voice < 0 || voice >= FM_VOICE_COUNT) {
        log_line_later("fm_get_free_voice failed\n");
        return;
    }
    FmVoice& fv = fm_voices[voice];
    fv.b0 &= uint8_t(~0x20);
    fm_music_write(0xB0 + channel_offset[voice], fv.b0);
    fv.in_use = 1;
    fv.channel = uint8_t(c);
    fv.note = uint8_t(n);
    fv.velocity = uint8_t(v);
    const MidiChannel& ch = sequencer.channels[c & 15];
    if (bank_mode()) fm_load_patch(voice, instrument_bank[ch.program & 127]);
    fm_set_voice_level(voice, (ch.volume * v) >> 7);
    fm_set_voice_pitch(voice, n, ch.pitch_bend, ch.bend_range);
}

void fm_note_off(int c, int n) {
    if (bank_mode() && c == PERCUSSION_CHANNEL) {
        if (n >= DRUM_FIRST_NOTE && n < DRUM_FIRST_NOTE + DRUM_NOTE_COUNT)
            fm_rhythm_key(drum_map[n - DRUM_FIRST_NOTE][15], 0);
        return;
    }
    if (file_percussion(c)) {
        fm_rhythm_key(c, 0);
        return;
    }
    int voice = fm_find_note_voice(c, n);
    if (voice < 0 || voice >= FM_VOICE_COUNT) {
        log_line_later("NoteOff failed\n");
        return;
    }
    FmVoice& fv = fm_voices[voice];
    fv.in_use = 0;
    fv.b0 &= uint8_t(~0x20);
    fm_music_write(0xA0 + channel_offset[voice], fv.a0);
    fm_music_write(0xB0 + channel_offset[voice], fv.b0);
}

// The loudness a rhythm row's level scales with; the bass drum keeps it as voice 6's carrier.
static int row_loudness_of(int row) {
    return row == RHYTHM_BASS_DRUM ? fm_voices[6].carrier_loudness : row_loudness[row];
}

void fm_channel_volume(int c, int value) {
    if (bank_mode() && c == PERCUSSION_CHANNEL) {
        for (int row = RHYTHM_BASS_DRUM; row <= RHYTHM_HIHAT; ++row)
            fm_set_drum_level(row, value * row_loudness_of(row) / 128);
        return;
    }
    if (file_percussion(c)) {
        if (c <= RHYTHM_HIHAT) fm_set_drum_level(c, value * row_loudness_of(c) / 128);
        return;
    }
    for (int v = 0; v < FM_VOICE_COUNT; ++v) {
        const FmVoice& fv = fm_voices[v];
        if (!voice_reserved(v) && fv.in_use && fv.channel == c) fm_set_voice_level(v, fv.velocity * value / 128);
    }
}

void fm_channel_pan(int c) {
    if ((bank_mode() && c == PERCUSSION_CHANNEL) || file_percussion(c)) {
        // The rhythm section's chip channels take the new place; levels follow at the next strike.
        for (int v = 6; v <= 8; ++v)
            if (rhythm_on && pan_channel(v) == c) write_voice_outputs(v, fm_registers[0xC0 + v]);
        return;
    }
    for (int v = 0; v < FM_VOICE_COUNT; ++v) {
        const FmVoice& fv = fm_voices[v];
        if (voice_reserved(v) || pan_channel(v) != c) continue;
        if (bank_mode() && !fv.in_use) continue;
        write_voice_outputs(v, fv.c0);
        if (fv.in_use) fm_set_voice_level(v, (sequencer.channels[c].volume * fv.velocity) >> 7);
    }
}

void fm_channel_bend(int c) {
    const MidiChannel& ch = sequencer.channels[c & 15];
    for (int v = 0; v < FM_VOICE_COUNT; ++v) {
        const FmVoice& fv = fm_voices[v];
        if (!voice_reserved(v) && fv.in_use && fv.channel == c)
            fm_set_voice_pitch(v, fv.note, ch.pitch_bend, ch.bend_range);
    }
}

void fm_file_instrument(int c, const uint8_t* r) {
    Patch patch;
    for (int i = 0; i < 2; ++i) {
        const uint8_t* b = r + 13 * i;
        patch.bytes[i] =
            uint8_t((b[9] & 1) << 7 | (b[10] & 1) << 6 | (b[5] & 1) << 5 | (b[11] & 1) << 4 | (b[1] & 0x0F));
        patch.bytes[2 + i] = uint8_t(b[0] << 6 | (b[8] & 0x3F));
        patch.bytes[4 + i] = uint8_t(b[3] << 4 | (b[6] & 0x0F));
        patch.bytes[6 + i] = uint8_t(b[4] << 4 | (b[7] & 0x0F));
        patch.bytes[8 + i] = uint8_t(r[26 + i] & 7);
    }
    patch.bytes[10] = uint8_t(0x30 | (r[2] & 7) << 1 | ((r[12] & 1) == 0 ? 1 : 0));
    if (rhythm_on && c >= 6) {
        fm_load_drum_patch(c, patch.bytes);  // rows past the hi-hat do not exist and are ignored
        return;
    }
    fm_load_patch(c, patch.bytes);
}

void fm_release_voices() {
    fm_set_rhythm(bank_mode() ? 1 : 0);
    for (int v = 0; v < FM_VOICE_COUNT; ++v) {
        FmVoice& fv = fm_voices[v];
        fv.in_use = 0;
        fv.b0 &= uint8_t(~0x20);
        fm_music_write(0xB0 + channel_offset[v], fv.b0);
    }
}

void fm_reset_voices() {
    fm_release_voices();
    for (int v = 0; v < FM_VOICE_COUNT; ++v) fm_set_voice_level(v, 0);
}
