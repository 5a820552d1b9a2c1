// Replay files: writing and reading the header, the frame records (changes from the row before,
// runs of equal rows counted) and the state hashes, deflated by zlib and closed by a CRC-32.
//
// Layout, little-endian throughout:
//   "G2RP", format u16, field count u8, player count u8, mode i32, area i32, stage i32, flags u32,
//   seed u32, start second i64, world hash u64, frame count u32, inflated size u32, deflated size u32,
//   game version (length u8, bytes), world name (length u8, bytes), the deflated payload, and the
//   CRC-32 of every byte before it.
// Payload: the frame records, then the state hashes.
//   frames:  repeat (mask change... repeat)*  where repeat counts rows equal to the one before
//            (unsigned LEB128), mask has a bit per column that changed, and each change is the
//            difference from the old value (zigzag LEB128, wrapping at 32 bits). The row before the
//            first is all zeros. The records end once frame count rows are told.
//   hashes:  count, then per hash the frame (the first absolute, then the step from the one before,
//            never 0) and the hash as 8 bytes.
#include "base/replay_file.h"

#include <zlib.h>

#include <cstdio>
#include <cstring>

#include "base/file_io.h"

namespace {

constexpr uint8_t magic[4] = {'G', '2', 'R', 'P'};
constexpr size_t fixed_header_size = 56;
constexpr size_t crc_size = 4;

void put_u8(std::vector<uint8_t>* out, uint32_t v) { out->push_back(static_cast<uint8_t>(v)); }
void put_le(std::vector<uint8_t>* out, uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out->push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void put_varint(std::vector<uint8_t>* out, uint64_t v) {
    while (v >= 0x80) {
        out->push_back(static_cast<uint8_t>(v | 0x80));
        v >>= 7;
    }
    out->push_back(static_cast<uint8_t>(v));
}
uint32_t zigzag(int32_t v) { return (static_cast<uint32_t>(v) << 1) ^ static_cast<uint32_t>(v >> 31); }
int32_t unzigzag(uint32_t v) { return static_cast<int32_t>((v >> 1) ^ (0u - (v & 1))); }

uint64_t get_le(const uint8_t* p, int bytes) {
    uint64_t v = 0;
    for (int i = 0; i < bytes; ++i) v |= static_cast<uint64_t>(p[i]) << (8 * i);
    return v;
}

// An unsigned LEB128 number of at most 64 bits from [*pos, end); false when it runs off the end or over.
bool get_varint(const uint8_t* data, size_t end, size_t* pos, uint64_t* value) {
    uint64_t v = 0;
    for (int shift = 0; shift < 64; shift += 7) {
        if (*pos >= end) return false;
        const uint8_t b = data[(*pos)++];
        if (shift == 63 && (b & 0x7e)) return false;
        v |= static_cast<uint64_t>(b & 0x7f) << shift;
        if (!(b & 0x80)) {
            *value = v;
            return true;
        }
    }
    return false;
}

// A text of the header: bounded, no zero or control bytes.
void put_text(std::vector<uint8_t>* out, const char* text) {
    size_t n = 0;
    while (n < replay_text_size - 1 && text[n]) ++n;
    put_u8(out, static_cast<uint32_t>(n));
    for (size_t i = 0; i < n; ++i) {
        const uint8_t c = static_cast<uint8_t>(text[i]);
        out->push_back(c < 32 || c == 127 ? '?' : c);
    }
}

bool get_text(const uint8_t* data, size_t size, size_t* pos, char* out) {
    if (*pos >= size) return false;
    const size_t n = data[(*pos)++];
    if (n >= replay_text_size || n > size - *pos) return false;
    for (size_t i = 0; i < n; ++i) {
        const uint8_t c = data[*pos + i];
        if (c < 32 || c == 127) return false;
        out[i] = static_cast<char>(c);
    }
    out[n] = 0;
    *pos += n;
    return true;
}

void say(char* why, size_t why_size, const char* text) {
    if (why && why_size) std::snprintf(why, why_size, "%s", text);
}

// The count of equal rows that comes after every changed row (and first of all).
bool read_repeat(const Replay& replay, ReplayCursor* c) {
    uint64_t n = 0;
    if (!get_varint(replay.payload.data(), replay.frames_end, &c->pos, &n)) return false;
    if (n > replay.header.frame_count - c->frame) return false;
    c->repeats_left = static_cast<uint32_t>(n);
    c->change_next = c->frame + n < replay.header.frame_count;
    return true;
}

// A changed row: its mask and changes, then the repeat count after it.
bool read_change(const Replay& replay, ReplayCursor* c) {
    const uint8_t* data = replay.payload.data();
    const int fields = replay.header.field_count;
    uint64_t mask = 0;
    if (!get_varint(data, replay.frames_end, &c->pos, &mask)) return false;
    if (mask == 0 || (mask >> fields) != 0) return false;
    for (int i = 0; i < fields; ++i) {
        if (!(mask & (uint64_t(1) << i))) continue;
        uint64_t d = 0;
        if (!get_varint(data, replay.frames_end, &c->pos, &d) || d > 0xffffffffull) return false;
        const uint32_t sum = static_cast<uint32_t>(c->fields[i]) + static_cast<uint32_t>(unzigzag(static_cast<uint32_t>(d)));
        c->fields[i] = static_cast<int32_t>(sum);
    }
    c->frame += 1;
    return read_repeat(replay, c);
}

}  // namespace

uint64_t replay_hash_bytes(const uint8_t* data, size_t size) {
    uint64_t h = 0xcbf29ce484222325ull;
    for (size_t i = 0; i < size; ++i) {
        h ^= data[i];
        h *= 0x100000001b3ull;
    }
    return h;
}

void replay_begin(ReplayRecorder* r, const ReplayHeader& header) {
    r->header = header;
    r->header.frame_count = 0;
    if (r->header.field_count < 1) r->header.field_count = 1;
    if (r->header.field_count > replay_max_fields) r->header.field_count = replay_max_fields;
    r->frames.clear();
    r->checkpoints.clear();
    // About an hour of play with a change every few frames.
    r->frames.reserve(64 * 1024);
    r->checkpoints.reserve(8 * 1024);
    std::memset(r->previous, 0, sizeof r->previous);
    r->pending_repeats = 0;
    r->checkpoint_count = 0;
    r->last_checkpoint_frame = 0;
    r->full = false;
}

bool replay_add_frame(ReplayRecorder* r, const int32_t* fields) {
    if (r->full || r->header.frame_count >= replay_frame_limit) {
        r->full = true;
        return false;
    }
    const int n = r->header.field_count;
    uint32_t mask = 0;
    for (int i = 0; i < n; ++i)
        if (fields[i] != r->previous[i]) mask |= 1u << i;
    if (mask == 0) {
        r->pending_repeats += 1;
    } else {
        put_varint(&r->frames, r->pending_repeats);
        put_varint(&r->frames, mask);
        for (int i = 0; i < n; ++i) {
            if (!(mask & (1u << i))) continue;
            const uint32_t diff = static_cast<uint32_t>(fields[i]) - static_cast<uint32_t>(r->previous[i]);
            put_varint(&r->frames, zigzag(static_cast<int32_t>(diff)));
            r->previous[i] = fields[i];
        }
        r->pending_repeats = 0;
    }
    r->header.frame_count += 1;
    return true;
}

void replay_add_checkpoint(ReplayRecorder* r, uint64_t hash) {
    const uint32_t frame = r->header.frame_count;
    if (r->checkpoint_count >= replay_checkpoint_limit) return;
    if (r->checkpoint_count > 0 && frame == r->last_checkpoint_frame) return;
    put_varint(&r->checkpoints, r->checkpoint_count == 0 ? frame : frame - r->last_checkpoint_frame);
    put_le(&r->checkpoints, hash, 8);
    r->checkpoint_count += 1;
    r->last_checkpoint_frame = frame;
}

bool replay_encode(const ReplayRecorder& r, std::vector<uint8_t>* out) {
    std::vector<uint8_t> payload;
    payload.reserve(r.frames.size() + r.checkpoints.size() + 16);
    payload.insert(payload.end(), r.frames.begin(), r.frames.end());
    put_varint(&payload, r.pending_repeats);
    put_varint(&payload, r.checkpoint_count);
    payload.insert(payload.end(), r.checkpoints.begin(), r.checkpoints.end());
    if (payload.size() > replay_payload_limit) return false;

    uLongf packed_size = compressBound(static_cast<uLong>(payload.size()));
    std::vector<uint8_t> packed(packed_size);
    if (compress2(packed.data(), &packed_size, payload.data(), static_cast<uLong>(payload.size()), 9) != Z_OK)
        return false;

    const ReplayHeader& h = r.header;
    out->clear();
    out->reserve(fixed_header_size + 2 * replay_text_size + packed_size + crc_size);
    for (uint8_t b : magic) out->push_back(b);
    put_le(out, replay_format_version, 2);
    put_u8(out, static_cast<uint32_t>(h.field_count));
    put_u8(out, static_cast<uint32_t>(h.player_count));
    put_le(out, static_cast<uint32_t>(h.mode), 4);
    put_le(out, static_cast<uint32_t>(h.area), 4);
    put_le(out, static_cast<uint32_t>(h.stage), 4);
    put_le(out, h.flags, 4);
    put_le(out, h.seed, 4);
    put_le(out, static_cast<uint64_t>(h.start_seconds), 8);
    put_le(out, h.world_hash, 8);
    put_le(out, h.frame_count, 4);
    put_le(out, payload.size(), 4);
    put_le(out, packed_size, 4);
    put_text(out, h.game_version);
    put_text(out, h.world_name);
    out->insert(out->end(), packed.begin(), packed.begin() + static_cast<long>(packed_size));
    const uint32_t crc = static_cast<uint32_t>(crc32(0L, out->data(), static_cast<uInt>(out->size())));
    put_le(out, crc, 4);
    return out->size() <= replay_file_limit;
}

ReplayStatus replay_decode(const uint8_t* data, size_t size, Replay* replay, char* why, size_t why_size) {
    *replay = Replay{};
    auto fail = [&](ReplayStatus status, const char* text) {
        *replay = Replay{};
        say(why, why_size, text);
        return status;
    };
    if (size > replay_file_limit) return fail(replay_too_large, "larger than 2 MiB");
    if (size < sizeof magic || std::memcmp(data, magic, sizeof magic) != 0)
        return fail(replay_not_replay, "not a replay file");
    if (size < 6) return fail(replay_truncated, "cut short in its header");
    const uint32_t format = static_cast<uint32_t>(get_le(data + 4, 2));
    if (format != replay_format_version) {
        char text[96];
        std::snprintf(text, sizeof text, "a replay of format %u; this game reads format %u", format,
                      replay_format_version);
        return fail(replay_unknown_format, text);
    }
    if (size < fixed_header_size + 2 + crc_size) return fail(replay_truncated, "cut short in its header");

    ReplayHeader& h = replay->header;
    h.field_count = data[6];
    h.player_count = data[7];
    h.mode = static_cast<int32_t>(get_le(data + 8, 4));
    h.area = static_cast<int32_t>(get_le(data + 12, 4));
    h.stage = static_cast<int32_t>(get_le(data + 16, 4));
    h.flags = static_cast<uint32_t>(get_le(data + 20, 4));
    h.seed = static_cast<uint32_t>(get_le(data + 24, 4));
    h.start_seconds = static_cast<int64_t>(get_le(data + 28, 8));
    h.world_hash = get_le(data + 36, 8);
    h.frame_count = static_cast<uint32_t>(get_le(data + 44, 4));
    const uint32_t payload_size = static_cast<uint32_t>(get_le(data + 48, 4));
    const uint32_t packed_size = static_cast<uint32_t>(get_le(data + 52, 4));
    size_t pos = fixed_header_size;  // the texts follow the sizes
    if (!get_text(data, size - crc_size, &pos, h.game_version) || !get_text(data, size - crc_size, &pos, h.world_name)) {
        // A text running past the end is a cut file; a text with control bytes a damaged one.
        return fail(pos >= size - crc_size ? replay_truncated : replay_damaged, "its header is cut short or damaged");
    }
    if (packed_size > size - crc_size - pos) return fail(replay_truncated, "cut short");
    if (packed_size < size - crc_size - pos) return fail(replay_damaged, "bytes after its end");
    const uint32_t stored_crc = static_cast<uint32_t>(get_le(data + size - crc_size, 4));
    if (static_cast<uint32_t>(crc32(0L, data, static_cast<uInt>(size - crc_size))) != stored_crc)
        return fail(replay_damaged, "checksum does not match");
    if (h.field_count < 1 || h.field_count > replay_max_fields) return fail(replay_damaged, "bad frame width");
    if (h.frame_count > replay_frame_limit) return fail(replay_too_large, "too many frames");
    if (payload_size > replay_payload_limit) return fail(replay_too_large, "too many frame records");
    // The records always end with a count or two: an empty payload is never written.
    if (payload_size == 0) return fail(replay_damaged, "its frame records are missing");

    // Inflate into exactly the size the header gives; a stream that wants more or gives less is wrong.
    replay->payload.resize(payload_size);
    uLongf got = payload_size;
    uLong used = packed_size;
    const int z = uncompress2(replay->payload.data(), &got, data + pos, &used);
    if (z != Z_OK || got != payload_size || used != packed_size)
        return fail(replay_damaged, "its compressed frames are damaged");

    return replay_check_records(replay, why, why_size);
}

ReplayStatus replay_check_records(Replay* replay, char* why, size_t why_size) {
    auto fail = [&](const char* text) {
        *replay = Replay{};
        say(why, why_size, text);
        return replay_damaged;
    };
    const ReplayHeader& h = replay->header;
    if (h.field_count < 1 || h.field_count > replay_max_fields || h.frame_count > replay_frame_limit)
        return fail("bad frame layout");
    replay->checkpoints.clear();
    // Every frame record, then every hash, checked once here so that playing never meets a bad one.
    replay->frames_end = replay->payload.size();
    ReplayCursor c;
    replay_start(*replay, &c);
    bool good = c.pos != 0;
    while (good && c.change_next) {
        c.frame += c.repeats_left;
        c.repeats_left = 0;
        good = read_change(*replay, &c);
    }
    if (good) c.frame += c.repeats_left;
    if (!good || c.frame != h.frame_count) return fail("its frame records are damaged");
    replay->frames_end = c.pos;

    const uint8_t* p = replay->payload.data();
    const size_t end = replay->payload.size();
    size_t at = c.pos;
    uint64_t count = 0;
    if (!get_varint(p, end, &at, &count)) return fail("its state hashes are damaged");
    if (count > replay_checkpoint_limit || count > uint64_t(h.frame_count) + 1 || count > (end - at) / 9)
        return fail("its state hashes are damaged");
    replay->checkpoints.reserve(static_cast<size_t>(count));
    uint64_t frame = 0;
    for (uint64_t i = 0; i < count; ++i) {
        uint64_t step = 0;
        if (!get_varint(p, end, &at, &step) || (i > 0 && step == 0) || step > h.frame_count - frame || end - at < 8)
            return fail("its state hashes are damaged");
        frame += step;
        replay->checkpoints.push_back(ReplayCheckpoint{static_cast<uint32_t>(frame), get_le(p + at, 8)});
        at += 8;
    }
    if (at != end) return fail("bytes after its state hashes");
    say(why, why_size, "");
    return replay_ok;
}

ReplayStatus replay_read_file(const char* path, Replay* replay, char* message, size_t message_size) {
    *replay = Replay{};
    std::vector<uint8_t> bytes;
    const FileResult read = read_file_bytes(path, replay_file_limit, &bytes);
    if (read.status != file_ok) {
        char problem[128];
        file_problem(read, replay_file_limit, problem, sizeof problem);
        if (message && message_size) std::snprintf(message, message_size, "Replay %s cannot be read: %s", path, problem);
        return read.status == file_too_large ? replay_too_large : replay_unreadable;
    }
    char why[128];
    const ReplayStatus status = replay_decode(bytes.data(), bytes.size(), replay, why, sizeof why);
    if (!message || !message_size) return status;
    switch (status) {
    case replay_ok: message[0] = 0; break;
    case replay_not_replay: std::snprintf(message, message_size, "Replay %s is not a replay file", path); break;
    case replay_unknown_format: std::snprintf(message, message_size, "Replay %s is %s", path, why); break;
    case replay_truncated: std::snprintf(message, message_size, "Replay %s is truncated (%s)", path, why); break;
    case replay_too_large: std::snprintf(message, message_size, "Replay %s is too large (%s)", path, why); break;
    default: std::snprintf(message, message_size, "Replay %s is damaged (%s)", path, why); break;
    }
    return status;
}

void replay_start(const Replay& replay, ReplayCursor* c) {
    *c = ReplayCursor{};
    if (replay.payload.empty()) return;
    if (!read_repeat(replay, c)) *c = ReplayCursor{};
}

bool replay_next_frame(const Replay& replay, ReplayCursor* c, int32_t* fields) {
    if (c->frame >= replay.header.frame_count) return false;
    if (c->repeats_left > 0) {
        c->repeats_left -= 1;
        c->frame += 1;
    } else if (!c->change_next || !read_change(replay, c)) {
        c->frame = replay.header.frame_count;  // cannot happen after replay_decode; ends the walk
        return false;
    }
    std::memcpy(fields, c->fields, sizeof(int32_t) * static_cast<size_t>(replay.header.field_count));
    return true;
}
