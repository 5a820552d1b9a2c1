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

TEST(AudioDevice, VolumesSetTheMixersLevelsForEffectsAndMixerMusic) {
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    ASSERT_EQ(SDL_Init(SDL_INIT_AUDIO), 0) << SDL_GetError();
    // Chosen before the device opens (as the settings are at start), kept when it opens.
    set_effects_volume(5);
    init_audio();
    EXPECT_EQ(Mix_Volume(0, -1), 6);  // 32 x 45 / 256, rounded
    EXPECT_EQ(Mix_VolumeMusic(-1), 32);
    struct Case {
        int level, mixer_volume;
    } cases[] = {{10, 32}, {9, 23}, {5, 6}, {1, 1}, {0, 0}};
    for (const Case& c : cases) {
        set_effects_volume(c.level);
        set_music_volume(c.level);
        for (int channel = 0; channel < Mix_AllocateChannels(-1); ++channel)
            EXPECT_EQ(Mix_Volume(channel, -1), c.mixer_volume) << c.level;
        EXPECT_EQ(Mix_VolumeMusic(-1), c.mixer_volume) << c.level;
        EXPECT_EQ(music_volume_scale(), volume_scale(c.level));
    }
}

}  // namespace
