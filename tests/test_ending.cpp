// Tests of the ending: the block strike of the chase, the length of the scenes, keys before the
// last page, the last page's text and falling figures. One extra test shows the ending in a real
// window when G2_SHOW_ENDING is set (the end-to-end script runs it under a virtual X server).
#include "audio/audio.h"
#include "frontend/frontend.h"
#include "game/random.h"
#include "gfx/gfx.h"
#include "shell/shell.h"
#include "world/world_file.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

struct SoundCall {
    int frame;
    int id;
};
std::vector<SoundCall> sounds;
int frames = 0;  // frame slots waited
std::vector<int> key_frames;

void record_sound(int id) { sounds.push_back({frames, id}); }

uint32_t no_ticks() { return 0; }
void next_slot(uint32_t) {
    ++frames;
    for (int f : key_frames) {
        if (f != frames) continue;
        SDL_Event event{};
        event.type = SDL_KEYDOWN;
        event.key.state = SDL_PRESSED;
        event.key.keysym.sym = SDLK_SPACE;
        SDL_PushEvent(&event);
    }
}

TEST(EndingChase, EveryEnemyIsStruckOnceByTheBlock) {
    sounds.clear();
    ending_sound = record_sound;
    reset_ending_figures();
    int struck_at[7];
    for (int& b : struck_at) b = -1;
    int frame = 0;
    for (int b = 392; b >= 52; --b) {
        frames = ++frame;
        ending_chase_frame(b);
        for (int j = 0; j < 7; ++j) {
            const EndingFigure& f = ending_figures[j + 2];
            if (struck_at[j] < 0 && f.counter > 9) {
                struck_at[j] = b;
                // Struck where it stood, in the frame its x fell below the block's.
                EXPECT_EQ(f.flight_x, b + 24 * j);
                EXPECT_EQ(f.step, j);
                EXPECT_LT(b + 24 * j, 1616 - 16 * b);
                EXPECT_GE(b + 1 + 24 * j, 1616 - 16 * (b + 1));
            }
        }
    }
    EXPECT_EQ(frame, 341);
    ASSERT_EQ(sounds.size(), 7u);
    for (const SoundCall& s : sounds) EXPECT_EQ(s.id, 11);
    // The block enters at b 101, the 292nd frame; the first enemy falls a few frames later.
    EXPECT_GT(sounds.front().frame, 292);
    for (int j = 0; j < 7; ++j) {
        EXPECT_GT(struck_at[j], 52) << j;
        EXPECT_LT(struck_at[j], 102) << j;
    }
    // Flung up and out of sight by the end of the scene.
    for (int j = 0; j < 7; ++j) EXPECT_LT(90 - ending_figures[j + 2].counter, -15) << j;
    ending_sound = play_sound;
}

struct EndingScreenTest : ::testing::Test {
    char previous[1024] = {};
    void SetUp() override {
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS), 0);
        ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
        ASSERT_EQ(chdir(G2_RUN_DIR), 0);
        ASSERT_EQ(load_assets(), 0);
        ASSERT_NE(current_world, nullptr);
        ASSERT_GT(current_world->area_count, 0);
        install_area_graphics(current_world->areas[current_world->area_count - 1]);
        install_palette(game_palette, 0, 256);
        set_pacing_clock(no_ticks, next_slot);
        ending_sound = record_sound;
        sounds.clear();
        frames = 0;
        key_frames.clear();
        flush_events();
    }
    void TearDown() override {
        set_pacing_clock(nullptr, nullptr);
        ending_sound = play_sound;
        ASSERT_EQ(chdir(previous), 0);
        SDL_Quit();
    }
};

// Scenes 1 to 4 take 341 x 2 + 91 x 2 + 3 x 2 + 40 frame slots.
constexpr int slots_before_last_page = 341 * 2 + 91 * 2 + 3 * 2 + 40;

TEST_F(EndingScreenTest, KeysWaitForTheLastPage) {
    key_frames = {5, 700, slots_before_last_page - 1, slots_before_last_page + 20};
    show_ending();
    // Keys during the scenes are flushed; the key of slot 930 ends the page before its next frame.
    EXPECT_EQ(frames, slots_before_last_page + 20);
    ASSERT_EQ(sounds.size(), 8u);
    EXPECT_EQ(sounds.back().id, 13);
    EXPECT_EQ(sounds.back().frame, 341 * 2 + 91 * 2);
}

int zero_random() { return 0; }

TEST_F(EndingScreenTest, LastPageCentresTheWorldsText) {
    World* world = current_world;
    world->ending_lines[0][0] = 0;
    std::snprintf(world->ending_lines[1], sizeof world->ending_lines[1], "%s", "ABCDEFGHIJKLMNOPQRSTUVWXYZABCD");
    // A line that fills its field without a terminating zero is cut at the field.
    std::memset(world->ending_lines[2], 'W', sizeof world->ending_lines[2]);
    // Every falling figure starts at (-16, -16), just off the screen, and stays out of sight.
    random_source = zero_random;
    key_frames = {slots_before_last_page + 2};
    show_ending();
    random_source = nullptr;
    std::vector<int> page(screen_width * screen_height);
    for (int y = 0; y < screen_height; ++y)
        for (int x = 0; x < screen_width; ++x) page[x + screen_width * y] = get_pixel(x, y);
    copy_image(ending_image);
    auto text_pixels = [&](int x0, int x1, int y0, int y1) {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) n += page[x + screen_width * y] != get_pixel(x, y);
        return n;
    };
    EXPECT_EQ(text_pixels(0, 320, 20, 28), 0);  // the empty line draws nothing
    EXPECT_EQ(text_pixels(0, 40, 28, 36), 0);   // 30 letters from x 40 to 279
    EXPECT_GT(text_pixels(40, 48, 28, 36), 0);
    EXPECT_GT(text_pixels(272, 280, 28, 36), 0);
    EXPECT_EQ(text_pixels(280, 320, 28, 36), 0);
    EXPECT_EQ(text_pixels(0, 36, 36, 44), 0);  // 31 letters from x 36 to 283
    EXPECT_GT(text_pixels(276, 284, 36, 44), 0);
    EXPECT_EQ(text_pixels(284, 320, 36, 44), 0);
}

// Not a unit test: shows the ending in a real window for the end-to-end script.
TEST(EndingOnScreen, Show) {
    if (!std::getenv("G2_SHOW_ENDING")) GTEST_SKIP() << "set G2_SHOW_ENDING to show the ending";
    ASSERT_EQ(chdir(G2_RUN_DIR), 0);
    ASSERT_EQ(init_platform(), 0);
    init_audio();
    ASSERT_EQ(load_assets(), 0);
    fetch_keyboard_state();
    install_area_graphics(current_world->areas[current_world->area_count - 1]);
    install_palette(game_palette, 0, 256);
    show_ending();
}

}  // namespace
