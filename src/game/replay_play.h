// Recording and playing replays of whole games run headless: the stage flow over the step API, the
// recorder that keeps each frame's inputs with a state hash every few seconds, and the player that
// feeds a replay back and checks the hashes.
#pragma once

#include <cstdint>
#include <vector>

#include "base/replay_file.h"
#include "game/frame.h"
#include "game/game.h"

// The columns of a replay frame: both players' key masks, the pause/abort/answer keys (bits), the
// stage clock's seconds that fell in the frame and the wall-clock second (from the start's).
enum ReplayColumn {
    replay_keys_player1 = 0,
    replay_keys_player2,
    replay_command_keys,
    replay_clock_seconds,
    replay_wall_second,
    replay_columns,
};
// Frames between two state hashes: about five seconds.
constexpr uint32_t replay_hash_every = 150;

// How a headless game moved on in a frame.
struct GameFrameResult {
    bool stage_over;       // a stage ended in this frame (judged in outcome)
    StageOutcome outcome;  // when stage_over
    int area, stage;       // the stage that ended, 0-based
    bool game_over;        // the game has ended (no lives left, a demonstration's stage, the last area)
    bool world_finished;   // it ended after the last stage of the last area
};

// A whole game on the step API, headless, from `area`, `stage`, stage after stage as the game loop
// moves on (a lost stage is tried again, a cleared one gives the next stage or area) but without
// the pages, pauses and celebrations between them. Starts headless play on the simulated clock at
// `start_seconds` with the generator at `seed`; false when the world has no such stage.
bool start_headless_game(int mode, int area, int stage, int player_count, int64_t start_seconds, uint32_t seed);
// One frame with these key masks; after the game is over nothing more is played.
GameFrameResult headless_game_frame(int keys_player1, int keys_player2);

// The same for a replay recorded through the loop (replay_flag_loop): the game starts as play_game
// starts it (start_game) and every frame is the loop's own step from the recorded input, through
// every screen (the pages, the pause, the question, the celebration, "GAME OVER"); the stage
// clock's seconds and the wall clock come with the input. A stage is told over in the frame that
// ended it; the game, once its flow has finished.
bool start_loop_replay_game(int mode, int area, int stage, int player_count, int64_t start_seconds, uint32_t seed);
GameFrameResult loop_game_frame(const FrameInput& input);
// A replay row as the input of a frame (columns as recorded; the wall second from the start's).
FrameInput replay_row_input(const ReplayHeader& header, const int32_t* row);

// A game being recorded: start it with start_headless_game's values, then record every frame.
struct GameRecording {
    ReplayRecorder recorder;
    int64_t start_seconds;
    uint32_t last_ms;  // the simulated clock after the frame before
};
void begin_game_recording(GameRecording* recording, int mode, int area, int stage, int player_count,
                          int64_t start_seconds, uint32_t seed, uint32_t flags);
// The frame just played with these keys, and the state hash when one is due.
void record_game_frame(GameRecording* recording, int keys_player1, int keys_player2, int command_keys);
// The file's bytes; false when it could not be made.
bool finish_game_recording(const GameRecording& recording, std::vector<uint8_t>* bytes);

// One stage of a replay as it was played.
struct ReplayStage {
    int area, stage;  // 0-based
    StageOutcome outcome;
    uint32_t frames;  // frames of play in this attempt (the screens between stages, pauses and the question left out)
};

// What playing a replay found.
struct ReplayCheck {
    bool hashes_match;       // every recorded state hash was met
    uint32_t first_mismatch; // the frame of the first hash that differed (when not hashes_match)
    uint32_t frames;         // frames played
    uint32_t hashes_checked;
    bool game_over;          // the game came to its end with the last frame
    std::vector<ReplayStage> stages;
    int32_t scores[2];
};

// Plays a decoded replay headless on the current world (which must be the replay's: see replay_fits)
// and checks its state hashes. When `frame_hashes` is given it gets the hash after every frame.
ReplayCheck play_replay_headless(const Replay& replay, std::vector<uint64_t>* frame_hashes = nullptr);

// glimber2-replay verify: reads the file, finds and loads its world (`world` when given, else below
// `world_folder`), plays it and prints each stage's result and time and the final scores. Returns 0
// when it played as recorded, 1 when a state hash differed, 2 when it cannot be played here.
int verify_replay(const char* path, const Replay& replay, const char* world, const char* world_folder);

// Games played through the loop (play_game, in the window): each frame's FrameInput as the step
// tested it (a frame of every screen of the game, the pages and the pause included), with a state hash every replay_hash_every frames and at the end of the game. The
// header's flags carry replay_flag_loop; such a replay is played back through play_game itself.
constexpr uint32_t replay_flag_loop = 0x80000000u;
// When set, play_game records every normal game; the replay of the one that ended last is then in
// finished_game_replay (empty after a game that was not recorded).
extern bool record_games;
// play_game's own calls: at the start of a game (before its first draws from the generator), once
// the game is set up (the first hash: the state a stepped replay starts from), after every frame,
// and when the game is over (before the ending).
void begin_loop_recording(int mode, int area, int stage, int player_count);
void loop_frames_begin();
void game_frame_played(const FrameInput& input, const FrameResult& result);
void end_loop_recording();
// Tests: when set, gets the state hash after every frame recorded through the loop.
extern std::vector<uint64_t>* loop_recording_hashes;

// Plays a replay recorded through the loop (replay_flag_loop) with play_game on the simulated
// clock, its inputs fed frame by frame, nothing waiting for keys; the current world must be the
// replay's and the screen and sprites ready. Checks the hashes as play_replay_headless does.
ReplayCheck play_loop_replay(const Replay& replay, std::vector<uint64_t>* frame_hashes = nullptr);
