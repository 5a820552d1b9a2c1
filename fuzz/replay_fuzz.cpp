// Fuzz entry for the replay reader: any bytes are decoded as a replay file; a replay that was read is
// walked frame by frame, written again from what was read, and must read back the same. The same
// bytes (after three that give the frame layout) are also checked as an inflated payload, so that
// the frame records are fuzzed past the file's checksum.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/replay_file.h"

namespace {

// The bytes after the first three as the records of a replay of 1..16 columns and up to 65535 frames.
void check_as_payload(const uint8_t* data, size_t size) {
    if (size < 3) return;
    Replay replay;
    replay.header.field_count = 1 + data[0] % replay_max_fields;
    replay.header.frame_count = data[1] | (uint32_t(data[2]) << 8);
    replay.payload.assign(data + 3, data + size);
    char why[160];
    if (replay_check_records(&replay, why, sizeof why) != replay_ok) {
        if (!replay.payload.empty() || !replay.checkpoints.empty()) std::abort();
        return;
    }
    ReplayCursor cursor;
    replay_start(replay, &cursor);
    int32_t row[replay_max_fields];
    uint32_t frames = 0;
    while (replay_next_frame(replay, &cursor, row)) ++frames;
    if (frames != replay.header.frame_count) std::abort();
    for (size_t i = 1; i < replay.checkpoints.size(); ++i)
        if (replay.checkpoints[i].frame <= replay.checkpoints[i - 1].frame) std::abort();
    if (!replay.checkpoints.empty() && replay.checkpoints.back().frame > frames) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    check_as_payload(data, size);
    Replay replay;
    char why[160];
    if (replay_decode(data, size, &replay, why, sizeof why) != replay_ok) {
        if (!replay.payload.empty() || !replay.checkpoints.empty() || replay.header.frame_count != 0) std::abort();
        return 0;
    }
    const int fields = replay.header.field_count;
    if (fields < 1 || fields > replay_max_fields) std::abort();

    // Write it again: the same rows with the hashes at the same frames.
    ReplayRecorder again;
    replay_begin(&again, replay.header);
    ReplayCursor cursor;
    replay_start(replay, &cursor);
    std::vector<int32_t> rows;
    int32_t row[replay_max_fields];
    size_t next_hash = 0;
    uint32_t frame = 0;
    for (;;) {
        while (next_hash < replay.checkpoints.size() && replay.checkpoints[next_hash].frame == frame)
            replay_add_checkpoint(&again, replay.checkpoints[next_hash++].hash);
        if (!replay_next_frame(replay, &cursor, row)) break;
        rows.insert(rows.end(), row, row + fields);
        if (!replay_add_frame(&again, row)) std::abort();
        ++frame;
    }
    if (frame != replay.header.frame_count || next_hash != replay.checkpoints.size()) std::abort();

    std::vector<uint8_t> bytes;
    if (!replay_encode(again, &bytes)) return 0;  // a re-encoding may not fit the bound; nothing to compare
    Replay second;
    if (replay_decode(bytes.data(), bytes.size(), &second, why, sizeof why) != replay_ok) std::abort();
    if (second.header.frame_count != frame || second.checkpoints.size() != replay.checkpoints.size()) std::abort();
    if (std::memcmp(&second.header.world_hash, &replay.header.world_hash, sizeof replay.header.world_hash) != 0 ||
        std::strcmp(second.header.world_name, replay.header.world_name) != 0 ||
        std::strcmp(second.header.game_version, replay.header.game_version) != 0 ||
        second.header.seed != replay.header.seed || second.header.start_seconds != replay.header.start_seconds)
        std::abort();
    for (size_t i = 0; i < replay.checkpoints.size(); ++i)
        if (second.checkpoints[i].frame != replay.checkpoints[i].frame ||
            second.checkpoints[i].hash != replay.checkpoints[i].hash)
            std::abort();
    replay_start(second, &cursor);
    for (size_t at = 0; replay_next_frame(second, &cursor, row); at += fields)
        if (std::memcmp(row, &rows[at], sizeof(int32_t) * fields) != 0) std::abort();
    return 0;
}
