// Renders a held note of a bank program and measures its harmonics with a windowed FFT.
#include "instrument_probe.h"

#include <algorithm>
#include <cmath>
#include <complex>

#include "midi/midi.h"
#include "midi/midi_write.h"

namespace {

const int kWindow = 8192;

// In-place radix-2 FFT of a power-of-two length.
void fft(std::vector<std::complex<double>>& a) {
    const size_t n = a.size();
    // Bit-reversal reordering: j holds the bit-reversed i, carried by adding one from the top bit
    // down; for n = 8, i = 1 gives j = 4 and i = 3 gives j = 6. Swapping only when i < j exchanges
    // each pair once.
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
    // Butterfly stages with len doubling up to n. Within each block, w starts at 1 and is turned
    // by step, the twiddle exp(-2πi/len), once per k.
    for (size_t len = 2; len <= n; len <<= 1) {
        const double angle = -2.0 * M_PI / double(len);
        const std::complex<double> step(std::cos(angle), std::sin(angle));
        for (size_t i = 0; i < n; i += len) {
            std::complex<double> w(1.0, 0.0);
            for (size_t k = 0; k < len / 2; ++k) {
                const std::complex<double> u = a[i + k], v = a[i + k + len / 2] * w;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
                w *= step;
            }
        }
    }
}

}  // namespace

int probe_note(int program) {
    // Programs 32 to 39 are one whole block of eight, which is one family in the tool's per-eight
    // family table.
    const bool low = (program >= 32 && program <= 39) || program == 43 || program == 58 || program == 70 ||
        program == 67 || program == 87;
    return low ? 40 : 60;
}

std::vector<int16_t> render_held_note(int program, int note, double hold_s, double tail_s) {
    const int division = 480;  // at 120 bpm: 960 ticks a second
    MidiBytes track;
    midi_put_tempo(track, 0, 500000);
    midi_put_event(track, 0, {0xC0, uint8_t(program & 127)});
    midi_put_event(track, 0, {0xB0, 7, 127});
    midi_put_event(track, 0, {0x90, uint8_t(note & 127), 100});
    // The note ends hold_s × 960 ticks in; for example, 1.0 s gives 960.
    midi_put_event(track, uint32_t(hold_s * 960), {0x80, uint8_t(note & 127), 0});
    midi_put_end(track, uint32_t(tail_s * 960) + 960);  // the song ends after the samples taken
    const MidiBytes file = midi_build_file(0, division, {track});
    std::vector<int16_t> out;
    // On failure the result is empty, so measure_harmonics reads only zeros: rms -999, strongest 0
    // and every level -99.
    if (!fm_music_init(MUSIC_SAMPLE_RATE)) return out;
    if (!midi_play(file.data(), file.size())) {
        fm_music_shutdown();
        return out;
    }
    // For example, a 1.0 s hold with a 0.2 s tail asks for 1.2 × MUSIC_SAMPLE_RATE samples.
    const long frames = long((hold_s + tail_s) * MUSIC_SAMPLE_RATE);
    // 1024 frames of 4 bytes each: left then right, both 16-bit little-endian.
    std::vector<uint8_t> block(1024 * 4);
    while (long(out.size()) < frames) {
        std::fill(block.begin(), block.end(), 0);
        fm_render(block.data(), int(block.size()));
        fm_gain_stage(block.data(), int(block.size()));
        // Only bytes 0 and 1 of each frame, the left sample, are kept. The loop stops in the
        // middle of a block once enough frames exist, and the rest of that block is dropped.
        for (size_t i = 0; i + 3 < block.size() && long(out.size()) < frames; i += 4)
            out.push_back(int16_t(uint16_t(block[i] | block[i + 1] << 8)));
    }
    fm_music_shutdown();
    return out;
}

HarmonicProfile measure_harmonics(const std::vector<int16_t>& samples, int note, double from_s) {
    HarmonicProfile p;
    p.note = note;
    // A negative start is clamped to 0. Samples past the end are read as silence, so a short
    // render still fills the window.
    const size_t first = size_t(std::max(0.0, from_s) * MUSIC_SAMPLE_RATE);
    std::vector<std::complex<double>> a(kWindow);
    double power = 0;
    for (int i = 0; i < kWindow; ++i) {
        const double x = first + i < samples.size() ? samples[first + i] : 0.0;
        // Power is summed before the window is applied, so rms reflects the unwindowed signal.
        power += x * x;
        a[size_t(i)] = x * (0.5 - 0.5 * std::cos(2.0 * M_PI * i / (kWindow - 1)));
    }
    // Mean power in dB minus 20·log10(32768), about 90.3 dB, gives dB of full scale; a full-scale
    // square wave would read 0.
    p.rms = power > 0 ? 10.0 * std::log10(power / kWindow) - 20.0 * std::log10(32768.0) : -999;
    fft(a);
    // Equal temperament from A4 = 440 Hz: note 60 gives about 261.63 Hz, and note 40 about 82.41
    // Hz.
    const double f0 = 440.0 * std::pow(2.0, (note - 69) / 12.0);
    const double bin_hz = double(MUSIC_SAMPLE_RATE) / kWindow;
    double mag[kProbeHarmonics];
    double best = 0;
    for (int k = 0; k < kProbeHarmonics; ++k) {
        const double f = f0 * (k + 1);
        // Bins within ±2 % of the harmonic, so about 256.4 to 266.9 Hz for middle C's fundamental.
        // Bin 0 (DC) and the Nyquist bin are never searched.
        const int lo = std::max(1, int(std::floor(f * 0.98 / bin_hz)));
        const int hi = std::min(kWindow / 2 - 1, int(std::ceil(f * 1.02 / bin_hz)));
        double m = 0;
        for (int b = lo; b <= hi; ++b) m = std::max(m, std::abs(a[size_t(b)]));
        mag[k] = m;
        // The strict > keeps the lower harmonic on a tie.
        if (m > best) {
            best = m;
            p.strongest = k + 1;
        }
    }
    for (int k = 0; k < kProbeHarmonics; ++k)
        p.level[k] = best > 0 && mag[k] > 0 ? std::max(-99.0, 20.0 * std::log10(mag[k] / best)) : -99.0;
    return p;
}

HarmonicProfile probe_program(int program) {
    const int note = probe_note(program);
    return measure_harmonics(render_held_note(program, note, 1.0, 0.2), note, 0.06);
}
