// The FM chip's shared tables: amplitudes, waveforms, key scaling, envelope rates, tremolo, vibrato.
#include <cmath>

#include "fm/fm_chip.h"
#include "fm/fm_chips.h"

// Builds, once, the lookup tables the FM renderer reads: an amplitude table in rows of halving
// loudness, eight 1024-entry waveforms whose entries are offsets into that table, and tables for
// key scaling, envelope rates, tremolo, vibrato and multi-step noise. fm_build_tables must run
// before any frame is rendered; later calls return at once. Wave entries are even for a positive
// sample and odd for a negative one, matching the level table's pairing of each value with its
// complement.
int32_t level_table[FM_LEVEL_TABLE_SIZE];
int16_t fm_levels_padded[2 * FM_LEVEL_TABLE_SIZE + 1];
uint32_t fm_noise_steps[8][256];
uint16_t wave_tables[8 * 1024];
const uint8_t multiple_table[16] = {1, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 20, 24, 24, 30, 30};
const uint16_t sustain_table[16] = {0, 16, 32, 48, 64, 80, 96, 112, 128, 144, 160, 176, 192, 208, 224, 496};
uint8_t ksl_table[128];
uint8_t rate_shift_table[96];
uint8_t rate_row_table[96];
const uint8_t increment_rows[15 * 8] = {
    0, 1, 0, 1, 0, 1, 0, 1,  // 0
    0, 1, 0, 1, 1, 1, 0, 1,  // 1
    0, 1, 1, 1, 0, 1, 1, 1,  // 2
    0, 1, 1, 1, 1, 1, 1, 1,  // 3
    1, 1, 1, 1, 1, 1, 1, 1,  // 4
    1, 1, 1, 2, 1, 1, 1, 2,  // 5
    1, 2, 1, 2, 1, 2, 1, 2,  // 6
    1, 2, 2, 2, 1, 2, 2, 2,  // 7
    2, 2, 2, 2, 2, 2, 2, 2,  // 8
    2, 2, 2, 4, 2, 2, 2, 4,  // 9
    2, 4, 2, 4, 2, 4, 2, 4,  // 10
    2, 4, 4, 4, 2, 4, 4, 4,  // 11
    4, 4, 4, 4, 4, 4, 4, 4,  // 12
    8, 8, 8, 8, 8, 8, 8, 8,  // 13: instant attack
    0, 0, 0, 0, 0, 0, 0, 0,  // 14: no change
};
uint8_t tremolo_table[210];
int8_t vibrato_table[128];

static bool tables_built = false;

static void build_level_table() {
    for (int x = 0; x < 256; x++) {
        // Entry 2x holds n and entry 2x+1 holds ~n, which is -n-1, for the negative half. For x =
        // 0, m is 65358, m>>5 is 2042 and bit 4 is 0, so n = 4084.
        int m = (int)std::floor(65536.0 / std::pow(2.0, (x + 1) / 256.0));
        int n = 2 * ((m >> 5) + ((m >> 4) & 1));
        level_table[2 * x] = n;
        level_table[2 * x + 1] = ~n;
        // Each further row of 512 entries shifts n right by one more bit, so every 512 added to an
        // index halves the output.
        for (int i = 1; i < 13; i++) {
            level_table[2 * x + 512 * i] = n >> i;
            level_table[2 * x + 1 + 512 * i] = ~(n >> i);
        }
    }
}

static void build_wave_tables() {
    uint16_t* sine = wave_tables;
    for (int i = 0; i < 1024; i++) {
        double s = std::sin((2 * i + 1) * M_PI / 1024.0);
        double a = 8.0 * std::log2(1.0 / std::fabs(s));
        double half = a * 32.0;
        // k>>1 plus k&1 rounds half up. Doubling leaves bit 0 free for the sign, so the entry
        // selects n or ~n in the level table.
        int k = (int)(half * 2.0);
        sine[i] = (uint16_t)(2 * ((k >> 1) + (k & 1)) + (s < 0 ? 1 : 0));
    }
    for (int i = 0; i < 1024; i++) {
        const uint16_t silent = FM_WAVE_SILENT;
        wave_tables[1024 + i] = i < 512 ? sine[i] : silent;
        wave_tables[2048 + i] = sine[i % 512];
        wave_tables[3072 + i] = (i & 256) ? silent : sine[i % 256];
        wave_tables[4096 + i] = i < 512 ? sine[2 * i] : silent;
        wave_tables[5120 + i] = i < 512 ? sine[(2 * i) % 512] : silent;
        // Only the two loudest entries appear, positive for the first half and negative for the
        // second.
        wave_tables[6144 + i] = i < 512 ? 0 : 1;
        int v = i < 512 ? 16 * i : 16369 - 16 * i;
        wave_tables[7168 + i] = (uint16_t)(v < FM_WAVE_SILENT ? v : FM_WAVE_SILENT);
    }
}

static void build_ksl_table() {
    static const int b[16] = {0, 24, 32, 37, 40, 43, 45, 47, 48, 50, 51, 52, 53, 54, 55, 56};
    for (int block = 0; block < 8; block++) {
        for (int f = 0; f < 16; f++) {
            // Example: block 4 with f = 8 gives 4*48 - 96 = 96. Low blocks give negatives, which
            // clamp to 0.
            int v = 4 * b[f] - 32 * (7 - block);
            ksl_table[block * 16 + f] = (uint8_t)(v > 0 ? v : 0);
        }
    }
}

static void build_rate_tables() {
    for (int e = 0; e < 96; e++) {
        int shift = 0;
        // Rates below 16 never change the envelope (row 14). From 16 to 63 the shift falls from 12
        // by one every four rates, and the row is e % 4.
        if (e >= 16 && e < 64) shift = 12 - (e - 16) / 4;
        int row;
        if (e < 16) row = 14;
        else if (e < 68) row = e % 4;
        else if (e < 72) row = 4 + (e - 68);
        else if (e < 76) row = 8 + (e - 72);
        else row = 12;
        rate_shift_table[e] = (uint8_t)shift;
        // Stored times 8, so the value is the row's start in increment_rows.
        rate_row_table[e] = (uint8_t)(row * 8);
    }
}

static void build_tremolo_table() {
    int n = 0;
    // The four runs total 210 entries (7, 100, 3, 100), the period at which the renderer wraps its
    // tremolo counter.
    for (int i = 0; i < 7; i++) tremolo_table[n++] = 0;
    for (int v = 1; v <= 25; v++)
        for (int r = 0; r < 4; r++) tremolo_table[n++] = (uint8_t)v;
    for (int r = 0; r < 3; r++) tremolo_table[n++] = 26;
    for (int v = 25; v >= 1; v--)
        for (int r = 0; r < 4; r++) tremolo_table[n++] = (uint8_t)v;
}

// One step of the noise generator: bit 0 set, XOR with 0x800302; then shift right by one.
static uint32_t noise_step(uint32_t r) {
    if (r & 1) r ^= 0x800302;
    return r >> 1;
}

static void build_noise_steps() {
    for (int k = 1; k <= 8; k++) {
        for (uint32_t low = 0; low < (1u << k); low++) {
            uint32_t r = low;
            for (int i = 0; i < k; i++) r = noise_step(r);
            fm_noise_steps[k - 1][low] = r;
        }
    }
}

static void build_vibrato_table() {
    for (int row = 0; row < 8; row++) {
        for (int deep = 0; deep < 2; deep++) {
            int a = deep ? row : row >> 1;
            int h = a >> 1;
            // For row 7 the deep pattern is 7, 3, 0, -3, -7, -3, 0, 3; the shallow pattern halves
            // a, giving 3, 1, 0, -1, -3, -1, 0, 1.
            const int steps[8] = {a, h, 0, -h, -a, -h, 0, h};
            for (int s = 0; s < 8; s++) vibrato_table[16 * row + 8 * deep + s] = (int8_t)steps[s];
        }
    }
}

void fm_build_tables() {
    if (tables_built) return;
    build_level_table();
    // Entries past the level table keep their zero-initialised value, the silent reads that the
    // renderer relies on.
    for (int i = 0; i < FM_LEVEL_TABLE_SIZE; i++) fm_levels_padded[i] = (int16_t)level_table[i];
    build_wave_tables();
    build_ksl_table();
    build_rate_tables();
    build_tremolo_table();
    build_vibrato_table();
    build_noise_steps();
    tables_built = true;
}
