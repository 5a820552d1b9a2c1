// midi2wav: renders a MIDI file with the game's own sequencer, FM voices and gain into a WAV file.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "audio/mix.h"
#include "midi/midi.h"
#include "midi/midi_write.h"

// The WAV header's size fields are 32-bit: the RIFF size, 36 + 4 bytes per frame, must fit.
const uint32_t kMaxFrames = (0xFFFFFFFFu - 36) / 4;
const uint32_t kMaxSeconds = kMaxFrames / MUSIC_SAMPLE_RATE;

static void usage() {
    printf(
        "usage: midi2wav IN.mid OUT.wav [SECONDS]\n"
        "       midi2wav --scales OUT.mid\n"
        "Renders IN.mid at 22050 Hz stereo as the game plays it: until every track has ended\n"
        "once, or exactly SECONDS. --scales writes a song that plays a short scale on each of\n"
        "the 128 programs and then every percussion note, for listening to the instruments.\n");
}

static bool read_file(const char* name, std::vector<uint8_t>& out) {
    FILE* f = fopen(name, "rb");
    if (f == nullptr) return false;
    uint8_t buffer[65536];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, f)) > 0) out.insert(out.end(), buffer, buffer + got);
    bool ok = !ferror(f);
    fclose(f);
    return ok;
}

static void put_le(FILE* f, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) fputc(int((value >> (8 * i)) & 0xFF), f);
}

static void write_wav_header(FILE* f, uint32_t frames) {
    uint32_t data_bytes = frames * 4;
    fwrite("RIFF", 1, 4, f);
    put_le(f, 36 + data_bytes, 4);
    fwrite("WAVEfmt ", 1, 8, f);
    put_le(f, 16, 4);
    put_le(f, 1, 2);  // PCM
    put_le(f, 2, 2);  // stereo
    put_le(f, MUSIC_SAMPLE_RATE, 4);
    put_le(f, MUSIC_SAMPLE_RATE * 4, 4);
    put_le(f, 4, 2);
    put_le(f, 16, 2);
    fwrite("data", 1, 4, f);
    put_le(f, data_bytes, 4);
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
    FILE* f = fopen(out_name, "wb");
    if (f == nullptr || fwrite(file.data(), 1, file.size(), f) != file.size()) {
        printf("midi2wav: cannot write %s\n", out_name);
        if (f != nullptr) fclose(f);
        return 1;
    }
    fclose(f);
    printf("wrote %s: 128 programs and %d percussion notes\n", out_name, DRUM_NOTE_COUNT);
    return 0;
}

// Writes frames [from, to) of a block of 16-bit stereo samples, little-endian whatever the machine.
static bool write_frames(FILE* out, const int16_t* samples, int from, int to, std::vector<uint8_t>& bytes) {
    for (int i = 2 * from; i < 2 * to; ++i) {
        bytes[2 * size_t(i - 2 * from)] = uint8_t(uint16_t(samples[i]) & 0xFF);
        bytes[2 * size_t(i - 2 * from) + 1] = uint8_t(uint16_t(samples[i]) >> 8);
    }
    return fwrite(bytes.data(), 4, size_t(to - from), out) == size_t(to - from);
}

static bool all_tracks_ended() {
    for (int i = 0; i < sequencer.track_count; ++i)
        if (!sequencer.tracks[i].ended) return false;
    return true;
}

int main(int argc, char** argv) {
    if (argc == 3 && strcmp(argv[1], "--scales") == 0) return write_scales(argv[2]);
    if (argc < 3 || argc > 4) {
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
    if (!read_file(argv[1], song)) {
        printf("midi2wav: cannot read %s\n", argv[1]);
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
    FILE* out = fopen(argv[2], "wb");
    if (out == nullptr) {
        printf("midi2wav: cannot write %s\n", argv[2]);
        fm_music_shutdown();
        return 1;
    }
    write_wav_header(out, 0);

    // Without SECONDS: until the song has played through once, at most an hour.
    const uint32_t limit =
        seconds >= 0 ? uint32_t(seconds * MUSIC_SAMPLE_RATE + 0.5) : uint32_t(3600) * MUSIC_SAMPLE_RATE;
    const int block = seconds >= 0 ? 1024 : 256;
    std::vector<int16_t> buffer(size_t(block) * 2);
    std::vector<uint8_t> file_bytes(size_t(block) * 4);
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
        const int skip = late < n ? late : n;
        late -= skip;
        written = write_frames(out, buffer.data(), skip, n, file_bytes);
        frames += uint32_t(n);
    }
    std::fill(buffer.begin(), buffer.begin() + 2 * MIX_LOOKAHEAD, 0);
    mix_post_step(buffer.data(), MIX_LOOKAHEAD);
    if (written) written = write_frames(out, buffer.data(), late, MIX_LOOKAHEAD, file_bytes);
    const double cpu = double(clock() - start) / CLOCKS_PER_SEC;
    if (seconds < 0 && frames >= limit) printf("midi2wav: stopped after an hour of music\n");
    fseek(out, 0, SEEK_SET);
    write_wav_header(out, frames);
    bool ok = written && fflush(out) == 0;
    fclose(out);
    fm_music_shutdown();
    if (!ok) {
        printf("midi2wav: cannot write %s\n", argv[2]);
        return 1;
    }
    double audio = double(frames) / MUSIC_SAMPLE_RATE;
    printf("rendered %.2f s to %s\n", audio, argv[2]);
    printf("realtime_factor: %.0f\n", cpu > 0 ? audio / cpu : 0.0);
    return 0;
}
