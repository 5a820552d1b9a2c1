// The player's settings file: good files, bad values, damaged files, lines the game does not know,
// folders it cannot write; the rules for keys; window sizes.
#include "shell/controllers.h"
#include "shell/settings.h"
#include "shell/shell.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using test_support::TempDir;

// The record parse_settings makes of a text, and what it printed.
struct Parsed {
    Settings settings;
    std::string output;
};

Parsed parse(const std::string& text) {
    Parsed p;
    default_settings(&p.settings);
    testing::internal::CaptureStdout();
    parse_settings(text.data(), text.size(), "S", &p.settings);
    p.output = testing::internal::GetCapturedStdout();
    return p;
}

int lines_in(const std::string& text) {
    int n = 0;
    for (char c : text) n += c == '\n';
    return n;
}

Settings defaults() {
    Settings s;
    default_settings(&s);
    return s;
}

bool same_values(const Settings& a, const Settings& b) {
    return a.music_volume == b.music_volume && a.effects_volume == b.effects_volume && a.music_on == b.music_on &&
        a.fullscreen == b.fullscreen && a.window_scale == b.window_scale &&
        std::memcmp(a.keys, b.keys, sizeof a.keys) == 0;
}

std::string format(const Settings& s) {
    static char text[32 << 10];
    const size_t n = format_settings(s, text, sizeof text);
    return std::string(text, n);
}

std::vector<std::string> folder_names(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* d = opendir(folder.c_str())) {
        while (dirent* e = readdir(d))
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
        closedir(d);
    }
    return names;
}

}  // namespace

TEST(SettingsFile, DefaultsAreTodaysGame) {
    const Settings s = defaults();
    EXPECT_EQ(s.music_volume, 10);
    EXPECT_EQ(s.effects_volume, 10);
    EXPECT_TRUE(s.music_on);
    EXPECT_FALSE(s.fullscreen);
    EXPECT_EQ(s.window_scale, 2);
    const int32_t today[2][6] = {
        {SDL_SCANCODE_LCTRL, SDL_SCANCODE_DOWN, SDL_SCANCODE_LEFT, SDL_SCANCODE_UP, SDL_SCANCODE_RIGHT,
         SDL_SCANCODE_RETURN},
        {SDL_SCANCODE_BACKSPACE, SDL_SCANCODE_LALT, SDL_SCANCODE_LSHIFT, SDL_SCANCODE_SPACE, SDL_SCANCODE_LCTRL, 0},
    };
    EXPECT_EQ(std::memcmp(s.keys, today, sizeof today), 0);
    EXPECT_TRUE(keys_valid(s.keys));
}

TEST(SettingsFile, AGoodFileIsReadWhole) {
    const Parsed p = parse(
        "# mine\r\n"
        "[Sound]\r\n"
        "music_volume = 3\r\n"
        "  effects_volume=0  \r\n"
        "music = OFF\r\n"
        "\n"
        "[display]\n"
        "; a comment\n"
        "fullscreen = yes\n"
        "window_size = fit\n"
        "[keys]\n"
        "player1_push = right ctrl\n"
        "player1_up = W\n"
        "player1_down = S\n"
        "player1_left = A\n"
        "player1_right = D\n"
        "player1_pause = P\n"
        "player2_push = Keypad 0\n"
        "player2_up = Up\n"
        "player2_down = Down\n"
        "player2_left = Left\n"
        "player2_right = Right\n"
        "player2_pause = scancode 72\n");  // a key by its number (Pause)
    EXPECT_EQ(p.output, "");
    EXPECT_EQ(p.settings.music_volume, 3);
    EXPECT_EQ(p.settings.effects_volume, 0);
    EXPECT_FALSE(p.settings.music_on);
    EXPECT_TRUE(p.settings.fullscreen);
    EXPECT_EQ(p.settings.window_scale, window_scale_fit);
    const int32_t keys[2][6] = {
        {SDL_SCANCODE_RCTRL, SDL_SCANCODE_S, SDL_SCANCODE_A, SDL_SCANCODE_W, SDL_SCANCODE_D, SDL_SCANCODE_P},
        {SDL_SCANCODE_KP_0, SDL_SCANCODE_DOWN, SDL_SCANCODE_LEFT, SDL_SCANCODE_UP, SDL_SCANCODE_RIGHT,
         SDL_SCANCODE_PAUSE},
    };
    EXPECT_EQ(std::memcmp(p.settings.keys, keys, sizeof keys), 0);
    EXPECT_EQ(p.settings.extra_count, 0);
}

TEST(SettingsFile, WhatIsWrittenIsReadBack) {
    Settings a = defaults();
    Settings b = defaults();
    b.music_volume = 0;
    b.effects_volume = 7;
    b.music_on = false;
    b.fullscreen = true;
    b.window_scale = window_scale_fit;
    b.keys[0][binding_action] = SDL_SCANCODE_EQUALS;  // "=" as a value
    b.keys[0][binding_up] = SDL_SCANCODE_SEMICOLON;   // ";" starts a comment only at the start of a line
    b.keys[1][binding_pause] = SDL_SCANCODE_LEFTBRACKET;
    Settings c = defaults();
    c.window_scale = 4;
    for (const Settings* s : {&a, &b, &c}) {
        const std::string text = format(*s);
        ASSERT_FALSE(text.empty());
        const Parsed p = parse(text);
        EXPECT_EQ(p.output, "") << text;
        EXPECT_TRUE(same_values(p.settings, *s)) << text;
    }
}

TEST(SettingsFile, EveryKeyRoundTripsThroughItsName) {
    // Player 2's pause takes every key the game lets a player have, one after another.
    for (int code = 1; code < SDL_NUM_SCANCODES; ++code) {
        Settings s = defaults();
        if (key_refusal(s.keys, 1, binding_pause, code, nullptr, nullptr) != key_accepted) continue;
        s.keys[1][binding_pause] = code;
        const Parsed p = parse(format(s));
        EXPECT_EQ(p.settings.keys[1][binding_pause], code) << SDL_GetScancodeName(static_cast<SDL_Scancode>(code));
        EXPECT_EQ(p.output, "");
    }
}

TEST(SettingsFile, ABadValueSaysSoInOneLineAndKeepsItsDefault) {
    struct Case {
        const char* line;
        const char* said;  // the start of the one line printed
    } cases[] = {
        {"[sound]\nmusic_volume = 11", "Settings file S line 6: \"11\" is not a value for music_volume; using 10"},
        {"[sound]\nmusic_volume = -1", "Settings file S line 6: \"-1\" is not a value for music_volume"},
        {"[sound]\nmusic_volume = 99999999999999999999", "Settings file S line 6: \"99999999999999999999\""},
        {"[sound]\neffects_volume = loud", "Settings file S line 6: \"loud\" is not a value for effects_volume"},
        {"[sound]\neffects_volume =", "Settings file S line 6: \"\" is not a value for effects_volume; using 10"},
        {"[sound]\nmusic = maybe", "Settings file S line 6: \"maybe\" is not a value for music; using on"},
        {"[display]\nfullscreen = 2", "Settings file S line 6: \"2\" is not a value for fullscreen; using off"},
        {"[display]\nwindow_size = 0", "Settings file S line 6: \"0\" is not a value for window_size; using 2"},
        {"[display]\nwindow_size = 5", "Settings file S line 6: \"5\""},
        {"[display]\nwindow_size = 2x", "Settings file S line 6: \"2x\""},
        {"[keys]\nplayer1_push = Escape",
         "Settings file S line 6: \"Escape\" is not a value for player1_push; using Left Ctrl"},
        {"[keys]\nplayer1_up = F11", "Settings file S line 6: \"F11\""},
        {"[keys]\nplayer1_up = Banana", "Settings file S line 6: \"Banana\" is not a value for player1_up; using Up"},
        {"[keys]\nplayer1_left = none", "Settings file S line 6: \"none\" is not a value for player1_left; using Left"},
        {"[keys]\nplayer2_up = scancode 512", "Settings file S line 6: \"scancode 512\""},
    };
    for (const Case& c : cases) {
        // The bad line among good ones: only its own value falls back.
        const std::string text = std::string("[sound]\nmusic_volume = 4\n[display]\nfullscreen = on\n") + c.line +
            "\n[sound]\neffects_volume = 6\n";
        const Parsed p = parse(text);
        EXPECT_EQ(lines_in(p.output), 1) << c.line << "\n" << p.output;
        EXPECT_EQ(p.output.rfind(c.said, 0), 0u) << c.line << "\n" << p.output;
        Settings expected = defaults();
        expected.music_volume = std::strstr(c.line, "music_volume") ? 10 : 4;
        expected.fullscreen = !std::strstr(c.line, "fullscreen");
        expected.effects_volume = 6;
        EXPECT_TRUE(same_values(p.settings, expected)) << c.line;
    }
}

TEST(SettingsFile, ADamagedFileIsOneLineAndItsReadableLinesStillCount) {
    const std::string nul_line = std::string("music_volume = 2\0zz", 19);
    struct Case {
        std::string text;
        int damaged_line;
    } cases[] = {
        {"[sound]\nthis line means nothing\nmusic_volume = 3\n", 2},
        {"[sound]\n= 4\nmusic_volume = 3\n", 2},
        {"[sound\nmusic_volume = 3\n[sound]\nmusic_volume = 3\n", 1},
        {"[sound]\n" + nul_line + "\nmusic_volume = 3\n", 2},
        {"[sound]\nmusic_volume = 3\nname = " + std::string(3000, 'x') + "\n", 3},
        {"[sound]\nmusic_volume = 3\n[" + std::string(40, 's') + "]\nmusic_volume = 9\n[sound]\nmusic = on\n", 3},
        {"[sound]\nmusic_volume = 3\nnote = " + std::string(300, 'v') + "\n", 3},  // too long to keep
    };
    for (const Case& c : cases) {
        const Parsed p = parse(c.text);
        EXPECT_EQ(p.output,
                  "Settings file S is damaged at line " + std::to_string(c.damaged_line) +
                      "; the lines that cannot be read are left out\n")
            << c.text.substr(0, 80);
        EXPECT_EQ(p.settings.music_volume, 3) << c.text.substr(0, 80);
    }
}

TEST(SettingsFile, RandomBytesNeverGiveAnUnusableRecord) {
    std::mt19937 random(2024);
    const std::string pieces[] = {"[sound]\n",
                                  "[keys]\n",
                                  "music_volume=",
                                  "player1_up=",
                                  "player2_up = Up\n",
                                  "=",
                                  "\n",
                                  "\r",
                                  std::string(1, '\0'),
                                  "window_size=fit\n",
                                  "9",
                                  "none\n"};
    for (int round = 0; round < 300; ++round) {
        std::string text;
        const int n = random() % 40;
        for (int i = 0; i < n; ++i) {
            if (random() % 3 == 0) text += static_cast<char>(random() % 256);
            else text += pieces[random() % (sizeof pieces / sizeof pieces[0])];
        }
        const Parsed p = parse(text);
        EXPECT_GE(p.settings.music_volume, 0);
        EXPECT_LE(p.settings.music_volume, 10);
        EXPECT_GE(p.settings.window_scale, 0);
        EXPECT_LE(p.settings.window_scale, 4);
        EXPECT_TRUE(keys_valid(p.settings.keys));
        // Whatever it kept can be written and read again without a word.
        const Parsed again = parse(format(p.settings));
        EXPECT_EQ(again.output, "") << testing::PrintToString(text) << "\n" << format(p.settings);
        EXPECT_TRUE(same_values(again.settings, p.settings));
    }
}

TEST(SettingsFile, KeysThatClashFallBackToTheDefaultKeysTogether) {
    struct Case {
        const char* text;
        bool clash;
    } cases[] = {
        {"player1_up = Space", true},                        // player 2's up
        {"player1_up = W\nplayer1_down = W", true},          // two of one player
        {"player2_pause = Return", true},                    // player 1's pause
        {"player2_up = Tab", true},                          // player 1's push in two-player games
        {"player1_push = Space\nplayer2_down = Tab", true},  // still Tab's
        {"player1_push = Space", false},                     // the allowed clash: Tab pushes
        {"player2_right = D\nplayer2_up = Tab", false},      // no clash: Tab is free
        {"player1_push = Right Ctrl\nplayer2_pause = Right Shift", false},
    };
    for (const Case& c : cases) {
        const Parsed p = parse(std::string("[keys]\nplayer1_left = A\n") + c.text + "\n");
        if (c.clash) {
            EXPECT_EQ(p.output, "Settings file S: two actions share a key; using the default keys\n") << c.text;
            EXPECT_EQ(std::memcmp(p.settings.keys, default_player_keys, sizeof p.settings.keys), 0) << c.text;
        } else {
            EXPECT_EQ(p.output, "") << c.text;
            EXPECT_EQ(p.settings.keys[0][binding_left], SDL_SCANCODE_A) << c.text;
        }
    }
}

TEST(SettingsFile, LinesTheGameDoesNotKnowAreKeptOnSave) {
    TempDir dir("g2settings");
    ASSERT_TRUE(dir.ok());
    const std::string path = dir / "settings.ini";
    ASSERT_TRUE(test_support::write_file(path,
                                         "top = first\n"
                                         "[sound]\n"
                                         "music_volume = 5\n"
                                         "reverb = large hall\n"
                                         "[mods]\n"
                                         "colour = green\n"
                                         "[display]\n"
                                         "vsync = on\n"
                                         "[mods]\n"
                                         "speed = 2\n"
                                         "colour = red\n"));
    Settings s;
    testing::internal::CaptureStdout();
    EXPECT_TRUE(load_settings(path.c_str(), &s));
    s.music_volume = 8;
    EXPECT_TRUE(save_settings(path.c_str(), s));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    const std::string text = test_support::read_text(path);
    // Each unknown line in its own section, the later of two equal keys winning.
    const auto in_section = [&](const std::string& section, const std::string& line) {
        const size_t start = section.empty() ? 0 : text.find("[" + section + "]\n");
        if (start == std::string::npos) return false;
        const size_t end = text.find("\n[", start + 1);
        const size_t at = text.find(line + "\n", start);
        return at != std::string::npos && (end == std::string::npos || at < end);
    };
    EXPECT_TRUE(in_section("", "top = first")) << text;
    EXPECT_LT(text.find("top = first"), text.find("[sound]"));
    EXPECT_TRUE(in_section("sound", "music_volume = 8")) << text;
    EXPECT_TRUE(in_section("sound", "reverb = large hall")) << text;
    EXPECT_TRUE(in_section("display", "vsync = on")) << text;
    EXPECT_TRUE(in_section("mods", "colour = red")) << text;
    EXPECT_TRUE(in_section("mods", "speed = 2")) << text;
    EXPECT_EQ(text.find("colour = green"), std::string::npos);
    EXPECT_EQ(text.find("[mods]"), text.rfind("[mods]"));
    // And read once more, the same.
    Settings again;
    testing::internal::CaptureStdout();
    load_settings(path.c_str(), &again);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_TRUE(same_values(again, s));
    EXPECT_EQ(again.extra_count, 5);
    // Nothing but the file is left in the folder.
    EXPECT_EQ(folder_names(dir.path), std::vector<std::string>{"settings.ini"});
}

TEST(SettingsFile, MoreUnknownLinesThanSlotsKeepTheFirstAndSaySo) {
    std::string text = "[extra]\n";
    for (int i = 0; i < settings_extra_slots + 6; ++i) text += "k" + std::to_string(i) + " = v\n";
    text += "[sound]\nmusic_volume = 1\n";
    const Parsed p = parse(text);
    EXPECT_EQ(p.output, "Settings file S has more than 64 lines the game does not know; the rest are not kept\n");
    EXPECT_EQ(p.settings.extra_count, settings_extra_slots);
    EXPECT_STREQ(p.settings.extra[settings_extra_slots - 1].key, "k63");
    EXPECT_EQ(p.settings.music_volume, 1);
}

TEST(SettingsFile, FilesThatCannotBeReadGiveTheDefaults) {
    TempDir dir("g2settings");
    ASSERT_TRUE(dir.ok());
    ASSERT_EQ(mkdir((dir / "folder.ini").c_str(), 0755), 0);
    ASSERT_TRUE(test_support::write_file(dir / "huge.ini", "[sound]\nmusic_volume = 1\n" + std::string(70000, '#')));
    ASSERT_EQ(mkfifo((dir / "pipe.ini").c_str(), 0644), 0);
    struct Case {
        std::string name;
        std::string said;
    } cases[] = {
        {"missing.ini", ""},
        {"folder.ini", "Settings file " + dir.path + "/folder.ini not read (not a regular file); using the defaults\n"},
        {"pipe.ini", "Settings file " + dir.path + "/pipe.ini not read (not a regular file); using the defaults\n"},
        {"huge.ini",
         "Settings file " + dir.path + "/huge.ini not read (larger than 65536 bytes); using the defaults\n"},
    };
    for (const Case& c : cases) {
        Settings s;
        s.music_volume = 3;  // overwritten by the defaults
        testing::internal::CaptureStdout();
        EXPECT_FALSE(load_settings((dir / c.name).c_str(), &s));
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.said);
        EXPECT_TRUE(same_values(s, defaults())) << c.name;
    }
}

TEST(SettingsFile, AFolderThatCannotBeWrittenIsOneLineAndNothingElse) {
    TempDir dir("g2settings");
    ASSERT_TRUE(dir.ok());
    ASSERT_TRUE(test_support::write_file(dir / "plain", "a file, not a folder"));
    ASSERT_EQ(mkdir((dir / "taken.ini").c_str(), 0755), 0);
    Settings s = defaults();
    s.music_volume = 2;
    struct Case {
        std::string path;
        std::string said_start;
    } cases[] = {
        {dir / "no-such-folder/settings.ini", "Settings not saved to " + dir.path + "/no-such-folder/settings.ini: "},
        {dir / "plain/settings.ini", "Settings not saved to " + dir.path + "/plain/settings.ini: "},
        {dir / "taken.ini", "Settings not saved to " + dir.path + "/taken.ini: not a regular file"},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStdout();
        EXPECT_FALSE(save_settings(c.path.c_str(), s));
        const std::string said = testing::internal::GetCapturedStdout();
        EXPECT_EQ(said.rfind(c.said_start, 0), 0u) << said;
        EXPECT_EQ(lines_in(said), 1) << said;
    }
    EXPECT_EQ(folder_names(dir.path).size(), 2u);  // plain and taken.ini, nothing new
    if (geteuid() != 0) {
        // A folder without write permission (root writes anywhere, so only others can check it).
        ASSERT_EQ(mkdir((dir / "locked").c_str(), 0555), 0);
        testing::internal::CaptureStdout();
        EXPECT_FALSE(save_settings((dir / "locked/settings.ini").c_str(), s));
        EXPECT_EQ(lines_in(testing::internal::GetCapturedStdout()), 1);
        EXPECT_TRUE(folder_names(dir / "locked").empty());
    }
}

TEST(SettingsFile, ASaveReplacesTheOldFileWhole) {
    TempDir dir("g2settings");
    ASSERT_TRUE(dir.ok());
    const std::string path = dir / "settings.ini";
    ASSERT_TRUE(test_support::write_file(path, std::string(5000, '#') + "\n"));
    Settings s = defaults();
    s.effects_volume = 4;
    ASSERT_TRUE(save_settings(path.c_str(), s));
    const std::string text = test_support::read_text(path);
    EXPECT_EQ(text, format(s));
    EXPECT_EQ(folder_names(dir.path), std::vector<std::string>{"settings.ini"});
}

TEST(KeyRules, AKeyTakenByAnotherActionIsRefused) {
    struct Case {
        const char* what;
        std::vector<std::pair<int, int32_t>> before;  // (player * 6 + action, key) set first
        int player, action;
        int32_t code;
        KeyRefusal refusal;
        int taken_player, taken_action;
    } cases[] = {
        {"player 2's up", {}, 0, binding_up, SDL_SCANCODE_SPACE, key_taken, 1, binding_up},
        {"own other action", {}, 0, binding_up, SDL_SCANCODE_DOWN, key_taken, 0, binding_down},
        {"own key again", {}, 0, binding_up, SDL_SCANCODE_UP, key_accepted, -1, -1},
        {"a free key", {}, 1, binding_action, SDL_SCANCODE_M, key_accepted, -1, -1},
        {"Escape", {}, 0, binding_action, SDL_SCANCODE_ESCAPE, key_reserved, -1, -1},
        {"F11", {}, 1, binding_up, SDL_SCANCODE_F11, key_reserved, -1, -1},
        {"no key", {}, 0, binding_pause, SDL_SCANCODE_UNKNOWN, key_reserved, -1, -1},
        {"player 1's pause", {}, 1, binding_pause, SDL_SCANCODE_RETURN, key_taken, 0, binding_pause},
        {"left Ctrl for player 1's up", {}, 0, binding_up, SDL_SCANCODE_LCTRL, key_taken, 0, binding_action},
        {"Tab while player 1 pushes with it", {}, 0, binding_up, SDL_SCANCODE_TAB, key_tab_taken, -1, -1},
        {"Tab as player 1's push", {}, 0, binding_action, SDL_SCANCODE_TAB, key_accepted, -1, -1},
        {"Tab once the clash is gone",
         {{1 * 6 + binding_right, SDL_SCANCODE_D}},
         1,
         binding_up,
         SDL_SCANCODE_TAB,
         key_accepted,
         -1,
         -1},
        {"Tab as player 2's right, which ends the clash", {}, 1, binding_right, SDL_SCANCODE_TAB, key_accepted, -1, -1},
    };
    for (const Case& c : cases) {
        int32_t keys[2][6];
        std::memcpy(keys, default_player_keys, sizeof keys);
        for (const auto& [slot, code] : c.before) keys[slot / 6][slot % 6] = code;
        int taken_player = -1, taken_action = -1;
        EXPECT_EQ(key_refusal(keys, c.player, c.action, c.code, &taken_player, &taken_action), c.refusal) << c.what;
        EXPECT_EQ(taken_player, c.taken_player) << c.what;
        EXPECT_EQ(taken_action, c.taken_action) << c.what;
        if (c.refusal == key_accepted) {
            keys[c.player][c.action] = c.code;
            EXPECT_TRUE(keys_valid(keys)) << c.what;
        }
    }
}

TEST(KeyRules, NamesForTheScreensAndTheFile) {
    char name[32];
    EXPECT_STREQ(key_display_name(SDL_SCANCODE_LCTRL, name, sizeof name), "LEFT CTRL");
    EXPECT_STREQ(key_display_name(SDL_SCANCODE_BACKSPACE, name, sizeof name), "BACKSPACE");
    EXPECT_STREQ(key_display_name(SDL_SCANCODE_UNKNOWN, name, sizeof name), "NONE");
    EXPECT_STREQ(key_display_name(SDL_SCANCODE_KP_5, name, 5), "KEYP");  // cut to fit
    EXPECT_STREQ(key_file_name(SDL_SCANCODE_LCTRL, name, sizeof name), "Left Ctrl");
    EXPECT_STREQ(key_file_name(SDL_SCANCODE_UNKNOWN, name, sizeof name), "none");
    EXPECT_STREQ(key_action_name(binding_pause), "PAUSE");
    EXPECT_STREQ(key_action_name(7), "");
}

TEST(WindowSize, ScalesAndFittingTheScreen) {
    struct Case {
        int scale, usable_w, usable_h, w, h;
    } cases[] = {
        {2, 0, 0, 640, 400},
        {2, 300, 200, 640, 400},  // the default never changes
        {1, 1920, 1040, 320, 200},
        {3, 1920, 1040, 960, 600},
        {4, 1920, 1040, 1280, 800},
        {9, 1920, 1040, 1280, 800},  // past the largest: 4
        {window_scale_fit, 1920, 1040, 1600, 1000},
        {window_scale_fit, 1366, 728, 960, 600},
        {window_scale_fit, 1280, 800, 1280, 800},
        {window_scale_fit, 1279, 800, 960, 600},
        {window_scale_fit, 300, 150, 320, 200},
        {window_scale_fit, 0, 0, 640, 400},
    };
    for (const Case& c : cases) {
        int w = 0, h = 0;
        window_size_for_scale(c.scale, c.usable_w, c.usable_h, &w, &h);
        EXPECT_EQ(w, c.w) << c.scale << " on " << c.usable_w << "x" << c.usable_h;
        EXPECT_EQ(h, c.h) << c.scale << " on " << c.usable_w << "x" << c.usable_h;
    }
}

TEST(WindowSize, OnlySizesThatFitTheScreenAreOffered) {
    struct Case {
        int scale, usable_w, usable_h;
        bool offered;
    } cases[] = {
        {4, 1024, 768, false},  // 1280 x 800 on a 1024 x 768 screen
        {3, 1024, 768, true},   {4, 1280, 800, true},  {4, 1280, 799, false},
        {3, 959, 1200, false},  {2, 600, 380, false},  {1, 300, 150, true},  // the smallest always
        {window_scale_fit, 300, 150, true},            {4, 0, 0, true},      // screen unknown
    };
    for (const Case& c : cases)
        EXPECT_EQ(window_scale_offered(c.scale, c.usable_w, c.usable_h), c.offered)
            << c.scale << " on " << c.usable_w << "x" << c.usable_h;
}

TEST(ActiveSettings, TheRunsFlagsOverrideWithoutChangingTheStoredOnes) {
    const Settings stored = player_settings;
    player_settings.music_volume = 6;
    player_settings.window_scale = 3;
    run_overrides = RunOverrides{1, window_scale_fit, true};
    const Settings active = active_settings();
    EXPECT_TRUE(active.fullscreen);
    EXPECT_EQ(active.window_scale, window_scale_fit);
    EXPECT_EQ(active.music_volume, 0);
    EXPECT_EQ(active.effects_volume, 0);
    EXPECT_EQ(player_settings.music_volume, 6);
    EXPECT_FALSE(player_settings.fullscreen);
    run_overrides = RunOverrides{-1, -1, false};
    EXPECT_TRUE(same_values(active_settings(), player_settings));
    player_settings = stored;
}
