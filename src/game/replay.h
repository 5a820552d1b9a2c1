// Replays of games: the header of a game being recorded, and the checks that a replay can be played here.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/replay_file.h"
#include "world/world_file.h"

// A hash of a world as the game plays it: of the bytes encode_world gives for it, so a world file
// and the world loaded from it hash alike whatever happened to the file since. 0 for no world.
uint64_t world_replay_hash(const World* world);

// The header of a replay of a game that starts now on `world`.
void make_replay_header(ReplayHeader* header, const World* world, int mode, int area, int stage,
                        int player_count, uint32_t flags, uint32_t seed, int64_t start_seconds, int field_count);

// Whether the replay read from `path` can be played by this game on `world`: the same game
// version, the same world (name and hash), a start inside the world, the frame layout this game
// records. When not, `message` gets one line naming the file and why (no newline).
bool replay_fits(const Replay& replay, const char* path, const World* world, int field_count, char* message,
                 size_t size);

// Finds the world a replay was recorded on: `given` when it is not null (it must be that world),
// else the world files below `folder` whose name and hash match. On success the path goes into
// path_out; otherwise `message` gets one line (no newline).
bool find_replay_world(const ReplayHeader& header, const char* replay_path, const char* given, const char* folder,
                       char* path_out, size_t path_size, char* message, size_t message_size);
