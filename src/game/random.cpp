// The game's random generator (same range as the C library's rand) and wall clock, with test seams.
#include "game/random.h"

#include <ctime>

#include "game/game_state.h"

thread_local int (*random_source)() = nullptr;
thread_local int64_t (*wall_clock_source)() = nullptr;

void seed_random(uint32_t seed) { game_state.random_state = seed; }

uint32_t random_generator_state() { return game_state.random_state; }

void set_random_generator_state(uint32_t state) { game_state.random_state = state; }

int random_int() {
    if (random_source) {
        unsigned v = static_cast<unsigned>(random_source());
        return static_cast<int>(v % (random_max + 1u));
    }
    // Linear congruential generator; the upper bits give 0..32767.
    uint32_t& state = game_state.random_state;
    state = state * 1103515245u + 12345u;
    return static_cast<int>((state >> 16) & 0x7fff);
}

int random_below(int n) { return n > 0 ? random_int() % n : 0; }

int64_t wall_clock_seconds() {
    if (wall_clock_source) return wall_clock_source();
    return static_cast<int64_t>(std::time(nullptr));
}

void reseed_random_from_clock() { seed_random(static_cast<uint32_t>(wall_clock_seconds())); }
