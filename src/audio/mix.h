// The last stage of the game's sound: headroom for the mixer's sum, then gain and a soft limiter.
#pragma once

#include <cstdint>

// The mixer adds its sources with clamping at full scale, so they all enter it 12 dB down: the
// FM music as the chip renders it, sound effects and mixer music at a quarter of full volume.
// After the sum, the post-step brings the mix back up by 12 dB and a look-ahead limiter keeps
// every peak at or below MIX_LIMIT: effects over loud music are turned down for a moment,
// never clipped. Music alone stays below the limit and comes out exactly four times as loud.
constexpr int MIX_GAIN = 4;
constexpr int MIX_SOURCE_VOLUME = 32;  // SDL_mixer's volume scale is 0..128
constexpr int MIX_LIMIT = 29204;       // 1 dB below full scale
constexpr int MIX_LOOKAHEAD = 64;      // frames (2.9 ms) the limiter sees ahead; the mix lags by as many

// The limiter's state, one for the program.
struct MixLimiter {
    int32_t delayed[MIX_LOOKAHEAD][2];  // frames after the gain, waiting to go out
    float needed[MIX_LOOKAHEAD];        // the gain each of them needs to stay at the limit
    int oldest;                         // slot of the frame that goes out next
    int over;                           // frames waiting that need less than unity gain
    float gain;                         // the gain applied to the last frame that went out
    float lowest_gain;                  // the lowest gain since the last reset (for tests and tools)
};
extern MixLimiter mix_limiter;

// Silence in the delay line, unity gain.
void mix_reset();
// Stereo 16-bit frames, in place: times MIX_GAIN, limited, MIX_LOOKAHEAD frames late.
void mix_post_step(int16_t* frames, int count);
