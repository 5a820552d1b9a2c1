// The mix's post-step: four times the gain, late by the look-ahead, never above the limit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "audio/mix.h"

namespace {

// Runs stereo frames through the post-step in blocks of the given sizes (cycled).
std::vector<int16_t> post_step(std::vector<int16_t> frames, const std::vector<int>& blocks = {1024}) {
    mix_reset();
    size_t at = 0, b = 0;
    while (at < frames.size() / 2) {
        const int n = std::min(blocks[b++ % blocks.size()], int(frames.size() / 2 - at));
        mix_post_step(frames.data() + 2 * at, n);
        at += size_t(n);
    }
    return frames;
}

TEST(MixPostStep, BelowTheLimitItIsFourTimesAsLoudAndLate) {
    const int16_t values[] = {0, 1, -1, 1000, -1000, 7301, -7301, 5, -32, 7000};
    std::vector<int16_t> in;
    for (int k = 0; k < 50; ++k)
        for (int16_t v : values) in.insert(in.end(), {v, int16_t(-v / 2)});
    const std::vector<int16_t> out = post_step(in, {7, 300, 1});
    for (size_t f = 0; f < in.size() / 2; ++f) {
        const size_t from = f >= MIX_LOOKAHEAD ? f - MIX_LOOKAHEAD : size_t(-1);
        const int left = from == size_t(-1) ? 0 : 4 * in[2 * from],
                  right = from == size_t(-1) ? 0 : 4 * in[2 * from + 1];
        ASSERT_EQ(out[2 * f], left) << "frame " << f;
        ASSERT_EQ(out[2 * f + 1], right) << "frame " << f;
    }
    EXPECT_EQ(mix_limiter.lowest_gain, 1.0f);
}

TEST(MixPostStep, LoudInputNeverPassesTheLimitAndTheGainGlides) {
    // Bursts of noise and full-scale squares over a quiet tone, up to 12 dB over the limit.
    std::vector<int16_t> in;
    srand(7);
    for (int f = 0; f < 5 * 22050; ++f) {
        const int burst = (f / 2000) % 5;
        int v = int(2000 * std::sin(f * 0.05));
        if (burst == 1) v += (rand() % 65536) - 32768;
        if (burst == 3) v = (f / 20) % 2 ? 32767 : -32768;
        v = std::max(-32768, std::min(32767, v));
        in.insert(in.end(), {int16_t(v), int16_t(burst == 3 ? -v / 3 : v)});
    }
    const std::vector<int16_t> whole = post_step(in);
    const float lowest = mix_limiter.lowest_gain;
    EXPECT_LT(lowest, 0.3f);
    int peak = 0;
    for (int16_t s : whole) peak = std::max(peak, std::abs(int(s)));
    EXPECT_LE(peak, MIX_LIMIT + 1);
    EXPECT_GE(peak, MIX_LIMIT - 1);
    // The same sound in blocks of any size comes out the same.
    EXPECT_EQ(post_step(in, {1, 63, 64, 65, 1000}), whole);

    // Frame by frame: the gain never drops by more than a look-ahead ramp's step, and it is back
    // at unity within half a second of the last burst.
    mix_reset();
    float previous = 1.0f;
    for (size_t f = 0; f < in.size() / 2; ++f) {
        int16_t frame[2] = {in[2 * f], in[2 * f + 1]};
        mix_post_step(frame, 1);
        ASSERT_GE(mix_limiter.gain, previous - (1.0f - lowest) / MIX_LOOKAHEAD - 1e-4f) << "frame " << f;
        previous = mix_limiter.gain;
    }
    std::vector<int16_t> quiet(2 * 11025, 100);
    mix_post_step(quiet.data(), 11025);
    EXPECT_GT(mix_limiter.gain, 0.99f);
}

}  // namespace
