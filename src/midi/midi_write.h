// Building Standard MIDI Files in memory: for tools, benchmarks and tests (not used by the game).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

using MidiBytes = std::vector<uint8_t>;

// Appends a variable-length quantity.
void midi_put_vlq(MidiBytes& out, uint32_t value);
// Appends a delta time and the event's bytes to a track's events.
void midi_put_event(MidiBytes& track, uint32_t delta, std::initializer_list<uint8_t> bytes);
// Appends a tempo meta event (microseconds per quarter note).
void midi_put_tempo(MidiBytes& track, uint32_t delta, uint32_t tempo);
// Appends the end-of-track meta event.
void midi_put_end(MidiBytes& track, uint32_t delta);
// A whole file: header with format and division, then one MTrk chunk per track.
MidiBytes midi_build_file(int format, int division, const std::vector<MidiBytes>& tracks);
