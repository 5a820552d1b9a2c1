// Fuzz entry for the MIDI reader, sequencer and FM voices: any bytes, played for a few seconds.
// Build and run (from the repository root):
//   clang++ -std=c++17 -O1 -g -fsanitize=fuzzer,address,undefined -Isrc fuzz/midi_fuzz.cpp \
//     src/base/*.cpp src/midi/*.cpp src/fm/*.cpp -o /tmp/midi_fuzz && /tmp/midi_fuzz -max_total_time=60
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "midi/midi.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fm_music_init(MUSIC_SAMPLE_RATE);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A copy of exactly the input's size, so any read past the end is caught.
    uint8_t* bytes = static_cast<uint8_t*>(malloc(size ? size : 1));
    if (size) memcpy(bytes, data, size);
    if (midi_play(bytes, size)) {
        static uint8_t block[4096];
        for (int i = 0; i < 2; ++i) fm_render(block, sizeof block);
        for (int i = 0; i < 2000; ++i) midi_tick();
    }
    midi_stop();
    free(bytes);
    return 0;
}
