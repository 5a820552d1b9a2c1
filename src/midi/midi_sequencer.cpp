// MIDI sequencer: FM music start-up, tick timing, track stepping, event dispatch and looping.
#include <cstdio>
#include <cstring>

#include "base/log.h"
#include "fm/fm_chip.h"
#include "midi/midi.h"

Sequencer sequencer;
uint8_t fm_registers[512];

static const MidiChannel channel_reset_values = {0, 127, 64, 8192, 256, 0, 0};

void fm_music_write(int reg, int value) {
    fm_registers[reg & 0x1FF] = uint8_t(value);
    if (sequencer.ready) fm_write(reg & 0x1FF, value & 0xFF);
}

int fm_music_init(int rate) {
    Sequencer& s = sequencer;
    s.sample_rate = rate;
    s.samples_per_tick = rate / 60;
    s.frames_since_tick = 0;
    s.tick_length = rate;  // sixty ticks a second until a song sets a tempo
    s.tick_unit = 60;
    s.tick_carry = 0;
    s.tick_frames = s.samples_per_tick;
    memset(fm_registers, 0, sizeof fm_registers);
    s.chip = fm_chip_create(1, FM_CHIP_CLOCK, rate);
    if (s.chip < 0) {
        s.ready = 0;
        return 0;
    }
    fm_chip_reset(s.chip);
    s.ready = 1;
    fm_music_write(0x105, 1);  // 18-channel mode
    return 1;
}

void fm_music_shutdown() {
    midi_stop();
    fm_chip_destroy();
    sequencer.ready = 0;
}

void midi_stop() {
    sequencer.playing = 0;
    midi_reset_channels();
}

void midi_reset_channels() {
    for (MidiChannel& ch : sequencer.channels) ch = channel_reset_values;
    fm_reset_voices();
}

void midi_set_tempo(int32_t tempo) {
    Sequencer& s = sequencer;
    if (tempo <= 0) return;  // a tempo of 0 would divide by zero; it is ignored
    s.tempo = tempo;
    int64_t beats_per_minute = 60000000 / tempo;
    int64_t ticks = int64_t(s.division) * beats_per_minute / 60;
    s.ticks_per_second = ticks > 0x7FFFFFFF ? 0x7FFFFFFF : int32_t(ticks);
    // Frames per tick exactly: rate * tempo / (division * 1,000,000); one tick a second when the
    // file gives no division.
    const int64_t length = s.division == 0 ? s.sample_rate : int64_t(s.sample_rate) * tempo;
    const int64_t unit = s.division == 0 ? 1 : int64_t(s.division) * 1000000;
    if (unit != s.tick_unit) s.tick_carry = 0;  // a leftover in other units would mean nothing
    s.tick_length = length;
    s.tick_unit = unit;
    s.samples_per_tick = int(length / unit);
}

// The length of the next tick: its whole frames, the fraction carried on; at least one frame.
static int next_tick_frames() {
    Sequencer& s = sequencer;
    const int64_t total = s.tick_carry + s.tick_length;
    s.tick_carry = total % s.tick_unit;
    const int64_t frames = total / s.tick_unit;
    return frames < 1 ? 1 : frames > 0x7FFFFFFF ? 0x7FFFFFFF : int(frames);
}

void fm_render(uint8_t* stream, int len) {
    Sequencer& s = sequencer;
    if (!s.ready || !s.playing || stream == nullptr || len < 4) return;
    int16_t* out = reinterpret_cast<int16_t*>(stream);
    int frames = len / 4;
    int done = 0;
    while (done < frames) {
        if (s.frames_since_tick >= s.tick_frames) {
            midi_tick();
            s.frames_since_tick = 0;
            s.tick_frames = next_tick_frames();  // after the tick: a tempo event in it counts
        }
        // Render the run of frames up to the next tick in one go.
        int run = s.tick_frames - s.frames_since_tick;
        if (run < 1) run = 1;
        if (run > frames - done) run = frames - done;
        fm_chip_render(s.chip, out + 2 * done, run);
        s.frames_since_tick += run;
        done += run;
    }
}

void fm_gain_stage(uint8_t* stream, int len) {
    int16_t* samples = reinterpret_cast<int16_t*>(stream);
    for (int i = 0; i < len / 2; ++i) {
        int32_t v = int32_t(samples[i]) * 4;
        samples[i] = int16_t(v < -32768 ? -32768 : v > 32767 ? 32767 : v);
    }
}

static bool all_tracks_ended() {
    for (int i = 0; i < sequencer.track_count; ++i)
        if (!sequencer.tracks[i].ended) return false;
    return true;
}

// The song is over: it starts again from its first event with fresh channels. Voices are keyed
// off but not silenced, so the last notes' release tails ring on into the first bar as they would
// if the song simply went on.
static void restart_song() {
    Sequencer& s = sequencer;
    for (MidiChannel& ch : s.channels) ch = channel_reset_values;
    fm_release_voices();
    for (int k = 0; k < s.track_count; ++k) {
        MidiTrack& t = s.tracks[k];
        t.cursor = t.start;
        t.delay = 0;
        t.running_status = 0;
        t.ended = 0;
    }
    ++s.restarts;
}

void midi_tick() {
    Sequencer& s = sequencer;
    if (!s.playing || s.track_count <= 0) return;
    for (int i = 0; i < s.track_count; ++i)
        if (!s.tracks[i].ended) midi_step_track(i);
    if (!all_tracks_ended()) return;
    // The next pass begins in the tick where this one ends: its first events sound exactly one
    // song's length after the first pass's, with no tick lost at the join.
    restart_song();
    for (int i = 0; i < s.track_count; ++i)
        if (!s.tracks[i].ended) midi_step_track(i);
}

void midi_step_track(int t) {
    MidiTrack& track = sequencer.tracks[t];
    if (track.cursor == track.start) {
        track.delay = read_vlq(track);
        if (track.ended) return;
    }
    // Every pass reads at least one byte or ends the track, so this loop always finishes.
    for (;;) {
        if (track.delay > 0) {
            --track.delay;
            return;
        }
        midi_dispatch_event(t);
        if (track.ended) return;
        track.delay = read_vlq(track);
        if (track.ended) return;
    }
}

// Moves the cursor past n bytes; a track too short for them ends at its last byte.
static bool skip_bytes(MidiTrack& track, uint32_t n) {
    if (track.end - track.cursor < n) {
        track.cursor = track.end;
        track.ended = 1;
        return false;
    }
    track.cursor += n;
    return true;
}

static void control_change(int c, int controller, int v) {
    MidiChannel& ch = sequencer.channels[c];
    switch (controller) {
    case 6:
        if (ch.rpn_lsb == 0 && ch.rpn_msb == 0) ch.bend_range = uint16_t(v * 128 + (ch.bend_range & 0x7F));
        break;
    case 38:
        if (ch.rpn_lsb == 0 && ch.rpn_msb == 0) ch.bend_range = uint16_t((ch.bend_range & 0x3F80) + v);
        break;
    case 7:
        ch.volume = uint8_t(v);
        fm_channel_volume(c, v);
        break;
    case 10:
        ch.pan = uint8_t(v);
        fm_channel_pan(c);
        break;
    case 100: ch.rpn_lsb = uint8_t(v); break;
    case 101: ch.rpn_msb = uint8_t(v); break;
    case 120: log_line_later("ALL SOUNDS OFF\n"); break;
    case 121: log_line_later("RESET ALL CONTROLLERS\n"); break;
    case 123: log_line_later("ALL NOTES OFF\n"); break;
    default: break;
    }
}

// The song's own instruments, rhythm switches and bend ranges (identifier 00 00 3F).
static void sequencer_specific(const uint8_t* d, uint32_t len) {
    if (len < 3 || d[0] != 0x00 || d[1] != 0x00 || d[2] != 0x3F) return;
    Sequencer& s = sequencer;
    if (s.instrument_mode != INSTRUMENTS_FILE) {
        s.instrument_mode = INSTRUMENTS_FILE;
        fm_set_rhythm(0);
    }
    if (len < 6) return;
    switch (d[4]) {
    case 1:
        if (len >= 34) fm_file_instrument(d[5], d + 6);
        break;
    case 2: fm_set_rhythm(d[5] & 1); break;
    case 3:
        for (MidiChannel& ch : s.channels) ch.bend_range = uint16_t(d[5] * 128);
        break;
    default: break;
    }
}

static void meta_event(int t) {
    MidiTrack& track = sequencer.tracks[t];
    const uint8_t* data = sequencer.data;
    if (track.cursor >= track.end) {
        track.ended = 1;
        return;
    }
    uint8_t type = data[track.cursor++];
    uint32_t len = read_vlq(track);
    if (track.ended) return;
    if (type == 0x2F) {
        track.ended = 1;
        return;
    }
    if (track.end - track.cursor < len) {
        // The event's data run past the track: the track ends here.
        track.cursor = track.end;
        track.ended = 1;
        return;
    }
    const uint8_t* d = data + track.cursor;
    if (type == 0x51 && len >= 3) midi_set_tempo(int32_t((d[0] << 16) | (d[1] << 8) | d[2]));
    if (type == 0x7F) sequencer_specific(d, len);
    track.cursor += len;
}

void midi_dispatch_event(int t) {
    MidiTrack& track = sequencer.tracks[t];
    const uint8_t* data = sequencer.data;
    if (track.cursor >= track.end) {
        track.ended = 1;
        return;
    }
    uint8_t status;
    if (data[track.cursor] & 0x80) {
        status = data[track.cursor++];
        track.running_status = status;
    } else {
        status = track.running_status;
    }
    if (status < 0x80 || status == 0xF9 || status == 0xFE) {
        log_line_later("SYSEX unhandled message 0x%x, Track: %i\n", status, t);
        skip_bytes(track, 1);
        return;
    }
    const int c = status & 0x0F;
    const uint8_t* d = data + track.cursor;
    // Data bytes are seven bits; a stray high bit must not index past the tables.
    switch (status & 0xF0) {
    case 0x80:
        if (skip_bytes(track, 2)) fm_note_off(c, d[0] & 0x7F);
        return;
    case 0x90:
        if (skip_bytes(track, 2)) fm_note_on(c, d[0] & 0x7F, d[1] & 0x7F);
        return;
    case 0xA0: skip_bytes(track, 2); return;
    case 0xB0:
        if (skip_bytes(track, 2)) control_change(c, d[0] & 0x7F, d[1] & 0x7F);
        return;
    case 0xC0:
        if (skip_bytes(track, 1)) sequencer.channels[c].program = d[0] & 0x7F;
        return;
    case 0xD0: skip_bytes(track, 1); return;
    case 0xE0:
        if (skip_bytes(track, 2)) {
            sequencer.channels[c].pitch_bend = uint16_t((d[0] & 0x7F) + 128 * (d[1] & 0x7F));
            fm_channel_bend(c);
        }
        return;
    default: break;
    }
    switch (status) {
    case 0xF0:
    case 0xF7: {
        // System exclusive: everything up to and including the next 0xF7.
        const uint8_t* stop = static_cast<const uint8_t*>(memchr(data + track.cursor, 0xF7, track.end - track.cursor));
        if (stop == nullptr) {
            track.cursor = track.end;
            track.ended = 1;
        } else {
            track.cursor = uint32_t(stop - data) + 1;
        }
        return;
    }
    case 0xF2: skip_bytes(track, 2); return;
    case 0xF3: skip_bytes(track, 1); return;
    case 0xF6:
    case 0xF8:
    case 0xFA:
    case 0xFB:
    case 0xFC: track.ended = 1; return;
    case 0xFF: meta_event(t); return;
    default: return;  // 0xF1, 0xF4, 0xF5, 0xFD carry no data
    }
}
