// Song finishing for the game's music: loop ends on the bar, and the song's own FM instruments.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "midi/midi_write.h"

// One operator of an instrument, in the fields of the chip's registers.
struct FmOperatorDef {
    int ksl = 0, mult = 1, ar = 15, sl = 0, sustain = 0, dr = 0, rr = 0, tl = 0, am = 0, vib = 0, ksr = 0, wave = 0;
};

struct FmInstrumentDef {
    std::string name;
    int feedback = 0;
    bool additive = false;  // both operators sound (no modulation)
    FmOperatorDef op[2];    // modulator, carrier
};

// Everything the instrument files of one song say.
struct SongVoices {
    std::vector<FmInstrumentDef> instruments;
    int channel_instrument[16];  // index into instruments, -1 for none
    int rhythm = -1;             // -1 not given, 0 off, 1 on
    int bend = -1;               // pitch-bend range in semitones, -1 not given
    int drum_channel[128];       // percussion note -> channel, -1 for none
    bool used = false;           // a file-mode line was given (the song plays its own instruments)
};

void song_voices_clear(SongVoices& voices);
// Parses one instrument file (several may be parsed into the same voices, in order).
// On failure error holds "FILE:LINE: reason".
bool parse_song_voices(const std::string& text, const std::string& file_name, SongVoices& voices, std::string& error);
// The 28-byte instrument record of the sequencer-specific instrument event.
void instrument_record(const FmInstrumentDef& def, uint8_t out[28]);
// Rewrites a format 0 or 1 file: every track ends on the bar after the last note, events are
// written with explicit status bytes, note-offs go before note-ons of the same tick, and when the
// voices are used: percussion notes move to their drum channels and the first track starts with
// the rhythm switch, bend range and instruments. Melodic notes that overlap on one channel are an
// error in that case (each channel is a single chip voice).
bool midipatch(const MidiBytes& in, const SongVoices& voices, MidiBytes& out, std::string& error);
