// The bank's instruments against their families: the harmonic make-up of a held note of each
// program, measured on the sound the game renders.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "instrument_probe.h"
#include "midi/midi.h"

namespace {

// Harmonics among 1..upto within `within` dB of the strongest.
int strong_harmonics(const HarmonicProfile& p, int upto, double within) {
    int n = 0;
    for (int k = 0; k < upto; ++k) n += p.level[k] >= -within;
    return n;
}

double h(const HarmonicProfile& p, int harmonic) { return p.level[harmonic - 1]; }

std::string describe(int program, const HarmonicProfile& p) {
    std::string s = std::to_string(program) + " " + instrument_names[program] + ":";
    for (double l : p.level) s += " " + std::to_string(int(l));
    return s;
}

struct FamilyCase {
    const char* sound;
    std::vector<int> programs;
    std::function<bool(const HarmonicProfile&)> holds;
};

std::vector<int> range(int first, int last) {
    std::vector<int> out;
    for (int p = first; p <= last; ++p) out.push_back(p);
    return out;
}

TEST(InstrumentBank, EachFamilyHasTheHarmonicsOfItsSound) {
    const std::vector<FamilyCase> cases = {
        // Not near-sines: keyboards, plucked strings, bowed strings, brass, reeds and synth leads
        // have at least three harmonics within 20 dB of the strongest.
        {"no near-sine",
         [] {
             std::vector<int> v = range(1, 7);
             for (int p : range(24, 30)) v.push_back(p);  // 31 is the guitar's harmonics
             for (int p : range(40, 44)) v.push_back(p);
             for (int p : range(48, 51)) v.push_back(p);
             for (int p : range(56, 71)) v.push_back(p);
             for (int p : {80, 81, 84, 85, 87}) v.push_back(p);  // calliope and chiff are pipes
             return v;
         }(),
         [](const HarmonicProfile& p) { return strong_harmonics(p, 8, 20) >= 3; }},
        // Organs stand on their fundamental: never an octave-high whistle.
        {"organ keeps its fundamental", range(16, 20), [](const HarmonicProfile& p) { return h(p, 1) >= -6; }},
        // Basses: weight at the fundamental (E2, 82 Hz) and harmonics 2-4 that speak on a small
        // speaker.
        {"bass with weight and bite", range(32, 39),
         [](const HarmonicProfile& p) {
             return h(p, 1) >= -8 && std::max({h(p, 2), h(p, 3), h(p, 4)}) >= -12;
         }},
        {"slap bass snaps on its second harmonic",
         {36, 37},
         [](const HarmonicProfile& p) { return h(p, 2) >= -10 && strong_harmonics(p, 8, 20) >= 4; }},
        // The clarinet's even harmonics are weak: 2 and 4 at least 10 dB under 3.
        {"clarinet odd-heavy",
         {71},
         [](const HarmonicProfile& p) { return h(p, 3) >= -20 && h(p, 2) <= h(p, 3) - 10 && h(p, 4) <= h(p, 3) - 10; }},
        // Double reeds are bright and nasal, even harmonics included.
        {"double reed bright with even harmonics",
         {68, 69, 70},
         [](const HarmonicProfile& p) { return h(p, 2) >= -12 && strong_harmonics(p, 8, 20) >= 4; }},
        {"brass bright and full",
         {56, 57, 58, 61, 62},
         [](const HarmonicProfile& p) { return strong_harmonics(p, 8, 20) >= 4; }},
        // A square wave: the fundamental strongest, the third clear, the second absent.
        {"square lead",
         {80},
         [](const HarmonicProfile& p) { return h(p, 1) >= -3 && h(p, 3) >= -16 && h(p, 2) <= h(p, 3) - 10; }},
        {"sawtooth lead has every harmonic",
         {81},
         [](const HarmonicProfile& p) { return h(p, 1) >= -6 && h(p, 2) >= -15 && h(p, 3) >= -15 && h(p, 4) >= -20; }},
        {"harpsichord bright",
         {6},
         [](const HarmonicProfile& p) { return h(p, 4) >= -15 && strong_harmonics(p, 10, 25) >= 5; }},
        // Flutes are nearly pure: the fundamental leads (the piccolo and the whistle speak an
        // octave up, as the songs that use them are written).
        {"pipe led by its fundamental",
         {73, 74, 75, 76, 77, 79, 82, 83},
         [](const HarmonicProfile& p) { return h(p, 1) >= -3; }},
    };
    for (const FamilyCase& c : cases)
        for (int program : c.programs) {
            const HarmonicProfile p = probe_program(program);
            EXPECT_TRUE(c.holds(p)) << c.sound << ": " << describe(program, p);
        }
}

// Every melodic program sounds at a level a song can balance: a held note is neither lost nor
// far louder than the others (the percussive and effect families are short by design).
TEST(InstrumentBank, EveryProgramSpeaksAtAUsableLevel) {
    for (int program = 0; program < 112; ++program) {
        const HarmonicProfile p = probe_program(program);
        EXPECT_GE(p.rms, -40.0) << describe(program, p);
        EXPECT_LE(p.rms, -6.0) << describe(program, p);
    }
}

// The measurement itself: a plain square and sawtooth are read as such.
TEST(InstrumentBank, TheProbeReadsKnownWaves) {
    std::vector<int16_t> square(30000), saw(30000);
    const double f0 = 440.0 * std::pow(2.0, (60 - 69) / 12.0);
    for (size_t i = 0; i < square.size(); ++i) {
        const double phase = std::fmod(f0 * double(i) / MUSIC_SAMPLE_RATE, 1.0);
        square[i] = phase < 0.5 ? 8000 : -8000;
        saw[i] = int16_t(8000 * (2 * phase - 1));
    }
    const HarmonicProfile sq = measure_harmonics(square, 60, 0.1);
    EXPECT_NEAR(h(sq, 3), -9.5, 1.0);
    EXPECT_NEAR(h(sq, 5), -14.0, 1.0);
    EXPECT_LT(h(sq, 2), -40);
    const HarmonicProfile sw = measure_harmonics(saw, 60, 0.1);
    EXPECT_NEAR(h(sw, 2), -6.0, 1.0);
    EXPECT_NEAR(h(sw, 4), -12.0, 1.0);
}

}  // namespace
