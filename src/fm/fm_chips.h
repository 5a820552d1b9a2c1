// The FM chip registry shared by the chip's own sources (not part of the public interface).
#pragma once

#include "fm/fm_chip.h"

extern FmChip* fm_chips;
extern int fm_chip_count;

inline FmChip* fm_chip_at(int chip) { return chip >= 0 && chip < fm_chip_count ? &fm_chips[chip] : nullptr; }

// level_table as 16-bit values, followed by zeros: an envelope row (up to FM_WAVE_SILENT for a
// silent operator) plus a wave entry (up to FM_WAVE_SILENT for a silent entry) always lands
// inside, and reads 0 wherever the level table would be out of range. Built with the tables.
extern int16_t fm_levels_padded[2 * FM_LEVEL_TABLE_SIZE + 1];

// The noise register after k = 1..8 steps is (r >> k) ^ fm_noise_steps[k - 1][r & (2^k - 1)]:
// the low k bits alone decide which XORs the k steps make.
extern uint32_t fm_noise_steps[8][256];
