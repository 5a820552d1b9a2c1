// MIDI file reader: header checks, the track table and variable-length quantities.
#include <cstdio>
#include <cstring>

#include "base/log.h"
#include "midi/midi.h"

static uint32_t read_be32(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

static uint16_t read_be16(const uint8_t* p) { return uint16_t((p[0] << 8) | p[1]); }

int midi_play(const uint8_t* data, size_t size) {
    Sequencer& s = sequencer;
    if (s.playing) {
        s.playing = 0;
        midi_reset_channels();
    }
    if (data == nullptr || size < 4 || memcmp(data, "MThd", 4) != 0) return 0;

    s.instrument_mode = INSTRUMENTS_BANK;
    fm_set_rhythm(1);
    fm_rhythm_defaults();
    memset(s.tracks, 0, sizeof s.tracks);
    midi_reset_channels();
    // A header cut short cannot name a format, track count or division.
    if (size < 14) return 0;
    // Positions are 32-bit; anything past 4 GiB is out of reach and treated as the end.
    const uint32_t file_size = size > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(size);
    s.data = data;
    s.size = file_size;
    s.format = read_be16(data + 8);
    if (s.format > 1) return 0;
    int count = read_be16(data + 10);
    s.track_count = count > MAX_TRACKS ? MAX_TRACKS : count;
    s.division = read_be16(data + 12);
    s.restarts = 0;
    log_line("Midi type: %i\n", s.format);
    log_line("Number of tracks: %i\n", s.track_count);
    log_line("Delta ticks per quater note: %i\n", s.division);

    uint64_t pos = 14;
    for (int i = 0; i < s.track_count; ++i) {
        if (pos + 8 > file_size || memcmp(data + pos, "MTrk", 4) != 0) {
            log_line("Error reading MTrk, %i tracks will be played\n", i);
            s.track_count = i;
            break;
        }
        uint64_t start = pos + 8;
        uint64_t end = start + read_be32(data + pos + 4);
        MidiTrack& t = s.tracks[i];
        t.start = t.cursor = uint32_t(start);
        // A chunk that claims more bytes than the file holds ends with the file.
        t.end = uint32_t(end > file_size ? file_size : end);
        pos = end;
    }
    // A new song begins with a tick at its very first frame, with nothing carried from the last.
    s.tick_carry = 0;
    s.frames_since_tick = s.tick_frames = 1;
    s.playing = 1;
    return 1;
}

uint32_t read_vlq(MidiTrack& track) {
    uint32_t value = 0;
    for (;;) {
        if (track.cursor >= track.end) {
            // The quantity runs past the track's bytes: the track ends here.
            track.cursor = track.end;
            track.ended = 1;
            return value;
        }
        uint8_t byte = sequencer.data[track.cursor++];
        value = (value << 7) | (byte & 0x7F);
        if ((byte & 0x80) == 0) return value;
    }
}
