// Temporary definitions of the MIDI music system until the sequencer lands.
#include "midi/midi.h"

Sequencer sequencer;
FmVoice fm_voices[FM_VOICE_COUNT];
uint8_t fm_registers[512];

int midi_play(const uint8_t*, size_t) { return 0; }
int fm_music_init(int) { return 0; }
void fm_music_shutdown() {}
void midi_stop() {}
void fm_render(uint8_t*, int) {}
void fm_gain_stage(uint8_t*, int) {}
