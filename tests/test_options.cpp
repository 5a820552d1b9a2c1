// OPTIONS: the sound page's volumes and switch, the key pages (a key set by pressing it, keys
// refused with a message, restore defaults), saving on leaving, and the HOW TO PLAY pages' layout.
#include "audio/audio.h"
#include "frontend/frontend.h"
#include "frontend/options.h"
#include "gfx/gfx.h"
#include "shell/settings.h"
#include "shell/shell.h"
#include "test_support.h"
#include "log_capture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

std::vector<int> sounds;
void record_sound(int id) { sounds.push_back(id); }

void push_key(SDL_Keycode sym, SDL_Scancode code = SDL_SCANCODE_UNKNOWN, bool repeat = false) {
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.state = SDL_PRESSED;
    event.key.repeat = repeat ? 1 : 0;
    event.key.keysym.sym = sym;
    event.key.keysym.scancode = code != SDL_SCANCODE_UNKNOWN ? code : SDL_GetScancodeFromKey(sym);
    SDL_PushEvent(&event);
}

void no_attract() {}

struct Options : ::testing::Test {
    void SetUp() override {
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS), 0);
        ASSERT_TRUE(create_screen_surface());
        flush_events();
        test_support::FakeClock::reset();
        // A screen that never ends fails the test instead of hanging it.
        test_support::FakeClock::on_slot = [](int slot) {
            if (slot < 10000) return;
            ADD_FAILURE() << "a screen did not end";
            screen_done = 1;
        };
        set_pacing_clock(test_support::FakeClock::no_ticks, test_support::FakeClock::delay);
        set_attract_cycle(no_attract);
        play_sound_hook = record_sound;
        sounds.clear();
        default_settings(&player_settings);
        run_overrides = RunOverrides{-1, -1, false};
        apply_key_settings();
        apply_sound_settings();
        ASSERT_TRUE(scratch.ok());
        std::snprintf(settings_path, sizeof settings_path, "%s", (scratch / "settings.ini").c_str());
    }
    void TearDown() override {
        set_pacing_clock(nullptr, nullptr);
        set_attract_cycle(nullptr);
        play_sound_hook = nullptr;
        default_settings(&player_settings);
        apply_key_settings();
        apply_sound_settings();
        std::snprintf(settings_path, sizeof settings_path, "settings.ini");
        SDL_FreeSurface(screen_surface);
        screen_surface = nullptr;
        SDL_Quit();
    }
    // Selects entry `index` of the open page as the player would.
    void select(int index) {
        while (options_page.selected > index) options_page_key(SDLK_UP);
        while (options_page.selected < index) options_page_key(SDLK_DOWN);
        sounds.clear();
    }
    test_support::TempDir scratch{"g2options"};
};

}  // namespace

TEST_F(Options, TheSoundPageChangesVolumesWithinTheirRangeAndIsHeard) {
    options_page_open(page_sound);
    EXPECT_STREQ(options_page.entries[0], "MUSIC VOLUME    10");
    options_page_key(SDLK_RIGHT);  // already the loudest: nothing
    EXPECT_TRUE(sounds.empty());
    options_page_key(SDLK_LEFT);
    EXPECT_EQ(player_settings.music_volume, 9);
    EXPECT_EQ(music_volume_scale(), volume_scale(9));
    EXPECT_STREQ(options_page.entries[0], "MUSIC VOLUME     9");
    for (int i = 0; i < 12; ++i) options_page_key(SDLK_LEFT);
    EXPECT_EQ(player_settings.music_volume, 0);
    EXPECT_EQ(music_volume_scale(), 0);
    EXPECT_EQ(sounds.size(), 10u);  // one per step taken, none at the end

    select(1);
    options_page_key(SDLK_LEFT);
    EXPECT_EQ(player_settings.effects_volume, 9);
    EXPECT_EQ(sounds, std::vector<int>{sound_treasure});  // an effect at the new level

    select(2);
    options_page_key(SDLK_RIGHT);
    options_page_key(SDLK_LEFT);
    options_page_key(SDLK_RETURN);
    EXPECT_FALSE(player_settings.music_on);
    EXPECT_STREQ(options_page.entries[2], "MUSIC          OFF");
    select(0);
    for (int i = 0; i < 4; ++i) options_page_key(SDLK_RIGHT);
    EXPECT_EQ(player_settings.music_volume, 4);
    EXPECT_EQ(music_volume_scale(), 0);  // music off: silent whatever the volume
}

TEST_F(Options, AMutedRunKeepsWhatThePageShowedOnceThePlayerChangesAVolume) {
    player_settings.music_volume = 8;
    player_settings.effects_volume = 6;
    run_overrides.mute = true;
    apply_sound_settings();
    options_page_open(page_sound);
    EXPECT_STREQ(options_page.entries[0], "MUSIC VOLUME     0");
    EXPECT_STREQ(options_page.entries[1], "EFFECTS VOLUME   0");
    options_page_key(SDLK_LEFT);  // nothing below 0: still muted
    EXPECT_TRUE(run_overrides.mute);
    options_page_key(SDLK_RIGHT);
    EXPECT_FALSE(run_overrides.mute);
    EXPECT_EQ(player_settings.music_volume, 1);
    EXPECT_EQ(player_settings.effects_volume, 0);
    EXPECT_EQ(music_volume_scale(), volume_scale(1));
}

TEST_F(Options, TheWindowSizeStepsFromOneTimesToFitAndStopsAtTheEnds) {
    player_settings.window_scale = 1;
    options_page_open(page_display);
    select(1);
    EXPECT_STREQ(options_page.entries[1], "WINDOW SIZE   1X");
    const struct {
        SDL_Keycode key;
        int scale;
        const char* shown;
    } steps[] = {
        {SDLK_LEFT, 1, "WINDOW SIZE   1X"},
        {SDLK_RIGHT, 2, "WINDOW SIZE   2X"},
        {SDLK_RIGHT, 3, "WINDOW SIZE   3X"},
        {SDLK_RIGHT, 4, "WINDOW SIZE   4X"},
        {SDLK_RIGHT, window_scale_fit, "WINDOW SIZE  FIT"},
        {SDLK_RIGHT, window_scale_fit, "WINDOW SIZE  FIT"},
        {SDLK_LEFT, 4, "WINDOW SIZE   4X"},
    };
    for (const auto& step : steps) {
        options_page_key(step.key);
        EXPECT_EQ(player_settings.window_scale, step.scale);
        EXPECT_STREQ(options_page.entries[1], step.shown);
    }
    // A --scale of this run gives way to the player's choice, counted from what the page showed.
    run_overrides.window_scale = 3;
    options_page_key(SDLK_LEFT);
    EXPECT_EQ(run_overrides.window_scale, -1);
    EXPECT_EQ(active_settings().window_scale, 2);  // one step from the 3X shown
}

TEST_F(Options, HowToPlayTurnsItsPagesAndLeavesTheRestOfTheKeysToTheMenu) {
    // Right, Left, Return, Return, Right, Return: page 2, page 1, page 2, page 3, nothing past the
    // last page, out; the Down after it is the menu's.
    for (SDL_Keycode key : {SDLK_RIGHT, SDLK_LEFT, SDLK_RETURN, SDLK_RETURN, SDLK_RIGHT, SDLK_RETURN, SDLK_DOWN})
        push_key(key);
    show_how_to_play();
    EXPECT_EQ(sounds, (std::vector<int>{sound_select_move, sound_select_move, sound_confirm, sound_confirm,
                                        sound_confirm}));
    EXPECT_EQ(screen_done, 0);
    SDL_Event event;
    ASSERT_EQ(SDL_PollEvent(&event), 1);
    EXPECT_EQ(event.key.keysym.sym, SDLK_DOWN);
}

TEST_F(Options, AKeyIsSetByPressingItOrRefusedWithAMessage) {
    struct Case {
        int page, entry;  // entries: UP DOWN LEFT RIGHT PUSH PAUSE
        SDL_Scancode code;
        bool taken;
        const char* message;  // "" when taken
    } cases[] = {
        {page_keys1, 0, SDL_SCANCODE_SPACE, false, "SPACE IS PLAYER 2 UP"},
        {page_keys1, 0, SDL_SCANCODE_DOWN, false, "DOWN IS PLAYER 1 DOWN"},
        {page_keys2, 5, SDL_SCANCODE_RETURN, false, "RETURN IS PLAYER 1 PAUSE"},
        {page_keys2, 5, SDL_SCANCODE_ESCAPE, false, "ESCAPE BELONGS TO THE GAME"},
        {page_keys2, 0, SDL_SCANCODE_TAB, false, "TAB IS PLAYER 1 PUSH FOR 2"},
        {page_keys1, 0, SDL_SCANCODE_UP, true, ""},  // its own key again
        {page_keys1, 4, SDL_SCANCODE_P, true, ""},
        {page_keys2, 5, SDL_SCANCODE_RSHIFT, true, ""},
        {page_keys2, 0, SDL_SCANCODE_TAB, true, ""},  // free once player 1 no longer pushes with it
    };
    for (const Case& c : cases) {
        options_page_open(c.page);
        select(c.entry);
        const int player = c.page == page_keys2 ? 1 : 0;
        const int actions[6] = {binding_up, binding_down, binding_left, binding_right, binding_action, binding_pause};
        const int32_t before = player_keys[player][actions[c.entry]];
        EXPECT_EQ(options_page_capture(c.code), c.taken) << c.message;
        if (c.taken) {
            EXPECT_EQ(player_keys[player][actions[c.entry]], c.code);
            EXPECT_EQ(player_settings.keys[player][actions[c.entry]], c.code);
            EXPECT_EQ(options_page.message_frames, 0);
        } else {
            EXPECT_EQ(player_keys[player][actions[c.entry]], before);
            EXPECT_STREQ(options_page.message, c.message);
            EXPECT_GT(options_page.message_frames, 0);
        }
    }
    // Player 1's push P drives the game's push at once, alone and with two players.
    set_action_key(0);
    EXPECT_EQ(key_bindings[0][binding_action], SDL_SCANCODE_P);
    set_action_key(1);
    EXPECT_EQ(key_bindings[0][binding_action], SDL_SCANCODE_P);
    set_action_key(0);
}

TEST_F(Options, ReturnWaitsForAFreshKeyAndEscapeKeepsTheOldOne) {
    options_page_open(page_keys1);
    select(4);  // PUSH
    // The Return that asks repeats while held; the new key is the first fresh press.
    push_key(SDLK_RETURN, SDL_SCANCODE_RETURN, true);
    push_key(SDLK_RETURN, SDL_SCANCODE_RETURN, true);
    push_key(SDLK_z, SDL_SCANCODE_Z);
    options_page_key(SDLK_RETURN);
    EXPECT_EQ(player_keys[0][binding_action], SDL_SCANCODE_Z);
    EXPECT_FALSE(options_page.capturing);
    EXPECT_NE(std::strstr(options_page.entries[4], "Z"), nullptr);

    push_key(SDLK_ESCAPE);
    options_page_key(SDLK_RETURN);
    EXPECT_EQ(player_keys[0][binding_action], SDL_SCANCODE_Z);
    EXPECT_EQ(screen_done, 0);  // Escape left the question, not the page

    // Nothing pressed for a while: the page waits, drawing, and shows that it waits.
    test_support::FakeClock::on_slot = [](int slot) {
        if (slot == 1) {
            EXPECT_NE(std::strstr(options_page.entries[4], "PRESS A KEY"), nullptr);
        }
        if (slot == 30) push_key(SDLK_x, SDL_SCANCODE_X);
    };
    options_page_key(SDLK_LCTRL);
    EXPECT_EQ(player_keys[0][binding_action], SDL_SCANCODE_X);
    EXPECT_EQ(test_support::FakeClock::slots, 30);
}

TEST_F(Options, RestoreDefaultsPutsBackEveryKeyOfBothPlayers) {
    options_page_open(page_keys2);
    select(0);
    ASSERT_TRUE(options_page_capture(SDL_SCANCODE_I));
    options_page_open(page_keys1);
    select(5);
    ASSERT_TRUE(options_page_capture(SDL_SCANCODE_P));
    select(6);
    EXPECT_STREQ(options_page.entries[6], "RESTORE DEFAULTS");
    options_page_key(SDLK_RETURN);
    EXPECT_EQ(std::memcmp(player_keys, default_player_keys, sizeof player_keys), 0);
    EXPECT_EQ(std::memcmp(player_settings.keys, default_player_keys, sizeof player_keys), 0);
    EXPECT_STREQ(options_page.message, "DEFAULT KEYS RESTORED");
}

TEST_F(Options, LeavingOptionsSavesOnlyWhatChanged) {
    const std::string path = scratch / "settings.ini";
    // In and out without a change: no file.
    push_key(SDLK_ESCAPE);
    show_options();
    EXPECT_TRUE(test_support::read_file(path).empty());
    EXPECT_EQ(screen_done, 0);  // the main menu goes on
    // SOUND, one step down, back, back: kept in the file.
    options_menu.selected = 0;
    for (SDL_Keycode key : {SDLK_RETURN, SDLK_LEFT, SDLK_ESCAPE, SDLK_ESCAPE}) push_key(key);
    capture_log();
    show_options();
    EXPECT_EQ(captured_log(), "");
    Settings saved;
    ASSERT_TRUE(load_settings(path.c_str(), &saved));
    EXPECT_EQ(saved.music_volume, 9);
    EXPECT_EQ(screen_done, 0);
    // A folder that cannot be written: one line, and the game goes on.
    std::snprintf(settings_path, sizeof settings_path, "%s", (scratch / "missing/settings.ini").c_str());
    for (SDL_Keycode key : {SDLK_RETURN, SDLK_LEFT, SDLK_ESCAPE, SDLK_ESCAPE}) push_key(key);
    capture_log();
    show_options();
    const std::string said = captured_log();
    EXPECT_EQ(said.rfind("Settings not saved to " + scratch.path + "/missing/settings.ini: ", 0), 0u) << said;
    EXPECT_EQ(player_settings.music_volume, 8);
}

TEST_F(Options, AFailedSaveIsSaidOnTheOptionsMenuOnceARun) {
    forget_options_save_failure();
    // A settings file too large to read: OPTIONS must never write over it.
    const std::string path = scratch / "settings.ini";
    const std::string huge = "[sound]\nmusic_volume = 3\n[mymod]\ncolour = blue\n" + std::string(70000, 'x');
    ASSERT_TRUE(test_support::write_file(path, huge));
    capture_log();
    load_settings(path.c_str(), &player_settings);
    // SOUND, one step down, back to the menu (the save fails there), a frame of the menu, and out.
    std::vector<std::string> notes;  // the menu's note at each frame slot
    test_support::FakeClock::on_slot = [&](int) { notes.push_back(options_menu.note ? options_menu.note : ""); };
    options_menu.selected = 0;
    for (SDL_Keycode key : {SDLK_RETURN, SDLK_LEFT, SDLK_ESCAPE, SDLK_DOWN, SDLK_ESCAPE}) push_key(key);
    show_options();
    const std::string said = captured_log();
    EXPECT_EQ(test_support::read_text(path), huge);
    EXPECT_NE(said.find("Settings not saved to " + path + ": the file there was not read"), std::string::npos)
        << said;
    ASSERT_FALSE(notes.empty());
    EXPECT_EQ(notes.back(), "SETTINGS CANNOT BE SAVED");
    EXPECT_EQ(options_menu.note, nullptr);  // gone once OPTIONS is left
    // Drawn below the entries.
    ASSERT_GT(read_font_file(G2_RUN_DIR "/data/font.dat"), 0);
    draw_menu(&options_menu);
    std::vector<int> plain;
    for (int x = 0; x < 320; ++x) plain.push_back(get_pixel(x, menu_note_y + 3));
    options_menu.note = "SETTINGS CANNOT BE SAVED";
    draw_menu(&options_menu);
    int ink = 0;
    for (int x = 0; x < 320; ++x) ink += get_pixel(x, menu_note_y + 3) != plain[x];
    EXPECT_GT(ink, 20);
    options_menu.note = nullptr;
    // A second failure in the same run is said on standard output only.
    notes.clear();
    options_menu.selected = 0;
    for (SDL_Keycode key : {SDLK_RETURN, SDLK_LEFT, SDLK_ESCAPE, SDLK_DOWN, SDLK_ESCAPE}) push_key(key);
    capture_log();
    show_options();
    EXPECT_NE(captured_log().find("Settings not saved"), std::string::npos);
    for (const std::string& note : notes) EXPECT_EQ(note, "");
    EXPECT_EQ(test_support::read_text(path), huge);
    forget_options_save_failure();
}

TEST_F(Options, TheKeysOfHowToPlayStayInTheirColumns) {
    // Every key a player may have, in player 1's longest line: no ink in the gap between the columns.
    for (int code = 1; code < SDL_NUM_SCANCODES; ++code) {
        int32_t keys[2][6];
        std::memcpy(keys, default_player_keys, sizeof keys);
        if (key_refusal(keys, 0, binding_action, code, nullptr, nullptr) != key_accepted) continue;
        keys[0][binding_action] = code;
        keys[1][binding_pause] = code == SDL_SCANCODE_KP_ENTER ? SDL_SCANCODE_KP_0 : SDL_SCANCODE_KP_ENTER;
        set_player_keys(keys);
        draw_how_to_play(0, 0);
        for (int y = 108; y < 176; ++y)
            for (int x = 157; x < 164; ++x)
                ASSERT_EQ(get_pixel(x, y), 0)
                    << SDL_GetScancodeName(static_cast<SDL_Scancode>(code)) << " " << x << "," << y;
        for (int y = 108; y < 176; ++y) ASSERT_EQ(get_pixel(319, y), 0) << code;
    }
    set_player_keys(default_player_keys);
}

TEST_F(Options, PlayersTypeOrPickTheirNamesAndAFullNameRefusesMore) {
    // Keys as the page gets them: key code, scancode, from a controller.
    struct Key {
        SDL_Keycode sym;
        SDL_Scancode code;
        bool controller;
    };
    const Key k = {SDLK_k, SDL_SCANCODE_K, false}, a = {SDLK_a, SDL_SCANCODE_A, false},
              seven = {SDLK_7, SDL_SCANCODE_7, false}, keypad_one = {SDLK_KP_1, SDL_SCANCODE_KP_1, false},
              right = {SDLK_RIGHT, SDL_SCANCODE_RIGHT, false}, left = {SDLK_LEFT, SDL_SCANCODE_LEFT, false},
              down = {SDLK_DOWN, SDL_SCANCODE_DOWN, false}, back = {SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE, false},
              ctrl = {SDLK_LCTRL, SDL_SCANCODE_LCTRL, false}, pad_a = {SDLK_LCTRL, SDL_SCANCODE_LCTRL, true},
              pad_x = {SDLK_LALT, SDL_SCANCODE_LALT, true}, space = {SDLK_SPACE, SDL_SCANCODE_SPACE, false},
              minus = {SDLK_MINUS, SDL_SCANCODE_MINUS, false}, z = {SDLK_z, SDL_SCANCODE_Z, false};
    struct Case {
        const char* what;
        int32_t push;  // player 1's push
        std::vector<Key> keys;
        const char* name1;
        const char* name2;
    } cases[] = {
        {"typed", SDL_SCANCODE_LCTRL, {k, a, seven, keypad_one}, "KA71", ""},
        {"picked: A, then two to the right", SDL_SCANCODE_LCTRL, {ctrl, right, right, ctrl}, "AC", ""},
        {"the strip follows what is typed", SDL_SCANCODE_LCTRL, {z, right, ctrl}, "Z0", ""},
        {"left from A wraps to 9", SDL_SCANCODE_LCTRL, {left, ctrl}, "9", ""},
        {"Backspace takes back", SDL_SCANCODE_LCTRL, {k, a, back}, "K", ""},
        {"Backspace on nothing", SDL_SCANCODE_LCTRL, {back, k}, "K", ""},
        {"player 2 below", SDL_SCANCODE_LCTRL, {k, down, a}, "K", "A"},
        {"a controller's A and X", SDL_SCANCODE_P, {pad_a, pad_a, pad_x, right, pad_a}, "AB", ""},
        {"the push as set picks, left Ctrl no longer", SDL_SCANCODE_P, {ctrl, {SDLK_p, SDL_SCANCODE_P, false}},
         "P", ""},
        {"a push on a key with no letter", SDL_SCANCODE_RCTRL, {right, {SDLK_RCTRL, SDL_SCANCODE_RCTRL, false}},
         "B", ""},
        {"no spaces or signs", SDL_SCANCODE_LCTRL, {space, minus, k}, "K", ""},
    };
    for (const Case& c : cases) {
        default_settings(&player_settings);
        player_settings.keys[0][binding_action] = c.push;
        apply_key_settings();
        options_page_open(page_players);
        for (const Key& key : c.keys) options_page_key_event(key.sym, key.code, key.controller);
        EXPECT_STREQ(player_settings.player_names[0], c.name1) << c.what;
        EXPECT_STREQ(player_settings.player_names[1], c.name2) << c.what;
        EXPECT_EQ(options_page.message_frames, 0) << c.what;
    }
    // Fifteen characters fill the table's column: the sixteenth is refused with a message.
    default_settings(&player_settings);
    apply_key_settings();
    options_page_open(page_players);
    for (int i = 0; i < 15; ++i) options_page_key_event(SDLK_a + i, SDL_Scancode(SDL_SCANCODE_A + i), false);
    EXPECT_STREQ(player_settings.player_names[0], "ABCDEFGHIJKLMNO");
    EXPECT_EQ(options_page.message_frames, 0);
    options_page_key_event(SDLK_z, SDL_SCANCODE_Z, false);
    EXPECT_STREQ(player_settings.player_names[0], "ABCDEFGHIJKLMNO");
    EXPECT_GT(options_page.message_frames, 0);
    EXPECT_STREQ(options_page.message, "15 LETTERS FILL THE SCORE TABLE");
    // The entries show the names, or the table's own name while none is set.
    EXPECT_NE(std::string(options_page.entries[0]).find("ABCDEFGHIJKLMNO"), std::string::npos);
    EXPECT_NE(std::string(options_page.entries[1]).find("(PLAYER-2)"), std::string::npos);
    // The third entry switches the turn buffer: Left, Right, Return or the push; letters do nothing.
    options_page_key_event(SDLK_DOWN, SDL_SCANCODE_DOWN, false);
    options_page_key_event(SDLK_DOWN, SDL_SCANCODE_DOWN, false);
    EXPECT_EQ(options_page.selected, 2);
    EXPECT_NE(std::string(options_page.entries[2]).find("TURN BUFFER"), std::string::npos);
    const struct {
        SDL_Keycode sym;
        SDL_Scancode code;
        bool on;
    } switches[] = {{SDLK_RIGHT, SDL_SCANCODE_RIGHT, true}, {SDLK_LEFT, SDL_SCANCODE_LEFT, false},
                    {SDLK_RETURN, SDL_SCANCODE_RETURN, true}, {SDLK_LCTRL, SDL_SCANCODE_LCTRL, false},
                    {SDLK_a, SDL_SCANCODE_A, false}, {SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE, false}};
    for (const auto& k : switches) {
        options_page_key_event(k.sym, k.code, false);
        EXPECT_EQ(player_settings.turn_buffer, k.on) << SDL_GetKeyName(k.sym);
        EXPECT_NE(std::string(options_page.entries[2]).find(k.on ? " ON" : "OFF"), std::string::npos);
    }
    EXPECT_STREQ(player_settings.player_names[0], "ABCDEFGHIJKLMNO");
    EXPECT_EQ(screen_done, 0);
    options_page_key_event(SDLK_UP, SDL_SCANCODE_UP, false);
    // Return leaves the page.
    EXPECT_EQ(screen_done, 0);
    options_page_key_event(SDLK_RETURN, SDL_SCANCODE_RETURN, false);
    EXPECT_EQ(screen_done, 1);
}

TEST_F(Options, APlayersNameTypedOnItsPageIsSavedOnLeaving) {
    const std::string path = scratch / "settings.ini";
    options_menu.selected = 6;  // PLAYERS
    for (SDL_Keycode key : {SDLK_RETURN, SDLK_n, SDLK_e, SDLK_DOWN, SDLK_o, SDLK_ESCAPE, SDLK_ESCAPE}) push_key(key);
    show_options();
    EXPECT_STREQ(options_menu.items[6].text, "PLAYERS");
    Settings saved;
    ASSERT_TRUE(load_settings(path.c_str(), &saved));
    EXPECT_STREQ(saved.player_names[0], "NE");
    EXPECT_STREQ(saved.player_names[1], "O");
    options_menu.selected = 0;
}

TEST_F(Options, ThePlayersPageShowsTheStripAndTheKeysAsSet) {
    ASSERT_GT(read_font_file(G2_RUN_DIR "/data/font.dat"), 0);
    char strip[33];
    name_strip(0, strip);
    EXPECT_STREQ(strip, "UVWXYZ0123456789ABCDEFGHIJKLMNOP");
    name_strip(35, strip);
    EXPECT_EQ(strip[16], '9');
    // The push key's name is on the page: another key, other ink in that line.
    options_page_open(page_players);
    draw_options_page();
    std::vector<int> ctrl;
    for (int x = 0; x < 320; ++x) ctrl.push_back(get_pixel(x, 173));
    player_settings.keys[0][binding_action] = SDL_SCANCODE_P;
    apply_key_settings();
    draw_options_page();
    int changed = 0;
    for (int x = 0; x < 320; ++x) changed += get_pixel(x, 173) != ctrl[x];
    EXPECT_GT(changed, 10);
}
