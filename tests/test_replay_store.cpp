// Keeping replays: the last games stay in the replay folder, the oldest go, and nothing else is touched.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/replay_store.h"
#include "log_capture.h"
#include "test_support.h"

namespace {

using test_support::TempDir;

// Returns the bare names of the replays that list_recent_replays finds, in its order, which the
// checks below expect to be oldest first. A path with no '/' gives npos, and npos + 1 wraps to 0,
// so the whole path is kept.
std::vector<std::string> names_in(const std::string& folder) {
    std::vector<std::string> names;
    for (const ReplayPath& p : list_recent_replays(folder.c_str())) {
        const std::string path = p.path;
        names.push_back(path.substr(path.rfind('/') + 1));
    }
    return names;
}

// Builds the expected replay name from local time, so the checks hold in any time zone; in UTC,
// 1700000000 gives game-20231114-221320.
std::string name_of(time_t when) {
    struct tm local {};
    localtime_r(&when, &local);
    char text[64];
    std::snprintf(text, sizeof text, "game-%04d%02d%02d-%02d%02d%02d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    return text;
}

TEST(ReplayStore, KeepsTheLastGamesAndLeavesOtherFilesAlone) {
    TempDir dir;
    ASSERT_TRUE(dir.ok());
    const std::string folder = dir / "replays";
    // Files of the player's own and replays of score entries share the folder.
    ASSERT_TRUE(make_replay_folder(folder.c_str()));
    // Some of these names look like replays without having the full date-and-time form; none may
    // be listed, pruned or changed.
    for (const char* other : {"notes.txt", "GLIMBER2.GLD.REC-20200101-000000.g2r", "game-2020.g2r", "game-x.g2r"})
        ASSERT_TRUE(test_support::write_file(folder + "/" + other, std::string("mine")));

    // Games one hour apart each get their own name. Each replay holds 10 + i bytes of value i, so
    // reading back the written path proves that the right bytes went there.
    const time_t start = 1700000000;
    for (int i = 0; i < 25; ++i) {
        const std::vector<uint8_t> bytes(10 + i, static_cast<uint8_t>(i));
        char written[512];
        ASSERT_TRUE(keep_recent_replay(folder.c_str(), bytes, start + 3600 * i, 20, written, sizeof written)) << i;
        EXPECT_EQ(test_support::read_file(written), bytes);
    }
    const std::vector<std::string> kept = names_in(folder);
    // With 25 kept and a limit of 20, games 0 to 4 are gone, so kept[i] is game i + 5.
    ASSERT_EQ(kept.size(), 20u);
    for (int i = 0; i < 20; ++i) EXPECT_EQ(kept[i], name_of(start + 3600 * (i + 5)) + ".g2r");
    for (const char* other : {"notes.txt", "GLIMBER2.GLD.REC-20200101-000000.g2r", "game-2020.g2r", "game-x.g2r"})
        EXPECT_EQ(test_support::read_text(folder + "/" + other), "mine") << other;
}

TEST(ReplayStore, GamesOfOneSecondGetNumbersInOrder) {
    TempDir dir;
    ASSERT_TRUE(dir.ok());
    const std::string folder = dir / "replays";
    const time_t when = 1700000000;
    // The folder is not made first, because keep_recent_replay makes it. Passing nullptr and 0
    // asks for no written path.
    for (int i = 0; i < 11; ++i)
        ASSERT_TRUE(keep_recent_replay(folder.c_str(), std::vector<uint8_t>(1, uint8_t(i)), when, 20, nullptr, 0));
    std::vector<std::string> names = names_in(folder);
    ASSERT_EQ(names.size(), 11u);
    EXPECT_EQ(names[0], name_of(when) + ".g2r");
    EXPECT_EQ(names[1], name_of(when) + "-2.g2r");
    EXPECT_EQ(names[10], name_of(when) + "-11.g2r");  // after -2, though "-11" sorts first as text
    // Pruning to 3 removes the 8 oldest and returns that count, which leaves -9, -10 and -11; the
    // last of these holds byte 10.
    EXPECT_EQ(prune_recent_replays(folder.c_str(), 3), 8);
    names = names_in(folder);
    ASSERT_EQ(names.size(), 3u);
    EXPECT_EQ(names[0], name_of(when) + "-9.g2r");
    EXPECT_EQ(test_support::read_file(folder + "/" + names[2]), std::vector<uint8_t>(1, 10));
}

TEST(ReplayStore, AFolderThatCannotBeMadeIsSaidAndChangesNothing) {
    TempDir dir;
    ASSERT_TRUE(dir.ok());
    const std::string blocked = dir / "replays";
    ASSERT_TRUE(test_support::write_file(blocked, std::string("a file, not a folder")));
    capture_log();
    // This is filled beforehand, so the check below shows that the failure empties it.
    char written[512] = "unchanged";
    EXPECT_FALSE(keep_recent_replay(blocked.c_str(), std::vector<uint8_t>(5, 1), 1700000000, 20, written,
                                    sizeof written));
    const std::string log = captured_log();
    EXPECT_EQ(log, "Replay not kept: the folder " + blocked + " cannot be made\n");
    EXPECT_STREQ(written, "");
    EXPECT_EQ(test_support::read_text(blocked), "a file, not a folder");
}

}  // namespace
