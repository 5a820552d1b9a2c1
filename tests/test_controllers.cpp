// Game controllers, the fullscreen toggle and the focus pause, driven headless: virtual
// controllers of several layouts (attached and given a mapping here) through read_controls, the
// menus, the password screen and short games; F11 and Alt+Return; focus loss.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "frontend/frontend.h"
#include "frontend/options.h"
#include "game/game.h"
#include "gfx/gfx.h"
#include "shell/controllers.h"
#include "shell/shell.h"
#include "world/world_file.h"
#include "frontend/world_screens.h"

#include "file_faults.h"
#include "log_capture.h"

namespace {

// Layouts of controllers as their drivers report them; the mapping names their parts.
struct Layout {
    const char* name;
    uint16_t vendor, product;
    int axes, buttons, hats;
    const char* mapping;  // the mapping after "GUID,name,"
    bool stick;
};

const Layout xbox = {"Test Xbox 360 style pad",
                     0x045e,
                     0x028e,
                     6,
                     11,
                     1,
                     "a:b0,b:b1,x:b2,y:b3,leftshoulder:b4,rightshoulder:b5,back:b6,start:b7,"
                     "guide:b8,leftstick:b9,rightstick:b10,leftx:a0,lefty:a1,lefttrigger:a2,"
                     "rightx:a3,righty:a4,righttrigger:a5,dpup:h0.1,dpright:h0.2,dpdown:h0.4,"
                     "dpleft:h0.8,",
                     true};
const Layout ps4 = {"Test PlayStation 4 style pad",
                    0x054c,
                    0x05c4,
                    6,
                    13,
                    1,
                    "a:b0,b:b1,x:b3,y:b2,leftshoulder:b4,rightshoulder:b5,lefttrigger:a2,"
                    "righttrigger:a5,back:b8,start:b9,guide:b10,leftstick:b11,rightstick:b12,"
                    "leftx:a0,lefty:a1,rightx:a3,righty:a4,dpup:h0.1,dpright:h0.2,dpdown:h0.4,"
                    "dpleft:h0.8,",
                    true};
// A cheap pad whose cross is two axes and which has no stick.
const Layout snes = {"Test SNES style USB pad",
                     0x0810,
                     0xe501,
                     2,
                     10,
                     0,
                     "a:b1,b:b2,x:b0,y:b3,leftshoulder:b4,rightshoulder:b5,back:b8,start:b9,"
                     "dpleft:-a0,dpright:+a0,dpup:-a1,dpdown:+a1,",
                     false};
// D-pad on buttons, as some drivers report it.
const Layout pro = {"Test Switch Pro style pad",
                    0x057e,
                    0x2009,
                    4,
                    17,
                    0,
                    "a:b1,b:b0,x:b3,y:b2,back:b8,start:b9,guide:b12,leftshoulder:b4,"
                    "rightshoulder:b5,leftstick:b10,rightstick:b11,dpup:b13,dpdown:b14,"
                    "dpleft:b15,dpright:b16,leftx:a0,lefty:a1,rightx:a2,righty:a3,",
                    true};
const Layout* const all_layouts[] = {&xbox, &ps4, &snes, &pro};

// A virtual controller; press() and release() work on the names of the mapping.
struct TestPad {
    const Layout* layout = nullptr;
    SDL_Joystick* joy = nullptr;
    SDL_JoystickID id = -1;
    uint8_t hat = 0;

    void attach(const Layout& l) {
        layout = &l;
        hat = 0;
        SDL_VirtualJoystickDesc desc{};
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        // Not typed as a game controller: SDL would give it a mapping of its own.
        desc.type = SDL_JOYSTICK_TYPE_UNKNOWN;
        desc.naxes = static_cast<Uint16>(l.axes);
        desc.nbuttons = static_cast<Uint16>(l.buttons);
        desc.nhats = static_cast<Uint16>(l.hats);
        desc.vendor_id = l.vendor;
        desc.product_id = l.product;
        desc.name = l.name;
        const int device = SDL_JoystickAttachVirtualEx(&desc);
        ASSERT_GE(device, 0) << SDL_GetError();
        char guid[64];
        SDL_JoystickGetGUIDString(SDL_JoystickGetDeviceGUID(device), guid, sizeof guid);
        char mapping[512];
        std::snprintf(mapping, sizeof mapping, "%s,%s,%s", guid, l.name, l.mapping);
        ASSERT_GE(SDL_GameControllerAddMapping(mapping), 0) << SDL_GetError();
        joy = SDL_JoystickOpen(device);
        ASSERT_NE(joy, nullptr);
        id = SDL_JoystickInstanceID(joy);
    }

    void detach() {
        if (!joy) return;
        for (int i = 0; i < SDL_NumJoysticks(); ++i)
            if (SDL_JoystickGetDeviceInstanceID(i) == id) SDL_JoystickDetachVirtual(i);
        SDL_JoystickClose(joy);
        joy = nullptr;
    }

    // The mapping's element for a name: "b3", "h0.4", "-a0", "a1".
    std::string element(const char* name) const {
        const std::string m = std::string(",") + layout->mapping;
        const std::string key = std::string(",") + name + ":";
        const size_t at = m.find(key);
        if (at == std::string::npos) return "";
        const size_t from = at + key.size();
        return m.substr(from, m.find(',', from) - from);
    }

    void set(const char* name, bool on) {
        const std::string e = element(name);
        ASSERT_FALSE(e.empty()) << name << " on " << layout->name;
        if (e[0] == 'b') {
            SDL_JoystickSetVirtualButton(joy, std::stoi(e.substr(1)), on ? 1 : 0);
        } else if (e[0] == 'h') {
            const int mask = std::stoi(e.substr(e.find('.') + 1));
            hat = static_cast<uint8_t>(on ? (hat | mask) : (hat & ~mask));
            SDL_JoystickSetVirtualHat(joy, std::stoi(e.substr(1)), hat);
        } else {
            const bool negative = e[0] == '-';
            const int axis = std::stoi(e.substr(e.find('a') + 1));
            SDL_JoystickSetVirtualAxis(joy, axis, on ? (negative ? -32768 : 32767) : 0);
        }
    }
    void press(const char* name) { set(name, true); }
    void release(const char* name) { set(name, false); }

    void axis(const char* name, int value) {
        const std::string e = element(name);
        ASSERT_FALSE(e.empty()) << name;
        SDL_JoystickSetVirtualAxis(joy, std::stoi(e.substr(1)), static_cast<Sint16>(value));
    }
};

// Frame slots are not waited for: the pacing seam runs the test's script once per slot instead.
int slots = 0;
void (*slot_script)() = nullptr;
void (*observe)() = nullptr;  // called after each slot's scripted steps
std::string observed;
uint32_t no_ticks() { return 0; }
void next_slot(uint32_t) {
    ++slots;
    if (slot_script) slot_script();
}

TestPad pads[3];

class Pads : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // SDL's dummy window never has the input focus, and SDL ignores controllers of a window
        // in the background unless told otherwise.
        SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
        ASSERT_EQ(init_platform(), 0);
        ASSERT_TRUE(SDL_WasInit(SDL_INIT_GAMECONTROLLER));
        ASSERT_TRUE(create_screen_surface());
        ASSERT_GT(read_font_file(G2_RUN_DIR "/data/font.dat"), 0);
    }
    void SetUp() override {
        slots = 0;
        slot_script = nullptr;
        observe = nullptr;
        set_pacing_clock(no_ticks, next_slot);
        std::memset(keyboard_state, 0, SDL_NUM_SCANCODES);
        flush_events();
        clear_pause_request();
    }
    void TearDown() override {
        slot_script = nullptr;
        for (TestPad& p : pads) p.detach();
        present_frame(1);  // the game side closes them
        EXPECT_EQ(open_controller_count(), 0);
        set_pacing_clock(nullptr, nullptr);
        std::memset(keyboard_state, 0, SDL_NUM_SCANCODES);
        flush_events();
        clear_pause_request();
    }
};

}  // namespace

TEST_F(Pads, EachLayoutDrivesReadControlsBesideTheKeyboard) {
    struct Case {
        const char* part;
        int mask;
    };
    const Case cases[] = {{"dpdown", control_down},
                          {"dpleft", control_left},
                          {"dpup", control_up},
                          {"dpright", control_right},
                          {"a", control_action},
                          {"b", 0},
                          {"start", 0},
                          {"back", 0}};
    for (const Layout* l : all_layouts) {
        pads[0].attach(*l);
        present_frame(1);
        ASSERT_EQ(open_controller_count(), 1) << l->name;
        for (const Case& c : cases) {
            pads[0].press(c.part);
            present_frame(1);
            EXPECT_EQ(read_controls(0), c.mask) << l->name << " " << c.part;
            EXPECT_EQ(read_controls(1), 0) << l->name << " " << c.part;
            pads[0].release(c.part);
            present_frame(1);
            EXPECT_EQ(read_controls(0), 0) << l->name << " " << c.part;
        }
        // The keyboard's Down and the controller's Left together.
        keyboard_state[SDL_SCANCODE_DOWN] = 1;
        pads[0].press("dpleft");
        present_frame(1);
        EXPECT_EQ(read_controls(0), control_down | control_left) << l->name;
        pads[0].release("dpleft");
        keyboard_state[SDL_SCANCODE_DOWN] = 0;
        if (l->stick) {
            struct StickCase {
                const char* axis;
                int value, mask;
            };
            const StickCase sticks[] = {{"leftx", -20000, control_left},
                                        {"leftx", 9000, control_right},
                                        {"leftx", 5000, 0},  // inside the dead zone
                                        {"lefty", -32768, control_up},
                                        {"lefty", 32767, control_down},
                                        {"lefty", -7000, 0}};
            for (const StickCase& s : sticks) {
                pads[0].axis(s.axis, s.value);
                present_frame(1);
                EXPECT_EQ(read_controls(0), s.mask) << l->name << " " << s.axis << " " << s.value;
                pads[0].axis(s.axis, 0);
            }
        }
        pads[0].detach();
        present_frame(1);
        EXPECT_EQ(open_controller_count(), 0) << l->name;
        EXPECT_EQ(read_controls(0), 0) << l->name;
    }
}

TEST_F(Pads, FirstControllerIsPlayerOneSecondIsPlayerTwo) {
    pads[0].attach(xbox);
    pads[1].attach(snes);
    present_frame(1);
    ASSERT_EQ(open_controller_count(), 2);
    pads[0].press("dpup");
    pads[1].press("a");
    pads[1].press("dpright");
    present_frame(1);
    EXPECT_EQ(read_controls(0), control_up);
    EXPECT_EQ(read_controls(1), control_action | control_right);
    // Player 1's controller pulled out: player 2 keeps the second; a new one takes player 1.
    pads[0].detach();
    present_frame(1);
    EXPECT_EQ(read_controls(0), 0);
    EXPECT_EQ(read_controls(1), control_action | control_right);
    pads[2].attach(ps4);
    pads[2].press("dpdown");
    present_frame(1);
    present_frame(1);
    EXPECT_EQ(read_controls(0), control_down);
    EXPECT_EQ(read_controls(1), control_action | control_right);
}

namespace {
int action_runs = 0;
void count_action() { ++action_runs; }
MenuItem pad_menu_items[6] = {
    {"ONE", 125, 254, count_action},  {"TWO", 135, 254, count_action},  {"THREE", 145, 254, count_action},
    {"FOUR", 155, 254, count_action}, {"FIVE", 165, 254, count_action}, {"SIX", 175, 254, count_action},
};
Menu pad_menu = {"rr TEST ss", 110, 255, pad_menu_items, 6, 0};

// A script of controller moves, one step at a given frame slot.
struct PadStep {
    int slot;
    int pad;
    const char* part;  // a mapping name, or "leftx"/"lefty" with a value
    int value;         // 1 press, 0 release; an axis value for the stick
};
std::vector<PadStep> steps;
size_t next_step = 0;

void run_steps() {
    while (next_step < steps.size() && steps[next_step].slot <= slots) {
        const PadStep& s = steps[next_step++];
        TestPad& p = pads[s.pad];
        if (std::strcmp(s.part, "leftx") == 0 || std::strcmp(s.part, "lefty") == 0) p.axis(s.part, s.value);
        else p.set(s.part, s.value != 0);
    }
    if (observe) observe();
}

void script(std::vector<PadStep> list) {
    steps = std::move(list);
    next_step = 0;
    slots = 0;
    slot_script = run_steps;
}

// A press of one slot and its release at the next, from `slot` on.
void tap(std::vector<PadStep>& list, int& slot, const char* part, int pad = 0) {
    list.push_back({slot, pad, part, 1});
    list.push_back({slot + 1, pad, part, 0});
    slot += 2;
}
}  // namespace

TEST_F(Pads, MenusFollowDpadStickAndButtons) {
    pads[0].attach(ps4);
    present_frame(1);
    pad_menu.selected = 0;
    action_runs = 0;
    // D-pad down, stick down (a firm push; a slight one moves nothing), A chooses, Start chooses,
    // stick up, then B leaves the menu.
    script({
        {2, 0, "dpdown", 1},
        {4, 0, "dpdown", 0},
        {6, 0, "lefty", 12000},
        {8, 0, "lefty", 30000},
        {10, 0, "lefty", 0},
        {12, 0, "a", 1},
        {14, 0, "a", 0},
        {16, 0, "start", 1},
        {18, 0, "start", 0},
        {20, 0, "lefty", -30000},
        {22, 0, "lefty", 0},
        {24, 0, "b", 1},
        {26, 0, "b", 0},
    });
    run_menu(&pad_menu);
    EXPECT_EQ(pad_menu.selected, 1);
    EXPECT_EQ(action_runs, 2);
    EXPECT_LT(slots, 30);

    // A held D-pad repeats: the first move at once, then after 24 slots and every 5 after that.
    // Held from slot 2 to slot 37: moves at its 1st, 24th, 29th and 34th slot.
    pad_menu.selected = 0;
    script({{2, 0, "dpdown", 1}, {37, 0, "dpdown", 0}, {60, 0, "back", 1}});
    run_menu(&pad_menu);
    EXPECT_EQ(pad_menu.selected, 4);
}

TEST_F(Pads, AnyButtonEndsTheStartUpSequences) {
    pads[0].attach(snes);
    present_frame(1);
    // The logo runs 138 x 2 + 63 + 150 slots without a key; a shoulder button cuts it short.
    script({{40, 0, "leftshoulder", 1}, {42, 0, "leftshoulder", 0}});
    show_logo();
    EXPECT_LT(slots, 50);
    EXPECT_FALSE(poll_key_pressed());  // the press was taken; nothing is left over
}

TEST_F(Pads, PasswordScreenByController) {
    World world{};
    Area areas[2]{};
    world.area_count = 1;
    world.areas = areas;
    std::memset(world.passwords, ' ', sizeof world.passwords);
    std::memcpy(world.passwords[0], "ABCD", 4);
    current_world = &world;
    static int games = 0, game_players = 0;
    games = game_players = 0;
    set_password_game([](int, int players) {
        ++games;
        game_players = players;
    });
    pads[0].attach(xbox);
    present_frame(1);
    // A takes "A"; right, A takes "B"; X takes it back; B leaves the screen.
    std::vector<PadStep> typing;
    int at = 2;
    for (const char* part : {"a", "dpright", "a", "x", "b"}) tap(typing, at, part);
    script(typing);
    password_screen();
    EXPECT_STREQ(password_text, "A");
    EXPECT_EQ(games, 0);
    EXPECT_LT(slots, 15);

    // "ABCD", then 24 places on to "1" and A; Start confirms a one-player game at area 1.
    std::vector<PadStep> confirm;
    at = 2;
    tap(confirm, at, "a");
    for (int i = 0; i < 3; ++i) {
        tap(confirm, at, "dpright");
        tap(confirm, at, "a");
    }
    for (int i = 0; i < 24; ++i) tap(confirm, at, "dpright");
    tap(confirm, at, "a");
    observe = [] {
        if (std::strlen(password_text) == 5) observed = password_text;
    };
    tap(confirm, at, "start");
    script(confirm);
    password_screen();
    EXPECT_EQ(observed, "ABCD1");
    EXPECT_EQ(games, 1);
    EXPECT_EQ(game_players, 1);
    set_password_game(nullptr);
    current_world = nullptr;
}

// Short games on a world of one walled room with the player in it.
namespace {

std::unique_ptr<test_support::RoomWorld> room;

// A fresh room world, made the current one.
void make_room_world() {
    room = std::make_unique<test_support::RoomWorld>();
    current_world = &room->world;
}

// The game's own frame count: a player's timer climbs by one per game frame for its first 120
// frames, and stands still while the game is paused or asks its question.
struct GameWatch {
    int step = 0;
    int wait = 0;  // slots left before the next step
    int mark = 0;  // the timer when a still spell began
    int start_x = 0;
    int seen_mask = 0;  // every control mask read_controls gave during play
    bool moved = false, start_paused = false, start_resumed = false, unplug_paused = false, replug_resumed = false,
         back_asked = false, focus_paused = false, keyboard_resumed = false, demo_ran_on = false;
};
GameWatch watch;

int game_frame() { return players[0].timer; }
}  // namespace

TEST_F(Pads, ControllerPlaysPausesAsksAndPausesWhenPulledOut) {
    make_room_world();
    watch = GameWatch{};
    pads[0].attach(pro);
    present_frame(1);
    slot_script = [] {
        GameWatch& w = watch;
        if (players[0].timer > -120 && players[0].timer < 0) w.seen_mask |= read_controls(0);
        if (w.wait > 0 && --w.wait > 0) return;
        switch (w.step) {
        case 0:  // the first frame of play: walk right, then push
            if (players[0].timer != -119) return;
            w.start_x = players[0].x;
            pads[0].press("dpright");
            w.wait = 12;
            break;
        case 1:
            w.moved = players[0].x > w.start_x;
            pads[0].release("dpright");
            pads[0].press("a");
            w.wait = 4;
            break;
        case 2:  // Start pauses; letting go of it does not end the pause
            pads[0].release("a");
            pads[0].press("start");
            w.wait = 2;
            break;
        case 3:
            pads[0].release("start");
            w.wait = 4;
            break;
        case 4:
            w.mark = game_frame();
            w.wait = 20;
            break;
        case 5:
            w.start_paused = game_frame() == w.mark;
            pads[0].press("start");
            w.wait = 2;
            break;
        case 6:
            pads[0].release("start");
            w.mark = game_frame();
            w.wait = 10;
            break;
        case 7:  // pulled out in the middle of play
            w.start_resumed = game_frame() != w.mark;
            pads[0].detach();
            w.wait = 4;
            break;
        case 8:
            w.mark = game_frame();
            w.wait = 20;
            break;
        case 9:  // plugged in again: its Start plays on
            w.unplug_paused = game_frame() == w.mark;
            pads[0].attach(pro);
            w.wait = 4;
            break;
        case 10:
            w.unplug_paused = w.unplug_paused && game_frame() == w.mark;
            pads[0].press("start");
            w.wait = 2;
            break;
        case 11:
            pads[0].release("start");
            w.mark = game_frame();
            w.wait = 10;
            break;
        case 12:  // Back asks whether to abort
            w.replug_resumed = game_frame() != w.mark;
            pads[0].press("back");
            w.wait = 2;
            break;
        case 13:
            pads[0].release("back");
            w.mark = game_frame();
            w.wait = 10;
            break;
        case 14:  // the question waits; Left selects YES, Start answers
            w.back_asked = game_frame() == w.mark;
            pads[0].press("dpleft");
            w.wait = 4;
            break;
        case 15:
            pads[0].release("dpleft");
            pads[0].press("start");
            w.wait = 2;
            break;
        case 16: pads[0].release("start"); break;
        default: return;
        }
        ++w.step;
    };
    play_game(mode_normal, 0, 0, 1);
    slot_script = nullptr;
    EXPECT_EQ(watch.step, 16);  // the answer ended the game before Start was let go
    EXPECT_TRUE(watch.moved);
    EXPECT_EQ(watch.seen_mask & (control_right | control_action), control_right | control_action);
    EXPECT_TRUE(watch.start_paused);
    EXPECT_TRUE(watch.start_resumed);
    EXPECT_TRUE(watch.unplug_paused);
    EXPECT_TRUE(watch.replug_resumed);
    EXPECT_TRUE(watch.back_asked);
    // Aborted in the first stage, not played to its end.
    EXPECT_EQ(players[0].lives, 3);
    EXPECT_LT(game.phase, phase_stage_over);
    EXPECT_LT(players[0].timer, 0);
    current_world = nullptr;
}

TEST_F(Pads, LosingFocusPausesANormalGameButNotADemonstration) {
    make_room_world();
    for (int mode : {mode_normal, mode_demo}) {
        watch = GameWatch{};
        // A focus loss before the game (in the menu) does not pause it.
        SDL_Event focus{};
        focus.type = SDL_WINDOWEVENT;
        focus.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
        SDL_PushEvent(&focus);
        slot_script = [] {
            GameWatch& w = watch;
            if (w.wait > 0 && --w.wait > 0) return;
            SDL_Event event{};
            switch (w.step) {
            case 0:
                if (players[0].timer != -119) return;
                w.mark = game_frame();
                w.wait = 10;
                break;
            case 1:  // played on after the old focus loss; now the window loses it
                w.demo_ran_on = game_frame() != w.mark;
                event.type = SDL_WINDOWEVENT;
                event.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
                SDL_PushEvent(&event);
                w.wait = 4;
                break;
            case 2:
                w.mark = game_frame();
                w.wait = 20;
                break;
            case 3:  // focus back, and Return on the keyboard plays on
                w.focus_paused = game_frame() == w.mark;
                event.type = SDL_WINDOWEVENT;
                event.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
                SDL_PushEvent(&event);
                keyboard_state[SDL_SCANCODE_RETURN] = 1;
                w.wait = 2;
                break;
            case 4:
                keyboard_state[SDL_SCANCODE_RETURN] = 0;
                w.mark = game_frame();
                w.wait = 10;
                break;
            case 5:
                w.keyboard_resumed = game_frame() != w.mark;
                keyboard_state[SDL_SCANCODE_ESCAPE] = 1;
                w.wait = 4;
                break;
            case 6:  // the question in a normal game: Left, Return
                keyboard_state[SDL_SCANCODE_LEFT] = 1;
                w.wait = 4;
                break;
            case 7:
                keyboard_state[SDL_SCANCODE_LEFT] = 0;
                keyboard_state[SDL_SCANCODE_RETURN] = 1;
                break;
            default: return;
            }
            ++w.step;
        };
        play_game(mode, 0, 0, 1);
        slot_script = nullptr;
        std::memset(keyboard_state, 0, SDL_NUM_SCANCODES);
        EXPECT_TRUE(watch.demo_ran_on) << mode;  // not paused by the loss before the game
        EXPECT_EQ(watch.focus_paused, mode == mode_normal) << mode;
        EXPECT_TRUE(watch.keyboard_resumed) << mode;
    }
    current_world = nullptr;
}

namespace {
void push_key_event(Uint32 type, SDL_Keycode sym, Uint16 mod) {
    SDL_Event event{};
    event.type = type;
    event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.sym = sym;
    event.key.keysym.mod = mod;
    SDL_PushEvent(&event);
}

}  // namespace

TEST_F(Pads, F11AndAltReturnToggleFullscreenWithoutBeingKeys) {
    int w = 0, h = 0;
    SDL_GetWindowSize(main_window, &w, &h);
    ASSERT_EQ(w, 640);
    ASSERT_EQ(h, 400);
    SDL_Rect display{};
    ASSERT_EQ(SDL_GetDisplayBounds(0, &display), 0);

    push_key_event(SDL_KEYDOWN, SDLK_F11, 0);
    EXPECT_FALSE(poll_key_pressed());  // not a key press for the screens
    present_frame(1);
    ASSERT_TRUE(is_fullscreen());
    SDL_GetWindowSize(main_window, &w, &h);
    EXPECT_EQ(w, display.w);
    EXPECT_EQ(h, display.h);
    // The picture keeps its 640 x 400 shape, as large as fits (the end-to-end test looks at it).
    int lw = 0, lh = 0;
    SDL_RenderGetLogicalSize(main_renderer, &lw, &lh);
    EXPECT_EQ(lw, 640);
    EXPECT_EQ(lh, 400);

    // Alt+Return: back to the window. Its Return is neither a key press nor held for the game
    // until it is let go; a held F11 or Return does not toggle again.
    keyboard_state[SDL_SCANCODE_RETURN] = 1;  // as SDL marks it
    push_key_event(SDL_KEYDOWN, SDLK_RETURN, KMOD_LALT);
    EXPECT_FALSE(poll_key_pressed());
    EXPECT_FALSE(key_held(SDL_SCANCODE_RETURN));
    present_frame(1);
    EXPECT_FALSE(is_fullscreen());
    SDL_GetWindowSize(main_window, &w, &h);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 400);
    SDL_Event repeat{};
    repeat.type = SDL_KEYDOWN;
    repeat.key.repeat = 1;
    repeat.key.keysym.sym = SDLK_RETURN;  // Alt let go first: the held Return repeats alone
    SDL_PushEvent(&repeat);
    EXPECT_FALSE(poll_key_pressed());
    present_frame(1);
    EXPECT_FALSE(is_fullscreen());
    keyboard_state[SDL_SCANCODE_RETURN] = 0;
    push_key_event(SDL_KEYUP, SDLK_RETURN, 0);
    flush_events();
    keyboard_state[SDL_SCANCODE_RETURN] = 1;  // a later plain Return is the game's again
    EXPECT_TRUE(key_held(SDL_SCANCODE_RETURN));
    push_key_event(SDL_KEYDOWN, SDLK_RETURN, 0);
    EXPECT_TRUE(poll_key_pressed());
    present_frame(1);
    EXPECT_FALSE(is_fullscreen());
    SDL_GetWindowSize(main_window, &w, &h);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 400);
    SDL_RenderGetLogicalSize(main_renderer, &lw, &lh);
    EXPECT_EQ(lw, 0);  // stretched over the whole window again
}

// The player's own mapping file is read when it is a regular file of a sane size; a pipe of that
// name (which would hold start-up up for good) or a huge file is said and passed over.
namespace {
// A script of touches, one control pressed or let go at a given frame slot.
struct TouchStep {
    int slot;
    int control;
    bool down;
};
std::vector<TouchStep> touches;
size_t next_touch = 0;
void run_touches() {
    while (next_touch < touches.size() && touches[next_touch].slot <= slots) {
        const TouchStep& t = touches[next_touch++];
        set_touch_control(t.control, t.down);
    }
}
}  // namespace

namespace {
// The pixels of a part of the screen surface, row by row.
std::vector<int> screen_part(int x0, int y0, int w, int h) {
    std::vector<int> pixels;
    for (int y = y0; y < y0 + h; ++y)
        for (int x = x0; x < x0 + w; ++x) pixels.push_back(get_pixel(x, y));
    return pixels;
}
}  // namespace

TEST_F(Pads, TouchControlsPlayPlayerOneAndMoveControllersOn) {
    draw_how_to_play(0, 0);
    const std::vector<int> keys_column = screen_part(0, 108, 156, 64);
    const std::vector<int> keys_footer = screen_part(0, 191, 320, 8);
    // Before any touch the first controller plays player 1.
    pads[0].attach(xbox);
    present_frame(1);
    pads[0].press("dpup");
    present_frame(1);
    EXPECT_EQ(read_controls(0), control_up);
    EXPECT_FALSE(touch_controls_used());
    // The first touch: the touch controls play player 1, the controller now player 2.
    set_touch_control(touch_right, true);
    present_frame(1);
    EXPECT_TRUE(touch_controls_used());
    EXPECT_EQ(read_controls(0), control_right);
    EXPECT_EQ(read_controls(1), control_up);
    set_touch_control(touch_right, false);
    pads[0].release("dpup");
    present_frame(1);
    EXPECT_EQ(read_controls(1), 0);

    // Each touch control: the control bits of player 1 and the fixed key the game sees held.
    struct Case {
        int control;
        int mask;
        SDL_Scancode held;
    };
    const Case cases[] = {{touch_down, control_down, SDL_SCANCODE_DOWN},
                          {touch_left, control_left, SDL_SCANCODE_LEFT},
                          {touch_up, control_up, SDL_SCANCODE_UP},
                          {touch_right, control_right, SDL_SCANCODE_RIGHT},
                          {touch_push, control_action, SDL_SCANCODE_LCTRL},
                          {touch_pause, 0, SDL_SCANCODE_RETURN},
                          {touch_back, 0, SDL_SCANCODE_ESCAPE}};
    for (const Case& c : cases) {
        set_touch_control(c.control, true);
        present_frame(1);
        EXPECT_EQ(read_controls(0), c.mask) << c.control;
        EXPECT_EQ(read_controls(1), 0) << c.control;
        EXPECT_TRUE(key_held(c.held)) << c.control;
        set_touch_control(c.control, false);
        present_frame(1);
        EXPECT_EQ(read_controls(0), 0) << c.control;
        EXPECT_FALSE(key_held(c.held)) << c.control;
    }
    // A tap pressed and let go between two frames (a busy page handles both before the game runs
    // again) is held for the one frame that follows, then no more.
    for (const Case& c : cases) {
        set_touch_control(c.control, true);
        set_touch_control(c.control, false);
        present_frame(1);
        EXPECT_EQ(read_controls(0), c.mask) << c.control;
        EXPECT_TRUE(key_held(c.held)) << c.control;
        EXPECT_EQ(pause_held(), c.control == touch_pause) << c.control;
        present_frame(2);
        EXPECT_EQ(read_controls(0), 0) << c.control;
        EXPECT_FALSE(key_held(c.held)) << c.control;
        EXPECT_FALSE(pause_held()) << c.control;
    }
    flush_events();
    // A tap during the frame's waits reaches the frame after them; a tap the game has taken
    // (forget_key, forget_pause) is not seen again.
    touches = {{1, touch_push, true}, {1, touch_push, false}};
    next_touch = 0;
    slots = 0;
    slot_script = run_touches;
    present_frame(2);
    slot_script = nullptr;
    EXPECT_EQ(read_controls(0), control_action);
    forget_key(SDL_SCANCODE_LCTRL);
    EXPECT_FALSE(key_held(SDL_SCANCODE_LCTRL));
    set_touch_control(touch_pause, true);
    set_touch_control(touch_pause, false);
    present_frame(1);
    forget_pause();
    EXPECT_FALSE(pause_held());
    EXPECT_FALSE(key_held(SDL_SCANCODE_RETURN));
    flush_events();
    // A direction and PUSH held together (two thumbs), then every touch lost at once.
    set_touch_control(touch_left, true);
    set_touch_control(touch_push, true);
    present_frame(1);
    EXPECT_EQ(read_controls(0), control_left | control_action);
    release_touch_controls();
    present_frame(1);
    EXPECT_EQ(read_controls(0), 0);
    EXPECT_FALSE(key_held(SDL_SCANCODE_LCTRL));
    // Out-of-range controls are ignored.
    set_touch_control(-1, true);
    set_touch_control(touch_control_count, true);
    EXPECT_EQ(read_controls(0), 0);
    flush_events();

    // HOW TO PLAY names the touch controls for player 1, in its column, and BACK to leave.
    draw_how_to_play(0, 0);
    EXPECT_NE(screen_part(0, 108, 156, 64), keys_column);
    EXPECT_NE(screen_part(0, 191, 320, 8), keys_footer);
    for (int y = 108; y < 176; ++y)
        for (int x = 157; x < 164; ++x) ASSERT_EQ(get_pixel(x, y), 0) << x << "," << y;

    // A menu by touch: down, held down repeating (first move, then after 24 slots and every 5),
    // PUSH chooses, PAUSE chooses, BACK leaves.
    pad_menu.selected = 0;
    action_runs = 0;
    touches = {{2, touch_down, true},   {4, touch_down, false}, {6, touch_push, true},
               {8, touch_push, false},  {10, touch_pause, true}, {12, touch_pause, false},
               {14, touch_down, true},  {44, touch_down, false}, {50, touch_back, true},
               {52, touch_back, false}};
    next_touch = 0;
    slots = 0;
    slot_script = run_touches;
    run_menu(&pad_menu);
    EXPECT_EQ(action_runs, 2);
    // The tap moves to 1; the hold of 30 slots to 2 at once, then 3 and 4 at its 24th and 29th slot.
    EXPECT_EQ(pad_menu.selected, 4);
    EXPECT_LT(slots, 60);
    slot_script = nullptr;

    // The controllers' order comes back with a new start of the input.
    pads[0].detach();
    present_frame(1);
    init_controllers();
    EXPECT_FALSE(touch_controls_used());
}

TEST(ControllerMappings, OnlyARegularFileOfASaneSizeIsRead) {
    TempDir tmp;
    const char* guid = "03000000aa1500005bb1000001000000";
    const std::string mapping = std::string(guid) + ",Mapped By File,a:b0,b:b1,x:b2,y:b3,start:b7,platform:Linux,\n";
    const struct {
        const char* what;
        void (*make)(const std::string& path, const std::string& mapping);
        const char* said;
        bool mapped;
    } cases[] = {
        {"regular file", [](const std::string& path, const std::string& text) { test_support::write_file(path, text); },
         "", true},
        {"no file", [](const std::string&, const std::string&) {}, "", false},
        {"pipe", [](const std::string& path, const std::string&) { mkfifo(path.c_str(), 0600); },
         "Controller mappings gamecontrollerdb.txt not read: not a regular file\n", false},
        {"huge file",
         [](const std::string& path, const std::string& text) {
             test_support::write_file(path, text);
             if (truncate(path.c_str(), (16 << 20) + 1) != 0) std::remove(path.c_str());
         },
         "Controller mappings gamecontrollerdb.txt not read: larger than 16 MiB\n", false},
    };
    for (const auto& c : cases) {
        const std::string folder = tmp.path + "/" + c.what;
        ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
        c.make(folder + "/gamecontrollerdb.txt", mapping);
        // In a child of its own: a read that blocks is killed there and fails the case.
        const int status = exit_status_within(10, [&] {
            if (chdir(folder.c_str()) != 0 || SDL_Init(SDL_INIT_GAMECONTROLLER) != 0) return 10;
            capture_log();
            init_controllers();
            const std::string out = captured_log();
            char* known = SDL_GameControllerMappingForGUID(SDL_JoystickGetGUIDFromString(guid));
            const bool mapped = known != nullptr;
            SDL_free(known);
            SDL_Quit();
            if (out != c.said) return 1;
            return mapped == c.mapped ? 0 : 2;
        });
        EXPECT_EQ(status, 0) << c.what;
    }
}
