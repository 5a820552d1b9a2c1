// Audio start-up on SDL's dummy device: the mixer runs at the music's format and the FM system is up.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>

#include "audio/audio.h"
#include "midi/midi.h"

namespace {

TEST(AudioDevice, OpensAtTheMusicFormatAndStartsTheFmSystem) {
    setenv("SDL_AUDIODRIVER", "dummy", 0);  // no sound card needed
    ASSERT_EQ(SDL_Init(SDL_INIT_AUDIO), 0) << SDL_GetError();
    init_audio();  // its exit handlers close everything when the test program ends
    int rate = 0, channels = 0;
    Uint16 format = 0;
    ASSERT_EQ(Mix_QuerySpec(&rate, &format, &channels), 1);
    EXPECT_EQ(rate, 22050);
    EXPECT_EQ(format, AUDIO_S16LSB);
    EXPECT_EQ(channels, 2);
    EXPECT_TRUE(sequencer.ready);
    EXPECT_EQ(sequencer.samples_per_tick, 367);
    EXPECT_EQ(fm_registers[0x105], 1);
    // Empty effect slots and ids out of range play nothing and do not crash.
    for (int id = -1; id <= SOUND_EFFECT_COUNT; ++id) play_sound(id);
    // With nothing loaded, starting and stopping music is harmless.
    load_music("/nonexistent/NOSONG.MID");
    start_music();
    stop_music();
}

}  // namespace
