// Replay files: what is written reads back the same, and damaged, cut, hostile or foreign files are refused.
#include <gtest/gtest.h>
#include <zlib.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "base/replay_file.h"
#include "test_support.h"

namespace {

// Every header field gets its own non-default value, so a field dropped or swapped on the way
// through the file shows in the round trip; start_seconds is negative and needs more than 32 bits,
// which checks that sign and width survive. `fields` sets the number of columns in every row.
ReplayHeader sample_header(int fields) {
    ReplayHeader h{};
    std::snprintf(h.game_version, sizeof h.game_version, "9.8.7");
    std::snprintf(h.world_name, sizeof h.world_name, "GLIMBER2.GLD");
    h.world_hash = 0x0123456789abcdefull;
    h.mode = 0;
    h.player_count = 2;
    h.area = 3;
    h.stage = 4;
    h.flags = 5;
    h.seed = 0xdeadbeef;
    h.start_seconds = -1234567890123ll;
    h.field_count = fields;
    return h;
}

// A failed encode is marked as a test failure but does not stop the test, so the caller may get
// back an empty or partial vector.
std::vector<uint8_t> encode(const ReplayRecorder& r) {
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(replay_encode(r, &bytes));
    return bytes;
}

// Every frame of a decoded replay, in order.
std::vector<std::vector<int32_t>> all_frames(const Replay& replay) {
    // Each call to replay_next_frame fills `row` and moves the cursor on. The loop ends when it
    // returns false, so an empty replay gives an empty list.
    std::vector<std::vector<int32_t>> frames;
    ReplayCursor c;
    replay_start(replay, &c);
    // The buffer is sized for the largest allowed column count, and only the first field_count
    // entries of each row are kept.
    int32_t row[replay_max_fields];
    while (replay_next_frame(replay, &c, row)) frames.emplace_back(row, row + replay.header.field_count);
    return frames;
}

// A file around a payload of the test's own making, with a good checksum: only the records can be wrong.
std::vector<uint8_t> file_around(const std::vector<uint8_t>& payload, uint32_t frames, int fields,
                                 uint32_t claimed_size = UINT32_MAX) {
    // compressBound gives the worst-case packed size, and the vector is then shrunk to the size
    // compress2 actually wrote, at level 6.
    uLongf packed_size = compressBound(payload.size());
    std::vector<uint8_t> packed(packed_size);
    EXPECT_EQ(compress2(packed.data(), &packed_size, payload.data(), payload.size(), 6), Z_OK);
    packed.resize(packed_size);
    // UINT32_MAX means the true payload size. Any other value lets a case lie about how large the
    // payload inflates to.
    const uint32_t size = claimed_size == UINT32_MAX ? static_cast<uint32_t>(payload.size()) : claimed_size;
    // The magic bytes, the current format version and the column count come first, so a case
    // passes the format checks and only its payload can be at fault.
    std::vector<uint8_t> out = {'G', '2', 'R', 'P', static_cast<uint8_t>(replay_format_version), 0,
                                static_cast<uint8_t>(fields), 1};
    // Writes the low `n` bytes of `v`, least significant first. For example, le(7, 8) appends 07
    // and then seven zero bytes.
    auto le = [&](uint64_t v, int n) {
        for (int i = 0; i < n; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    le(0, 4);  // mode
    le(0, 4);  // area
    le(0, 4);  // stage
    le(0, 4);  // flags
    le(1, 4);  // seed
    le(0, 8);  // start second
    le(7, 8);  // world hash
    // The frame count, the inflated size and the packed size follow in turn, each as four bytes.
    le(frames, 4);
    le(size, 4);
    le(packed.size(), 4);
    // Two one-character strings follow, each written as a length byte and then its characters.
    out.push_back(1);
    out.push_back('1');
    out.push_back(1);
    out.push_back('W');
    out.insert(out.end(), packed.begin(), packed.end());
    // A CRC-32 over every byte before it, appended as four bytes, so the checksum is always right
    // and the decoder has to judge the records themselves.
    le(crc32(0L, out.data(), static_cast<uInt>(out.size())), 4);
    return out;
}

// The 160-byte buffer holds replay_decode's explanation, which is copied out only when `why` is
// given.
ReplayStatus decode(const std::vector<uint8_t>& bytes, Replay* replay, std::string* why = nullptr) {
    char text[160];
    const ReplayStatus s = replay_decode(bytes.data(), bytes.size(), replay, text, sizeof text);
    if (why) *why = text;
    return s;
}

TEST(ReplayFile, FramesHashesAndHeaderComeBackAsWritten) {
    ReplayRecorder r;
    replay_begin(&r, sample_header(4));
    // Runs of equal rows, single changes, extremes that wrap when subtracted, a change back to zero.
    const std::vector<std::vector<int32_t>> rows = {
        {0, 0, 0, 0}, {0, 0, 0, 0}, {1, 0, 0, 0}, {1, 0, 0, 0}, {1, 0, 0, 0}, {INT32_MIN, INT32_MAX, -1, 7},
        {INT32_MAX, INT32_MIN, -1, 7}, {0, 0, 0, 0}, {0, 0, 0, 0}, {31, 2, 1, 0},
    };
    std::vector<std::vector<int32_t>> written;
    for (int repeat = 0; repeat < 3; ++repeat) {
        for (const auto& row : rows) {
            ASSERT_TRUE(replay_add_frame(&r, row.data()));
            written.push_back(row);
            // A checkpoint goes in after every 7th frame, with a hash made from the frame count.
            // Over 30 rows that gives checkpoints at frames 7, 14, 21 and 28, each with a
            // different hash.
            if (written.size() % 7 == 0) replay_add_checkpoint(&r, written.size() * 0x9e3779b97f4a7c15ull);
        }
    }
    replay_add_checkpoint(&r, 42);
    // Both hashes fall at frame 30. The test expects the last checkpoint to carry 42, so the first
    // one at a frame is kept and any later one is dropped.
    replay_add_checkpoint(&r, 43);  // same frame: dropped
    const std::vector<uint8_t> bytes = encode(r);

    Replay replay;
    std::string why;
    ASSERT_EQ(decode(bytes, &replay, &why), replay_ok) << why;
    const ReplayHeader& h = replay.header;
    EXPECT_STREQ(h.game_version, "9.8.7");
    EXPECT_STREQ(h.world_name, "GLIMBER2.GLD");
    EXPECT_EQ(h.world_hash, 0x0123456789abcdefull);
    EXPECT_EQ(h.player_count, 2);
    EXPECT_EQ(h.area, 3);
    EXPECT_EQ(h.stage, 4);
    EXPECT_EQ(h.flags, 5u);
    EXPECT_EQ(h.seed, 0xdeadbeefu);
    EXPECT_EQ(h.start_seconds, -1234567890123ll);
    EXPECT_EQ(h.field_count, 4);
    EXPECT_EQ(h.frame_count, written.size());
    EXPECT_EQ(all_frames(replay), written);
    // 30 frames / 7 = 4 periodic checkpoints, plus the one at frame 30, makes 5.
    ASSERT_EQ(replay.checkpoints.size(), written.size() / 7 + 1);
    EXPECT_EQ(replay.checkpoints[0].frame, 7u);
    EXPECT_EQ(replay.checkpoints[0].hash, 7 * 0x9e3779b97f4a7c15ull);
    EXPECT_EQ(replay.checkpoints.back().frame, written.size());
    EXPECT_EQ(replay.checkpoints.back().hash, 42u);
}

TEST(ReplayFile, EmptyGamesAndGamesOfOneRepeatedRow) {
    // Zero frames, one frame and a long run of the same row must each fit in under 200 bytes, so
    // repeated rows cost next to nothing in the file.
    for (uint32_t frames : {0u, 1u, 100000u}) {
        ReplayRecorder r;
        replay_begin(&r, sample_header(1));
        // A checkpoint added before any frame is recorded at frame 0.
        replay_add_checkpoint(&r, 1);
        const int32_t row[1] = {0};
        for (uint32_t i = 0; i < frames; ++i) replay_add_frame(&r, row);
        const std::vector<uint8_t> bytes = encode(r);
        EXPECT_LT(bytes.size(), 200u) << frames;
        Replay replay;
        ASSERT_EQ(decode(bytes, &replay), replay_ok) << frames;
        EXPECT_EQ(all_frames(replay).size(), frames);
        ASSERT_EQ(replay.checkpoints.size(), 1u);
        EXPECT_EQ(replay.checkpoints[0].frame, 0u);
    }
}

TEST(ReplayFile, RecordingStopsAtTheFrameLimit) {
    ReplayRecorder r;
    replay_begin(&r, sample_header(1));
    const int32_t row[1] = {3};
    // Exactly replay_frame_limit frames are accepted. The next one is refused and sets `full`, and
    // what was recorded still encodes and decodes whole.
    for (uint32_t i = 0; i < replay_frame_limit; ++i) ASSERT_TRUE(replay_add_frame(&r, row));
    EXPECT_FALSE(replay_add_frame(&r, row));
    EXPECT_TRUE(r.full);
    Replay replay;
    ASSERT_EQ(decode(encode(r), &replay), replay_ok);
    EXPECT_EQ(replay.header.frame_count, replay_frame_limit);
}

// Every cut and every flipped byte of a real file is refused, never read as a game.
TEST(ReplayFile, EveryCutAndEveryFlippedByteIsRefused) {
    ReplayRecorder r;
    replay_begin(&r, sample_header(3));
    // Column 0 changes every 10 frames, column 1 every 37 and column 2 every frame, so the file
    // mixes runs of equal rows with changes.
    for (int i = 0; i < 300; ++i) {
        const int32_t row[3] = {i / 10 % 3, i / 37, i % 2};
        replay_add_frame(&r, row);
        if (i % 50 == 0) replay_add_checkpoint(&r, uint64_t(i) * 977);
    }
    const std::vector<uint8_t> bytes = encode(r);
    Replay replay;
    // Every proper prefix, from 0 bytes up to one short of the whole file, must fail. The same
    // Replay is reused, so each failure must also leave it empty rather than holding what an
    // earlier call read.
    for (size_t n = 0; n < bytes.size(); ++n) {
        const std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<long>(n));
        const ReplayStatus s = decode(cut, &replay);
        EXPECT_NE(s, replay_ok) << "cut to " << n;
        EXPECT_EQ(replay.header.frame_count, 0u);
        EXPECT_TRUE(replay.payload.empty());
    }
    for (size_t i = 0; i < bytes.size(); ++i) {
        // The lowest and the highest bit of every byte are flipped, one at a time.
        for (uint8_t flip : {0x01, 0x80}) {
            std::vector<uint8_t> bad = bytes;
            bad[i] ^= flip;
            EXPECT_NE(decode(bad, &replay), replay_ok) << "byte " << i << " ^ " << int(flip);
        }
    }
}

TEST(ReplayFile, TellsWhatIsWrongWithAFile) {
    ReplayRecorder r;
    replay_begin(&r, sample_header(2));
    const int32_t row[2] = {1, 2};
    replay_add_frame(&r, row);
    const std::vector<uint8_t> good = encode(r);

    // In the layout file_around writes, byte 4 holds the format version; setting it to 1 makes the
    // file claim another format.
    std::vector<uint8_t> other_format = good;
    other_format[4] = 1;  // the layout before the pause and the question were frames of their own
    // Dropping the last 9 bytes loses the checksum and part of the packed data.
    std::vector<uint8_t> cut(good.begin(), good.end() - 9);
    std::vector<uint8_t> longer = good;
    // A zero byte inserted just before the 4-byte checksum leaves an extra byte past the packed
    // data.
    longer.insert(longer.end() - 4, 0);
    std::vector<uint8_t> flipped = good;
    // A single bit changed inside the file keeps its length, so only the checksum can tell.
    flipped[40] ^= 4;
    const std::vector<uint8_t> text = {'N', 'O', 'B', 'O', 'D', 'Y', ' ', '1', '0', '0', '0', '0'};
    // One byte over replay_file_limit, which must be refused on size alone, whatever the bytes
    // hold.
    const std::vector<uint8_t> huge(replay_file_limit + 1, 'G');

    const struct {
        const char* name;
        const std::vector<uint8_t>* bytes;
        ReplayStatus status;
        const char* words;
    } cases[] = {
        {"a score file", &text, replay_not_replay, "not a replay file"},
        {"another format", &other_format, replay_unknown_format, "format 1; this game reads format 2"},
        {"cut short", &cut, replay_truncated, "cut short"},
        {"a byte too many", &longer, replay_damaged, "bytes after its end"},
        {"a flipped bit", &flipped, replay_damaged, "checksum does not match"},
        {"huge", &huge, replay_too_large, "larger than 2 MiB"},
    };
    for (const auto& c : cases) {
        Replay replay;
        std::string why;
        EXPECT_EQ(decode(*c.bytes, &replay, &why), c.status) << c.name;
        EXPECT_NE(why.find(c.words), std::string::npos) << c.name << ": " << why;
    }
}

// Payloads with a good checksum whose records break a rule of the layout.
TEST(ReplayFile, HostileRecordsAreRefused) {
    // Each case states the frame count, column count and claimed size that file_around writes
    // around its payload. The case name says which layout rule the payload breaks, and only the
    // first case follows every rule.
    const struct {
        const char* name;
        std::vector<uint8_t> payload;
        uint32_t frames;
        int fields;
        uint32_t claimed_size;
        ReplayStatus status;
    } cases[] = {
        {"well formed: 2 equal rows, one change, 1 hash", {2, 2, 4, 0, 1, 3, 1, 2, 3, 4, 5, 6, 7, 8}, 3, 2,
         UINT32_MAX, replay_ok},
        {"more repeats than frames", {4, 0}, 3, 1, UINT32_MAX, replay_damaged},
        {"fewer frames than the header's", {1, 0}, 3, 1, UINT32_MAX, replay_damaged},
        {"a change of no column", {0, 0, 0, 0}, 1, 1, UINT32_MAX, replay_damaged},
        {"a change of a column past the row", {0, 4, 2, 0, 0}, 1, 2, UINT32_MAX, replay_damaged},
        {"a change wider than 32 bits", {0, 1, 0x80, 0x80, 0x80, 0x80, 0x10, 0, 0}, 1, 1, UINT32_MAX,
         replay_damaged},
        {"a number that never ends", {0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80}, 1, 1,
         UINT32_MAX, replay_damaged},
        {"no hash count", {1}, 1, 1, UINT32_MAX, replay_damaged},
        {"a hash past the last frame", {1, 1, 2, 1, 2, 3, 4, 5, 6, 7, 8}, 1, 1, UINT32_MAX, replay_damaged},
        {"two hashes at one frame", {1, 2, 1, 1, 2, 3, 4, 5, 6, 7, 8, 0, 1, 2, 3, 4, 5, 6, 7, 8}, 1, 1, UINT32_MAX,
         replay_damaged},
        {"a hash count beyond the bytes", {1, 0x7f}, 1, 1, UINT32_MAX, replay_damaged},
        {"a hash cut short", {1, 1, 0, 1, 2, 3}, 1, 1, UINT32_MAX, replay_damaged},
        {"bytes after the hashes", {1, 0, 9}, 1, 1, UINT32_MAX, replay_damaged},
        {"inflates to more than it says", {1, 0, 0, 0}, 1, 1, 2, replay_damaged},
        {"inflates to less than it says", {1, 0}, 1, 1, 4, replay_damaged},
        {"claims more than the payload bound", {1, 0}, 1, 1, uint32_t(replay_payload_limit + 1), replay_too_large},
        {"more frames than the bound", {0, 0}, replay_frame_limit + 1, 1, UINT32_MAX, replay_too_large},
        {"no columns", {1, 0}, 1, 0, UINT32_MAX, replay_damaged},
        {"too many columns", {1, 0}, 1, replay_max_fields + 1, UINT32_MAX, replay_damaged},
        {"nothing at all", {}, 0, 1, UINT32_MAX, replay_damaged},
    };
    // Each payload is wrapped with a matching checksum, so the status comes from the records and
    // the size fields alone.
    for (const auto& c : cases) {
        Replay replay;
        std::string why;
        EXPECT_EQ(decode(file_around(c.payload, c.frames, c.fields, c.claimed_size), &replay, &why), c.status)
            << c.name << ": " << why;
    }
    // The well-formed one reads as its bytes say.
    Replay replay;
    // The default claimed size is the true one, as in the case table.
    ASSERT_EQ(decode(file_around(cases[0].payload, 3, 2), &replay), replay_ok);
    const std::vector<std::vector<int32_t>> expected = {{0, 0}, {0, 0}, {0, 2}};
    EXPECT_EQ(all_frames(replay), expected);
    ASSERT_EQ(replay.checkpoints.size(), 1u);
    EXPECT_EQ(replay.checkpoints[0].frame, 3u);
    // The hash bytes 1 to 8 are read least significant first, giving 0x0807060504030201 at frame
    // 3, the frame after the last row.
    EXPECT_EQ(replay.checkpoints[0].hash, 0x0807060504030201ull);
}

TEST(ReplayFile, ReadingAFileGivesOneLineNamingIt) {
    test_support::TempDir dir;
    ASSERT_TRUE(dir.ok());
    ReplayRecorder r;
    replay_begin(&r, sample_header(1));
    const int32_t row[1] = {1};
    replay_add_frame(&r, row);
    const std::vector<uint8_t> good = encode(r);
    ASSERT_TRUE(test_support::write_file(dir / "good.g2r", good));
    std::vector<uint8_t> bad = good;
    // Flipping the last byte keeps the file at its full length, so it is reported as damaged by
    // the checksum rather than as cut short.
    bad[bad.size() - 1] ^= 1;
    ASSERT_TRUE(test_support::write_file(dir / "bad.g2r", bad));

    const struct {
        std::string path;
        ReplayStatus status;
        const char* words;
    } cases[] = {
        {dir / "good.g2r", replay_ok, ""},
        {dir / "bad.g2r", replay_damaged, " is damaged (checksum does not match)"},
        {dir / "missing.g2r", replay_unreadable, " cannot be read: "},
        {dir.path, replay_unreadable, " cannot be read: not a regular file"},
    };
    for (const auto& c : cases) {
        Replay replay;
        char message[512];
        // The cases cover a good file, a damaged one, a path that does not exist, and a directory,
        // which exists but is not a regular file.
        EXPECT_EQ(replay_read_file(c.path.c_str(), &replay, message, sizeof message), c.status) << c.path;
        const std::string line = message;
        // The message is always a single line, and on success it is empty.
        EXPECT_EQ(line.find('\n'), std::string::npos);
        if (c.status == replay_ok) {
            EXPECT_EQ(line, "");
        } else {
            // rfind with position 0 succeeds only when the line starts with "Replay " followed by
            // the path, so every error names the file it came from.
            EXPECT_EQ(line.rfind("Replay " + c.path, 0), 0u) << line;
            EXPECT_NE(line.find(c.words), std::string::npos) << line;
        }
    }
}

// Equal bytes must give equal hashes, while a changed byte or a shorter length must give a
// different one; the last check shows that the length counts, not just the bytes.
TEST(ReplayFile, WorldHashTellsFilesApart) {
    const uint8_t a[] = {1, 2, 3};
    const uint8_t b[] = {1, 2, 4};
    EXPECT_EQ(replay_hash_bytes(a, 3), replay_hash_bytes(a, 3));
    EXPECT_NE(replay_hash_bytes(a, 3), replay_hash_bytes(b, 3));
    EXPECT_NE(replay_hash_bytes(a, 2), replay_hash_bytes(a, 3));
}

}  // namespace
