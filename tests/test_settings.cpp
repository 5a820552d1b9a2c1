// The player's settings file: good files, bad values, damaged files, lines the game does not know
// kept line for line, files it must not overwrite, folders it cannot write; the rules for keys;
// window sizes.
#include "shell/controllers.h"
#include "shell/settings.h"
#include "shell/shell.h"
#include "test_support.h"
#include "log_capture.h"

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
    // Starts from default_settings in parse, so any value the text never sets keeps its default.
    Settings settings;
    // Everything the parser logged while reading the text. The tests compare it exactly, so an
    // empty string means the text raised no complaint.
    std::string output;
};

// Fills in the defaults, then parses the text under the file name "S", which is why every expected
// message here reads "Settings file S". The size is passed explicitly, so NUL bytes inside the
// text reach the parser.
Parsed parse(const std::string& text) {
    Parsed p;  // (large: the record keeps the file's text)
    default_settings(&p.settings);
    capture_log();
    parse_settings(text.data(), text.size(), "S", &p.settings);
    p.output = captured_log();
    return p;
}

// Counts newline characters. The tests use it to check that a problem produced exactly one line of
// output, and not several messages or none.
int lines_in(const std::string& text) {
    int n = 0;
    for (char c : text) n += c == '\n';
    return n;
}

// A fresh record as default_settings leaves it: the reference for "kept its default".
Settings defaults() {
    Settings s;
    default_settings(&s);
    return s;
}

// Compares only the five scalar fields and the whole key table, byte by byte. Names, the hint
// flag, the turn buffer and any kept file text are ignored, so records read from different texts
// can still compare equal.
bool same_values(const Settings& a, const Settings& b) {
    return a.music_volume == b.music_volume && a.effects_volume == b.effects_volume && a.music_on == b.music_on &&
        a.fullscreen == b.fullscreen && a.window_scale == b.window_scale &&
        std::memcmp(a.keys, b.keys, sizeof a.keys) == 0;
}

std::string format(const Settings& s) {
    // Every call reuses the same buffer of settings_file_limit + 1 bytes, so the text is copied
    // into a std::string before the next call overwrites it.
    static char text[settings_file_limit + 1];
    // The returned count is the length of the text. A count of zero gives an empty string, which
    // the round-trip tests reject with ASSERT_FALSE(empty).
    const size_t n = format_settings(s, text, sizeof text);
    return std::string(text, n);
}

// Lists entry names in readdir order, leaving out "." and "..". A folder that cannot be opened
// gives an empty list, so an empty result does not by itself prove that the folder exists.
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

// Pins the default values and the key table. The table is compared as raw memory, so the
// [player][action] layout here must match Settings::keys exactly.
TEST(SettingsFile, DefaultsAreTodaysGame) {
    const Settings s = defaults();
    EXPECT_EQ(s.music_volume, 10);
    EXPECT_EQ(s.effects_volume, 10);
    EXPECT_TRUE(s.music_on);
    EXPECT_FALSE(s.fullscreen);
    EXPECT_EQ(s.window_scale, 2);
    // The columns are in the order the table stores them: push, down, left, up, right, pause.
    // Player 2's pause is 0, no key, which the file writes as none.
    const int32_t today[2][6] = {
        {SDL_SCANCODE_LCTRL, SDL_SCANCODE_DOWN, SDL_SCANCODE_LEFT, SDL_SCANCODE_UP, SDL_SCANCODE_RIGHT,
         SDL_SCANCODE_RETURN},
        {SDL_SCANCODE_BACKSPACE, SDL_SCANCODE_LALT, SDL_SCANCODE_LSHIFT, SDL_SCANCODE_SPACE, SDL_SCANCODE_LCTRL, 0},
    };
    EXPECT_EQ(std::memcmp(s.keys, today, sizeof today), 0);
    // The clash rules send keys back to these defaults, so the defaults themselves must pass
    // keys_valid.
    EXPECT_TRUE(keys_valid(s.keys));
}

// Exercises the tolerant parts of the reader: CRLF and LF line ends mixed, section names in any
// case, spaces around keys and values, comments starting with # or ;, OFF and yes as switch
// values, and key names in any case.
TEST(SettingsFile, AGoodFileIsReadWhole) {
    const std::string text =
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
        "player2_pause = scancode 72\n";  // a key by its number (Pause)
    const Parsed p = parse(text);
    // Empty output shows that none of these spellings counts as a bad value.
    EXPECT_EQ(p.output, "");
    EXPECT_EQ(p.settings.music_volume, 3);
    EXPECT_EQ(p.settings.effects_volume, 0);
    EXPECT_FALSE(p.settings.music_on);
    EXPECT_TRUE(p.settings.fullscreen);
    // "fit" is read as the window_scale_fit value rather than as a number.
    EXPECT_EQ(p.settings.window_scale, window_scale_fit);
    const int32_t keys[2][6] = {
        {SDL_SCANCODE_RCTRL, SDL_SCANCODE_S, SDL_SCANCODE_A, SDL_SCANCODE_W, SDL_SCANCODE_D, SDL_SCANCODE_P},
        {SDL_SCANCODE_KP_0, SDL_SCANCODE_DOWN, SDL_SCANCODE_LEFT, SDL_SCANCODE_UP, SDL_SCANCODE_RIGHT,
         SDL_SCANCODE_PAUSE},
    };
    // In this table "right ctrl" became RCTRL and "Keypad 0" became KP_0. A numbered key lands in
    // the same slot as a named one.
    EXPECT_EQ(std::memcmp(p.settings.keys, keys, sizeof keys), 0);
    // Written again unchanged, it is the same text.
    EXPECT_EQ(format(p.settings), text);
}

// Three records: the defaults; one that changes every scalar and binds keys whose names are the
// file's own punctuation; and one with the largest numbered window scale. Each must be written,
// then read back silently and compare equal.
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
    // A key whose name is a bracket must not be read as the start of a section heading.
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

// Starts at 1 because 0 means no key. key_refusal filters each code by the rules the game applies,
// so only keys a player could actually bind are tried. Each must survive format and then parse,
// with no message.
TEST(SettingsFile, EveryKeyRoundTripsThroughItsName) {
    // Player 2's pause takes every key the game lets a player have, one after another.
    for (int code = 1; code < SDL_NUM_SCANCODES; ++code) {
        Settings s = defaults();
        // Null out-pointers are passed because only the verdict matters here, not which slot
        // already holds the key.
        if (key_refusal(s.keys, 1, binding_pause, code, nullptr, nullptr) != key_accepted) continue;
        s.keys[1][binding_pause] = code;
        const Parsed p = parse(format(s));
        // The failure message names the key through SDL, so a failing code can be identified.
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
        // rfind from position 0 can only match at the start, so this is a prefix test. Some cases
        // pin only the quoted value, not the rest of the message.
        EXPECT_EQ(p.output.rfind(c.said, 0), 0u) << c.line << "\n" << p.output;
        Settings expected = defaults();
        // music_volume falls back to 10 only when the bad line was music_volume's own; otherwise
        // the earlier 4 stands. fullscreen goes back to off only for its own bad line. So
        // "fullscreen = 2" expects music 4, fullscreen off and effects 6.
        expected.music_volume = std::strstr(c.line, "music_volume") ? 10 : 4;
        expected.fullscreen = !std::strstr(c.line, "fullscreen");
        expected.effects_volume = 6;
        EXPECT_TRUE(same_values(p.settings, expected)) << c.line;
    }
}

// A damaged line is one that is not a heading, comment, blank line or key = value. The cases cover
// text with no "=", an empty key, an unclosed heading, text after a heading, and a NUL byte. Lines
// under a broken heading are left unused without being named. All the damaged lines go into one
// message.
TEST(SettingsFile, EveryDamagedLineIsNamedInOneLineAndTheReadableLinesStillCount) {
    // The length 19 keeps the NUL and the two bytes after it; without it the string would end at
    // the NUL.
    const std::string nul_line = std::string("music_volume = 2\0zz", 19);
    struct Case {
        std::string text;
        std::string lines;  // as the message names them
    } cases[] = {
        {"[sound]\nthis line means nothing\nmusic_volume = 3\n", "line 2; it is"},
        {"[sound]\n= 4\nmusic_volume = 3\n", "line 2; it is"},
        {"[sound\nmusic_volume = 9\n[sound]\nmusic_volume = 3\n", "line 1; it is"},
        {"[sound]\n" + nul_line + "\nmusic_volume = 3\n", "line 2; it is"},
        {"[sound] x\nmusic_volume = 9\n[sound]\nmusic_volume = 3\n", "line 1; it is"},
        {"[sound]\nno\nmusic_volume = 3\n[x\ny = 1\nnothing\n", "lines 2, 4 and 6; they are"},
        {"[sound]\n" + std::string(20, '\n') + "music_volume = 3\n" + [] {
             std::string many;
             for (int i = 0; i < 20; ++i) many += "?\n";
             return many;
         }(),
         "lines 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38 and 4 more; they are"},
    };
    for (const Case& c : cases) {
        const Parsed p = parse(c.text);
        // The verb follows the count: "it is" for one line, "they are" for several. Which one is
        // expected is read off the expected line list.
        EXPECT_EQ(p.output, "Settings file S is damaged at " + c.lines + " kept as " +
                      (c.lines.find("they") != std::string::npos ? "they are" : "it is") + " but not used\n")
            << c.text.substr(0, 80);
        // Every case ends with a readable music_volume = 3 under a good heading, so reading 3
        // shows the parser went on past the damage. In the cases with a broken heading, the 9
        // beneath it is ignored.
        EXPECT_EQ(p.settings.music_volume, 3) << c.text.substr(0, 80);
    }
}

TEST(SettingsFile, RandomBytesNeverGiveAnUnusableRecord) {
    // A fixed seed, so every run draws the same 300 texts.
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
        // Up to 39 pieces. About one in three is a raw byte from 0 to 255, so the parser meets
        // half-valid lines, stray CRs and NULs.
        const int n = random() % 40;
        for (int i = 0; i < n; ++i) {
            if (random() % 3 == 0) text += static_cast<char>(random() % 256);
            else text += pieces[random() % (sizeof pieces / sizeof pieces[0])];
        }
        const Parsed p = parse(text);
        // Whatever the input, the values stay in their ranges: volume 0 to 10 and scale 0 to 4.
        EXPECT_GE(p.settings.music_volume, 0);
        EXPECT_LE(p.settings.music_volume, 10);
        EXPECT_GE(p.settings.window_scale, 0);
        EXPECT_LE(p.settings.window_scale, 4);
        EXPECT_TRUE(keys_valid(p.settings.keys));
        // Whatever it kept can be written and read again: no bad value and no clash is left (the
        // damaged lines are still there, kept), and writing it again gives the same text.
        const std::string written = format(p.settings);
        ASSERT_FALSE(written.empty());
        const Parsed again = parse(written);
        EXPECT_EQ(again.output.find("is not a value"), std::string::npos) << again.output;
        EXPECT_EQ(again.output.find("are both"), std::string::npos) << again.output;
        EXPECT_TRUE(same_values(again.settings, p.settings));
        // PrintToString escapes the input, so a failing random text can be copied from the log.
        EXPECT_EQ(format(again.settings), written) << testing::PrintToString(text);
    }
}

// The rules the cases show: when a key the file set clashes, the slots the file set go back to
// their defaults and one line names the pair. Player 1's push may share a key with one of player
// 2's keys; player 1 then pushes with Tab in two-player games, and player 2 may not have Tab. A
// default that clashes in turn produces a second line.
TEST(SettingsFile, KeysThatClashTakeTheirDefaultsAndEveryOtherKeyStays) {
    struct Case {
        const char* text;
        const char* said;  // "" when the keys are fine
        std::vector<std::pair<int, int32_t>> keys;  // (player * 6 + action, key) expected besides player1_left = A
    } cases[] = {
        {"player1_up = Q\nplayer2_up = Q",
         "Settings file S: player1_up and player2_up are both Q; using player1_up = Up, player2_up = Space\n",
         {{binding_up, SDL_SCANCODE_UP}, {6 + binding_up, SDL_SCANCODE_SPACE}}},
        {"player1_up = Space",  // player 2's own key: only player 1's up goes back
         "Settings file S: player1_up and player2_up are both Space; using player1_up = Up\n",
         {{binding_up, SDL_SCANCODE_UP}, {6 + binding_up, SDL_SCANCODE_SPACE}}},
        {"player1_up = W\nplayer1_down = W\nplayer2_pause = P",
         "Settings file S: player1_down and player1_up are both W; using player1_down = Down, player1_up = Up\n",
         {{binding_up, SDL_SCANCODE_UP}, {binding_down, SDL_SCANCODE_DOWN}, {6 + binding_pause, SDL_SCANCODE_P}}},
        {"player2_pause = Return", "Settings file S: player1_pause and player2_pause are both Return; using "
         "player2_pause = none\n", {{binding_pause, SDL_SCANCODE_RETURN}, {6 + binding_pause, 0}}},
        {"player2_up = Tab",
         "Settings file S: player2_up is Tab, which player 1 pushes with in two-player games; using player2_up = "
         "Space\n",
         {{6 + binding_up, SDL_SCANCODE_SPACE}}},
        {"player1_push = Space\nplayer2_down = Tab",
         "Settings file S: player2_down is Tab, which player 1 pushes with in two-player games; using "
         "player2_down = Left Alt\n",
         {{binding_action, SDL_SCANCODE_SPACE}, {6 + binding_down, SDL_SCANCODE_LALT}}},
        // Player 2's up goes back to Space, which player 1's right has: that takes its default in turn.
        {"player1_right = Space\nplayer2_up = Q\nplayer2_left = Q",
         "Settings file S: player2_left and player2_up are both Q; using player2_left = Left Shift, player2_up = "
         "Space\n"
         "Settings file S: player1_right and player2_up are both Space; using player1_right = Right\n",
         {{binding_right, SDL_SCANCODE_RIGHT}, {6 + binding_up, SDL_SCANCODE_SPACE}}},
        {"player1_push = Space", "", {{binding_action, SDL_SCANCODE_SPACE}}},  // the allowed clash: Tab pushes
        {"player2_right = D\nplayer2_up = Tab", "", {{6 + binding_up, SDL_SCANCODE_TAB}}},  // Tab is free
        {"player1_push = Right Ctrl\nplayer2_pause = Right Shift", "", {{6 + binding_pause, SDL_SCANCODE_RSHIFT}}},
    };
    for (const Case& c : cases) {
        // Each text starts with player1_left = A, a set key that clashes with nothing. It shows
        // that a clash resets only the slots involved.
        const Parsed p = parse(std::string("[keys]\nplayer1_left = A\n") + c.text + "\n");
        EXPECT_EQ(p.output, c.said) << c.text;
        // slot / 6 and slot % 6 undo the player * 6 + action encoding: 6 + binding_up is player
        // 2's up.
        for (const auto& [slot, code] : c.keys) EXPECT_EQ(p.settings.keys[slot / 6][slot % 6], code) << c.text;
        // The key that clashes with nothing stays, and the keys can be used.
        EXPECT_EQ(p.settings.keys[0][binding_left], SDL_SCANCODE_A) << c.text;
        EXPECT_TRUE(keys_valid(p.settings.keys)) << c.text;
    }
}

TEST(SettingsFile, LinesTheGameDoesNotKnowAreKeptOnSave) {
    TempDir dir("g2settings");
    ASSERT_TRUE(dir.ok());
    const std::string path = dir / "settings.ini";
    const std::string original =
        "top = first\n"
        "[sound]\n"
        "music_volume = 5\n"
        "reverb = large hall\n"
        "\n"
        "[mods]\n"
        "colour = green\n"
        "[display]\n"
        "vsync = on\n"
        "[mods]\n"
        "speed = 2\n"
        "colour = red\n";
    ASSERT_TRUE(test_support::write_file(path, original));
    Settings s;
    capture_log();
    // Returns true because the file was found and read. The tests with missing or unreadable files
    // expect false.
    EXPECT_TRUE(load_settings(path.c_str(), &s));
    s.music_volume = 8;
    EXPECT_TRUE(save_settings(path.c_str(), s));
    EXPECT_EQ(captured_log(), "");
    // Every line as it was but the changed value; the values the file lacked go after the last
    // line of their section, and a section it lacked comes whole at the end.
    const std::string expected =
        "top = first\n"
        "[sound]\n"
        "music_volume = 8\n"
        "reverb = large hall\n"
        "effects_volume = 10\n"
        "music = on\n"
        "\n"
        "[mods]\n"
        "colour = green\n"
        "[display]\n"
        "vsync = on\n"
        "fullscreen = off\n"
        "window_size = 2\n"
        "[mods]\n"
        "speed = 2\n"
        "colour = red\n" "\n[keys]\n# key names as SDL gives them; a pause may be none\n"
        "player1_up = Up\nplayer1_down = Down\nplayer1_left = Left\nplayer1_right = Right\nplayer1_push = Left Ctrl\n"
        "player1_pause = Return\nplayer2_up = Space\nplayer2_down = Left Alt\nplayer2_left = Left Shift\n"
        "player2_right = Left Ctrl\nplayer2_push = Backspace\nplayer2_pause = none\n";
    // The blank line after "reverb" stays below the added sound values, so "last line of the
    // section" means its last non-blank line. The missing [keys] section is added after a blank
    // line, with its own comment line.
    EXPECT_EQ(test_support::read_text(path), expected);
    // Read once more and saved again: the same text.
    Settings again;
    capture_log();
    load_settings(path.c_str(), &again);
    EXPECT_TRUE(same_values(again, s));
    again.music_volume = 7;
    again.music_volume = 8;
    // Saving a record equal to what the file holds leaves the text exactly as it was, with no
    // message.
    EXPECT_TRUE(save_settings(path.c_str(), again));
    EXPECT_EQ(captured_log(), "");
    EXPECT_EQ(test_support::read_text(path), expected);
    // Nothing but the file is left in the folder.
    EXPECT_EQ(folder_names(dir.path), std::vector<std::string>{"settings.ini"});
}

TEST(SettingsFile, WhatThePlayerWroteSurvivesSavesLineForLine) {
    // Each case is a whole file made of a written file and lines of the player's; OPTIONS then
    // changes the music volume (10 to 7) twice over, through the file each time: only that
    // line changes.
    Settings plain = defaults();
    const std::string written = format(plain);
    // 8 is the length of "[sound]\n", so in_sound puts the player's lines first in the written
    // sound section.
    const size_t sound_at = written.find("[sound]\n") + 8;
    const auto at_start = [&](const std::string& mine) { return mine + written; };
    const auto in_sound = [&](const std::string& mine) {
        return written.substr(0, sound_at) + mine + written.substr(sound_at);
    };
    const auto at_end = [&](const std::string& mine) { return written + mine; };
    std::string many;
    // Seventy lines in a section of their own, from "line0 = 0" to "line69 = 483".
    for (int i = 0; i < 70; ++i) many += "line" + std::to_string(i) + " = " + std::to_string(i * 7) + "\n";
    std::string crlf;
    // The whole written file with each LF turned into CR LF.
    for (char c : written) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    struct Case {
        const char* what;
        std::string file;
        int damaged_line;  // named when read, 0 for none
    } cases[] = {
        {"a comment", at_start("# mine\n; and this\n"), 0},
        {"a long value", in_sound("name = " + std::string(900, 'v') + "\n"), 0},
        {"a long key", in_sound(std::string(80, 'k') + " = 1\n"), 0},
        {"a long section", at_end("[" + std::string(45, 's') + "]\nx = 1\n"), 0},
        {"lines under a broken heading", at_end("[sound\nmusic_volume = 1\nlost = not\n"), lines_in(written) + 1},
        {"many unknown lines", at_end("[mymod]\n" + many), 0},
        {"a NUL byte", in_sound(std::string("odd\0line = 1\n", 13)), lines_in(written.substr(0, sound_at)) + 1},
        {"sections that differ in case", at_end("[ud]\nk = 1\n[uD]\nk = 2\n"), 0},
        {"a byte-order mark", "\xEF\xBB\xBF" + written, 0},
        {"line breaks of two bytes", crlf, 0},
        {"no line break at the end", at_end("[mine]\nlast = 1"), 0},
        {"a blank line with spaces", in_sound("   \n\t\n"), 0},
    };
    // damaged_line is counted from the written text: for the broken heading it is the first line
    // after the written file; for the NUL byte it is the first line after [sound].
    for (const Case& c : cases) {
        TempDir dir("g2settings");
        ASSERT_TRUE(dir.ok());
        const std::string path = dir / "settings.ini";
        ASSERT_TRUE(test_support::write_file(path, c.file));
        std::string expected = c.file;
        const size_t at = expected.find("music_volume = 10");
        ASSERT_NE(at, std::string::npos);
        // 17 is the length of "music_volume = 10". The expected text is the player's file with
        // only that value changed to 7, and both rounds must end on it.
        expected.replace(at, 17, "music_volume = 7");
        for (int round = 0; round < 2; ++round) {
            Settings s;
            capture_log();
            EXPECT_TRUE(load_settings(path.c_str(), &s));
            const std::string said = captured_log();
            // The damaged line is kept, so every load names it again.
            if (c.damaged_line) {
                EXPECT_EQ(said, "Settings file " + path + " is damaged at line " + std::to_string(c.damaged_line) +
                              "; it is kept as it is but not used\n")
                    << c.what;
            } else {
                EXPECT_EQ(said, "") << c.what;
            }
            // Round 1 reads the 7 that round 0 saved, which shows the save went through the file.
            EXPECT_EQ(s.music_volume, round == 0 ? 10 : 7) << c.what;
            EXPECT_TRUE(same_values(s, round == 0 ? plain : [&] {
                Settings changed = plain;
                changed.music_volume = 7;
                return changed;
            }())) << c.what;
            s.music_volume = round == 0 ? 7 : 8;
            capture_log();
            EXPECT_TRUE(save_settings(path.c_str(), s));
            EXPECT_EQ(captured_log(), "") << c.what;
            // In round 1 the file is first saved with 8 and then back with 7. A value written over
            // an earlier written value must still leave every other line as the player had it.
            if (round == 1) {
                s.music_volume = 7;
                EXPECT_TRUE(save_settings(path.c_str(), s));
            }
            EXPECT_EQ(test_support::read_text(path), expected) << c.what;
        }
    }
}

// The mark before the first heading is neither damage nor part of the heading. format writes it
// back at the start, and the single [sound] shows that the section was recognised and not added a
// second time.
TEST(SettingsFile, AByteOrderMarkIsNoDamage) {
    const Parsed p = parse("\xEF\xBB\xBF[sound]\nmusic_volume = 3\n");
    EXPECT_EQ(p.output, "");
    EXPECT_EQ(p.settings.music_volume, 3);
    const std::string text = format(p.settings);
    EXPECT_EQ(text.rfind("\xEF\xBB\xBF[sound]\nmusic_volume = 3\n", 0), 0u) << text;
    EXPECT_EQ(text.find("[sound]"), text.rfind("[sound]")) << text;
}

// huge is larger than the 65536 bytes the messages name, so loading reads nothing and saving
// refuses rather than lose the player's lines at its start. full loads, but the sections a save
// would add push it past the limit.
TEST(SettingsFile, AFileTheGameCouldNotReadOrWouldMakeTooLargeIsNeverOverwritten) {
    TempDir dir("g2settings");
    ASSERT_TRUE(dir.ok());
    // Too large to read: the player's lines are at its start.
    std::string huge = "[sound]\nmusic_volume = 3\n[mymod]\ncolour = blue\n" + std::string(70000, 'x');
    // Small enough to read, but with the sections it lacks it would be too large to read back.
    std::string full = "[mymod]\n";
    while (full.size() < settings_file_limit - 40) full += "# " + std::string(76, '-') + "\n";
    struct Case {
        std::string name, text, said;
    } cases[] = {
        {"huge.ini", huge, "Settings not saved to " + dir.path + "/huge.ini: the file there was not read, so it is "
                           "left as it is\n"},
        {"full.ini", full, "Settings not saved to " + dir.path + "/full.ini: they would make a file larger than "
                           "65536 bytes\n"},
    };
    for (const Case& c : cases) {
        const std::string path = dir / c.name;
        ASSERT_TRUE(test_support::write_file(path, c.text));
        Settings s;
        capture_log();
        load_settings(path.c_str(), &s);
        // Read and dropped, so the next capture holds only the save's message.
        captured_log();
        s.music_volume = 2;
        capture_log();
        EXPECT_FALSE(save_settings(path.c_str(), s));
        EXPECT_EQ(captured_log(), c.said);
        EXPECT_EQ(test_support::read_text(path), c.text) << c.name;
    }
    // Only huge.ini and full.ini remain: a refused save leaves no other file in the folder.
    EXPECT_EQ(folder_names(dir.path).size(), 2u);
}

// Two hundred lines of an unknown section come before the known one. The written text must begin
// with the whole input, so nothing is dropped or reordered, and the values the input lacked follow
// it.
TEST(SettingsFile, ManyUnknownLinesAreAllKept) {
    std::string text = "[extra]\n";
    for (int i = 0; i < 200; ++i) text += "k" + std::to_string(i) + " = v\n";
    text += "[sound]\nmusic_volume = 1\n";
    const Parsed p = parse(text);
    EXPECT_EQ(p.output, "");
    EXPECT_EQ(p.settings.music_volume, 1);
    const std::string written = format(p.settings);
    EXPECT_EQ(written.rfind(text, 0), 0u);  // all of it, then the values it lacked
}

// A missing file is silent. A folder, a FIFO and a file over 65536 bytes each give one message.
// Every case returns false and leaves the defaults, whatever the record held before. Opening a
// FIFO for reading waits for a writer, so it must be turned away as not a regular file.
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
        // Set beforehand, so the test can see that every case overwrites the record with the
        // defaults.
        s.music_volume = 3;  // overwritten by the defaults
        capture_log();
        EXPECT_FALSE(load_settings((dir / c.name).c_str(), &s));
        EXPECT_EQ(captured_log(), c.said);
        EXPECT_TRUE(same_values(s, defaults())) << c.name;
    }
}

// Three paths where no file can be made: a missing folder, a path through a regular file, and a
// folder where the file should be. Each gives one line that starts with the path. The reason after
// the colon is pinned only for the folder case.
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
        capture_log();
        EXPECT_FALSE(save_settings(c.path.c_str(), s));
        const std::string said = captured_log();
        EXPECT_EQ(said.rfind(c.said_start, 0), 0u) << said;
        EXPECT_EQ(lines_in(said), 1) << said;
    }
    // Two entries: none of the failed saves left a file behind.
    EXPECT_EQ(folder_names(dir.path).size(), 2u);  // plain and taken.ini, nothing new
    if (geteuid() != 0) {
        // A folder without write permission (root writes anywhere, so only others can check it).
        ASSERT_EQ(mkdir((dir / "locked").c_str(), 0555), 0);
        capture_log();
        EXPECT_FALSE(save_settings((dir / "locked/settings.ini").c_str(), s));
        EXPECT_EQ(lines_in(captured_log()), 1);
        // The locked folder is still empty, so the failed save left no partial or temporary file
        // in it.
        EXPECT_TRUE(folder_names(dir / "locked").empty());
    }
}

// s never read this file, so the old comment line is not carried over. The saved text is exactly
// format(s), and nothing of the longer old file remains.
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

// key_refusal decides whether a player may bind a key to an action, given the current table. It
// gives key_taken with the slot holding the key, key_reserved for Escape, F11 and no key,
// key_tab_taken while Tab is player 1's two-player push, and key_accepted otherwise, including a
// slot's own key again. The out-values stay -1 unless the key is taken.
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
        // Every case starts from the default table and then applies its own before entries.
        std::memcpy(keys, default_player_keys, sizeof keys);
        for (const auto& [slot, code] : c.before) keys[slot / 6][slot % 6] = code;
        int taken_player = -1, taken_action = -1;
        EXPECT_EQ(key_refusal(keys, c.player, c.action, c.code, &taken_player, &taken_action), c.refusal) << c.what;
        EXPECT_EQ(taken_player, c.taken_player) << c.what;
        EXPECT_EQ(taken_action, c.taken_action) << c.what;
        // Each accepted binding, once applied, must leave a table that keys_valid accepts, so the
        // refusals and the validity check agree.
        if (c.refusal == key_accepted) {
            keys[c.player][c.action] = c.code;
            EXPECT_TRUE(keys_valid(keys)) << c.what;
        }
    }
}

// Screen names are in capitals and cut to fit the buffer: a size of 5 leaves four characters and
// the terminator. File names keep SDL's spelling. Both use "none" for no key, and index 7, past
// the six actions, has an empty name.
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

// Sizes are multiples of 320 x 200. A numbered scale ignores the screen and is capped at 4. Fit
// takes the largest multiple that fits, and may pass 4: 1920 x 1040 gives 5. For 1366 x 728, scale
// 4 needs 800 rows, so 3 gives 960 x 600. Fit never goes below 1, and an unknown 0 x 0 screen
// gives 2.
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

// A scale is offered when both its width and height fit. Scale 1 and fit are always offered, and
// so is any scale when the screen size is 0 x 0.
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

// player_settings and run_overrides are shared globals, so the stored record is copied first and
// put back at the end. With {1, window_scale_fit, true} the active record has both volumes at 0,
// fit and fullscreen, while the stored record keeps 6 and off. With {-1, -1, false} the active
// record equals the stored one.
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

// Names are read in capitals, up to 15 letters or digits, and an empty name is allowed. Any other
// value is refused with one line and leaves the name empty, which player_name_valid still accepts.
TEST(SettingsFile, PlayersNamesAreLettersAndDigitsTheScoreTableHolds) {
    struct Case {
        const char* line;   // player1_name's line
        const char* name;   // what is read
        bool said;          // a line says the value is refused
    } cases[] = {
        {"player1_name = KATE", "KATE", false},
        {"player1_name = kate99", "KATE99", false},  // small letters read as capitals
        {"player1_name = ABCDEFGHIJKLMNO", "ABCDEFGHIJKLMNO", false},  // 15: the table's width
        {"player1_name =", "", false},
        {"player1_name = ABCDEFGHIJKLMNOP", "", true},  // 16 would be cut on the table
        {"player1_name = ANNA MARIA", "", true},        // a space splits the table's row
        {"player1_name = PLAYER-1", "", true},
        {"player1_name = K\xC3\x84THE", "", true},
    };
    for (const Case& c : cases) {
        // player2_name = BOB comes first, to show that refusing player 1's name leaves the other
        // name alone.
        const Parsed p = parse(std::string("[players]\nplayer2_name = BOB\n") + c.line + "\n");
        EXPECT_STREQ(p.settings.player_names[0], c.name) << c.line;
        EXPECT_STREQ(p.settings.player_names[1], "BOB") << c.line;
        EXPECT_EQ(lines_in(p.output), c.said ? 1 : 0) << c.line << "\n" << p.output;
        EXPECT_TRUE(player_name_valid(p.settings.player_names[0])) << c.line;
    }
    // Written and read back. Files say nothing of names (nor of the hint) until one is set.
    Settings s = defaults();
    EXPECT_FALSE(s.how_to_play_hint_shown);
    EXPECT_STREQ(s.player_names[0], "");
    // A default record writes no [players] section. Setting only player 2's name adds the section
    // with its comment line and only that name's line.
    const std::string empty = format(s);
    EXPECT_EQ(empty.find("[players]"), std::string::npos) << empty;
    std::snprintf(s.player_names[1], sizeof s.player_names[1], "BOB");
    const std::string one = format(s);
    EXPECT_NE(one.find("[players]\n# names on the score table"), std::string::npos) << one;
    EXPECT_NE(one.find("\nplayer2_name = BOB\n"), std::string::npos) << one;
    EXPECT_EQ(one.find("player1_name"), std::string::npos) << one;
    std::snprintf(s.player_names[0], sizeof s.player_names[0], "ZX81");
    std::snprintf(s.player_names[1], sizeof s.player_names[1], "ABCDEFGHIJKLMNO");
    s.how_to_play_hint_shown = true;
    const Parsed p = parse(format(s));
    EXPECT_EQ(p.output, "");
    EXPECT_STREQ(p.settings.player_names[0], "ZX81");
    EXPECT_STREQ(p.settings.player_names[1], "ABCDEFGHIJKLMNO");
    EXPECT_TRUE(p.settings.how_to_play_hint_shown);
    EXPECT_TRUE(same_setting_values(p.settings, s));
    // The turn buffer: off and unsaid until switched on.
    EXPECT_FALSE(s.turn_buffer);
    EXPECT_EQ(format(s).find("turn_buffer"), std::string::npos);
    s.turn_buffer = true;
    // Switching turn_buffer on writes a [controls] section that opens with a comment line; the
    // reader turns it back into true.
    EXPECT_NE(format(s).find("\n[controls]\n# turn_buffer on: "), std::string::npos) << format(s);
    EXPECT_TRUE(parse(format(s)).settings.turn_buffer);
    // A name changed in a file of the player's own: only its line is rewritten.
    Parsed mine = parse("# mine\n[players]\nplayer1_name = ann  \nplayer2_name = BOB\n");
    std::snprintf(mine.settings.player_names[1], sizeof mine.settings.player_names[1], "%s", "");
    const std::string saved = format(mine.settings);
    EXPECT_EQ(saved.rfind("# mine\n[players]\nplayer1_name = ann  \nplayer2_name =\n", 0), 0u) << saved;
}
