// Tests of the menus: drawing, cursor keys, choosing, the idle count of the attract cycle, the
// quit menu and the credits page.
#include "frontend/frontend.h"
#include "frontend/options.h"
#include "gfx/gfx.h"
#include "shell/settings.h"
#include "shell/shell.h"
#include "test_support.h"
#include "world/world_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

// Frames are counted by the pacing seam's sleep, which also delivers events scheduled for a
// frame number (as if the player pressed a key during that frame).
int frames = 0;
// Frame number to keys pushed when that frame's sleep runs. SDLK_UNKNOWN in a list stands for the
// batch from push_other_events.
std::map<int, std::vector<SDL_Keycode>> scheduled;
// Frame number at each call of the attract cycle.
std::vector<int> attract_frames;
// When false, only the second attract call ends the menu, so a test can see the idle count start
// again.
bool attract_ends_menu = true;
// Status passed to each quit call, in order.
std::vector<int> quit_statuses;
int action_runs = 0;

// Queues a key-down with the pressed state, as if typed during the current frame.
void push_key(SDL_Keycode sym) {
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.state = SDL_PRESSED;
    event.key.keysym.sym = sym;
    SDL_PushEvent(&event);
}

// Queues a quit, a window close and an Escape key-up. The tests expect the menus and the credits
// page to react to none of them.
void push_other_events() {
    SDL_Event event{};
    event.type = SDL_QUIT;
    SDL_PushEvent(&event);
    event = SDL_Event{};
    event.type = SDL_WINDOWEVENT;
    event.window.event = SDL_WINDOWEVENT_CLOSE;
    SDL_PushEvent(&event);
    event = SDL_Event{};
    event.type = SDL_KEYUP;
    event.key.keysym.sym = SDLK_ESCAPE;
    SDL_PushEvent(&event);
}

// The pacing clock never advances, so frames are counted only by next_frame.
uint32_t no_ticks() { return 0; }
// Installed as the pacing seam's sleep. Each call is one frame, and it delivers the keys scheduled
// for the new frame number.
void next_frame(uint32_t) {
    ++frames;
    auto it = scheduled.find(frames);
    if (it == scheduled.end()) return;
    for (SDL_Keycode key : it->second) {
        if (key == SDLK_UNKNOWN) push_other_events();
        else push_key(key);
    }
}

// Records the frame of the call and sets screen_done so that run_menu returns.
void fake_attract() {
    attract_frames.push_back(frames);
    if (attract_ends_menu || attract_frames.size() == 2) screen_done = 1;
}
void fake_quit(int status) {
    quit_statuses.push_back(status);
    screen_done = 1;  // the real one never returns
}
// Counts each action run, so tests can see which keys chose an entry.
void count_action() { ++action_runs; }

// Sets up video and events with a screen surface, clears the shared globals, and installs the
// three seams. TearDown removes the seams and frees the surface before SDL_Quit.
struct MenuTest : ::testing::Test {
    void SetUp() override {
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS), 0);
        ASSERT_TRUE(create_screen_surface());
        flush_events();
        frames = 0;
        scheduled.clear();
        attract_frames.clear();
        attract_ends_menu = true;
        quit_statuses.clear();
        action_runs = 0;
        set_pacing_clock(no_ticks, next_frame);
        set_attract_cycle(fake_attract);
        set_quit_exit(fake_quit);
    }
    void TearDown() override {
        set_pacing_clock(nullptr, nullptr);
        set_attract_cycle(nullptr);
        set_quit_exit(nullptr);
        SDL_FreeSurface(screen_surface);
        screen_surface = nullptr;
        SDL_Quit();
    }
};

// The second entry has no action, so choosing it runs nothing.
MenuItem test_items[3] = {
    {"ONE", 125, 254, count_action},
    {"TWO", 135, 254, nullptr},
    {"THREE", 145, 254, count_action},
};
// Three entries with the first selected. Tests set selected themselves, since the menu is shared
// between them.
Menu test_menu = {"rr TEST ss", 110, 255, test_items, 3, 0};

}  // namespace

// The seven main entries stand 10 pixels apart from y 125, so QUIT is at 185, and each has an
// action.
TEST_F(MenuTest, TheMenusAsTheyStand) {
    const char* main_texts[7] = {"START ONE PLAYER GAME", "START TWO PLAYERS GAME", "ENTER PASSWORD",
                                 "LOAD EXTERNAL WORLD",   "SHOW CREDITS",           "OPTIONS",
                                 "QUIT"};
    EXPECT_STREQ(main_menu.title, "rr MAIN MENU ss");
    ASSERT_EQ(main_menu.item_count, 7);
    for (int i = 0; i < 7; ++i) {
        EXPECT_STREQ(main_menu.items[i].text, main_texts[i]);
        EXPECT_EQ(main_menu.items[i].y, 125 + 10 * i);
        EXPECT_NE(main_menu.items[i].action, nullptr);
    }
    EXPECT_STREQ(quit_menu.title, "rr QUIT GAME ss");
    ASSERT_EQ(quit_menu.item_count, 2);
    EXPECT_EQ(quit_menu.items[0].y, 140);
    EXPECT_STREQ(quit_menu.items[1].text, "DON'T QUIT");
}

// The box starts one row above the text and reaches 8 pixels beyond it on each side. "START ONE
// PLAYER GAME" is 21 x 8 = 168 pixels from x 76 = (320-168)/2, so the box spans x 68 to 251.
TEST_F(MenuTest, HighlightBoxSurroundsTheSelectedEntry) {
    struct Case {
        int selected;
        int left, top, right, bottom;
    };
    // "START ONE PLAYER GAME": 21 characters from x 76; "ENTER PASSWORD": 14 from x 104;
    // "OPTIONS": 7 from x 132; "QUIT", the last entry: 4 from x 144.
    const Case cases[] = {
        {0, 68, 124, 251, 132}, {2, 96, 144, 223, 152}, {5, 124, 174, 195, 182}, {6, 136, 184, 183, 192}};
    for (const Case& c : cases) {
        main_menu.selected = c.selected;
        clear_screen();
        draw_menu(&main_menu);
        EXPECT_EQ(get_pixel(c.left, c.top), 83) << c.selected;
        EXPECT_EQ(get_pixel(c.right, c.bottom), 83) << c.selected;
        EXPECT_EQ(get_pixel(c.left - 1, c.top), 0) << c.selected;
        EXPECT_EQ(get_pixel(c.right + 1, c.bottom), 0) << c.selected;
        int box = 0;
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 320; ++x) box += get_pixel(x, y) == 83;
        const int w = c.right - c.left + 1;
        // Only the outline is drawn: the top and bottom rows of width w plus 7 pixels on each side
        // between them. For entry 0 that is 2 x 184 + 14 = 382.
        EXPECT_EQ(box, 2 * w + 2 * 7) << c.selected;
    }
    // main_menu is global, so the selection is put back for the tests that follow.
    main_menu.selected = 0;
}

namespace {

// Pixels of the box colour in a rectangle's outline rows.
bool box_at(int left, int top, int right, int bottom) {
    // Checks only the four corners for the box colour 83.
    return get_pixel(left, top) == 83 && get_pixel(right, bottom) == 83 && get_pixel(left, bottom) == 83 &&
        get_pixel(right, top) == 83;
}

// Counts non-zero pixels across the full 320-pixel width, rows y0 to y1 inclusive.
int lit_in_rows(int y0, int y1) {
    int lit = 0;
    for (int y = y0; y <= y1; ++y)
        for (int x = 0; x < 320; ++x) lit += get_pixel(x, y) != 0;
    return lit;
}

}  // namespace

// The HOW TO PLAY box follows the same rule: 11 x 8 = 88 pixels from x 212, so it spans x 204 to
// 307.
TEST_F(MenuTest, HowToPlayStandsBesideOptionsAndRightChoosesIt) {
    // OPTIONS: 7 characters from x 132; HOW TO PLAY: 11 from x 212.
    main_menu.selected = 5;
    main_menu_beside = 0;
    push_key(SDLK_RIGHT);
    push_key(SDLK_ESCAPE);
    // Both keys are queued before the call. Right moves to HOW TO PLAY and Escape ends run_menu in
    // the same frame.
    run_menu(&main_menu);
    EXPECT_EQ(main_menu_beside, 1);
    clear_screen();
    draw_main_menu();
    EXPECT_TRUE(box_at(204, 174, 307, 182));
    EXPECT_FALSE(box_at(124, 174, 195, 182));
    // Up leaves the row; coming back finds OPTIONS chosen, as the tests of the menu expect.
    push_key(SDLK_UP);
    push_key(SDLK_DOWN);
    push_key(SDLK_ESCAPE);
    run_menu(&main_menu);
    EXPECT_EQ(main_menu.selected, 5);
    EXPECT_EQ(main_menu_beside, 0);
    clear_screen();
    draw_main_menu();
    EXPECT_TRUE(box_at(124, 174, 195, 182));
    EXPECT_FALSE(box_at(204, 174, 307, 182));
    // Left and Right on any other row change nothing.
    main_menu.selected = 2;
    push_key(SDLK_RIGHT);
    push_key(SDLK_ESCAPE);
    run_menu(&main_menu);
    EXPECT_EQ(main_menu_beside, 0);
    EXPECT_EQ(main_menu.selected, 2);
    main_menu.selected = 0;
}

// Right and Return at frame 1 open the pages, frames 2 to 4 turn them and leave, and the Escape at
// frame 5 ends the main menu long before the 1000-frame attract count.
TEST_F(MenuTest, ReturnOnHowToPlayOpensItsPages) {
    // Return opens HOW TO PLAY, Return turns to its second and third pages, Return there leaves
    // it, and the next Escape is the main menu's. OPTIONS would still be open at the Escape.
    main_menu.selected = 5;
    main_menu_beside = 0;
    scheduled[1] = {SDLK_RIGHT, SDLK_RETURN};
    scheduled[2] = {SDLK_RETURN};
    scheduled[3] = {SDLK_RETURN};
    scheduled[4] = {SDLK_RETURN};
    scheduled[5] = {SDLK_ESCAPE};
    run_menu(&main_menu);
    EXPECT_TRUE(attract_frames.empty());
    EXPECT_LT(frames, 10);
    EXPECT_EQ(main_menu_beside, 1);
    main_menu.selected = 0;
    main_menu_beside = 0;
}

// The world's title and the hint are drawn only when a world is current and the hint is pending.
// The real font is loaded so that text leaves ink.
TEST_F(MenuTest, MainMenuNamesTheWorldAndHintsOnceAtTheTop) {
    ASSERT_GT(read_font_file(G2_RUN_DIR "/data/font.dat"), 0);
    World world{};
    std::snprintf(world.title, sizeof world.title, "%s", "TEST WORLD");
    current_world = nullptr;
    title_hint_pending = false;
    clear_screen();
    draw_main_menu();
    EXPECT_EQ(lit_in_rows(main_menu_world_y, main_menu_world_y + 8), 0);
    EXPECT_EQ(lit_in_rows(main_menu_hint_y, main_menu_hint_y + 8), 0);
    current_world = &world;
    title_hint_pending = true;
    clear_screen();
    draw_main_menu();
    EXPECT_GT(lit_in_rows(main_menu_world_y, main_menu_world_y + 8), 0);
    EXPECT_GT(lit_in_rows(main_menu_hint_y, main_menu_hint_y + 8), 0);
    current_world = nullptr;
    title_hint_pending = false;
}

// All keys arrive in frame 1. 0 stays at 0 on Up, goes down to 2 and stops there, ignores the 'a'
// key and the other events, goes up to 1, and then the Down after Escape brings it back to 2.
TEST_F(MenuTest, CursorKeysStopAtTheEndsAndEscapeEnds) {
    test_menu.selected = 0;
    push_key(SDLK_UP);
    push_key(SDLK_DOWN);
    push_key(SDLK_DOWN);
    push_key(SDLK_DOWN);
    push_key(SDLK_a);
    push_other_events();
    push_key(SDLK_UP);
    push_key(SDLK_ESCAPE);
    push_key(SDLK_DOWN);  // still taken after Escape, in the same frame
    run_menu(&test_menu);
    EXPECT_EQ(test_menu.selected, 2);
    EXPECT_EQ(frames, 1);
    EXPECT_EQ(screen_done, 1);
}

// Frame 1: Return runs ONE. Frame 2: Ctrl runs ONE again and Return on TWO runs nothing. Frame 3:
// Down to THREE and Ctrl runs it. That makes 3 runs.
TEST_F(MenuTest, ReturnAndLeftCtrlRunTheSelectedAction) {
    test_menu.selected = 0;
    scheduled[1] = {SDLK_RETURN};
    scheduled[2] = {SDLK_LCTRL, SDLK_DOWN, SDLK_RETURN};  // "TWO" has no action
    scheduled[3] = {SDLK_DOWN, SDLK_LCTRL, SDLK_ESCAPE};
    run_menu(&test_menu);
    EXPECT_EQ(action_runs, 3);
    EXPECT_EQ(test_menu.selected, 2);
}

// After 1000 idle frames the attract cycle starts. Only a move that changes the selection restarts
// the count, so Down at frame 500 puts it at 1500.
TEST_F(MenuTest, OnlyACursorMovePostponesTheAttractCycle) {
    struct Case {
        const char* what;
        int start_selected;
        std::map<int, std::vector<SDL_Keycode>> keys;
        int attract_at;
    };
    const Case cases[] = {
        {"idle", 1, {}, 1000},
        {"move at frame 500", 1, {{500, {SDLK_DOWN}}}, 1500},
        {"move at the top end", 0, {{500, {SDLK_UP}}}, 1000},
        {"move at the bottom end", 2, {{500, {SDLK_DOWN}}}, 1000},
        {"choosing an entry", 0, {{500, {SDLK_RETURN}}}, 1000},
        {"other events", 0, {{500, {SDLK_UNKNOWN, SDLK_a}}}, 1000},
    };
    for (const Case& c : cases) {
        // Each case resets the counters itself, since SetUp runs once for the whole test.
        frames = 0;
        attract_frames.clear();
        scheduled = c.keys;
        test_menu.selected = c.start_selected;
        run_menu(&test_menu);
        ASSERT_EQ(attract_frames.size(), 1u) << c.what;
        EXPECT_EQ(attract_frames[0], c.attract_at) << c.what;
    }
}

// The first attract call leaves the menu running, and the count starts again, so the second call
// comes at frame 2000 with the selection kept.
TEST_F(MenuTest, AfterTheAttractCycleTheIdleCountStartsAfresh) {
    attract_ends_menu = false;
    test_menu.selected = 1;
    run_menu(&test_menu);
    EXPECT_EQ(attract_frames, (std::vector<int>{1000, 2000}));
    EXPECT_EQ(test_menu.selected, 1);
}

// Return on the quit menu's first entry quits with status 1. That entry's text must be one of
// quit_texts.
TEST_F(MenuTest, QuitMenuFirstEntryEndsWithStatus1) {
    main_menu.selected = 6;
    push_key(SDLK_RETURN);
    show_quit_menu();
    EXPECT_EQ(quit_statuses, std::vector<int>{1});
    bool known = false;
    for (const char* text : quit_texts) known |= std::strcmp(text, quit_menu.items[0].text) == 0;
    EXPECT_TRUE(known) << quit_menu.items[0].text;
    main_menu.selected = 0;
}

// Escape, or Down then Return on DON'T QUIT, goes back without quitting: screen_done stays 0 and
// the main menu keeps QUIT selected.
TEST_F(MenuTest, QuitMenuEscapeOrDontQuitGoBack) {
    const std::vector<std::vector<SDL_Keycode>> ways = {{SDLK_ESCAPE}, {SDLK_DOWN, SDLK_RETURN}};
    for (const auto& keys : ways) {
        main_menu.selected = 6;
        quit_menu.selected = 1;
        for (SDL_Keycode key : keys) push_key(key);
        show_quit_menu();
        EXPECT_TRUE(quit_statuses.empty());
        EXPECT_EQ(screen_done, 0);  // the main menu goes on
        EXPECT_EQ(main_menu.selected, 6);
    }
    main_menu.selected = 0;
}

// The window close at frame 1 is ignored. The key at frame 5 ends the page one frame later, and
// the Down queued with it is taken as well, leaving the queue empty.
TEST_F(MenuTest, CreditsEndOneFrameAfterAKeyNotOnAWindowClose) {
    scheduled[1] = {SDLK_UNKNOWN};
    scheduled[5] = {SDLK_x, SDLK_DOWN};
    show_credits_page();
    EXPECT_EQ(frames, 6);
    EXPECT_EQ(screen_done, 0);
    EXPECT_EQ(SDL_PollEvent(nullptr), 0);  // the key was taken here, not left for the menu
}

// No ink in the outer 16 pixels, two 8-pixel characters, on either side of rows 100 to 199.
TEST_F(MenuTest, CreditsKeepAMarginOfTwoCharacters) {
    ASSERT_GT(read_font_file(G2_RUN_DIR "/data/font.dat"), 0);
    scheduled[1] = {SDLK_x};
    clear_screen();
    show_credits_page();
    int lit = 0, in_margin = 0;
    for (int y = 100; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) {
            const bool ink = get_pixel(x, y) != 0;
            lit += ink;
            in_margin += ink && (x < 16 || x >= 304);
        }
    }
    EXPECT_GT(lit, 0);
    EXPECT_EQ(in_margin, 0);
}

// Height is 56 at the centre and falls 7 per unit of distance: 56 - 7 x 8 = 0 at distance 8. The
// green ramp rises by 4 per index (index 10 gives 40), reaches 252 at 63, holds there up to 127
// and is 0 from 128.
TEST(LogoTables, LensDomeAndGreenRamp) {
    build_logo_tables();
    EXPECT_EQ(lens_heights[15][15], 56);
    EXPECT_EQ(lens_heights[15][23], 0);  // distance 8
    EXPECT_EQ(lens_heights[7][15], 0);
    EXPECT_EQ(lens_heights[0][0], -92);  // 56 - 7 x 21.2 truncated toward zero
    EXPECT_EQ(lens_heights[30][30], -92);
    EXPECT_EQ(lens_heights[15][16], 49);
    const struct {
        int index, green;
    } ramp[] = {{0, 0}, {10, 40}, {63, 252}, {64, 252}, {127, 252}, {128, 0}, {255, 0}};
    for (const auto& e : ramp) {
        EXPECT_EQ(logo_ramp[e.index].g, e.green) << e.index;
        EXPECT_EQ(logo_ramp[e.index].r, 0);
        EXPECT_EQ(logo_ramp[e.index].b, 0);
    }
}

// The lens centre is 15 pixels right of and below its x and y. Sums are clamped to 0 to 127, and a
// lens never writes columns 0, 1, 318 or 319.
TEST_F(MenuTest, LensPixelsAreClampedAndKeepClearOfTheSideColumns) {
    build_logo_tables();
    logo_image = SDL_CreateRGBSurface(0, 320, 200, 8, 0, 0, 0, 0);
    uint8_t* logo = static_cast<uint8_t*>(logo_image->pixels);
    for (int x = 0; x < 320; ++x) {
        // The logo's rows 50 and 60 are filled with 100 and 0x80, the two values the lens sums are
        // checked against below.
        logo[50 * logo_image->pitch + x] = 100;   // 100 + 56 at the centre row: 127
        logo[60 * logo_image->pitch + x] = 0x80;  // -128: 0
    }
    clear_screen();
    put_pixel(1, 50, 9);
    draw_lens(-14, 35);  // centre column at x 1, which stays untouched
    EXPECT_EQ(get_pixel(1, 50), 9);
    EXPECT_EQ(get_pixel(2, 50), 127);
    draw_lens(100, 35);
    EXPECT_EQ(get_pixel(115, 50), 127);
    EXPECT_EQ(get_pixel(115, 35), 0);  // 0 + (56 - 7 x 15) < 0
    EXPECT_EQ(get_pixel(115, 43), 7);  // 0 + 56 - 7 x 7
    draw_lens(100, 45);
    EXPECT_EQ(get_pixel(115, 60), 0);
    draw_lens(300, 35);
    EXPECT_EQ(get_pixel(317, 50), 127);
    put_pixel(318, 50, 9);
    draw_lens(303, 35);
    EXPECT_EQ(get_pixel(318, 50), 9);
    draw_lens(-40, -40);  // wholly off the top-left: nothing, and nothing read outside
    draw_lens(400, 250);
    SDL_FreeSurface(logo_image);
    logo_image = nullptr;
}

TEST_F(MenuTest, StartUpSequencesRunTheirFullLengthWithoutKeys) {
    show_logo();
    // The logo runs 138 x 2 + 63 + 150 = 489 frames with no key pressed.
    EXPECT_EQ(frames, 138 * 2 + 63 + 150);
    frames = 0;
    show_title_story();
    // The title story runs 3 x 200 + 78 x 2 + 3 x 8 + 150 = 930 frames.
    EXPECT_EQ(frames, 3 * 200 + 78 * 2 + 3 * 8 + 150);
}

TEST_F(MenuTest, AKeyDuringTheLensesSkipsOnlyTheLogo) {
    // Both presses arrive at frame 20. The logo ends there and takes both, so the title story then
    // runs its full 930 frames.
    scheduled[20] = {SDLK_SPACE, SDLK_SPACE};
    show_logo();
    EXPECT_EQ(frames, 20);
    EXPECT_EQ(SDL_PollEvent(nullptr), 0);  // the press does not reach the title story
    scheduled.clear();
    frames = 0;
    show_title_story();
    EXPECT_EQ(frames, 930);
    frames = 0;
    scheduled[300] = {SDLK_RETURN};
    show_title_story();
    EXPECT_EQ(frames, 300);
}

// The global settings path is pointed at a temporary file and restored at the end. The hint is
// armed on the first start, saved as shown, and cleared by opening HOW TO PLAY. A file of over
// 70000 characters is neither read nor rewritten, so the hint shows again.
TEST_F(MenuTest, TheHintTowardHowToPlayComesOnTheFirstStartOnly) {
    test_support::TempDir folder{"g2hint"};
    ASSERT_TRUE(folder.ok());
    const std::string path = folder / "settings.ini";
    char kept_path[sizeof settings_path];
    std::snprintf(kept_path, sizeof kept_path, "%s", settings_path);
    std::snprintf(settings_path, sizeof settings_path, "%s", path.c_str());
    // Start 1: no settings file. The hint is armed, and the file says it was shown.
    title_hint_pending = false;
    load_settings(settings_path, &player_settings);
    arm_title_hint();
    EXPECT_TRUE(title_hint_pending);
    Settings read;
    ASSERT_TRUE(load_settings(path.c_str(), &read));
    EXPECT_TRUE(read.how_to_play_hint_shown);
    // Opening HOW TO PLAY ends it for this run.
    push_key(SDLK_ESCAPE);
    show_how_to_play();
    EXPECT_FALSE(title_hint_pending);
    // Start 2: the file remembers.
    load_settings(settings_path, &player_settings);
    arm_title_hint();
    EXPECT_FALSE(title_hint_pending);
    // A file the game cannot read is left alone; the hint then shows again.
    const std::string huge = "[players]\nhow_to_play_hint_shown = on\n" + std::string(70000, '#');
    ASSERT_TRUE(test_support::write_file(path, huge));
    // Captures standard output so that whatever is printed on reading the oversized file stays out
    // of the test output.
    testing::internal::CaptureStdout();
    load_settings(settings_path, &player_settings);
    arm_title_hint();
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(title_hint_pending);
    EXPECT_EQ(test_support::read_text(path), huge);
    title_hint_pending = false;
    // Resets the shared player settings so that later tests do not see values read here.
    default_settings(&player_settings);
    std::snprintf(settings_path, sizeof settings_path, "%s", kept_path);
}
