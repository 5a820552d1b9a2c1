// The FM chip registry shared by the chip's own sources (not part of the public interface).
#pragma once

#include "fm/fm_chip.h"

extern FmChip* fm_chips;
extern int fm_chip_count;

inline FmChip* fm_chip_at(int chip) {
  return chip >= 0 && chip < fm_chip_count ? &fm_chips[chip] : nullptr;
}
