// Where replays are kept: the last games played in replays/ of the player's folder, by time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <vector>

// The folder, in the player's folder (the working folder: build/run/, the installed game's
// XDG data folder, or the browser's storage).
constexpr const char* replay_folder = "replays";
// How many of the latest games are kept.
constexpr int recent_replay_count = 20;
// The extension of every replay file.
constexpr const char* replay_extension = ".g2r";

// Writes a finished game's replay into `folder` (made when missing) as game-YYYYMMDD-HHMMSS.g2r
// of the local time `when` (with -2, -3 ... when that name is taken), through a temporary file, then
// removes the oldest such files beyond `keep`. On success `name_out` gets the path written. A
// failure is said in one line through the log hook and changes nothing else.
bool keep_recent_replay(const char* folder, const std::vector<uint8_t>& bytes, time_t when, int keep,
                        char* name_out, size_t name_size);

// Removes the oldest game-*.g2r files of `folder` beyond `keep` (other files are left alone).
// Returns how many were removed.
int prune_recent_replays(const char* folder, int keep);

// A file's path in a replay folder.
struct ReplayPath {
    char path[512];
};
// The game-*.g2r files of `folder`, oldest first.
std::vector<ReplayPath> list_recent_replays(const char* folder);

// Makes `folder` when it is missing; false when it cannot be made or is not a folder.
bool make_replay_folder(const char* folder);

// The replay of the game that ended last (empty when it was not recorded): what the score entry
// keeps for the players' new rows.
extern std::vector<uint8_t> finished_game_replay;
