// Which bank programs a song chooses: read from its program changes, for naming its parts.
#include <cstring>

#include "midi/midi.h"

namespace {

uint32_t be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

// A variable-length number at `p` (at most four bytes, never past `end`).
uint32_t vlq(const uint8_t* data, size_t& p, size_t end) {
    uint32_t v = 0;
    for (int i = 0; i < 4 && p < end; ++i) {
        const uint8_t b = data[p++];
        v = v << 7 | (b & 0x7F);
        if (!(b & 0x80)) break;
    }
    return v;
}

}  // namespace

bool midi_song_programs(const uint8_t* data, size_t size, SongPrograms* out) {
    *out = SongPrograms{};
    if (data == nullptr || size < 14 || std::memcmp(data, "MThd", 4) != 0) return false;
    size_t pos = 8 + size_t(be32(data + 4));
    while (pos + 8 <= size) {
        const uint32_t len = be32(data + pos + 4);
        const bool track = std::memcmp(data + pos, "MTrk", 4) == 0;
        size_t p = pos + 8;
        const size_t end = len > size - p ? size : p + len;
        pos = end;
        if (!track) continue;
        uint8_t status = 0;
        while (p < end) {
            vlq(data, p, end);  // delta time
            if (p >= end) break;
            uint8_t s = data[p];
            if (s & 0x80) ++p;
            else if (status == 0) break;  // running status with nothing to run on
            else s = status;
            if (s == 0xFF || s == 0xF0 || s == 0xF7) {
                uint8_t type = 0;
                if (s == 0xFF && p < end) type = data[p++];
                const uint32_t n = vlq(data, p, end);
                // The song's own instruments come as sequencer-specific events 00 00 3F.
                if (s == 0xFF && type == 0x7F && n >= 3 && p + 3 <= end && data[p] == 0 && data[p + 1] == 0 &&
                    data[p + 2] == 0x3F)
                    out->own_instruments = true;
                p = n > end - p ? end : p + n;
                continue;
            }
            status = s;
            const int kind = s & 0xF0;
            if (kind == 0xC0 && p < end && (s & 0x0F) != 9) {
                const uint8_t program = data[p] & 0x7F;
                bool known = false;
                for (int i = 0; i < out->count; ++i) known = known || out->program[i] == program;
                if (!known && out->count < 16) out->program[out->count++] = program;
            }
            p += (kind == 0xC0 || kind == 0xD0) ? 1 : 2;
        }
    }
    return true;
}
