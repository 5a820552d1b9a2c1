// Checks the test harness itself: tests run headless with SDL's dummy drivers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

TEST(Harness, RunsWithDummyVideoAndAudioDrivers) {
    const char* video = std::getenv("SDL_VIDEODRIVER");
    const char* audio = std::getenv("SDL_AUDIODRIVER");
    ASSERT_NE(video, nullptr);
    ASSERT_NE(audio, nullptr);
    EXPECT_STREQ(video, "dummy");
    EXPECT_STREQ(audio, "dummy");
}
