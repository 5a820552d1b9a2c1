// Tests of the high-score table: file name, insertion, entry after a game, the score file and
// hostile score files, the row text, fireworks and the score screen.
#include "log_capture.h"
#include "frontend/frontend.h"
#include "game/game_state.h"
#include "game/random.h"
#include "gfx/gfx.h"
#include "shell/settings.h"
#include "shell/shell.h"
#include "world/world_file.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include "file_faults.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using test_support::write_file;
std::string read_file(const std::string& path) { return test_support::read_text(path); }

World test_world{};

void use_world(const char* file_name) {
    test_world = World{};
    std::snprintf(test_world.title, sizeof test_world.title, "TEST WORLD");
    std::snprintf(test_world.file_name, sizeof test_world.file_name, "%s", file_name);
    test_world.area_count = 5;
    current_world = &test_world;
}

bool same_row(const HighScoreEntry& row, const char* name, int score, int area, int stage) {
    return std::strcmp(row.name, name) == 0 && row.score == score && row.area == area && row.stage == stage;
}

std::string ten_default_lines() {
    std::string s;
    for (int i = 0; i < 10; ++i) s += "NOBODY 10000 1 1\n";
    return s;
}

// Each test runs in a fresh empty folder, so score files never land in the source or build tree.
struct ScoreFileTest : ::testing::Test {
    test_support::TempDir folder{"g2scores"};
    char previous[1024] = {};
    World* saved_world = nullptr;

    void SetUp() override {
        saved_world = current_world;
        ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
        ASSERT_TRUE(folder.ok());
        ASSERT_EQ(chdir(folder.path.c_str()), 0);
        use_world("GLIMBER2.GLD");
        clear_game_state();
    }
    void TearDown() override {
        current_world = saved_world;
        ASSERT_EQ(chdir(previous), 0);
    }
};

TEST(HighScoreFileName, StaysInTheWorkingDirectory) {
    World* saved = current_world;
    const struct {
        const char* world_name;
        const char* expected;
    } cases[] = {
        {"GLIMBER2.GLD", ".//GLIMBER2.GLD.REC"},         {"my world.gld", ".//my world.gld.REC"},
        {"../../etc/passwd", ".//.__.__etc_passwd.REC"}, {"..", ".//._.REC"},
        {"a\\..\\b.GLD", ".//a_.__b.GLD.REC"},           {"", ".//WORLD.REC"},
    };
    for (const auto& c : cases) {
        use_world(c.world_name);
        char path[256];
        ASSERT_TRUE(high_score_file_name(path, sizeof path)) << c.world_name;
        // Separators inside the name are gone, so the file sits in the working directory.
        const std::string name = std::string(path).substr(3);
        EXPECT_EQ(name.find('/'), std::string::npos) << c.world_name;
        EXPECT_EQ(name.find(".."), std::string::npos) << c.world_name;
        EXPECT_EQ(name.find('\\'), std::string::npos) << c.world_name;
        EXPECT_STREQ(path, c.expected);
    }
    // A name filling the whole field without a terminating zero is cut at the field.
    use_world("");
    std::memset(test_world.file_name, 'A', sizeof test_world.file_name);
    char path[256];
    ASSERT_TRUE(high_score_file_name(path, sizeof path));
    EXPECT_EQ(std::strlen(path), 3 + 63 + 4u);
    // Too small a buffer, or no world at all: no name.
    char small[8];
    EXPECT_FALSE(high_score_file_name(small, sizeof small));
    current_world = nullptr;
    EXPECT_FALSE(high_score_file_name(path, sizeof path));
    current_world = saved;
}

// Rows 10000, 9000, ..., 1000.
void falling_table(HighScoreEntry* table) {
    for (int i = 0; i < high_score_rows; ++i) {
        std::snprintf(table[i].name, sizeof table[i].name, "ROW%d", i);
        table[i].score = 10000 - 1000 * i;
        table[i].area = 1;
        table[i].stage = 1;
    }
}

TEST(HighScoreInsert, PlacesAndShiftsRows) {
    const struct {
        int score;
        int row;  // expected row, -1 none
    } cases[] = {
        {20000, 0},  // top
        {5500, 5},   // middle
        {6000, 5},   // tie: below the older 6000
        {1500, 9},   // last place
        {1000, -1},  // tie with the last row does not qualify
        {-5, -1},
    };
    for (const auto& c : cases) {
        HighScoreEntry table[high_score_rows];
        falling_table(table);
        HighScoreEntry before[high_score_rows];
        std::memcpy(before, table, sizeof table);
        const int row = insert_high_score(table, 2, c.score, 7);
        ASSERT_EQ(row, c.row) << c.score;
        if (row < 0) {
            EXPECT_EQ(std::memcmp(before, table, sizeof table), 0) << c.score;
            continue;
        }
        EXPECT_TRUE(same_row(table[row], "PLAYER-2", c.score, 2, 3)) << c.score;
        for (int i = 0; i < row; ++i) EXPECT_TRUE(same_row(table[i], before[i].name, before[i].score, 1, 1));
        for (int i = row + 1; i < high_score_rows; ++i)
            EXPECT_TRUE(same_row(table[i], before[i - 1].name, before[i - 1].score, 1, 1)) << c.score;
    }
}

TEST_F(ScoreFileTest, EntryAfterAGameAgainstTheDefaultTable) {
    const struct {
        int mode, player_count, score1, score2;
        int marker1, marker2;
        int row0_score, row1_score;
    } cases[] = {
        {mode_normal, 1, 10000, 0, -1, -1, 10000, 10000},   {mode_normal, 1, 10001, 0, 0, -1, 10001, 10000},
        {mode_normal, 2, 20000, 30000, 1, 0, 30000, 20000}, {mode_normal, 2, 30000, 20000, 0, 1, 30000, 20000},
        {mode_normal, 2, 20000, 20000, 0, 1, 20000, 20000},  // the older entry stays higher
        {mode_demo, 2, 50000, 50000, -1, -1, 10000, 10000}, {mode_potion, 1, 50000, 0, -1, -1, 10000, 10000},
    };
    for (const auto& c : cases) {
        default_high_scores(high_scores);
        game.mode = c.mode;
        game.player_count = c.player_count;
        players[0].score = c.score1;
        players[1].score = c.score2;
        players[0].stage_reached = 11;
        players[1].stage_reached = 0;
        int m1 = 99, m2 = 99;
        enter_players_into_table(&m1, &m2);
        EXPECT_EQ(m1, c.marker1) << c.score1 << " " << c.score2;
        EXPECT_EQ(m2, c.marker2) << c.score1 << " " << c.score2;
        EXPECT_EQ(high_scores[0].score, c.row0_score);
        EXPECT_EQ(high_scores[1].score, c.row1_score);
        if (m1 >= 0) {
            EXPECT_TRUE(same_row(high_scores[m1], "PLAYER-1", c.score1, 3, 2));
        }
        if (m2 >= 0) {
            EXPECT_TRUE(same_row(high_scores[m2], "PLAYER-2", c.score2, 1, 1));
        }
        EXPECT_EQ(high_scores[9].score, 10000);
    }
}

TEST_F(ScoreFileTest, PlayerOnesEntryPushedOutOfTheTable) {
    falling_table(high_scores);
    game.mode = mode_normal;
    game.player_count = 2;
    players[0].score = 1500;   // row 9
    players[1].score = 50000;  // row 0, pushing row 9 out
    int m1 = 0, m2 = 0;
    enter_players_into_table(&m1, &m2);
    EXPECT_EQ(m1, -1);
    EXPECT_EQ(m2, 0);
    EXPECT_EQ(high_scores[9].score, 2000);
}

TEST_F(ScoreFileTest, MissingFileIsCreatedWithTheDefaultTable) {
    for (int i = 0; i < high_score_rows; ++i) high_scores[i].score = -1;
    read_high_scores();
    for (int i = 0; i < high_score_rows; ++i) EXPECT_TRUE(same_row(high_scores[i], "NOBODY", 10000, 1, 1));
    EXPECT_EQ(read_file(".//GLIMBER2.GLD.REC"), ten_default_lines());
    EXPECT_FALSE(std::ifstream(".//GLIMBER2.GLD.REC.tmp").good());
}

TEST_F(ScoreFileTest, FileThatCannotBeReadIsNeverOverwritten) {
    // A link that points at itself cannot be opened; a folder opens but cannot be read.
    ASSERT_EQ(symlink("GLIMBER2.GLD.REC", "GLIMBER2.GLD.REC"), 0);
    mkdir("FOLDER.GLD.REC", 0700);
    const struct {
        const char* world;
        const char* file;
        bool is_link;
    } cases[] = {{"GLIMBER2.GLD", "GLIMBER2.GLD.REC", true}, {"FOLDER.GLD", "FOLDER.GLD.REC", false}};
    for (const auto& c : cases) {
        use_world(c.world);
        falling_table(high_scores);
        read_high_scores();
        for (int i = 0; i < high_score_rows; ++i) EXPECT_TRUE(same_row(high_scores[i], "NOBODY", 10000, 1, 1));
        // A game's entry is shown but the file keeps whatever it holds.
        game.mode = mode_normal;
        game.player_count = 1;
        players[0].score = 50000;
        int m1 = -1, m2 = -1;
        enter_players_into_table(&m1, &m2);
        EXPECT_EQ(m1, 0);
        write_high_scores();
        struct stat st {};
        ASSERT_EQ(lstat(c.file, &st), 0) << c.file;
        EXPECT_EQ(S_ISLNK(st.st_mode), c.is_link) << c.file;
        EXPECT_EQ(S_ISDIR(st.st_mode), !c.is_link) << c.file;
        EXPECT_NE(lstat((std::string(c.file) + ".tmp").c_str(), &st), 0) << c.file;
    }
    // Once the file reads again, saving works again.
    ASSERT_EQ(unlink("GLIMBER2.GLD.REC"), 0);
    use_world("GLIMBER2.GLD");
    read_high_scores();
    write_high_scores();
    EXPECT_EQ(read_file(".//GLIMBER2.GLD.REC"), ten_default_lines());
}

TEST_F(ScoreFileTest, SaveAndLoadRoundTrip) {
    HighScoreEntry table[high_score_rows];
    falling_table(table);
    std::snprintf(table[3].name, sizeof table[3].name, "%s", "FIFTEEN-LETTERS");
    table[4].area = 7;
    table[4].stage = 5;
    table[9].score = 0;
    ASSERT_TRUE(save_high_score_file("t.REC", table));
    HighScoreEntry back[high_score_rows];
    ASSERT_EQ(load_high_score_file("t.REC", back), score_file_read);
    for (int i = 0; i < high_score_rows; ++i)
        EXPECT_TRUE(same_row(back[i], table[i].name, table[i].score, table[i].area, table[i].stage)) << i;
    const std::string text = read_file("t.REC");
    EXPECT_EQ(text.substr(0, 15), "ROW0 10000 1 1\n");
    EXPECT_NE(text.find("\nFIFTEEN-LETTERS 7000 1 1\nROW4 6000 7 5\n"), std::string::npos);

    // Saving replaces the file as a whole; when the temporary file cannot be made the old
    // file stays as it was.
    mkdir("t.REC.tmp", 0700);
    default_high_scores(table);
    EXPECT_FALSE(save_high_score_file("t.REC", table));
    EXPECT_EQ(read_file("t.REC"), text);
    // A path that cannot be replaced leaves no temporary file behind.
    mkdir("folder.REC", 0700);
    EXPECT_FALSE(save_high_score_file("folder.REC", table));
    EXPECT_FALSE(std::ifstream("folder.REC.tmp").good());
    EXPECT_EQ(load_high_score_file("absent.REC", table), score_file_missing);
}

TEST_F(ScoreFileTest, ATableThatIsALinkIsSavedThroughTheLink) {
    // The table kept elsewhere (a shared folder), linked into the working folder under its name.
    ASSERT_EQ(mkdir("shared", 0700), 0);
    write_file("shared/table", ten_default_lines());
    ASSERT_EQ(symlink("shared/table", "GLIMBER2.GLD.REC"), 0);
    read_high_scores();
    game.mode = mode_normal;
    game.player_count = 1;
    players[0].score = 50000;
    int m1 = -1, m2 = -1;
    enter_players_into_table(&m1, &m2);
    EXPECT_EQ(m1, 0);
    write_high_scores();
    struct stat st {};
    ASSERT_EQ(lstat("GLIMBER2.GLD.REC", &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(read_file("shared/table").substr(0, 17), "PLAYER-1 50000 1 ");
    EXPECT_FALSE(std::ifstream("shared/table.tmp").good());
    EXPECT_FALSE(std::ifstream("GLIMBER2.GLD.REC.tmp").good());
    // A link to nothing is left as it is.
    ASSERT_EQ(symlink("shared/gone", "t.REC"), 0);
    HighScoreEntry table[high_score_rows];
    default_high_scores(table);
    EXPECT_FALSE(save_high_score_file("t.REC", table));
    ASSERT_EQ(lstat("t.REC", &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_NE(lstat("shared/gone", &st), 0);
}

TEST_F(ScoreFileTest, TemporaryFileLeftBehindByACrashDoesNotStopSaving) {
    write_file("t.REC.tmp", "HALF-WRITTEN 12");
    HighScoreEntry table[high_score_rows];
    falling_table(table);
    ASSERT_TRUE(save_high_score_file("t.REC", table));
    HighScoreEntry back[high_score_rows];
    ASSERT_EQ(load_high_score_file("t.REC", back), score_file_read);
    for (int i = 0; i < high_score_rows; ++i)
        EXPECT_TRUE(same_row(back[i], table[i].name, table[i].score, table[i].area, table[i].stage)) << i;
    EXPECT_FALSE(std::ifstream("t.REC.tmp").good());
}

TEST_F(ScoreFileTest, TwoCopiesSavingAtOnceNeverMixTheirTables) {
    // Two processes (two copies of the game started at once) save different tables, with lines
    // of different lengths, into one file as fast as they can. Whenever the file is read it
    // holds one whole table, and so it does at the end.
    HighScoreEntry tables[2][high_score_rows];
    falling_table(tables[0]);
    for (int i = 0; i < high_score_rows; ++i) {
        std::snprintf(tables[1][i].name, sizeof tables[1][i].name, "%s", "A-MUCH-LONGER-N");
        tables[1][i].score = 123456789 - i;
        tables[1][i].area = 12;
        tables[1][i].stage = 5;
    }
    std::string texts[2];
    for (int k = 0; k < 2; ++k) {
        ASSERT_TRUE(save_high_score_file("one.REC", tables[k]));
        texts[k] = read_file("one.REC");
    }
    ASSERT_TRUE(save_high_score_file("t.REC", tables[0]));
    // Both start together: each waits for the end of a pipe that the parent closes.
    int start[2];
    ASSERT_EQ(pipe(start), 0);
    pid_t children[2];
    for (int k = 0; k < 2; ++k) {
        children[k] = fork();
        ASSERT_GE(children[k], 0);
        if (children[k] == 0) {
            close(start[1]);
            char byte;
            while (read(start[0], &byte, 1) > 0) {}
            for (int n = 0; n < 1000; ++n) save_high_score_file("t.REC", tables[k]);
            _exit(0);
        }
    }
    close(start[0]);
    close(start[1]);
    int mixed = 0;
    for (int running = 2; running > 0;) {
        const std::string now = read_file("t.REC");
        if (now != texts[0] && now != texts[1]) {
            if (mixed == 0) ADD_FAILURE() << "a mixed file:\n" << now;
            ++mixed;
        }
        running = 0;
        for (int k = 0; k < 2; ++k)
            if (children[k] > 0) {
                int status = 0;
                if (waitpid(children[k], &status, WNOHANG) == children[k]) {
                    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
                    children[k] = 0;
                } else {
                    ++running;
                }
            }
    }
    EXPECT_EQ(mixed, 0);
    const std::string last = read_file("t.REC");
    EXPECT_TRUE(last == texts[0] || last == texts[1]) << last;
    EXPECT_FALSE(std::ifstream("t.REC.tmp").good());
}

TEST_F(ScoreFileTest, HostileFiles) {
    const std::string good = "ANNA 50000 3 2\n";
    std::string huge = "X";
    huge += std::string(200000, '9');
    huge += " 1 1 1\nBOB 5 1 1\n";
    const struct {
        const char* what;
        std::string bytes;
        int check_row;
        const char* name;
        int score, area, stage;
    } cases[] = {
        {"empty", "", 9, "NOBODY", 10000, 1, 1},
        {"one line repeated", good, 9, "ANNA", 50000, 3, 2},
        {"no final line break", "ANNA 50000 3 2", 5, "ANNA", 50000, 3, 2},
        {"crlf", "ANNA 50000 3 2\r\n", 0, "ANNA", 50000, 3, 2},
        {"tabs and extra words", "\tANNA\t50000  3 2 extra words\n", 0, "ANNA", 50000, 3, 2},
        {"long name cut", "ABCDEFGHIJKLMNOPQRSTUVWXYZ 7 1 1\n", 0, "ABCDEFGHIJKLMNO", 7, 1, 1},
        {"control bytes in name",
         std::string("A\x01\x7f"
                     "B 7 1 1\n"),
         0, "A??B", 7, 1, 1},
        {"missing fields", "BOB 5\n", 0, "NOBODY", 10000, 1, 1},
        {"only a name", "BOB\n" + good, 1, "ANNA", 50000, 3, 2},
        {"not a number", "BOB 5x 1 1\n", 0, "NOBODY", 10000, 1, 1},
        {"negative score", "BOB -5 1 1\n", 0, "NOBODY", 10000, 1, 1},
        {"negative area", "BOB 5 -1 1\n", 0, "NOBODY", 10000, 1, 1},
        {"stage out of range", "BOB 5 1 6\n", 0, "NOBODY", 10000, 1, 1},
        {"score beyond 32 bits", "BOB 99999999999 1 1\n", 0, "NOBODY", 10000, 1, 1},
        {"blank line", "\n" + good, 0, "NOBODY", 10000, 1, 1},
        // Its end is not taken for the next line.
        {"line longer than 255 keeps only its start", "BOB" + std::string(300, ' ') + "5 1 1\n" + good, 1, "ANNA",
         50000, 3, 2},
        {"nul bytes", std::string("AB\0C 5 1 1\n", 11), 0, "AB?C", 5, 1, 1},
        {"huge line", huge, 0, "NOBODY", 10000, 1, 1},
    };
    for (const auto& c : cases) {
        write_file("h.REC", c.bytes);
        HighScoreEntry table[high_score_rows];
        falling_table(table);
        ASSERT_EQ(load_high_score_file("h.REC", table), score_file_read) << c.what;
        EXPECT_TRUE(same_row(table[c.check_row], c.name, c.score, c.area, c.stage))
            << c.what << ": row " << c.check_row << " is " << table[c.check_row].name << " " << table[c.check_row].score
            << " " << table[c.check_row].area << " " << table[c.check_row].stage;
        for (const HighScoreEntry& row : table) {
            ASSERT_NE(std::memchr(row.name, 0, sizeof row.name), nullptr) << c.what;
            EXPECT_GT(std::strlen(row.name), 0u) << c.what;
            EXPECT_EQ(std::strchr(row.name, ' '), nullptr) << c.what;
        }
    }

    // More than ten lines: the eleventh and later are not read.
    std::string twelve;
    for (int i = 0; i < 12; ++i) twelve += "P" + std::to_string(i) + " " + std::to_string(100 - i) + " 1 1\n";
    write_file("h.REC", twelve);
    HighScoreEntry table[high_score_rows];
    ASSERT_EQ(load_high_score_file("h.REC", table), score_file_read);
    EXPECT_TRUE(same_row(table[9], "P9", 91, 1, 1));

    // Whatever was read, saving writes ten lines that read back the same.
    write_file("h.REC", "A\x01 1 1 1\nB 2 3\n");
    ASSERT_EQ(load_high_score_file("h.REC", table), score_file_read);
    ASSERT_TRUE(save_high_score_file("h.REC", table));
    HighScoreEntry back[high_score_rows];
    ASSERT_EQ(load_high_score_file("h.REC", back), score_file_read);
    EXPECT_EQ(std::memcmp(table, back, sizeof table), 0);
}

TEST(HighScoreLine, EndOrAreaAndStage) {
    const struct {
        const char* name;
        int score, area, stage, area_count;
        const char* expected;
    } cases[] = {
        {"PLAYER-1", 12345, 3, 2, 5, "PLAYER-1          0012345   3-2"},
        {"PLAYER-2", 99000, 6, 1, 5, "PLAYER-2          0099000   END"},
        {"NOBODY", 10000, 1, 1, 0, "NOBODY            0010000   END"},
        {"FIFTEEN-LETTERS", 7, 5, 5, 5, "FIFTEEN-LETTERS   0000007   5-5"},
        // Wide values are cut at 35 characters, the last that fit on the screen from x 36.
        {"FIFTEEN-LETTERS", 2147483647, 999999, 5, 1000000, "FIFTEEN-LETTERS   2147483647   9999"},
    };
    for (const auto& c : cases) {
        HighScoreEntry entry{};
        std::snprintf(entry.name, sizeof entry.name, "%s", c.name);
        entry.score = c.score;
        entry.area = c.area;
        entry.stage = c.stage;
        char line[64];
        format_high_score_line(entry, c.area_count, line, sizeof line);
        EXPECT_STREQ(line, c.expected);
    }
}

int zero_random() { return 0; }

TEST(Fireworks, LaunchRiseAndBurst) {
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0);
    ASSERT_TRUE(create_screen_surface());
    random_source = zero_random;  // every frame launches, every start value at its lowest
    reset_fireworks();
    EXPECT_NEAR(cos_table[10], std::cos(1.57), 1e-6);
    EXPECT_NEAR(sin_table[39], std::sin(0.157 * 39), 1e-6);
    clear_screen();
    for (int frame = 1; frame <= 5; ++frame) {
        update_fireworks();
        for (int i = 0; i < firework_count; ++i) EXPECT_EQ(fireworks[i].timer > 0, i < frame) << frame;
    }
    EXPECT_EQ(fireworks[3].colour, 243);
    EXPECT_FLOAT_EQ(fireworks[0].vx, -1.0f);
    EXPECT_EQ(fireworks[0].timer, 135);
    // Risen onto the screen while rising, then bursting in rings of its colour until free.
    int burst_pixels = 0;
    for (int frame = 6; frame <= 140; ++frame) {
        clear_screen();
        update_fireworks();
        if (fireworks[0].timer > 0 && fireworks[0].timer <= 32)
            for (int y = 0; y < screen_height; ++y)
                for (int x = 0; x < screen_width; ++x) burst_pixels += get_pixel(x, y) == 240;
    }
    EXPECT_GT(burst_pixels, 100);
    EXPECT_EQ(fireworks[0].timer, 0);
    random_source = nullptr;
    SDL_Quit();
}

// The score screen: frames counted by the pacing seam's sleep, a key pushed at a chosen frame.
int frames = 0;
int key_frame = 0;
std::vector<int> hero_seen;  // frames in which player 1's blinking hero was on the screen
uint32_t no_ticks() { return 0; }
void next_frame(uint32_t) {
    ++frames;
    bool hero = false;
    for (int x = 18; x < 34 && !hero; ++x)
        for (int y = 36 + 16 * 2; y < 52 + 16 * 2 && !hero; ++y) hero = get_pixel(x, y) != 0;
    if (hero) hero_seen.push_back(frames);
    if (frames == key_frame) {
        SDL_Event event{};
        event.type = SDL_KEYDOWN;
        event.key.state = SDL_PRESSED;
        event.key.keysym.sym = SDLK_SPACE;
        SDL_PushEvent(&event);
    }
}

TEST_F(ScoreFileTest, ScreenBlinksTheNewRowAndEndsOnAKey) {
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS), 0);
    ASSERT_TRUE(create_screen_surface());
    // Sprites are needed for the hero: take the staged game's data.
    char here[1024];
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    ASSERT_EQ(chdir(G2_RUN_DIR), 0);
    ASSERT_EQ(load_assets(), 0);
    ASSERT_EQ(chdir(here), 0);
    free_world(current_world);  // the test's own world takes its place
    use_world("GLIMBER2.GLD");
    set_pacing_clock(no_ticks, next_frame);

    const struct {
        int marker1;
        bool hero;
    } cases[] = {{2, true}, {-1, false}};
    for (const auto& c : cases) {
        frames = 0;
        key_frame = 45;
        hero_seen.clear();
        flush_events();
        show_high_scores(c.marker1, -1);
        // The key pushed during frame 45 is seen before frame 46 is presented.
        EXPECT_EQ(frames, 45);
        if (c.hero) {
            // Shown in the first frame, hidden in the next 20, shown in the 20 after them.
            ASSERT_FALSE(hero_seen.empty());
            EXPECT_EQ(hero_seen.front(), 1);
            EXPECT_EQ(hero_seen.size(), 21u);
            EXPECT_EQ(std::count(hero_seen.begin(), hero_seen.end(), 21), 0);
            EXPECT_EQ(std::count(hero_seen.begin(), hero_seen.end(), 22), 1);
            EXPECT_EQ(std::count(hero_seen.begin(), hero_seen.end(), 41), 1);
        } else {
            EXPECT_TRUE(hero_seen.empty());
        }
    }
    // The screen created the table file and leaves with the menu palette installed.
    EXPECT_EQ(read_file(".//GLIMBER2.GLD.REC"), ten_default_lines());
    const SDL_Color c = screen_surface->format->palette->colors[83];
    EXPECT_EQ(c.r, menu_palette[83].r);
    EXPECT_EQ(c.g, menu_palette[83].g);
    set_pacing_clock(nullptr, nullptr);
    SDL_Quit();
}

TEST_F(ScoreFileTest, FailedSaveAfterAGameIsSaid) {
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS), 0);
    ASSERT_TRUE(create_screen_surface());
    set_pacing_clock(no_ticks, next_frame);
    write_file("GLIMBER2.GLD.REC", ten_default_lines());
    // A folder where the save's temporary file goes: the save cannot be made.
    ASSERT_EQ(mkdir("GLIMBER2.GLD.REC.tmp", 0700), 0);
    game.mode = mode_normal;
    game.player_count = 1;
    players[0].score = 50000;
    frames = 0;
    key_frame = 2;
    flush_events();
    capture_log();
    enter_high_scores();
    const std::string out = captured_log();
    EXPECT_NE(out.find("Score file .//GLIMBER2.GLD.REC could not be saved: this game's scores are not kept\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(read_file("GLIMBER2.GLD.REC"), ten_default_lines());
    // Saved again once the way is clear, without a word.
    ASSERT_EQ(rmdir("GLIMBER2.GLD.REC.tmp"), 0);
    frames = 0;
    flush_events();
    capture_log();
    enter_high_scores();
    EXPECT_EQ(captured_log(), "");
    EXPECT_EQ(read_file("GLIMBER2.GLD.REC").substr(0, 19), "PLAYER-1 50000 1 1\n");
    set_pacing_clock(nullptr, nullptr);
    SDL_Quit();
}

TEST_F(ScoreFileTest, SpecialFilesAreNotScoreFiles) {
    // A pipe would hold the game up when the table is read after a game; it is left as it is and
    // the default table is shown. A private table stays private when it is saved.
    ASSERT_EQ(mkfifo("GLIMBER2.GLD.REC", 0600), 0);
    const int status = exit_status_within(5, [] {
        read_high_scores();
        for (int i = 0; i < high_score_rows; ++i)
            if (!same_row(high_scores[i], "NOBODY", 10000, 1, 1)) return 1;
        write_high_scores();
        return 0;
    });
    EXPECT_EQ(status, 0);
    struct stat st {};
    ASSERT_EQ(lstat("GLIMBER2.GLD.REC", &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    capture_log();
    HighScoreEntry table[high_score_rows];
    EXPECT_EQ(load_high_score_file("GLIMBER2.GLD.REC", table), score_file_unreadable);
    EXPECT_EQ(captured_log(), "Score file GLIMBER2.GLD.REC is not a regular file\n");

    write_file("t.REC", ten_default_lines());
    ASSERT_EQ(chmod("t.REC", 0600), 0);
    falling_table(table);
    ASSERT_TRUE(save_high_score_file("t.REC", table));
    ASSERT_EQ(stat("t.REC", &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(read_file("t.REC").substr(0, 15), "ROW0 10000 1 1\n");
}

}  // namespace

namespace {

// Not a unit test: a two-player entry and its score screen in a real window, for the
// end-to-end script. G2_SHOW_SCORES names the folder that receives the score file.
TEST(ScoresOnScreen, Show) {
    const char* folder = std::getenv("G2_SHOW_SCORES");
    if (!folder) GTEST_SKIP() << "set G2_SHOW_SCORES to a folder to show the score screen";
    ASSERT_EQ(chdir(G2_RUN_DIR), 0);
    ASSERT_EQ(init_platform(), 0);
    ASSERT_EQ(load_assets(), 0);
    fetch_keyboard_state();
    ASSERT_EQ(chdir(folder), 0);
    clear_game_state();
    game.mode = mode_normal;
    game.player_count = 2;
    game.area_count = current_world->area_count;
    players[0].score = 20000;
    players[0].stage_reached = 7;  // area 2, stage 3
    players[1].score = 30000;
    players[1].stage_reached = current_world->area_count * 5;  // finished the world
    enter_high_scores();
}

}  // namespace

TEST_F(ScoreFileTest, EntriesTakeTheNamesSetInOptionsAndTheFileKeepsThem) {
    const struct {
        const char* name1;
        const char* name2;
        const char* row0;  // player 2 scores more: row 0 is player 2's, row 1 player 1's
        const char* row1;
    } cases[] = {
        {"KATE", "", "PLAYER-2 30000 1 1", "KATE 20000 3 2"},
        {"", "ZX81", "ZX81 30000 1 1", "PLAYER-1 20000 3 2"},
        {"ABCDEFGHIJKLMNO", "BOB", "BOB 30000 1 1", "ABCDEFGHIJKLMNO 20000 3 2"},
        {"ANNA MARIA", "B-1", "PLAYER-2 30000 1 1", "PLAYER-1 20000 3 2"},  // not names the table holds
    };
    const Settings kept = player_settings;
    for (const auto& c : cases) {
        std::remove("GLIMBER2.GLD.REC");
        std::snprintf(player_settings.player_names[0], player_name_size, "%s", c.name1);
        std::snprintf(player_settings.player_names[1], player_name_size, "%s", c.name2);
        game.mode = mode_normal;
        game.player_count = 2;
        players[0].score = 20000;
        players[1].score = 30000;
        players[0].stage_reached = 11;
        players[1].stage_reached = 0;
        read_high_scores();
        int m1 = -1, m2 = -1;
        enter_players_into_table(&m1, &m2);
        write_high_scores();
        EXPECT_EQ(m1, 1);
        EXPECT_EQ(m2, 0);
        const std::string text = read_file("GLIMBER2.GLD.REC");
        EXPECT_EQ(text.rfind(std::string(c.row0) + "\n" + c.row1 + "\nNOBODY 10000 1 1\n", 0), 0u) << text;
        // Read again as the next run reads it.
        HighScoreEntry table[high_score_rows];
        ASSERT_EQ(load_high_score_file("GLIMBER2.GLD.REC", table), score_file_read);
        EXPECT_EQ(std::string(table[1].name) + " " + std::to_string(table[1].score), std::string(c.row1).substr(0, std::strlen(c.row1) - 4));
    }
    player_settings = kept;
}
