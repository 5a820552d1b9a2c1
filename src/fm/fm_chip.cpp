// The emulated OPL3 FM chip (placeholder definitions until the emulation lands).
#include "fm/fm_chip.h"

int32_t level_table[FM_LEVEL_TABLE_SIZE];
uint16_t wave_tables[8 * 1024];
const uint8_t multiple_table[16] = {1, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 20, 24, 24, 30, 30};
const uint16_t sustain_table[16] = {0, 16, 32, 48, 64, 80, 96, 112, 128, 144, 160, 176, 192, 208, 224, 496};
uint8_t ksl_table[128];
uint8_t rate_shift_table[96];
uint8_t rate_row_table[96];
const uint8_t increment_rows[15 * 8] = {};
uint8_t tremolo_table[210];
int8_t vibrato_table[128];

void fm_build_tables() {}
int fm_chip_create(int, int, int) { return -1; }
void fm_chip_destroy() {}
FmChip* fm_chip_get(int) { return nullptr; }
void fm_chip_reset(int) {}
int fm_chip_write(int, int, int) { return 0; }
void fm_write(int, int) {}
void fm_set_register(FmChip*, int, int) {}
void fm_chip_render(int, int16_t* out, int frames) {
  for (int i = 0; i < 2 * frames; i++) out[i] = 0;
}
