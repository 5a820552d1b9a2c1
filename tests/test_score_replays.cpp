// The replays of score entries: each new entry gets its game's replay, links move with their rows, and
// a replay goes when its entry falls off the table; hostile link files never reach outside the folder.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "frontend/frontend.h"
#include "test_support.h"

namespace {

using test_support::TempDir;

const char* const table = "W.GLD.REC";

struct Table {
    HighScoreEntry rows[high_score_rows];
    Table() { default_high_scores(rows); }
};

// A game ends: the players' scores go into the table, the replay is kept for their rows.
// Returns the table after it; markers into m1, m2.
Table play(const std::string& folder, const Table& before, int score1, int score2, const std::vector<uint8_t>& replay,
           int* m1 = nullptr, int* m2 = nullptr) {
    Table after = before;
    int a = insert_high_score(after.rows, 1, score1, 7);
    int b = score2 >= 0 ? insert_high_score(after.rows, 2, score2, 7) : -1;
    if (b >= 0 && a >= 0 && b <= a) a = a + 1 < high_score_rows ? a + 1 : -1;
    update_score_replays(folder.c_str(), table, before.rows, after.rows, a, b, replay);
    if (m1) *m1 = a;
    if (m2) *m2 = b;
    return after;
}

std::vector<ScoreReplayLink> links_of(const std::string& folder) {
    std::vector<ScoreReplayLink> links(high_score_rows);
    load_score_links((folder + "/" + table + ".links").c_str(), links.data());
    return links;
}

std::vector<uint8_t> bytes_of(int n) { return std::vector<uint8_t>(static_cast<size_t>(n), static_cast<uint8_t>(n)); }

TEST(ScoreReplays, EntriesKeepTheirGamesAsTheyMoveDownAndLoseThemWhenTheyFallOff) {
    TempDir dir;
    ASSERT_TRUE(dir.ok());
    const std::string folder = dir / "replays";
    Table t;
    // Ten games, each better than the last: each new entry goes to the top with its own replay.
    // Names are made from the clock's second, so games one second apart are forced by the numbers.
    std::vector<std::string> files;
    for (int game = 1; game <= 10; ++game) {
        int m1 = -1;
        t = play(folder, t, 20000 + game, -1, bytes_of(game), &m1);
        ASSERT_EQ(m1, 0);
        const std::vector<ScoreReplayLink> links = links_of(folder);
        ASSERT_NE(links[0].file[0], 0) << game;
        files.insert(files.begin(), links[0].file);
        EXPECT_EQ(test_support::read_file(folder + "/" + links[0].file), bytes_of(game));
    }
    // Every row links its own game; default rows fell off one by one.
    std::vector<ScoreReplayLink> links = links_of(folder);
    for (int row = 0; row < high_score_rows; ++row) {
        EXPECT_EQ(links[row].file, files[row]) << row;
        EXPECT_EQ(links[row].entry.score, 20010 - row);
        EXPECT_EQ(test_support::read_file(folder + "/" + links[row].file), bytes_of(10 - row));
    }
    // A game of 20005: it goes below the older 20005 (row 5), rows 6..8 move down with their replays,
    // row 9's game goes.
    t = play(folder, t, 20005, -1, bytes_of(11));
    links = links_of(folder);
    EXPECT_EQ(links[5].entry.score, 20005);
    EXPECT_EQ(links[5].file, files[5]);
    EXPECT_EQ(test_support::read_file(folder + "/" + links[6].file), bytes_of(11));
    EXPECT_EQ(links[9].file, files[8]);
    EXPECT_TRUE(test_support::read_file(folder + "/" + files[9]).empty()) << "the game that fell off is removed";
    for (int row = 0; row < high_score_rows; ++row)
        EXPECT_FALSE(test_support::read_file(folder + "/" + links[row].file).empty()) << row;
}

TEST(ScoreReplays, TwoPlayersShareTheirGamesReplay) {
    TempDir dir;
    ASSERT_TRUE(dir.ok());
    const std::string folder = dir / "replays";
    int m1 = -1, m2 = -1;
    const Table t = play(folder, Table(), 20000, 30000, bytes_of(3), &m1, &m2);
    ASSERT_EQ(m1, 1);
    ASSERT_EQ(m2, 0);
    const std::vector<ScoreReplayLink> links = links_of(folder);
    EXPECT_STREQ(links[0].file, links[1].file);
    EXPECT_STREQ(links[0].entry.name, "PLAYER-2");
    EXPECT_STREQ(links[1].entry.name, "PLAYER-1");
    EXPECT_EQ(links[2].file[0], 0);
    EXPECT_TRUE(score_replay_file_is_ours(table, links[0].file)) << links[0].file;
    EXPECT_EQ(test_support::read_file(folder + "/" + links[0].file), bytes_of(3));
    EXPECT_EQ(t.rows[0].score, 30000);
}

TEST(ScoreReplays, AGameWithoutAReplayLinksNothingButMovesTheOthers) {
    TempDir dir;
    ASSERT_TRUE(dir.ok());
    const std::string folder = dir / "replays";
    Table t = play(folder, Table(), 20000, -1, bytes_of(4));
    const std::string first = links_of(folder)[0].file;
    t = play(folder, t, 30000, -1, {});
    const std::vector<ScoreReplayLink> links = links_of(folder);
    EXPECT_EQ(links[0].file[0], 0);
    EXPECT_EQ(links[1].file, first);
    EXPECT_EQ(test_support::read_file(folder + "/" + first), bytes_of(4));
}

// A table edited by hand, or a links file from somewhere else: rows that do not match lose their link,
// and only this table's own replay files in the folder are ever removed.
TEST(ScoreReplays, LinksThatDoNotMatchTheirRowsAreDroppedAndNothingOutsideIsRemoved) {
    TempDir dir;
    ASSERT_TRUE(dir.ok());
    const std::string folder = dir / "replays";
    Table t = play(folder, Table(), 20000, -1, bytes_of(5));
    const std::string first = links_of(folder)[0].file;
    ASSERT_TRUE(test_support::write_file(dir / "victim.g2r", std::string("keep me")));
    ASSERT_TRUE(test_support::write_file(folder + "/OTHER.GLD.REC-1.g2r", std::string("keep me")));
    const std::string hostile = std::string("PLAYER-1 20000 9 9 ") + first + "\n" +
        "NOBODY 10000 1 1 ../victim.g2r\n"
        "NOBODY 10000 1 1 OTHER.GLD.REC-1.g2r\n"
        "NOBODY 10000 1 1 " + std::string(300, 'x') + "\n"
        "garbage\n\n\n\n\n\n\n\n";
    ASSERT_TRUE(test_support::write_file(folder + "/" + table + ".links", hostile));
    // Row 0's link names another area and stage than the row, so it is dropped and its file goes.
    t = play(folder, t, 5, -1, bytes_of(6));  // a score that enters no row: links rewritten all the same
    const std::vector<ScoreReplayLink> links = links_of(folder);
    for (const ScoreReplayLink& l : links) EXPECT_EQ(l.file[0], 0) << l.file;
    EXPECT_TRUE(test_support::read_file(folder + "/" + first).empty());
    EXPECT_EQ(test_support::read_text(dir / "victim.g2r"), "keep me");
    EXPECT_EQ(test_support::read_text(folder + "/OTHER.GLD.REC-1.g2r"), "keep me");
}

TEST(ScoreReplays, OnlyTheTablesOwnNamesCount) {
    const struct {
        const char* file;
        bool ours;
    } cases[] = {
        {"W.GLD.REC-20261217-093012.g2r", true}, {"W.GLD.REC-20261217-093012-2.g2r", true},
        {"W.GLD.REC-.g2r", false},               {"W.GLD.REC-1.g2r.txt", false},
        {"X.GLD.REC-1.g2r", false},              {"W.GLD.REC-1/../../a.g2r", false},
        {"W.GLD.REC-a.g2r", false},              {"W.GLD.REC.links", false},
    };
    for (const auto& c : cases) EXPECT_EQ(score_replay_file_is_ours(table, c.file), c.ours) << c.file;
}

}  // namespace
