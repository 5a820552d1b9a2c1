// Benchmark of the FM chip: frames per second and real-time factor for three typical loads.
#include <cstdint>
#include <cstdio>
#include <ctime>

#include "fm/fm_chip.h"

namespace {

const int kRate = 22050;
const int kSeconds = 60;

int channel_base(int c) { return c < 9 ? c : 0x100 + c - 9; }
int operator_base(int c) {
    static const int offsets[9] = {0x00, 0x01, 0x02, 0x08, 0x09, 0x0A, 0x10, 0x11, 0x12};
    return (c < 9 ? 0 : 0x100) + offsets[c % 9];
}

// Two-operator patch with feedback, vibrato and tremolo, keyed and held.
void melodic_voice(int c) {
    int op1 = operator_base(c), op2 = op1 + 3;
    fm_write(0x20 + op1, 0xE1);
    fm_write(0x40 + op1, 0x12);
    fm_write(0x60 + op1, 0xF2);
    fm_write(0x80 + op1, 0x25);
    fm_write(0xE0 + op1, 0x00);
    fm_write(0x20 + op2, 0xE1);
    fm_write(0x40 + op2, 0x04);
    fm_write(0x60 + op2, 0xF3);
    fm_write(0x80 + op2, 0x26);
    fm_write(0xE0 + op2, 0x00);
    fm_write(0xC0 + channel_base(c), 0x3C);
    int fnum = 0x200 + 17 * c;
    fm_write(0xA0 + channel_base(c), fnum & 0xFF);
    fm_write(0xB0 + channel_base(c), 0x20 | (4 << 2) | (fnum >> 8));
}

void drum_voices() {
    for (int c = 6; c <= 8; c++) {
        int op1 = operator_base(c), op2 = op1 + 3;
        fm_write(0x20 + op1, 0x01);
        fm_write(0x40 + op1, 0x00);
        fm_write(0x60 + op1, 0xF7);
        fm_write(0x80 + op1, 0x67);
        fm_write(0x20 + op2, 0x01);
        fm_write(0x40 + op2, 0x00);
        fm_write(0x60 + op2, 0xF7);
        fm_write(0x80 + op2, 0x67);
        fm_write(0xC0 + c, 0x38);
        fm_write(0xA0 + c, 0x57);
        fm_write(0xB0 + c, 0x09);
    }
}

double cpu_seconds() {
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

// Renders the given number of seconds in calls of `run_frames` frames (1: one frame at a time,
// as the first music system did; 114: the run between two sequencer ticks of a song at 120
// beats per minute and 96 ticks per beat, as the music system renders now). `between` may
// write registers at every multiple of `period` frames; runs never cross one. `setup` starts the
// case afresh before each of three attempts; the fastest counts (processor time, so other
// processes on the machine matter less). Returns frames per second.
double run(const char* name, int run_frames, int seconds, void (*setup)(), void (*between)(int frame), int period) {
    static int16_t block[2 * 1024];
    int64_t level = 0;  // sum of magnitudes, so that the work cannot be optimised away
    int frames = seconds * kRate;
    double secs = 1e30;
    for (int attempt = 0; attempt < 3; attempt++) {
        setup();
        level = 0;
        double start = cpu_seconds();
        for (int i = 0; i < frames;) {
            if (between && i % period == 0) between(i);
            int n = run_frames;
            if (n > frames - i) n = frames - i;
            if (between && n > period - i % period) n = period - i % period;
            fm_chip_render(0, block, n);
            for (int k = 0; k < 2 * n; k++) level += block[k] < 0 ? -block[k] : block[k];
            i += n;
        }
        double t = cpu_seconds() - start;
        if (t < secs) secs = t;
    }
    double fps = frames / secs;
    std::printf("%s, %s: %d frames in %.3f s of processor time, %.0f frames/s, realtime factor %.1f, mean level %.0f\n",
                name, run_frames == 1 ? "one frame per call" : "runs of 114 frames", frames, secs, fps, fps / kRate,
                (double)level / (2.0 * frames));
    return fps;
}

const int kDrumPeriod = kRate / 4;

void strike_drums(int) {
    fm_write(0xBD, 0xE0);
    fm_write(0xBD, 0xFF);  // all five drums
}

void start_chip() {
    fm_chip_reset(0);
    fm_write(0x105, 1);
}

void setup_18_channels() {
    start_chip();
    fm_write(0xBD, 0xC0);  // deep tremolo and vibrato
    for (int c = 0; c < FM_CHANNELS; c++) melodic_voice(c);
}

void setup_rhythm() {
    start_chip();
    drum_voices();
    fm_write(0xBD, 0xE0);
    for (int c = 0; c < FM_CHANNELS; c++)
        if (c < 6 || c > 8) melodic_voice(c);
}

}  // namespace

int main() {
    if (fm_chip_create(1, 14400000, kRate) != 0) {
        std::printf("fm_chip_create failed\n");
        return 1;
    }
    const char* a = "(a) 18 channels, feedback, vibrato, tremolo";
    const char* b = "(b) rhythm mode, 15 melodic channels and 5 drums";
    const char* c = "(c) idle chip after reset";
    double fps_18_single = run(a, 1, kSeconds, setup_18_channels, nullptr, 1);
    double fps_rhythm_single = run(b, 1, kSeconds, setup_rhythm, strike_drums, kDrumPeriod);
    run(c, 1, kSeconds, start_chip, nullptr, 1);
    double fps_18 = run(a, 114, kSeconds, setup_18_channels, nullptr, 1);
    double fps_rhythm = run(b, 114, kSeconds, setup_rhythm, strike_drums, kDrumPeriod);
    run(c, 114, kSeconds, start_chip, nullptr, 1);

    fm_chip_destroy();
    std::printf("realtime_factor_18ch_one_frame_per_call: %.1f\n", fps_18_single / kRate);
    std::printf("realtime_factor_rhythm_one_frame_per_call: %.1f\n", fps_rhythm_single / kRate);
    std::printf("realtime_factor_rhythm: %.1f\n", fps_rhythm / kRate);
    std::printf("realtime_factor_18ch: %.1f\n", fps_18 / kRate);
    return 0;
}
