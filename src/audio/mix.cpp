// The mix's post-step: 12 dB of gain back after the mixer's sum, through a look-ahead limiter.
#include "audio/mix.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

MixLimiter mix_limiter;

// Recovery from a gain reduction: a time constant of 80 ms at 22050 frames per second.
static const float kRelease = 1.0f - std::exp(-1.0f / (0.080f * 22050.0f));

void mix_reset() {
    MixLimiter& m = mix_limiter;
    for (int i = 0; i < MIX_LOOKAHEAD; ++i) {
        m.delayed[i][0] = m.delayed[i][1] = 0;
        m.needed[i] = 1.0f;
    }
    m.oldest = 0;
    m.over = 0;
    m.gain = 1.0f;
    m.lowest_gain = 1.0f;
}

// The gain the frame going out may have: at most what each waiting frame needs, reached along
// a straight ramp that ends when that frame goes out, so the gain never steps down at once.
static float lookahead_gain(const MixLimiter& m) {
    if (m.over == 0) return 1.0f;
    float g = 1.0f;
    for (int k = 0; k < MIX_LOOKAHEAD; ++k) {
        const float need = m.needed[(m.oldest + k) % MIX_LOOKAHEAD];
        if (need < 1.0f) {
            const float ramp = need + (1.0f - need) * float(k) / float(MIX_LOOKAHEAD);
            if (ramp < g) g = ramp;
        }
    }
    return g;
}

static int16_t clamp16(float v) {
    const long r = std::lround(v);
    return int16_t(r < -32768 ? -32768 : r > 32767 ? 32767 : r);
}

void mix_post_step(int16_t* frames, int count) {
    MixLimiter& m = mix_limiter;
    for (int i = 0; i < count; ++i) {
        int16_t* f = frames + 2 * i;
        const int32_t left = int32_t(f[0]) * MIX_GAIN, right = int32_t(f[1]) * MIX_GAIN;

        // The oldest frame goes out with the gain it needs, or recovers towards unity.
        float g = m.gain + (1.0f - m.gain) * kRelease;
        if (g > 0.999999f) g = 1.0f;
        const float ahead = lookahead_gain(m);
        if (ahead < g) g = ahead;
        m.gain = g;
        if (g < m.lowest_gain) m.lowest_gain = g;
        f[0] = clamp16(float(m.delayed[m.oldest][0]) * g);
        f[1] = clamp16(float(m.delayed[m.oldest][1]) * g);

        // The new frame takes its slot.
        const int32_t peak = std::max(std::abs(left), std::abs(right));
        const float need = peak > MIX_LIMIT ? float(MIX_LIMIT) / float(peak) : 1.0f;
        m.over += (need < 1.0f) - (m.needed[m.oldest] < 1.0f);
        m.needed[m.oldest] = need;
        m.delayed[m.oldest][0] = left;
        m.delayed[m.oldest][1] = right;
        m.oldest = (m.oldest + 1) % MIX_LOOKAHEAD;
    }
}
