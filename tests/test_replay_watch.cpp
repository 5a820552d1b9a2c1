// Watching a replay: the keys set pause, speed, single frames, the skip and the way out, and the
// frame slots play the game frames the speed asks for.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <SDL.h>

#include "frontend/replay_watch.h"

namespace {

TEST(ReplayWatch, KeysSetSpeedPauseStepsSkipAndLeave) {
    const struct {
        const char* name;
        std::vector<int> keys;
        int speed;
        bool paused;
        int single;
        bool next, leave;
        const char* note;
    } cases[] = {
        {"nothing", {}, 1, false, 0, false, false, "REPLAY"},
        {"faster twice", {SDLK_UP, SDLK_PLUS}, 4, false, 0, false, false, "REPLAY 4X"},
        {"never past 8", {SDLK_UP, SDLK_UP, SDLK_UP, SDLK_UP, SDLK_UP}, 8, false, 0, false, false, "REPLAY 8X"},
        {"never below 1", {SDLK_DOWN, SDLK_MINUS}, 1, false, 0, false, false, "REPLAY"},
        {"speed by number", {SDLK_8, SDLK_2}, 2, false, 0, false, false, "REPLAY 2X"},
        {"pause", {SDLK_SPACE}, 1, true, 0, false, false, "REPLAY PAUSED"},
        {"pause and go on", {SDLK_RETURN, SDLK_p}, 1, false, 0, false, false, "REPLAY"},
        {"a frame at a time pauses", {SDLK_RIGHT, SDLK_PERIOD}, 1, true, 2, false, false, "REPLAY PAUSED"},
        {"going on forgets the single frames", {SDLK_RIGHT, SDLK_SPACE}, 1, false, 0, false, false, "REPLAY"},
        {"next stage", {SDLK_n}, 1, false, 0, true, false, "REPLAY"},
        {"escape", {SDLK_4, SDLK_ESCAPE}, 4, false, 0, false, true, "REPLAY 4X"},
        {"other keys do nothing", {SDLK_a, SDLK_LCTRL, SDLK_3}, 1, false, 0, false, false, "REPLAY"},
    };
    for (const auto& c : cases) {
        WatchControls w;
        start_watch_controls(&w);
        for (int key : c.keys) watch_key(&w, key);
        EXPECT_EQ(w.speed, c.speed) << c.name;
        EXPECT_EQ(w.paused, c.paused) << c.name;
        EXPECT_EQ(w.single_frames, c.single) << c.name;
        EXPECT_EQ(w.to_next_stage, c.next) << c.name;
        EXPECT_EQ(w.leave, c.leave) << c.name;
        char note[32];
        format_watch_note(w, note, sizeof note);
        EXPECT_STREQ(note, c.note) << c.name;
    }
}

// Over 100 frame slots (1.7 s), each speed plays its share of 34 ms game frames.
TEST(ReplayWatch, EachSpeedPlaysItsFramesPerSlot) {
    for (int speed : {1, 2, 4, 8}) {
        WatchControls w;
        start_watch_controls(&w);
        w.speed = speed;
        int frames = 0;
        for (long slot = 0; slot < 100; ++slot) frames += watch_frames_in_slot(&w, slot);
        EXPECT_EQ(frames, 50 * speed) << speed;
    }
    // Paused: nothing, but each single frame asked for plays in the next slots, one a slot.
    WatchControls w;
    start_watch_controls(&w);
    watch_key(&w, SDLK_RIGHT);
    watch_key(&w, SDLK_RIGHT);
    std::vector<int> played;
    for (long slot = 0; slot < 4; ++slot) played.push_back(watch_frames_in_slot(&w, slot));
    EXPECT_EQ(played, (std::vector<int>{1, 1, 0, 0}));
}

}  // namespace
