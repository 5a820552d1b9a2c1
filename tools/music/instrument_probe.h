// Holding one note of a bank program through the game's sequencer and chip, and measuring the
// strength of its harmonics: how the bank's instruments are checked against their families.
#pragma once

#include <cstdint>
#include <vector>

constexpr int kProbeHarmonics = 10;

struct HarmonicProfile {
    int note = 0;                     // MIDI note held
    double level[kProbeHarmonics]{};  // dB of harmonic k+1 against the strongest of the ten
    double rms = -999;                // dB of full scale over the measured stretch
    int strongest = 0;                // harmonic number (1-based) of the strongest
};

// The note a program is measured on: an octave and a sixth lower for the bass family, the bass
// winds and low strings (E2), middle C for the rest.
int probe_note(int program);
// Mono samples (the left output after the game's gain stage) of `program` holding `note` at
// velocity 100 and full channel volume for `hold_s` seconds, then `tail_s` seconds of release.
std::vector<int16_t> render_held_note(int program, int note, double hold_s, double tail_s);
// The harmonic profile of a rendered note over 8192 samples from `from_s`, Hann-windowed; each
// harmonic's level is the highest spectrum bin within 2 % of its frequency.
HarmonicProfile measure_harmonics(const std::vector<int16_t>& samples, int note, double from_s);
// Both in one: the program's probe note held for a second, measured from 60 ms after the attack.
HarmonicProfile probe_program(int program);
