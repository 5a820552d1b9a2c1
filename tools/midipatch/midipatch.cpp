// midipatch: finishes a compiled song for the game (loop end on the bar, its own FM instruments).
#include <cstdio>
#include <string>
#include <vector>

#include <getopt.h>

#include "base/command_options.h"
#include "base/file_io.h"
#include "midipatch.h"

// Reads a song or an instrument file; says why not (a pipe, a device, a file over 16 MiB).
static bool read_input(const char* name, std::vector<uint8_t>& out) {
    const FileResult read = read_file_bytes(name, file_size_limit, &out);
    if (read.status == file_ok) return true;
    char why[128];
    printf("midipatch: cannot read %s: %s\n", name, file_problem(read, file_size_limit, why, sizeof why));
    return false;
}

static void usage() {
    printf(
        "usage: midipatch IN.mid OUT.mid [INSTRUMENTS.fm ...]\n"
        "       midipatch --help\n"
        "Ends every track on the bar after the last note so the song loops in time, and, given\n"
        "instrument files, inserts the song's own FM instruments, rhythm switch and bend range.\n");
}

int main(int argc, char** argv) {
    static const option options[] = {
        {"help", no_argument, nullptr, 'h'},
        {nullptr, 0, nullptr, 0},
    };
    opterr = 0;
    for (int c; (c = getopt_long(argc, argv, "+:h", options, nullptr)) != -1;) {
        if (c == 'h') {
            usage();
            return 0;
        }
        char problem[160];
        printf("midipatch: %s\n", option_problem(c, argv[optind - 1], optopt, options, problem, sizeof problem));
        usage();
        return 2;
    }
    argv += optind - 1;
    argc -= optind - 1;
    if (argc < 3) {
        usage();
        return 2;
    }
    MidiBytes in;
    if (!read_input(argv[1], in)) return 1;
    SongVoices voices;
    song_voices_clear(voices);
    for (int i = 3; i < argc; ++i) {
        std::vector<uint8_t> text;
        std::string error;
        if (!read_input(argv[i], text)) return 1;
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
    // Written whole or not at all: an old OUT.mid stays as it was when the disk is full.
    const FileResult written = replace_file(argv[2], out.data(), out.size());
    if (written.status != file_ok) {
        char why[128];
        printf("midipatch: cannot write %s: %s\n", argv[2], file_problem(written, 0, why, sizeof why));
        return 1;
    }
    return 0;
}
