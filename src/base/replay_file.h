// Replay files: a recorded game's header and its frames' inputs, compressed, with state hashes along the way (no SDL, prints nothing).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The layout written here. A file of another layout is refused.
constexpr uint32_t replay_format_version = 2;
// A frame is a row of small integers (the game decides what each column means; the file only says
// how many there are). Rows are stored as the changes from the row before.
constexpr int replay_max_fields = 16;
// Bounds on what a reader accepts: a real game is a few KiB; these only keep hostile files harmless.
constexpr size_t replay_file_limit = size_t(2) << 20;     // bytes of a replay file
constexpr size_t replay_payload_limit = size_t(8) << 20;  // bytes its frames may inflate to
constexpr uint32_t replay_frame_limit = 1u << 22;         // frames: about 40 hours of 34 ms frames
constexpr uint32_t replay_checkpoint_limit = 1u << 18;    // state hashes
constexpr int replay_text_size = 64;                      // game version and world name, with their zero

struct ReplayHeader {
    char game_version[replay_text_size];  // the version of the game that recorded it
    char world_name[replay_text_size];    // the world file's name (no folder)
    uint64_t world_hash;                  // replay_hash_bytes of the world file's bytes
    int32_t mode;                         // the game's mode at its start
    int32_t player_count;                 // 1 or 2
    int32_t area;                         // start area, 0-based
    int32_t stage;                        // start stage, 0..4
    uint32_t flags;                       // settings that change play, one bit each
    uint32_t seed;                        // the random generator's state at the start
    int64_t start_seconds;                // wall-clock second at the start
    int32_t field_count;                  // columns of a frame, 1..replay_max_fields
    uint32_t frame_count;                 // frames recorded (the writer fills it)
};

// One state hash: the game's hash after `frame` frames were played (0: before the first).
struct ReplayCheckpoint {
    uint32_t frame;
    uint64_t hash;
};

// A game being recorded. Frames and hashes go into byte buffers as they come; replay_encode makes
// the file. The buffers are reserved at replay_begin, so a usual game allocates nothing more.
struct ReplayRecorder {
    ReplayHeader header;
    std::vector<uint8_t> frames;       // encoded rows
    std::vector<uint8_t> checkpoints;  // encoded hashes
    int32_t previous[replay_max_fields];
    uint32_t pending_repeats;  // rows equal to the previous one, not yet written
    uint32_t checkpoint_count;
    uint32_t last_checkpoint_frame;
    bool full;  // the frame limit was reached: later frames are dropped
};

void replay_begin(ReplayRecorder* recorder, const ReplayHeader& header);
// Adds one frame of header.field_count values; false (and nothing added) once the limit is reached.
bool replay_add_frame(ReplayRecorder* recorder, const int32_t* fields);
// Adds the state hash after the frames added so far (a second hash at the same frame is dropped).
void replay_add_checkpoint(ReplayRecorder* recorder, uint64_t hash);
// The bytes of the file; false only when compression fails.
bool replay_encode(const ReplayRecorder& recorder, std::vector<uint8_t>* out);

enum ReplayStatus {
    replay_ok = 0,
    replay_not_replay,      // no replay magic: some other file
    replay_unknown_format,  // a replay of another layout (a newer or older game)
    replay_truncated,       // shorter than its header says
    replay_damaged,         // checksum, compressed data or frame records wrong
    replay_too_large,       // more bytes, frames or hashes than the bounds above
    replay_unreadable,      // missing, not a regular file, or a read error
};

// A decoded replay: the header, the inflated frame records (read with a ReplayCursor) and the
// state hashes in frame order.
struct Replay {
    ReplayHeader header;
    std::vector<uint8_t> payload;
    size_t frames_end;  // where the frame records end in payload
    std::vector<ReplayCheckpoint> checkpoints;
};

// Decodes the bytes of a file and checks every frame record and hash in it. On failure `why`
// gets a few words for the message ("checksum does not match") and *replay is left empty.
ReplayStatus replay_decode(const uint8_t* data, size_t size, Replay* replay, char* why, size_t why_size);

// The check replay_decode makes of an inflated payload against its header (frame records, then
// hashes); fills replay->frames_end and replay->checkpoints. For the fuzz target and the tests.
ReplayStatus replay_check_records(Replay* replay, char* why, size_t why_size);

// Reads and decodes a file. On failure `message` gets one line without its newline, naming the
// file: "Replay FILE is damaged (checksum does not match)".
ReplayStatus replay_read_file(const char* path, Replay* replay, char* message, size_t message_size);

// Walks the frames of a decoded replay from the first.
struct ReplayCursor {
    size_t pos;
    uint32_t frame;         // frames handed out so far
    uint32_t repeats_left;  // rows equal to `fields` still to hand out
    bool change_next;       // after the repeats, a changed row follows
    int32_t fields[replay_max_fields];
};
void replay_start(const Replay& replay, ReplayCursor* cursor);
// The next frame's values into fields (header.field_count of them); false after the last frame.
bool replay_next_frame(const Replay& replay, ReplayCursor* cursor, int32_t* fields);

// The checksum a replay keeps of the world file's bytes (64-bit FNV-1a).
uint64_t replay_hash_bytes(const uint8_t* data, size_t size);
