// The world editor's playtest key: the skilled computer player on one stage of the world being
// edited, eight seeds, headless, and its result as the status line shows it.
#pragma once

#include <cstddef>

#include "panel.h"
#include "world/world_file.h"

// Runs given to a stage: one per seed.
constexpr int playtest_seeds = 8;

// Plays `area`, `stage` of `world` with the skilled player (playtest_seeds runs, and as many of a
// player who stands still and of the novice player) in threads, one per processor, and returns the figures, the
// same as the autoplay library's try_stage gives. The world is not changed; the game's records
// may be (the editor sets the stage up again to draw it), and the current world is `world` after.
// Needs the screen surface, as stage set-up draws. A stage the world does not have gives no runs.
PlaytestFigures playtest_stage(World* world, int area, int stage);
