// midi2wav: renders a MIDI file with the game's own sequencer, FM voices and gain into a WAV file.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include <getopt.h>

#include "../common/wav_file.h"
#include "audio/mix.h"
#include "base/command_options.h"
#include "base/file_io.h"
#include "base/log.h"
#include "midi/midi.h"
#include "midi/midi_write.h"

// The WAV header's size fields are 32-bit: the RIFF size, 36 + 4 bytes per frame, must fit.
const uint32_t kMaxFrames = wav::max_frames(2);
const uint32_t kMaxSeconds = kMaxFrames / MUSIC_SAMPLE_RATE;

static void usage() {
    printf(
        "usage: midi2wav IN.mid OUT.wav [SECONDS]\n"
        "       midi2wav --scales OUT.mid\n"
        "       midi2wav --help\n"
        "Renders IN.mid at 22050 Hz stereo as the game plays it: until every track has ended\n"
        "once, or exactly SECONDS. --scales writes a song that plays a short scale on each of\n"
        "the 128 programs and then every percussion note, for listening to the instruments.\n");
}

static void say_cannot(const char* what, const char* name, FileResult result, size_t limit) {
    char why[128];
    printf("midi2wav: cannot %s %s: %s\n", what, name, file_problem(result, limit, why, sizeof why));
}

// A scale of five notes on every program, then each percussion note once.
static int write_scales(const char* out_name) {
    MidiBytes track;
    midi_put_tempo(track, 0, 500000);
    const uint8_t steps[5] = {0, 4, 7, 12, 7};
    for (int program = 0; program < 128; ++program) {
        midi_put_event(track, 0, {0xC0, uint8_t(program)});
        for (uint8_t s : steps) {
            midi_put_event(track, 0, {0x90, uint8_t(60 + s), 100});
            midi_put_event(track, 90, {0x80, uint8_t(60 + s), 0});
        }
        midi_put_event(track, 48, {0xB0, 7, 127});  // a pause between programs
    }
    for (int note = DRUM_FIRST_NOTE; note < DRUM_FIRST_NOTE + DRUM_NOTE_COUNT; ++note) {
        midi_put_event(track, 0, {0x99, uint8_t(note), 110});
        midi_put_event(track, 120, {0x89, uint8_t(note), 0});
    }
    midi_put_end(track, 96);
    MidiBytes file = midi_build_file(0, 96, {track});
    const FileResult written = replace_file(out_name, file.data(), file.size());
    if (written.status != file_ok) {
        say_cannot("write", out_name, written, 0);
        return 1;
    }
    printf("wrote %s: 128 programs and %d percussion notes\n", out_name, DRUM_NOTE_COUNT);
    return 0;
}

static bool all_tracks_ended() {
    for (int i = 0; i < sequencer.track_count; ++i)
        if (!sequencer.tracks[i].ended) return false;
    return true;
}

int main(int argc, char** argv) {
    // Flags come first ("+": the SECONDS after the file names may look like one, as -3 does).
    static const option options[] = {
        {"help", no_argument, nullptr, 'h'},
        {"scales", required_argument, nullptr, 's'},
        {nullptr, 0, nullptr, 0},
    };
    const char* scales = nullptr;
    opterr = 0;
    for (int c; (c = getopt_long(argc, argv, "+:h", options, nullptr)) != -1;) {
        if (c == 'h') {
            usage();
            return 0;
        }
        if (c == 's') {
            scales = optarg;
            continue;
        }
        char problem[160];
        printf("midi2wav: %s\n", option_problem(c, argv[optind - 1], optopt, options, problem, sizeof problem));
        usage();
        return 2;
    }
    if (scales && optind == argc) return write_scales(scales);
    argv += optind - 1;
    argc -= optind - 1;
    // The reader's and sequencer's lines are shown as the game shows them.
    set_log_hook(print_log_line);
    if (scales || argc < 3 || argc > 4) {
        usage();
        return 2;
    }
    double seconds = -1;
    if (argc == 4) {
        char* end = nullptr;
        seconds = strtod(argv[3], &end);
        if (end == argv[3] || *end != '\0' || !(seconds >= 0)) {
            printf("midi2wav: SECONDS must be a number from 0 to %u, not \"%s\"\n", kMaxSeconds, argv[3]);
            return 2;
        }
        if (seconds * MUSIC_SAMPLE_RATE + 0.5 > double(kMaxFrames)) {
            printf(
                "midi2wav: SECONDS must be at most %u: a WAV file holds at most %u frames, "
                "not the %.0f of \"%s\"\n",
                kMaxSeconds, kMaxFrames, seconds * MUSIC_SAMPLE_RATE + 0.5, argv[3]);
            return 2;
        }
    }
    std::vector<uint8_t> song;
    const FileResult read = read_file_bytes(argv[1], file_size_limit, &song);
    if (read.status != file_ok) {
        say_cannot("read", argv[1], read, file_size_limit);
        return 1;
    }
    if (!fm_music_init(MUSIC_SAMPLE_RATE)) {
        printf("midi2wav: the FM chip could not be created\n");
        return 1;
    }
    if (!midi_play(song.data(), song.size())) {
        printf("midi2wav: %s is not a MIDI file the game can play (format 0 or 1)\n", argv[1]);
        fm_music_shutdown();
        return 1;
    }
    // The game plays such a file as silence; as a file to render it cannot be read.
    if (sequencer.track_count == 0) {
        printf("midi2wav: %s has no track the game can play\n", argv[1]);
        fm_music_shutdown();
        return 1;
    }
    wav::Writer out;
    const FileResult begun = wav::begin(&out, argv[2], 2, MUSIC_SAMPLE_RATE);
    if (begun.status != file_ok) {
        say_cannot("write", argv[2], begun, 0);
        fm_music_shutdown();
        return 1;
    }

    // Without SECONDS: until the song has played through once, at most an hour.
    const uint32_t limit =
        seconds >= 0 ? uint32_t(seconds * MUSIC_SAMPLE_RATE + 0.5) : uint32_t(3600) * MUSIC_SAMPLE_RATE;
    const int block = seconds >= 0 ? 1024 : 256;
    std::vector<int16_t> buffer(size_t(block) * 2);
    uint32_t frames = 0;
    bool written = true;
    // The music goes through the game's post-step (gain and limiter), which hands each frame out
    // MIX_LOOKAHEAD frames late: its first frames are dropped and silence flushes the last ones.
    mix_reset();
    int late = MIX_LOOKAHEAD;
    const clock_t start = clock();  // the processor time of the whole run, asked for once
    while (frames < limit && written) {
        if (seconds < 0 && (sequencer.track_count == 0 || all_tracks_ended() || sequencer.restarts > 0)) break;
        int n = int(limit - frames < uint32_t(block) ? limit - frames : uint32_t(block));
        std::fill(buffer.begin(), buffer.begin() + 2 * n, 0);
        fm_render(reinterpret_cast<uint8_t*>(buffer.data()), n * 4);
        mix_post_step(buffer.data(), n);
        flush_log_queue();
        const int skip = late < n ? late : n;
        late -= skip;
        written = wav::append(&out, buffer.data() + 2 * skip, uint32_t(n - skip));
        frames += uint32_t(n);
    }
    std::fill(buffer.begin(), buffer.begin() + 2 * MIX_LOOKAHEAD, 0);
    mix_post_step(buffer.data(), MIX_LOOKAHEAD);
    if (written) wav::append(&out, buffer.data() + 2 * late, uint32_t(MIX_LOOKAHEAD - late));
    const double cpu = double(clock() - start) / CLOCKS_PER_SEC;
    if (seconds < 0 && frames >= limit) printf("midi2wav: stopped after an hour of music\n");
    // A write that failed on the way fails the finish too; either way no partial file is left.
    const FileResult finished = wav::finish(&out);
    fm_music_shutdown();
    flush_log_queue();
    if (finished.status != file_ok) {
        say_cannot("write", argv[2], finished, 0);
        return 1;
    }
    double audio = double(frames) / MUSIC_SAMPLE_RATE;
    printf("rendered %.2f s to %s\n", audio, argv[2]);
    printf("realtime_factor: %.0f\n", cpu > 0 ? audio / cpu : 0.0);
    return 0;
}
