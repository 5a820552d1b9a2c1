// instruments: the harmonic profile of a held note of each bank program, the programs the built
// songs use, and (for the instrument sheet) a WAV file of each held note.
#include <dirent.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "../common/wav_file.h"
#include "base/file_io.h"
#include "instrument_probe.h"
#include "midi/midi.h"

namespace {

void usage() {
    printf(
        "usage: instruments [--used WORLD_DIR] [--wav DIR] [PROGRAM...]\n"
        "Holds a note on each bank program (all, the PROGRAMs given, or those the bank-mode songs\n"
        "of WORLD_DIR use) and prints its harmonics 1-10 in dB against the strongest. --wav writes\n"
        "DIR/PROGRAM.wav, the held note (1 s and 0.3 s of release) as the game renders it.\n");
}

// Mono 16-bit WAV: the header, then each sample as two little-endian bytes, written through
// replace_file. It succeeds only on file_ok.
bool write_wav(const std::string& path, const std::vector<int16_t>& s) {
    std::vector<uint8_t> bytes(wav::header_size + 2 * s.size());
    wav::header(bytes.data(), 1, MUSIC_SAMPLE_RATE, uint32_t(s.size()));
    for (size_t i = 0; i < s.size(); ++i) wav::put_le(&bytes[wav::header_size + 2 * i], uint16_t(s[i]), 2);
    return replace_file(path.c_str(), bytes.data(), bytes.size()).status == file_ok;
}

// The static buffer is overwritten on each call, so each result must be used before the next call:
// 60 gives "C4", 40 gives "E2".
const char* note_name(int note) {
    static char text[16];
    static const char* names[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    snprintf(text, sizeof text, "%s%d", names[note % 12], note / 12 - 1);
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    std::string world, wav_dir;
    std::set<int> programs;
    // A flag given as the last argument falls through to number parsing, fails there, and ends
    // with usage and exit status 2.
    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "--used") == 0 && i + 1 < argc) world = argv[++i];
        else if (strcmp(argv[i], "--wav") == 0 && i + 1 < argc) wav_dir = argv[++i];
        else {
            char* end = nullptr;
            const long p = strtol(argv[i], &end, 10);
            // The whole argument must be a decimal number from 0 to 127; "12x", "" and "200" are
            // rejected.
            if (end == argv[i] || *end != 0 || p < 0 || p > 127) {
                usage();
                return 2;
            }
            programs.insert(int(p));
        }
    }
    if (!world.empty()) {
        DIR* d = opendir(world.c_str());
        if (d == nullptr) {
            printf("instruments: cannot read the folder %s\n", world.c_str());
            return 1;
        }
        // Only names ending in upper-case ".MID" are used. Files that cannot be read or parsed,
        // and songs with their own instruments, are skipped without a message.
        while (dirent* e = readdir(d)) {
            const std::string n = e->d_name;
            if (n.size() < 5 || n.compare(n.size() - 4, 4, ".MID") != 0) continue;
            std::vector<uint8_t> bytes;
            SongPrograms chosen{};
            if (read_file_bytes((world + "/" + n).c_str(), file_size_limit, &bytes).status == file_ok &&
                midi_song_programs(bytes.data(), bytes.size(), &chosen) && !chosen.own_instruments)
                programs.insert(chosen.program, chosen.program + chosen.count);
        }
        closedir(d);
    }
    // The full bank is used only when no programs and no --used are given. A --used folder with no
    // bank-mode songs prints just the header.
    if (programs.empty() && world.empty())
        for (int p = 0; p < 128; ++p) programs.insert(p);
    printf("%-3s %-26s %-20s %-4s %5s  harmonics 1-10 (dB against the strongest)\n", "no", "program", "family", "note",
           "RMS");
    // The set yields each program once, in ascending order.
    for (int p : programs) {
        const int note = probe_note(p);
        // The release here is 0.3 s, so the WAV carries it; measuring from 0.06 s matches
        // probe_program.
        const std::vector<int16_t> s = render_held_note(p, note, 1.0, 0.3);
        const HarmonicProfile h = measure_harmonics(s, note, 0.06);
        // Each family covers eight consecutive programs, hence p / 8.
        printf("%3d %-26s %-20s %-4s %5.1f ", p, instrument_names[p], instrument_families[p / 8], note_name(note),
               h.rms);
        for (double l : h.level) printf(" %4.0f", l);
        printf("\n");
        // The first failed write ends the run with status 1; rows already printed stay.
        if (!wav_dir.empty() && !write_wav(wav_dir + "/" + std::to_string(p) + ".wav", s)) {
            printf("instruments: cannot write %s/%d.wav\n", wav_dir.c_str(), p);
            return 1;
        }
    }
    return 0;
}
