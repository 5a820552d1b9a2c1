// Randomness and the wall clock of the game: one small seam, replaceable in tests.
#pragma once

#include <cstdint>

// The largest value random_int returns (the C library's usual 32767).
constexpr int random_max = 32767;

// Next random number, 0..32767.
int random_int();

// random_int() modulo n (n > 0); 0 for n <= 0.
int random_below(int n);

// Seeds the generator.
void seed_random(uint32_t seed);

// The generator's whole state (GameState's random_state).
uint32_t random_generator_state();
void set_random_generator_state(uint32_t state);

// The wall-clock time in whole seconds.
int64_t wall_clock_seconds();

// Re-seeds the generator from wall_clock_seconds(): done right before the demonstration
// player's decisions, the enemies' decisions, item placements, the chasers, the lightning
// picture, the attract cycle and the ending.
void reseed_random_from_clock();

// Test seams. A non-null random_source replaces the generator (its results are reduced to
// 0..32767); a non-null wall_clock_source replaces the wall clock. Null restores the defaults.
// Both are per thread, as the game they serve.
extern thread_local int (*random_source)();
extern thread_local int64_t (*wall_clock_source)();
