// Tests of the password screen: matching, the selector, typing, confirming and the screen loop.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "frontend/frontend.h"
#include "gfx/gfx.h"
#include "shell/settings.h"
#include "shell/controllers.h"
#include "shell/shell.h"
#include "world/world_file.h"
#include "frontend/world_screens.h"
#include "test_support.h"

namespace {

// These record calls made through the hook set by set_password_game; game_area and game_players
// keep the last call's values, and -1 means no call was made.
int games_started = 0;
int game_area = -1, game_players = -1;
void record_game(int area, int players) {
    games_started++;
    game_area = area;
    game_players = players;
}

// SetUp installs a two-area world with its own passwords as current_world, a fake clock and the
// game hook; TearDown puts back the default keys, clears the world and the hook, and drains queued
// events so that no key reaches the next test.
class PasswordScreen : public testing::Test {
  protected:
    World world{};
    // Twenty-five areas back the world, so the test that raises area_count to 25 still points at
    // real storage.
    Area areas[25]{};

    void SetUp() override {
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0);
        ASSERT_TRUE(create_screen_surface());
        ASSERT_GT(read_font_file(G2_RUN_DIR "/data/font.dat"), 0);
        test_support::FakeClock::reset();
        set_pacing_clock(test_support::FakeClock::no_ticks, test_support::FakeClock::delay);
        set_password_game(record_game);
        games_started = 0;
        game_area = game_players = -1;
        world.area_count = 2;
        world.areas = areas;
        // Every password slot is filled with spaces first; only slots 0 to 2 then hold letters.
        memset(world.passwords, ' ', sizeof world.passwords);
        memcpy(world.passwords[0], "ABCD", 4);
        memcpy(world.passwords[1], "E-9@", 4);
        memcpy(world.passwords[2], "IJKL", 4);  // stored, but beyond the area count
        current_world = &world;
        // password_reset empties the entry and moves the selector back before each test.
        password_reset();
    }
    void TearDown() override {
        // Some tests change player 1's push key, and the screen reads the keys as set.
        set_player_keys(default_player_keys);
        current_world = nullptr;
        set_password_game(nullptr);
        set_pacing_clock(nullptr, nullptr);
        flush_events();
        SDL_QuitSubSystem(SDL_INIT_EVENTS);
    }

    // Moves the selector to each character with Right (or Left when shorter) and takes it.
    static void type(const std::string& text) {
        // Each character is found in the 51-character set, and the selector then moves by the
        // shorter way round. For example, going from A at 0 to '2' at 28 gives forward = 28, which
        // is more than 25, so 23 presses of Left are used.
        for (char c : text) {
            const char* at = strchr(password_charset, c);
            ASSERT_NE(at, nullptr) << c;
            int target = static_cast<int>(at - password_charset);
            while (password_menu.selected != target) {
                int forward = (target - password_menu.selected + 51) % 51;
                password_key(forward <= 25 ? SDLK_RIGHT : SDLK_LEFT);
            }
            // With the default keys, left Ctrl is the push that takes the selected character.
            password_key(SDLK_LCTRL);
        }
    }
};

}  // namespace

TEST_F(PasswordScreen, FindsOnlyPasswordsOfExistingAreas) {
    struct Case {
        const char* text;
        int area;
    } cases[] = {
        {"ABCD1", 0}, {"ABCD", 0}, {"E-9@2", 1}, {"IJKL1", -1}, {"ABC", -1}, {"", -1}, {"abcd1", -1},
    };
    // A stored four-character code matches with or without a player digit after it; lower case
    // does not match, and IJKL is refused because its slot 2 is beyond area_count 2.
    for (const Case& c : cases) EXPECT_EQ(find_password(c.text), c.area) << c.text;
    // A world claiming more areas than stored passwords is searched only through the 20.
    world.area_count = 25;
    memcpy(world.passwords[19], "LAST", 4);
    EXPECT_EQ(find_password("LAST1"), 19);
    EXPECT_EQ(find_password("IJKL1"), 2);
    current_world = nullptr;
    EXPECT_EQ(find_password("ABCD1"), -1);
}

TEST_F(PasswordScreen, SelectorStripWrapsAroundTheCharacterSet) {
    // The strip is 32 characters wide, with the selected character at position 16, 16 characters
    // before it and 15 after it, wrapping round the set; for selected 0, positions 0 to 15 come
    // from indices 35 to 50.
    ASSERT_EQ(strlen(password_charset), 51u);
    struct Case {
        int selected;
        const char* strip;
    } cases[] = {
        {0, "9'!\"$%&/()-+#@e ABCDEFGHIJKLMNOP"},
        {50, "89'!\"$%&/()-+#@e ABCDEFGHIJKLMNO"},
        {16, "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345"},
    };
    for (const Case& c : cases) {
        // 32 characters plus the terminating NUL.
        char strip[33];
        password_selector_strip(c.selected, strip);
        EXPECT_STREQ(strip, c.strip) << c.selected;
        EXPECT_EQ(strip[16], password_charset[c.selected]);
    }
}

TEST_F(PasswordScreen, SelectorWrapsAndEntryHoldsFiveCharacters) {
    // Left from index 0 wraps to 50, the last index, and Right from 50 wraps back to 0.
    password_key(SDLK_LEFT);
    EXPECT_EQ(password_menu.selected, 50);
    password_key(SDLK_RIGHT);
    EXPECT_EQ(password_menu.selected, 0);
    // Left Alt removes the last character; on an empty entry it leaves the entry empty.
    password_key(SDLK_LALT);  // nothing to remove
    EXPECT_STREQ(password_text, "");
    // Typing six characters keeps only five, because the entry is full after the fifth.
    type("ABCDEF");
    EXPECT_STREQ(password_text, "ABCDE");
    password_key(SDLK_LALT);
    EXPECT_STREQ(password_text, "ABCD");
    password_key(SDLK_F5);  // other keys do nothing
    password_key(SDLK_PERIOD);
    EXPECT_STREQ(password_text, "ABCD");
    EXPECT_EQ(screen_done, 0);
    // The selector has one item per character of the set.
    EXPECT_EQ(password_menu.item_count, 51);
}

TEST_F(PasswordScreen, ConfirmStartsAGameOnlyForAPasswordAndPlayerCount) {
    struct Case {
        const char* typed;
        int area, players;  // -1: refused
    } cases[] = {
        {"ABCD2", 0, 2},   {"E-9@1", 1, 1},   {"ABCD", -1, -1},  {"ABCD3", -1, -1},
        {"ABCDe", -1, -1}, {"IJKL1", -1, -1}, {"XXXX1", -1, -1},
    };
    for (const Case& c : cases) {
        // Each case starts from an empty entry and a zero game count, so only this Return is
        // counted.
        password_reset();
        games_started = 0;
        type(c.typed);
        // The screen is cleared so that ink on row 191 can come only from this Return's drawing.
        clear_screen();
        password_key(SDLK_RETURN);
        // Return ends the screen whether the code is accepted or refused.
        EXPECT_EQ(screen_done, 1) << c.typed;
        if (c.area >= 0) {
            EXPECT_EQ(games_started, 1) << c.typed;
            EXPECT_EQ(game_area, c.area);
            EXPECT_EQ(game_players, c.players);
        } else {
            EXPECT_EQ(games_started, 0) << c.typed;
            // "INVALID PASSWORD!!" was drawn on row 190.
            int lit = 0;
            for (int x = 0; x < 320; x++) lit += get_pixel(x, 191) == 255;
            EXPECT_GT(lit, 0) << c.typed;
        }
    }
}

TEST_F(PasswordScreen, FrameShowsBoxesStripAndEntry) {
    type("AB");
    clear_screen();
    draw_password_screen();
    // These points lie on the edges of the boxes drawn around the selector, the selected character
    // and the entry.
    EXPECT_EQ(get_pixel(158, 123), menu_box_colour);
    EXPECT_EQ(get_pixel(168, 135), menu_box_colour);
    EXPECT_EQ(get_pixel(134, 148), menu_box_colour);
    EXPECT_EQ(get_pixel(184, 160), menu_box_colour);
    // The selected character is drawn inside its box, the entry's two characters in theirs.
    int in_box = 0, in_entry = 0;
    // This is the 8 by 8 cell at x 160 to 167, rows 125 to 132, that holds the selected character.
    for (int y = 125; y < 133; y++) {
        for (int x = 160; x < 168; x++) in_box += get_pixel(x, y) == 255;
    }
    // The entry's first two 8-pixel cells, x 152 to 167, hold the two typed characters.
    for (int y = 150; y < 158; y++) {
        for (int x = 152; x < 168; x++) in_entry += get_pixel(x, y) == 255;
    }
    EXPECT_GT(in_box, 0);
    EXPECT_GT(in_entry, 0);
}

TEST_F(PasswordScreen, ScreenRunsOnQueuedKeysUntilConfirmed) {
    // Only the key code is set here; the scancode stays zero.
    auto push = [](SDL_Keycode key) {
        SDL_Event event{};
        event.type = SDL_KEYDOWN;
        event.key.keysym.sym = key;
        ASSERT_EQ(SDL_PushEvent(&event), 1);
    };
    // "ABCD" then "2": A, Right + B, Right + C, Right + D, then 24 steps on to "2".
    push(SDLK_LCTRL);
    for (int i = 0; i < 3; i++) {
        push(SDLK_RIGHT);
        push(SDLK_LCTRL);
    }
    for (int i = 3; i < 28; i++) push(SDLK_RIGHT);
    push(SDLK_LCTRL);
    push(SDLK_RETURN);
    // The screen reads the queued keys until Return, starts area 0 with two players, and leaves
    // screen_done at 0 when it returns.
    password_screen();
    EXPECT_EQ(games_started, 1);
    EXPECT_EQ(game_area, 0);
    EXPECT_EQ(game_players, 2);
    EXPECT_EQ(screen_done, 0);

    // Escape leaves without starting a game and leaves the entry empty.
    push(SDLK_ESCAPE);
    password_screen();
    EXPECT_EQ(games_started, 1);
    EXPECT_STREQ(password_text, "");
}

namespace {

// Lit pixels (colour 254 or 255) of a band of rows.
int lit_rows(int y0, int y1) {
    // Both row bounds are included, and every row is counted across all 320 columns.
    int lit = 0;
    for (int y = y0; y <= y1; y++) {
        for (int x = 0; x < 320; x++) lit += get_pixel(x, y) >= 254;
    }
    return lit;
}

}  // namespace

TEST_F(PasswordScreen, TypedLettersAndDigitsAreTakenAndBackspaceTakesBack) {
    struct Case {
        std::vector<SDL_Keycode> keys;
        const char* text;
        int selected;  // the last character typed stands selected
    } cases[] = {
        {{SDLK_a, SDLK_b, SDLK_c, SDLK_d, SDLK_2}, "ABCD2", 28},
        {{SDLK_e, SDLK_MINUS, SDLK_9, SDLK_KP_4}, "E94", 30},       // no sign typed; the keypad counts
        {{SDLK_x, SDLK_y, SDLK_BACKSPACE, SDLK_z}, "XZ", 25},         // Backspace takes the last back
        {{SDLK_q, SDLK_DELETE, SDLK_DELETE, SDLK_BACKSPACE}, "", 16},  // nothing left to take back
        {{SDLK_a, SDLK_b, SDLK_c, SDLK_d, SDLK_1, SDLK_f}, "ABCD1", 5},  // a sixth is not taken
    };
    for (const Case& c : cases) {
        password_reset();
        for (SDL_Keycode key : c.keys) password_key(key);
        EXPECT_STREQ(password_text, c.text);
        EXPECT_EQ(password_menu.selected, c.selected) << c.text;
        EXPECT_EQ(screen_done, 0);
    }
    // A typed code confirms like a picked one.
    password_reset();
    // The typed 'e' is taken back, so ABCD1 is confirmed as area 0 with one player.
    for (SDL_Keycode key : {SDLK_e, SDLK_BACKSPACE, SDLK_a, SDLK_b, SDLK_c, SDLK_d, SDLK_1}) password_key(key);
    password_key(SDLK_RETURN);
    EXPECT_EQ(games_started, 1);
    EXPECT_EQ(game_area, 0);
    EXPECT_EQ(game_players, 1);
}

TEST_F(PasswordScreen, PlayerOnesPushAsSetTakesAndControllersKeepTheirButtons) {
    int32_t keys[2][6];
    memcpy(keys, default_player_keys, sizeof keys);
    keys[0][binding_action] = SDL_SCANCODE_Z;
    set_player_keys(keys);
    // With Z as the push, Right selects B, and the keyboard's left Ctrl no longer takes it.
    password_key_event(SDLK_RIGHT, SDL_SCANCODE_RIGHT, false);  // B selected
    password_key_event(SDLK_LCTRL, SDL_SCANCODE_LCTRL, false);  // no longer the take key
    EXPECT_STREQ(password_text, "");
    password_key_event(SDLK_z, SDL_SCANCODE_Z, false);  // the push key takes B, types no Z
    EXPECT_STREQ(password_text, "B");
    // The last argument marks a key as coming from a controller, whose A and X take and remove
    // whatever the push key is set to.
    password_key_event(SDLK_LCTRL, SDL_SCANCODE_LCTRL, true);  // a controller's A takes
    EXPECT_STREQ(password_text, "BB");
    password_key_event(SDLK_LALT, SDL_SCANCODE_LALT, true);  // its X takes back
    EXPECT_STREQ(password_text, "B");
    // The screen names the push key as set.
    clear_screen();
    draw_password_screen();
    // The hint row is drawn first with Z as the push and then with the defaults; the two counts of
    // lit pixels differ.
    const int with_z = lit_rows(190, 197);
    set_player_keys(default_player_keys);
    clear_screen();
    draw_password_screen();
    EXPECT_GT(with_z, 0);
    EXPECT_NE(with_z, lit_rows(190, 197));  // "Z: TAKE ..." against "LEFT CTRL: TAKE ..."
    password_key_event(SDLK_LCTRL, SDL_SCANCODE_UNKNOWN, false);  // left Ctrl takes again
    EXPECT_STREQ(password_text, "BB");
}

TEST_F(PasswordScreen, UnknownCodeSaysSoAndAWrongPlayerCountDoesNot) {
    struct Case {
        const char* typed;
        bool unknown;
    } cases[] = {{"XXXX1", true}, {"", true}, {"IJKL2", true}, {"ABCD3", false}, {"ABCD", false}};
    for (const Case& c : cases) {
        password_reset();
        type(c.typed);
        clear_screen();
        password_key(SDLK_RETURN);
        EXPECT_EQ(screen_done, 1);
        EXPECT_EQ(games_started, 0);
        EXPECT_GT(lit_rows(190, 197), 0) << c.typed;  // "INVALID PASSWORD!!"
        // Rows 138 to 145 get ink only when the code is unknown; row 190 shows the refusal in both
        // cases.
        EXPECT_EQ(lit_rows(138, 145) > 0, c.unknown) << c.typed;
    }
}

TEST_F(PasswordScreen, ScreenTakesControllerButtonsFromTheQueue) {
    auto push = [](SDL_Keycode key, SDL_Scancode code, bool pad) {
        SDL_Event event{};
        event.type = SDL_KEYDOWN;
        event.key.keysym.sym = key;
        event.key.keysym.scancode = code;
        // controller_key_mark in the unused field marks the event as coming from a controller.
        if (pad) event.key.keysym.unused = controller_key_mark;
        ASSERT_EQ(SDL_PushEvent(&event), 1);
    };
    int32_t keys[2][6];
    memcpy(keys, default_player_keys, sizeof keys);
    keys[0][binding_action] = SDL_SCANCODE_X;
    set_player_keys(keys);
    // Traced: A is taken, the keyboard's Ctrl does nothing, b and c are typed, the push X takes
    // the selected C again, the controller's X removes it, and d and 2 complete ABCD2, so Return
    // starts area 0 with two players.
    push(SDLK_LCTRL, SDL_SCANCODE_LCTRL, true);  // A takes the selected A
    push(SDLK_LCTRL, SDL_SCANCODE_LCTRL, false);  // the keyboard's left Ctrl: nothing
    push(SDLK_b, SDL_SCANCODE_B, false);
    push(SDLK_c, SDL_SCANCODE_C, false);
    push(SDLK_x, SDL_SCANCODE_X, false);  // the push key: takes the selected C again
    push(SDLK_LALT, SDL_SCANCODE_LALT, true);  // X takes it back
    push(SDLK_d, SDL_SCANCODE_D, false);
    push(SDLK_2, SDL_SCANCODE_2, false);
    push(SDLK_RETURN, SDL_SCANCODE_RETURN, false);
    password_screen();
    set_player_keys(default_player_keys);
    EXPECT_EQ(games_started, 1);
    EXPECT_EQ(game_area, 0);
    EXPECT_EQ(game_players, 2);
}
