// Tests of the platform shell: frame pacing, the stage clock, key masks, event helpers and
// the scaled presentation.
#include "gfx/gfx.h"
#include "game/game_state.h"
#include "shell/shell.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A fake tick source: time moves only when the pacing sleeps or a test says so.
uint32_t fake_now = 0;
// Each sleep the pacing asks for is recorded here, and fake_delay also moves fake_now forward by
// that amount, so the fake clock advances only through these sleeps or through a test's own
// additions.
std::vector<uint32_t> waits;
uint32_t fake_ticks() { return fake_now; }
void fake_delay(uint32_t ms) {
    waits.push_back(ms);
    fake_now += ms;
}

// SetUp starts each test at tick 5000 with no recorded sleeps and a fresh schedule. TearDown
// removes the fake clock before resetting, so the pacing state left behind does not refer to it.
struct Pacing : ::testing::Test {
    void SetUp() override {
        fake_now = 5000;
        waits.clear();
        reset_pacing();
        set_pacing_clock(fake_ticks, fake_delay);
    }
    void TearDown() override {
        set_pacing_clock(nullptr, nullptr);
        reset_pacing();
    }
};

}  // namespace

// The first call fixes the schedule at 5000, and each call then sleeps to the next 17 ms deadline.
// Four calls end at 5068.
TEST_F(Pacing, FirstSlotStartsTheScheduleThenEverySlotIs17ms) {
    for (int i = 0; i < 4; ++i) wait_frame();
    EXPECT_EQ(waits, (std::vector<uint32_t>{17, 17, 17, 17}));
    EXPECT_EQ(fake_now, 5000u + 4 * 17);
}

// After two slots the time is 5034; 170 ms more makes it 5204, far past the deadline of 5051. Each
// late slot sleeps the shortest 2 ms while its deadline moves 17 ms, so the gap shrinks by 15 each
// time. After eleven such sleeps the time is 5226 and the deadline is 5238, so the sleep is 12.
// After that, slots are 17 again.
TEST_F(Pacing, OverrunOf170msIsCaughtUpWithoutSkippingSlots) {
    wait_frame();
    wait_frame();
    waits.clear();
    fake_now += 170;  // one frame's drawing took 170 ms
    for (int i = 0; i < 14; ++i) wait_frame();
    std::vector<uint32_t> expected(11, 2);
    expected.push_back(12);
    expected.push_back(17);
    expected.push_back(17);
    EXPECT_EQ(waits, expected);
}

// 5000 to 5017, then 5 ms of work leaves 12 to the deadline of 5034. At 5051 the deadline has just
// been reached, which gives the minimum sleep of 2.
TEST_F(Pacing, SlowDrawingWithinTheSlotShortensTheWait) {
    wait_frame();
    fake_now += 5;
    wait_frame();
    fake_now += 17;  // exactly at the deadline: the shortest sleep
    wait_frame();
    EXPECT_EQ(waits, (std::vector<uint32_t>{17, 12, 2}));
}

// A count of zero or below sleeps nothing. Otherwise there is one 17 ms slot per count, so 200
// slots add 3400 ms.
TEST_F(Pacing, PresentFrameWaitsTheGivenNumberOfSlots) {
    ASSERT_EQ(SDL_Init(SDL_INIT_EVENTS), 0);
    present_frame(0);
    EXPECT_TRUE(waits.empty());
    present_frame(-3);
    EXPECT_TRUE(waits.empty());
    present_frame(200);
    EXPECT_EQ(waits.size(), 200u);
    EXPECT_EQ(fake_now, 5000u + 200 * 17);
    SDL_Quit();
}

// The timer only counts seconds; the game counts them off its stage clock between frames, only
// while the clock runs, and on below zero.
TEST(Clock, CountsDownOnlyWhileRunningAndPastZero) {
    // This drains seconds left over from earlier tests so the count starts at zero. clock_tick
    // returns its interval, 1000, which an SDL timer callback uses as the delay until its next
    // call.
    take_clock_ticks();
    clock_running = 0;
    stage_time = 2;
    EXPECT_EQ(clock_tick(1000, nullptr), 1000u);
    EXPECT_EQ(stage_time, 2) << "the timer thread touches nothing of the game";
    count_clock_seconds(take_clock_ticks());
    EXPECT_EQ(stage_time, 2);
    clock_running = 1;
    // Four ticks while running change nothing until count_clock_seconds takes them. Then 2 − 4
    // gives −2, which shows the count goes past zero.
    for (int i = 0; i < 4; ++i) clock_tick(1000, nullptr);
    EXPECT_EQ(stage_time, 2);
    count_clock_seconds(take_clock_ticks());
    EXPECT_EQ(stage_time, -2);
    EXPECT_EQ(take_clock_ticks(), 0) << "each second is taken once";
    clock_running = 0;
}

// The masks show the bit layout in binding order: 1 for action, 2 down, 4 left, 8 up, 16 right. So
// 6 is down plus left, and opposite directions are both reported as 10. With other_players set,
// player 0's action moves from Left Ctrl, which is player 2's right, to Tab.
TEST(Keys, ControlMasks) {
    struct Case {
        int other_players;
        std::vector<int> held;
        int player;
        int mask;
    };
    const Case cases[] = {
        {0, {}, 0, 0},
        {0, {SDL_SCANCODE_DOWN, SDL_SCANCODE_LEFT}, 0, 6},
        {0, {SDL_SCANCODE_UP, SDL_SCANCODE_DOWN}, 0, 10},  // opposite directions together
        {0, {SDL_SCANCODE_LCTRL}, 0, 1},
        {0, {SDL_SCANCODE_LCTRL}, 1, 16},
        {1, {SDL_SCANCODE_LCTRL}, 0, 0},
        {1, {SDL_SCANCODE_LCTRL}, 1, 16},
        {1, {SDL_SCANCODE_TAB}, 0, 1},
        {0, {SDL_SCANCODE_TAB}, 0, 0},
        {1, {SDL_SCANCODE_BACKSPACE, SDL_SCANCODE_LALT, SDL_SCANCODE_LSHIFT, SDL_SCANCODE_SPACE}, 1, 15},
        {1, {SDL_SCANCODE_RIGHT, SDL_SCANCODE_SPACE}, 0, 16},
    };
    for (const Case& c : cases) {
        set_action_key(c.other_players);
        // The whole keyboard is cleared for each case so that keys held in an earlier case do not
        // leak into the next mask.
        for (int i = 0; i < SDL_NUM_SCANCODES; ++i) keyboard_state[i] = 0;
        for (int code : c.held) keyboard_state[code] = 1;
        EXPECT_EQ(read_controls(c.player), c.mask) << "other_players " << c.other_players << " player " << c.player;
    }
    // This restores the one-player bindings so that later tests see Left Ctrl as player 0's
    // action.
    for (int i = 0; i < SDL_NUM_SCANCODES; ++i) keyboard_state[i] = 0;
    set_action_key(0);
    EXPECT_EQ(key_bindings[0][binding_action], SDL_SCANCODE_LCTRL);
}

TEST(Keys, ChosenKeysDriveTheControls) {
    // Player 1 on W A S D with Right Ctrl, player 2 on the arrows with Right Shift.
    const int32_t chosen[2][6] = {
        {SDL_SCANCODE_RCTRL, SDL_SCANCODE_S, SDL_SCANCODE_A, SDL_SCANCODE_W, SDL_SCANCODE_D, SDL_SCANCODE_P},
        {SDL_SCANCODE_RSHIFT, SDL_SCANCODE_DOWN, SDL_SCANCODE_LEFT, SDL_SCANCODE_UP, SDL_SCANCODE_RIGHT, 0},
    };
    // Player 1's push on player 2's right (as by default): Tab in two-player games.
    int32_t clash[2][6];
    // The clash copy differs from chosen only in player 0's action, which becomes Right, the same
    // key as player 2's right.
    std::memcpy(clash, chosen, sizeof clash);
    clash[0][0] = SDL_SCANCODE_RIGHT;
    struct Case {
        const int32_t (*keys)[6];
        int other_players;
        std::vector<int> held;
        int player;
        int mask;
    };
    const Case cases[] = {
        {chosen, 0, {SDL_SCANCODE_W, SDL_SCANCODE_RCTRL}, 0, 9},
        {chosen, 1, {SDL_SCANCODE_RCTRL}, 0, 1},  // no clash: the same push with two players
        {chosen, 1, {SDL_SCANCODE_TAB}, 0, 0},
        {chosen, 0, {SDL_SCANCODE_LCTRL, SDL_SCANCODE_UP}, 0, 0},  // the old keys do nothing
        {chosen, 1, {SDL_SCANCODE_UP, SDL_SCANCODE_RSHIFT}, 1, 9},
        {chosen, 1, {SDL_SCANCODE_P}, 0, 0},  // a pause is no control
        {clash, 0, {SDL_SCANCODE_RIGHT}, 0, 1},
        {clash, 1, {SDL_SCANCODE_RIGHT}, 0, 0},
        {clash, 1, {SDL_SCANCODE_TAB}, 0, 1},
        {clash, 1, {SDL_SCANCODE_RIGHT}, 1, 16},
        {default_player_keys, 1, {SDL_SCANCODE_TAB}, 0, 1},
        {default_player_keys, 0, {SDL_SCANCODE_LCTRL}, 0, 1},
    };
    for (const Case& c : cases) {
        // Keys are installed before the action key is chosen. The clash cases show that Tab
        // replaces player 0's push only when that push equals player 2's right key in a two-player
        // game.
        set_player_keys(c.keys);
        set_action_key(c.other_players);
        for (int i = 0; i < SDL_NUM_SCANCODES; ++i) keyboard_state[i] = 0;
        for (int code : c.held) keyboard_state[code] = 1;
        // Subtracting the array start from the case's address gives the case's index for the
        // failure message.
        EXPECT_EQ(read_controls(c.player), c.mask) << "case " << (&c - cases);
    }
    for (int i = 0; i < SDL_NUM_SCANCODES; ++i) keyboard_state[i] = 0;
    set_player_keys(default_player_keys);
    set_action_key(0);
    EXPECT_EQ(std::memcmp(player_keys, default_player_keys, sizeof player_keys), 0);
    // Only five columns per player are compared, since the sixth chosen key is a pause and not a
    // control. Player 2's right is Left Ctrl, which is why Tab stands in for player 0's push.
    const int32_t today[2][5] = {
        {SDL_SCANCODE_LCTRL, SDL_SCANCODE_DOWN, SDL_SCANCODE_LEFT, SDL_SCANCODE_UP, SDL_SCANCODE_RIGHT},
        {SDL_SCANCODE_BACKSPACE, SDL_SCANCODE_LALT, SDL_SCANCODE_LSHIFT, SDL_SCANCODE_SPACE, SDL_SCANCODE_LCTRL},
    };
    EXPECT_EQ(std::memcmp(key_bindings, today, sizeof today), 0);
}

namespace {

// The pressed or released state is set to match the type, and the scancode is looked up from the
// keycode, so both fields agree.
void push_key(SDL_EventType type, SDL_Keycode sym) {
    SDL_Event event{};
    event.type = type;
    event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.sym = sym;
    event.key.keysym.scancode = SDL_GetScancodeFromKey(sym);
    SDL_PushEvent(&event);
}

// A window close is queued followed by a quit event, neither of which is a key press.
void push_window_close() {
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.event = SDL_WINDOWEVENT_CLOSE;
    SDL_PushEvent(&event);
    event = SDL_Event{};
    event.type = SDL_QUIT;
    SDL_PushEvent(&event);
}

struct Events : ::testing::Test {
    void SetUp() override {
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS), 0);
        // Events queued during SDL_Init are emptied first so that only the events pushed by each
        // test are seen.
        flush_events();
    }
    void TearDown() override { SDL_Quit(); }
};

}  // namespace

TEST_F(Events, ReleasesAndWindowEventsAreNotPresses) {
    push_key(SDL_KEYUP, SDLK_a);
    push_window_close();
    EXPECT_FALSE(poll_key_pressed());
    // With a null pointer, SDL_PollEvent only reports whether anything is still queued. Here it
    // shows that the release and window events were consumed.
    EXPECT_EQ(SDL_PollEvent(nullptr), 0);
}

TEST_F(Events, APressLeavesTheEventsBehindItQueued) {
    push_window_close();
    push_key(SDL_KEYDOWN, SDLK_a);
    push_key(SDL_KEYDOWN, SDLK_b);
    // The search consumes the window events and the first press, `a`, then stops. Only `b` should
    // remain at the head of the queue.
    EXPECT_TRUE(poll_key_pressed());
    SDL_Event event;
    ASSERT_EQ(SDL_PeepEvents(&event, 1, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT), 1);
    EXPECT_EQ(event.type, static_cast<Uint32>(SDL_KEYDOWN));
    EXPECT_EQ(event.key.keysym.sym, SDLK_b);
    flush_events();
    EXPECT_EQ(SDL_PollEvent(nullptr), 0);
    EXPECT_FALSE(poll_key_pressed());
}

// A search that stopped at a key press leaves SDL's poll marker queued; events that arrive
// behind it must still be emptied by flush_events.
TEST_F(Events, FlushEmptiesTheQueueAfterAnInterruptedSearch) {
    push_key(SDL_KEYDOWN, SDLK_a);
    push_key(SDL_KEYDOWN, SDLK_b);
    EXPECT_TRUE(poll_key_pressed());
    // These events arrive behind the stopped search, so flush_events must remove them as well.
    push_key(SDL_KEYDOWN, SDLK_c);
    push_window_close();
    flush_events();
    EXPECT_FALSE(SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT));
    EXPECT_FALSE(poll_key_pressed());
}

// The whole picture is scaled by two and every index goes through the palette, index 0 too.
TEST(Presentation, EveryScreenPixelBecomesA2x2BlockInItsPaletteColour) {
    // The dummy driver has to be set before init_platform so that no real display is needed.
    SDL_setenv("SDL_VIDEODRIVER", "dummy", 1);
    ASSERT_EQ(init_platform(), 0);
    ASSERT_NE(presentation_surface, nullptr);
    ASSERT_TRUE(create_screen_surface());
    // Index 0 is 0xC80A14, index 1 is 0x010203 and index 2 is 0x28323C.
    SDL_Color colours[3] = {{200, 10, 20, 0}, {1, 2, 3, 0}, {40, 50, 60, 0}};
    install_palette(colours, 0, 3);
    clear_screen();
    put_pixel(1, 0, 2);
    put_pixel(319, 199, 1);
    show_screen();
    // The top byte of each 32-bit pixel is masked off, so only the red, green and blue channels
    // are compared.
    const auto at = [](int x, int y) {
        const Uint32* row = reinterpret_cast<const Uint32*>(static_cast<const uint8_t*>(presentation_surface->pixels) +
                                                            y * presentation_surface->pitch);
        return row[x] & 0x00FFFFFFu;
    };
    EXPECT_EQ(at(0, 0), 0xC80A14u);
    EXPECT_EQ(at(1, 1), 0xC80A14u);
    for (int dy = 0; dy < 2; ++dy)
        for (int dx = 0; dx < 2; ++dx) EXPECT_EQ(at(2 + dx, dy), 0x28323Cu);
    EXPECT_EQ(at(4, 0), 0xC80A14u);
    // Screen pixel (319,199) covers 638–639 by 398–399, while 637 belongs to screen pixel 318,
    // which is still index 0.
    EXPECT_EQ(at(639, 399), 0x010203u);
    EXPECT_EQ(at(638, 398), 0x010203u);
    EXPECT_EQ(at(637, 399), 0xC80A14u);
    // The surface pointer is nulled after freeing so that a later create_screen_surface does not
    // find a freed surface.
    SDL_FreeSurface(screen_surface);
    screen_surface = nullptr;
    SDL_Quit();
}

namespace {

// Runs the game binary with a command prefix in `folder`; returns its exit status and output.
int run_game(const std::string& folder, const std::string& env, std::string* output) {
    // The folder and binary path are single-quoted, the env prefix sets variables for this command
    // only, and stderr is discarded, so output holds stdout alone.
    const std::string command = "cd '" + folder + "' && " + env + " '" + G2_RUN_DIR + "/glimber2' 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return -1;
    char buffer[256];
    output->clear();
    while (std::fgets(buffer, sizeof buffer, pipe)) *output += buffer;
    const int status = pclose(pipe);
    // Failure of popen or an exit without a normal status are both returned as −1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool game_built() {
    // Being able to open the binary for reading counts as built. Otherwise the startup tests are
    // skipped.
    FILE* f = std::fopen(G2_RUN_DIR "/glimber2", "rb");
    if (f) std::fclose(f);
    return f != nullptr;
}

}  // namespace

TEST(Startup, MediaLibraryFailureEndsWithStatus1) {
    if (!game_built()) GTEST_SKIP() << "the game binary is not built";
    std::string output;
    // An unknown video driver makes media-library start-up fail. The exact message and status 1
    // are expected.
    EXPECT_EQ(run_game(G2_RUN_DIR, "SDL_VIDEODRIVER=no_such_driver SDL_AUDIODRIVER=dummy", &output), 1);
    EXPECT_EQ(output, "Failed to init SDL\n");
}

TEST(Startup, MissingDataFolderIsNamedAndEndsWithStatus5) {
    if (!game_built()) GTEST_SKIP() << "the game binary is not built";
    test_support::TempDir empty_run("g2emptyrun");
    ASSERT_TRUE(empty_run.ok());
    const std::string empty = empty_run.path;
    std::string output;
    // An empty working directory has no data folder. The game must exit with 5 and name the first
    // file it needed.
    EXPECT_EQ(run_game(empty, "SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy", &output), 5);
    EXPECT_NE(output.find("data/palette0.pal"), std::string::npos) << output;
}

TEST(Startup, DiagnosticLinesReachAPipeBeforeASignalEndsTheGame) {
    if (!game_built()) GTEST_SKIP() << "the game binary is not built";
    for (int sig : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(sig);
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // The child writes stdout into the pipe and closes both original ends. It uses _exit
            // on failure so that it never runs the test process's exit handlers or flushes its
            // buffers.
            dup2(fds[1], 1);
            close(fds[0]);
            close(fds[1]);
            if (chdir(G2_RUN_DIR) != 0) _exit(99);
            setenv("SDL_VIDEODRIVER", "dummy", 1);
            setenv("SDL_AUDIODRIVER", "dummy", 1);
            execl(G2_RUN_DIR "/glimber2", "glimber2", static_cast<char*>(nullptr));
            _exit(98);
        }
        // Closing the parent's write end lets read return 0 once the game ends.
        close(fds[1]);
        // The game runs on in its menus: wait for the world lines (or give up after 20 seconds),
        // then end it from outside.
        std::string output;
        // The game's stdout is a pipe, which C stdio buffers fully by default, so these lines
        // appear only if the game flushes them. waited counts only the 100 ms timeouts, giving up
        // to 20 seconds of silence.
        for (int waited = 0; waited < 200 && output.find("Full path to world") == std::string::npos;) {
            pollfd p{fds[0], POLLIN, 0};
            if (poll(&p, 1, 100) <= 0) {
                ++waited;
                continue;
            }
            char buffer[256];
            const ssize_t n = read(fds[0], buffer, sizeof buffer);
            if (n <= 0) break;
            output.append(buffer, static_cast<size_t>(n));
        }
        kill(pid, sig);
        int status = 0;
        waitpid(pid, &status, 0);
        close(fds[0]);
        // The process must end from the signal itself, not by exiting on its own after catching
        // it.
        EXPECT_TRUE(WIFSIGNALED(status));
        EXPECT_NE(output.find("World filename: GLIMBER2.GLD\n"), std::string::npos) << output;
        EXPECT_NE(output.find("Full path to world: ./world\n"), std::string::npos) << output;
    }
}
