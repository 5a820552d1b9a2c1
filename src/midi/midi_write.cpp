// Building Standard MIDI Files in memory: big-endian chunks, variable-length quantities, events.
#include "midi/midi_write.h"

// Writes the low `bytes` bytes of value, most significant first: value 6 with bytes 2 gives 00 06.
static void put_be(MidiBytes& out, uint32_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) out.push_back(uint8_t(value >> (8 * i)));
}

// Splits the value into 7-bit groups, lowest first, then emits them highest first with bit 7 set
// on all but the last: 200 gives 0x81 0x48. A 32-bit value needs at most five groups; zero gives
// one byte 0x00.
void midi_put_vlq(MidiBytes& out, uint32_t value) {
    uint8_t groups[5];
    int n = 0;
    do {
        groups[n++] = value & 0x7F;
        value >>= 7;
    } while (value != 0);
    while (n > 1) out.push_back(uint8_t(groups[--n] | 0x80));
    out.push_back(groups[0]);
}

void midi_put_event(MidiBytes& track, uint32_t delta, std::initializer_list<uint8_t> bytes) {
    midi_put_vlq(track, delta);
    track.insert(track.end(), bytes.begin(), bytes.end());
}

void midi_put_tempo(MidiBytes& track, uint32_t delta, uint32_t tempo) {
    // Only the low 24 bits of tempo are written.
    midi_put_event(track, delta, {0xFF, 0x51, 0x03, uint8_t(tempo >> 16), uint8_t(tempo >> 8), uint8_t(tempo)});
}

void midi_put_end(MidiBytes& track, uint32_t delta) { midi_put_event(track, delta, {0xFF, 0x2F, 0x00}); }

MidiBytes midi_build_file(int format, int division, const std::vector<MidiBytes>& tracks) {
    // The header's own length is always 6: format, track count and division.
    MidiBytes out = {'M', 'T', 'h', 'd', 0, 0, 0, 6};
    put_be(out, uint32_t(format), 2);
    put_be(out, uint32_t(tracks.size()), 2);
    put_be(out, uint32_t(division), 2);
    for (const MidiBytes& t : tracks) {
        out.insert(out.end(), {'M', 'T', 'r', 'k'});
        put_be(out, uint32_t(t.size()), 4);
        out.insert(out.end(), t.begin(), t.end());
    }
    return out;
}
