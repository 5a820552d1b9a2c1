// Whole games recorded with scripted keys replay from their file with the same state at every frame,
// for one player and for two, up to the last life lost; a replay whose inputs were changed is caught.
#include <gtest/gtest.h>

#include <SDL.h>

#include <sys/wait.h>

#include <cstdio>
#include <string>
#include <vector>

#include "game/game.h"
#include "game/headless.h"
#include "game/replay.h"
#include "game/replay_play.h"
#include "game/turn_buffer.h"
#include "gfx/gfx.h"
#include "shell/shell.h"
#include "test_support.h"
#include "world/world_file.h"

namespace {

// Keys a restless player might press: a new direction (sometimes with the push key) every few frames.
struct ScriptedKeys {
    uint32_t state;
    int held = 0;
    int frames_left = 0;
    int next() {
        if (frames_left-- <= 0) {
            state = state * 1103515245u + 12345u;
            const int pick = (state >> 16) % 6;
            static const int moves[6] = {control_down, control_left, control_up, control_right, control_action, 0};
            held = moves[pick] | (((state >> 24) & 3) == 0 ? control_action : 0);
            frames_left = 2 + (state >> 8) % 20;
        }
        return held;
    }
};

class ReplayPlay : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        setenv("SDL_VIDEODRIVER", "dummy", 0);
        ASSERT_TRUE(create_screen_surface());
        world = load_world(G2_RUN_DIR "/world/GLIMBER2.GLD");
        ASSERT_NE(world, nullptr);
        set_current_world(world);
    }
    static void TearDownTestSuite() {
        free_world(world);
        world = nullptr;
    }
    void SetUp() override { current_world = world; }
    static World* world;
};
World* ReplayPlay::world = nullptr;

// Records a game of scripted keys until it is over (or `cap` frames); hashes of every frame into `hashes`.
// Keys of a player who walks and taps turns: 12 frames of right, left or up, then a 2-frame tap
// of down, often let go before the player reaches a cell, then 4 frames of nothing.
struct TappingKeys {
    uint32_t frame = 0;
    int next() {
        static const int moves[3] = {control_right, control_left, control_up};
        const uint32_t k = frame / 18, f = frame % 18;
        ++frame;
        if (f < 12) return moves[k % 3];
        if (f < 14) return control_down;
        return 0;
    }
};

// `flags` as the header keeps them (replay_flag_turn_buffer: played with the turn buffer on).
// With `tapping`, player 1 plays TappingKeys.
std::vector<uint8_t> record_game(int players, int area, uint32_t script, uint32_t cap, std::vector<uint64_t>* hashes,
                                 GameFrameResult* end, uint32_t flags = 0, bool tapping = false) {
    TappingKeys taps;
    const int64_t start = 1700000000 + script;
    const uint32_t seed = script * 2654435761u + 7;
    turn_buffer_on = (flags & replay_flag_turn_buffer) != 0;
    clear_turn_buffer(&turn_buffer);
    EXPECT_TRUE(start_headless_game(mode_normal, area, 0, players, start, seed));
    GameRecording recording;
    begin_game_recording(&recording, mode_normal, area, 0, players, start, seed, flags);
    ScriptedKeys one{script}, two{script ^ 0x5555u};
    hashes->clear();
    for (uint32_t f = 0; f < cap; ++f) {
        const int k1 = tapping ? taps.next() : one.next();
        const int k2 = players == 2 ? two.next() : 0;
        *end = headless_game_frame(k1, k2);
        record_game_frame(&recording, k1, k2, 0);
        hashes->push_back(game_state_hash());
        if (end->game_over) break;
    }
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(finish_game_recording(recording, &bytes));
    stop_headless();
    turn_buffer_on = false;
    return bytes;
}

TEST_F(ReplayPlay, GamesReplayFromTheirFileWithTheSameStateAtEveryFrame) {
    const struct {
        int players, area;
        uint32_t script;
    } cases[] = {{1, 0, 1}, {2, 2, 2}, {1, 7, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.players << " players from area " << c.area + 1);
        std::vector<uint64_t> recorded;
        GameFrameResult end{};
        const std::vector<uint8_t> bytes = record_game(c.players, c.area, c.script, 100000, &recorded, &end);
        // Scripted keys lose every life in the end: the game is over, the last life lost.
        ASSERT_TRUE(end.game_over);
        EXPECT_EQ(end.outcome, stage_game_over);
        EXPECT_EQ(players[0].lives, -1);
        const double minutes = recorded.size() * 0.034 / 60;
        EXPECT_LT(bytes.size(), 16384 * minutes / 10 + 1024) << "a 10-minute game fits in 16 KiB";

        Replay replay;
        char why[160];
        ASSERT_EQ(replay_decode(bytes.data(), bytes.size(), &replay, why, sizeof why), replay_ok) << why;
        char message[512];
        EXPECT_TRUE(replay_fits(replay, "game.g2r", current_world, replay_columns, message, sizeof message))
            << message;
        std::vector<uint64_t> replayed;
        const ReplayCheck check = play_replay_headless(replay, &replayed);
        EXPECT_TRUE(check.hashes_match) << "first difference at frame " << check.first_mismatch;
        EXPECT_GT(check.hashes_checked, recorded.size() / replay_hash_every);
        EXPECT_TRUE(check.game_over);
        ASSERT_EQ(replayed.size(), recorded.size());
        for (size_t f = 0; f < recorded.size(); ++f) ASSERT_EQ(replayed[f], recorded[f]) << "frame " << f;
        ASSERT_FALSE(check.stages.empty());
        EXPECT_EQ(check.stages.back().outcome, stage_game_over);
        uint32_t frames = 0;
        for (const ReplayStage& s : check.stages) frames += s.frames;
        EXPECT_EQ(frames, check.frames);
    }
}

// A replay whose keys or start were changed after recording no longer checks, from where it changed.
TEST_F(ReplayPlay, AChangedReplayIsCaughtByItsHashes) {
    std::vector<uint64_t> recorded;
    GameFrameResult end{};
    const std::vector<uint8_t> bytes = record_game(1, 0, 4, 3000, &recorded, &end);
    Replay replay;
    ASSERT_EQ(replay_decode(bytes.data(), bytes.size(), &replay, nullptr, 0), replay_ok);
    ASSERT_TRUE(play_replay_headless(replay).hashes_match);

    // Another generator at the start: wrong from the first hash on.
    Replay reseeded = replay;
    reseeded.header.seed ^= 1;
    const ReplayCheck seeded = play_replay_headless(reseeded);
    EXPECT_FALSE(seeded.hashes_match);
    EXPECT_EQ(seeded.first_mismatch, 0u);

    // The player walks right for two seconds from frame 1000 instead: caught at the next hash.
    ReplayRecorder again;
    replay_begin(&again, replay.header);
    ReplayCursor cursor;
    replay_start(replay, &cursor);
    int32_t row[replay_max_fields];
    size_t next_hash = 0;
    for (uint32_t f = 0;; ++f) {
        while (next_hash < replay.checkpoints.size() && replay.checkpoints[next_hash].frame == f)
            replay_add_checkpoint(&again, replay.checkpoints[next_hash++].hash);
        if (!replay_next_frame(replay, &cursor, row)) break;
        if (f >= 1000 && f < 1060) row[replay_keys_player1] = control_right;
        replay_add_frame(&again, row);
    }
    std::vector<uint8_t> changed_bytes;
    ASSERT_TRUE(replay_encode(again, &changed_bytes));
    Replay changed;
    ASSERT_EQ(replay_decode(changed_bytes.data(), changed_bytes.size(), &changed, nullptr, 0), replay_ok);
    const ReplayCheck check = play_replay_headless(changed);
    EXPECT_FALSE(check.hashes_match);
    EXPECT_GE(check.first_mismatch, 1000u);
    EXPECT_LE(check.first_mismatch, 1000u + replay_hash_every);
}

// The output of a command and its exit status.
struct ToolRun {
    int status;
    std::string out;
};
ToolRun run(const std::string& command) {
    ToolRun r{-1, ""};
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return r;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe)) r.out += buffer;
    const int status = pclose(pipe);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

// glimber2-replay verify plays a file on its world, prints the stages and scores, and says by its
// status whether the replay checks; info prints the header.
TEST_F(ReplayPlay, TheToolChecksAReplayFile) {
    test_support::TempDir dir;
    ASSERT_TRUE(dir.ok());
    std::vector<uint64_t> recorded;
    GameFrameResult end{};
    const std::vector<uint8_t> bytes = record_game(2, 0, 5, 100000, &recorded, &end);
    ASSERT_TRUE(test_support::write_file(dir / "game.g2r", bytes));
    std::vector<uint8_t> tampered = bytes;
    Replay replay;
    ASSERT_EQ(replay_decode(bytes.data(), bytes.size(), &replay, nullptr, 0), replay_ok);
    replay.header.seed ^= 1;
    ReplayRecorder again;
    replay_begin(&again, replay.header);
    ReplayCursor cursor;
    replay_start(replay, &cursor);
    int32_t row[replay_max_fields];
    size_t next_hash = 0;
    for (uint32_t f = 0;; ++f) {
        while (next_hash < replay.checkpoints.size() && replay.checkpoints[next_hash].frame == f)
            replay_add_checkpoint(&again, replay.checkpoints[next_hash++].hash);
        if (!replay_next_frame(replay, &cursor, row)) break;
        replay_add_frame(&again, row);
    }
    ASSERT_TRUE(replay_encode(again, &tampered));
    ASSERT_TRUE(test_support::write_file(dir / "tampered.g2r", tampered));
    std::vector<uint8_t> cut(bytes.begin(), bytes.end() - 10);
    ASSERT_TRUE(test_support::write_file(dir / "cut.g2r", cut));

    const std::string tool = G2_BINARY_DIR "/tools/replay/replay";
    const std::string world = " --world " G2_RUN_DIR "/world/GLIMBER2.GLD";
    ToolRun r = run(tool + " verify " + dir / "game.g2r" + world);
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("1-1 "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(" game over in "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("score " + std::to_string(players[0].score) + " and " + std::to_string(players[1].score)),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("state hashes match"), std::string::npos) << r.out;

    r = run(tool + " verify " + dir / "tampered.g2r" + world);
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find("The game differs from the recorded one at frame 0"), std::string::npos) << r.out;

    r = run(tool + " verify " + dir / "cut.g2r" + world);
    EXPECT_EQ(r.status, 2) << r.out;
    EXPECT_EQ(r.out, "Replay " + dir / "cut.g2r" + " is truncated (cut short)\n");

    // Run where the world is not: the world is looked for below ./world and not found.
    r = run("cd " + dir.path + " && " + tool + " verify game.g2r");
    EXPECT_EQ(r.status, 2) << r.out;
    EXPECT_EQ(r.out, "Replay game.g2r was recorded on a world file GLIMBER2.GLD that is not in ./world\n");

    r = run(tool + " info " + dir / "game.g2r");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("world GLIMBER2.GLD"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("normal game, 2 players, from 1-1"), std::string::npos) << r.out;

    r = run(tool + " check " + dir / "game.g2r");
    EXPECT_EQ(r.status, 2) << r.out;
}

}  // namespace

TEST_F(ReplayPlay, AGamePlayedWithTheTurnBufferReplaysWithItFromTheKeysAsPressed) {
    for (int players : {1, 2}) {
        SCOPED_TRACE(::testing::Message() << players << " players");
        std::vector<uint64_t> recorded, plain;
        GameFrameResult end{};
        const std::vector<uint8_t> bytes =
            record_game(players, 0, 11, 3000, &recorded, &end, replay_flag_turn_buffer, true);
        record_game(players, 0, 11, 3000, &plain, &end, 0, true);
        // The same keys play otherwise without the buffer.
        ASSERT_FALSE(recorded.empty());
        EXPECT_NE(recorded, plain);
        Replay replay;
        char why[160];
        ASSERT_EQ(replay_decode(bytes.data(), bytes.size(), &replay, why, sizeof why), replay_ok) << why;
        EXPECT_EQ(replay.header.flags, replay_flag_turn_buffer);
        std::vector<uint64_t> replayed;
        const ReplayCheck check = play_replay_headless(replay, &replayed);
        EXPECT_TRUE(check.hashes_match) << "first difference at frame " << check.first_mismatch;
        EXPECT_EQ(replayed, recorded);
        EXPECT_FALSE(turn_buffer_on);  // the replay's setting ends with it
        // Told it was played without the buffer, the file no longer plays as recorded.
        replay.header.flags = 0;
        EXPECT_FALSE(play_replay_headless(replay, nullptr).hashes_match);
    }
}
