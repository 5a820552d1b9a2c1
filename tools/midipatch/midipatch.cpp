// midipatch: finishes a compiled song for the game (loop end on the bar, its own FM instruments).
#include <cstdio>
#include <string>
#include <vector>

#include "midipatch.h"

static bool read_file(const char* name, std::vector<uint8_t>& out) {
    FILE* f = fopen(name, "rb");
    if (f == nullptr) return false;
    uint8_t buffer[65536];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, f)) > 0) out.insert(out.end(), buffer, buffer + got);
    const bool ok = !ferror(f);
    fclose(f);
    return ok;
}

int main(int argc, char** argv) {
    if (argc < 3) {
        printf(
            "usage: midipatch IN.mid OUT.mid [INSTRUMENTS.fm ...]\n"
            "Ends every track on the bar after the last note so the song loops in time, and, given\n"
            "instrument files, inserts the song's own FM instruments, rhythm switch and bend range.\n");
        return 2;
    }
    MidiBytes in;
    if (!read_file(argv[1], in)) {
        printf("midipatch: cannot read %s\n", argv[1]);
        return 1;
    }
    SongVoices voices;
    song_voices_clear(voices);
    for (int i = 3; i < argc; ++i) {
        std::vector<uint8_t> text;
        std::string error;
        if (!read_file(argv[i], text)) {
            printf("midipatch: cannot read %s\n", argv[i]);
            return 1;
        }
        if (!parse_song_voices(std::string(text.begin(), text.end()), argv[i], voices, error)) {
            printf("midipatch: %s\n", error.c_str());
            return 1;
        }
    }
    MidiBytes out;
    std::string error;
    if (!midipatch(in, voices, out, error)) {
        printf("midipatch: %s: %s\n", argv[1], error.c_str());
        return 1;
    }
    FILE* f = fopen(argv[2], "wb");
    if (f == nullptr || fwrite(out.data(), 1, out.size(), f) != out.size()) {
        printf("midipatch: cannot write %s\n", argv[2]);
        if (f != nullptr) fclose(f);
        return 1;
    }
    fclose(f);
    return 0;
}
