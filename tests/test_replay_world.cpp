// A replay plays only on its own world and game version: the world is found by name and contents, and
// anything else is refused with one line.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "game/replay.h"
#include "shell/command_line.h"
#include "test_support.h"

namespace {

using test_support::RoomWorld;
using test_support::TempDir;

// Writes the room world, with `time` on its clocks, as DIR/NAME.
std::string write_room(const std::string& dir, const char* name, int time) {
    RoomWorld room(time);
    std::snprintf(room.world.file_name, sizeof room.world.file_name, "%s", name);
    // The result of mkdir is ignored, so an existing folder is fine. It makes only one level, so
    // the world folder must be written before world/a and world/b.
    mkdir(dir.c_str(), 0755);
    const std::string path = dir + "/" + name;
    EXPECT_TRUE(write_world(room.world, path.c_str()));
    return path;
}

// Builds a header for a replay of world at the given area and stage, with fields as its last
// argument; the other arguments stay the same in every test.
Replay replay_of(const World& world, int area, int stage, int fields) {
    Replay r;
    make_replay_header(&r.header, &world, 0, area, stage, 1, 0, 1, 0, fields);
    return r;
}

TEST(ReplayWorld, TheWorldIsFoundByNameAndContents) {
    TempDir dir;
    ASSERT_TRUE(dir.ok());
    // Two worlds of one name: only the second has the replay's contents.
    write_room(dir / "world", "W.GLD", 80);
    write_room(dir / "world/a", "W.GLD", 90);
    // Only the world in world/b carries clock time 99, like the played world, so only its contents
    // match.
    const std::string right = write_room(dir / "world/b", "W.GLD", 99);
    RoomWorld played(99);
    std::snprintf(played.world.file_name, sizeof played.world.file_name, "W.GLD");
    const Replay replay = replay_of(played.world, 0, 0, 5);
    EXPECT_STREQ(replay.header.world_name, "W.GLD");
    EXPECT_STREQ(replay.header.game_version, game_version);

    char path[512];
    char message[512];
    const std::string folder = dir / "world";
    // With no path given, the search starts at the world folder and reaches into its subfolders.
    // It passes over both W.GLD files whose contents differ.
    ASSERT_TRUE(find_replay_world(replay.header, "r.g2r", nullptr, folder.c_str(), path, sizeof path, message,
                                  sizeof message))
        << message;
    EXPECT_EQ(path, right);
    EXPECT_TRUE(find_replay_world(replay.header, "r.g2r", right.c_str(), folder.c_str(), path, sizeof path, message,
                                  sizeof message));

    const std::string wrong = dir / "world/W.GLD";
    // A path with the right name but other contents is refused. The message names that path, and
    // the path output is emptied.
    EXPECT_FALSE(find_replay_world(replay.header, "r.g2r", wrong.c_str(), folder.c_str(), path, sizeof path, message,
                                   sizeof message));
    EXPECT_EQ(std::string(message), "Replay r.g2r was recorded on another world file (W.GLD), not on " + wrong);
    EXPECT_STREQ(path, "");
    // A folder with only the other W.GLD.
    const std::string elsewhere = dir / "world/a";
    // World/a holds a W.GLD, but not one with the replay's contents, so the message says the world
    // is not in that folder.
    EXPECT_FALSE(find_replay_world(replay.header, "r.g2r", nullptr, elsewhere.c_str(), path, sizeof path, message,
                                   sizeof message));
    EXPECT_EQ(std::string(message), "Replay r.g2r was recorded on a world file W.GLD that is not in " + elsewhere);
}

TEST(ReplayWorld, ReplaysOfAnotherGameOrWorldAreRefusedWithOneLine) {
    RoomWorld room(99);
    std::snprintf(room.world.file_name, sizeof room.world.file_name, "W.GLD");
    // Other differs from room only in its clock time, and renamed differs only in its name; both
    // must be refused.
    RoomWorld other(98);
    std::snprintf(other.world.file_name, sizeof other.world.file_name, "W.GLD");
    RoomWorld renamed(99);
    std::snprintf(renamed.world.file_name, sizeof renamed.world.file_name, "X.GLD");

    Replay good = replay_of(room.world, 0, 4, 5);
    // Each of these is the good replay with a single field changed, so each refusal comes from
    // that field alone.
    Replay old_version = good;
    std::snprintf(old_version.header.game_version, sizeof old_version.header.game_version, "0.0.1");
    Replay wide = replay_of(room.world, 0, 0, 6);
    Replay far_area = replay_of(room.world, 1, 0, 5);
    // Stage 4 fits and stage 5 does not, since the stage counts from 0 and 5 is a sixth stage.
    Replay bad_stage = replay_of(room.world, 0, 5, 5);
    Replay three_players = good;
    three_players.header.player_count = 3;

    const struct {
        const char* name;
        const Replay* replay;
        const World* world;
        const char* line;  // after "Replay F.g2r "; empty when it fits
    } cases[] = {
        {"its own world", &good, &room.world, ""},
        {"another version", &old_version, &room.world, "was recorded by version 0.0.1 of the game; this is version "},
        {"other contents", &good, &other.world, "was recorded on another world file (W.GLD)"},
        {"another name", &good, &renamed.world, "was recorded on another world file (W.GLD)"},
        {"no world", &good, nullptr, "was recorded on another world file (W.GLD)"},
        {"other frames", &wide, &room.world, "records frames this game does not know"},
        {"an area the world lacks", &far_area, &room.world, "is damaged (a start this world does not have)"},
        {"a sixth stage", &bad_stage, &room.world, "is damaged (a start this world does not have)"},
        {"three players", &three_players, &room.world, "is damaged (a start this world does not have)"},
    };
    for (const auto& c : cases) {
        // This is prefilled, so a fitting replay is seen to clear the message.
        char message[512] = "unchanged";
        const bool fits = replay_fits(*c.replay, "F.g2r", c.world, 5, message, sizeof message);
        EXPECT_EQ(fits, c.line[0] == 0) << c.name;
        if (fits) {
            EXPECT_STREQ(message, "") << c.name;
        } else {
            // Calling rfind at position 0 checks only that the message starts with the expected
            // text. The version number that follows it is not checked here.
            EXPECT_EQ(std::string(message).rfind(std::string("Replay F.g2r ") + c.line, 0), 0u)
                << c.name << ": " << message;
        }
    }
}

}  // namespace
