// bench_midi: real-time factor of the MIDI sequencer and FM chip on a busy and a dense song, beside timidity.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "midi/midi.h"
#include "midi/midi_write.h"

namespace {

const int division = 96;
const int bars = 80;  // 2 s each at 120 bpm: 160 s of music

// Fifteen melodic voices at once (twelve chord notes, bass, melody, counter-melody) and drums,
// with pitch bends on the melody and volume sweeps on the chords.
MidiBytes busy_song() {
    std::vector<MidiBytes> tracks(8);
    midi_put_tempo(tracks[0], 0, 500000);
    const uint8_t programs[8] = {48, 0, 19, 89, 33, 80, 73, 0};
    for (int c = 0; c < 7; ++c) midi_put_event(tracks[c], 0, {uint8_t(0xC0 | c), programs[c]});
    const int roots[4] = {48, 53, 55, 52};
    for (int bar = 0; bar < bars; ++bar) {
        int root = roots[bar % 4];
        // Chords: four channels of three notes, held for the bar, volume sweeping.
        for (int c = 0; c < 4; ++c) {
            MidiBytes& t = tracks[c];
            const uint8_t notes[3] = {uint8_t(root + 12 * (c % 2)), uint8_t(root + 4 + 12 * (c % 2)),
                                      uint8_t(root + 7 + 12 * (c / 2))};
            for (uint8_t n : notes) midi_put_event(t, 0, {uint8_t(0x90 | c), n, 70});
            for (int step = 0; step < 8; ++step)
                midi_put_event(t, division / 2, {uint8_t(0xB0 | c), 7, uint8_t(60 + 8 * step)});
            for (uint8_t n : notes) midi_put_event(t, 0, {uint8_t(0x80 | c), n, 0});
        }
        // Bass in eighths.
        for (int step = 0; step < 8; ++step) {
            uint8_t n = uint8_t(root - 12 + (step % 2) * 7);
            midi_put_event(tracks[4], 0, {0x94, n, 100});
            midi_put_event(tracks[4], division / 2, {0x84, n, 0});
        }
        // Melody in quarters with a bend on each note.
        for (int step = 0; step < 4; ++step) {
            uint8_t n = uint8_t(root + 24 + (step * 5 + bar) % 12);
            MidiBytes& t = tracks[5];
            midi_put_event(t, 0, {0xE5, 0x00, 0x40});
            midi_put_event(t, 0, {0x95, n, 100});
            midi_put_event(t, division / 2, {0xE5, 0x00, 0x50});
            midi_put_event(t, division / 4, {0xE5, 0x7F, 0x5F});
            midi_put_event(t, division / 4, {0x85, n, 0});
        }
        // Counter-melody in halves.
        for (int step = 0; step < 2; ++step) {
            uint8_t n = uint8_t(root + 16 + step * 3);
            midi_put_event(tracks[6], 0, {0x96, n, 90});
            midi_put_event(tracks[6], division * 2, {0x86, n, 0});
        }
        // Drums: kick, snare, hi-hats in eighths, a crash at each fourth bar.
        for (int step = 0; step < 8; ++step) {
            MidiBytes& t = tracks[7];
            if (step % 4 == 0) midi_put_event(t, 0, {0x99, 36, 110});
            if (step % 4 == 2) midi_put_event(t, 0, {0x99, 38, 110});
            if (step == 0 && bar % 4 == 0) midi_put_event(t, 0, {0x99, 49, 100});
            midi_put_event(t, 0, {0x99, uint8_t(step == 7 ? 46 : 42), 90});
            midi_put_event(t, division / 2, {0x89, 42, 0});
        }
    }
    for (MidiBytes& t : tracks) midi_put_end(t, 0);
    return midi_build_file(1, division, tracks);
}

// An event at an absolute tick; `order` keeps note-offs before note-ons of the same tick.
struct TimedEvent {
    uint32_t tick;
    int order;
    std::vector<uint8_t> bytes;
};

MidiBytes track_of(std::vector<TimedEvent>& events) {
    std::stable_sort(events.begin(), events.end(), [](const TimedEvent& a, const TimedEvent& b) {
        return a.tick != b.tick ? a.tick < b.tick : a.order < b.order;
    });
    MidiBytes t;
    uint32_t now = 0;
    for (const TimedEvent& e : events) {
        midi_put_vlq(t, e.tick - now);
        t.insert(t.end(), e.bytes.begin(), e.bytes.end());
        now = e.tick;
    }
    midi_put_end(t, 0);
    return t;
}

struct DenseWriter {
    std::vector<TimedEvent> events;
    int channel;
    void note(uint32_t at, uint32_t length, int key, int velocity) {
        if (key < 0 || key > 127) return;
        events.push_back({at, 1, {uint8_t(0x90 | channel), uint8_t(key), uint8_t(velocity)}});
        events.push_back({at + length, 0, {uint8_t(0x80 | channel), uint8_t(key), 0}});
    }
    void control(uint32_t at, int controller, int value) {
        events.push_back({at, 2, {uint8_t(0xB0 | channel), uint8_t(controller), uint8_t(value)}});
    }
    void bend(uint32_t at, int value) {
        events.push_back({at, 2, {uint8_t(0xE0 | channel), uint8_t(value & 0x7F), uint8_t(value >> 7)}});
    }
};

// A long, dense General MIDI arrangement: sixteen channels (drums on channel 10), up to forty
// notes at once, sixteenth-note figures, pitch bends on three leads and volume swells; ten
// minutes at 150 beats per minute. Far more notes than the chip has voices, as in busy songs
// written for other synthesizers.
MidiBytes dense_song() {
    const int q = division;      // ticks per quarter note
    const int bars_total = 380;  // 4/4 bars of 1.6 s: 608 s (602 s at the tick resolution)
    const uint8_t programs[16] = {0, 48, 16, 33, 80, 61, 25, 52, 12, 0, 73, 46, 88, 7, 56, 35};
    const int progression[8][4] = {{48, 52, 55, 59}, {45, 48, 52, 55}, {41, 45, 48, 52}, {43, 47, 50, 53},
                                   {48, 52, 55, 58}, {41, 44, 48, 51}, {43, 46, 50, 53}, {43, 47, 50, 55}};
    std::vector<DenseWriter> w(16);
    uint32_t seed = 12345;
    auto random = [&seed](int n) { return seed = seed * 1103515245u + 12345u, int((seed >> 8) % uint32_t(n)); };
    for (int c = 0; c < 16; ++c) {
        w[c].channel = c;
        if (c != 9) w[c].events.push_back({0, 0, {uint8_t(0xC0 | c), programs[c]}});
        w[c].control(0, 7, 100);
    }
    for (int bar = 0; bar < bars_total; ++bar) {
        const int* chord = progression[bar % 8];
        const uint32_t t0 = uint32_t(bar) * 4 * q;
        // 0 piano: four-note chords in eighths.
        for (int e = 0; e < 8; ++e)
            for (int n = 0; n < 4; ++n) w[0].note(t0 + e * q / 2, q / 2 - 4, chord[n] + 12, 70 + random(30));
        // 1 strings and 7 choir: held chords with volume swells; 12 pad a fifth above, 15 bass below.
        for (int n = 0; n < 4; ++n) {
            w[1].note(t0, 4 * q - 2, chord[n], 80);
            w[7].note(t0, 4 * q - 2, chord[n] + 12, 70);
        }
        w[12].note(t0, 4 * q - 2, chord[0] + 7, 80);
        w[12].note(t0, 4 * q - 2, chord[2] + 19, 80);
        w[15].note(t0, 4 * q - 2, chord[0] - 24, 100);
        for (int s = 0; s < 16; ++s) {
            w[1].control(t0 + s * q / 4, 7, 70 + 3 * (s < 8 ? s : 16 - s));
            w[7].control(t0 + s * q / 4, 7, 90 - 2 * (s < 8 ? s : 16 - s));
        }
        // 2 organ: three-note chords struck twice a bar.
        for (int h = 0; h < 2; ++h)
            for (int n = 1; n < 4; ++n) w[2].note(t0 + h * 2 * q, 2 * q - 8, chord[n] + 12, 75);
        // 3 bass in eighths.
        for (int e = 0; e < 8; ++e) w[3].note(t0 + e * q / 2, q / 2 - 6, chord[e % 2 ? 2 : 0] - 12, 100);
        // 4 lead, 10 flute and 14 trumpet: melodies with bends.
        for (int s = 0; s < 16; ++s) {
            uint32_t t = t0 + s * q / 4;
            w[4].note(t, q / 4 - 2, chord[random(4)] + 24 + 12 * random(2), 90);
            w[4].bend(t + q / 8, 8192 + int(3000 * std::sin((bar * 16 + s) * 0.7)));
        }
        for (int e = 0; e < 8; ++e) {
            uint32_t t = t0 + e * q / 2;
            w[10].note(t, q / 2 - 4, chord[(e + bar) % 4] + 24, 80);
            w[10].bend(t, 8192 + ((e % 2) ? 1200 : -1200));
        }
        for (int b = 0; b < 4; ++b) {
            uint32_t t = t0 + b * q;
            w[14].bend(t, 8192 - 2048);
            w[14].note(t, q - 4, chord[(b + bar) % 4] + 12, 95);
            for (int k = 1; k <= 4; ++k) w[14].bend(t + k * q / 8, 8192 - 2048 + 512 * k);
        }
        // 5 brass stabs on beats two and four.
        for (int b = 1; b < 4; b += 2)
            for (int n = 0; n < 3; ++n) w[5].note(t0 + b * q, q / 4, chord[n + 1] + 12, 100);
        // 6 guitar, 8 marimba and 11 harp: sixteenth-note arpeggios.
        for (int s = 0; s < 16; ++s) {
            uint32_t t = t0 + s * q / 4;
            w[6].note(t, q / 2, chord[s % 4] + 12, 75);
            w[8].note(t, q / 4, chord[random(4)] + 24, 70);
            w[11].note(t, q, chord[(15 - s) % 4] + 24 + 12 * (s / 8), 65);
        }
        // 13 clavinet on the off-beats.
        for (int e = 1; e < 8; e += 2)
            for (int n = 0; n < 3; ++n) w[13].note(t0 + e * q / 2, q / 4, chord[n] + 24, 70);
        // 9 drums: kick, snare, sixteenth hats, a crash each fourth bar and a tom fill each eighth.
        DenseWriter& d = w[9];
        for (int s = 0; s < 16; ++s) {
            uint32_t t = t0 + s * q / 4;
            if (s % 4 == 0) d.note(t, q / 4, 36, 115);
            if (s % 8 == 4) d.note(t, q / 4, 38, 110);
            d.note(t, q / 8, s % 4 == 2 ? 46 : 42, 70 + random(30));
            if (s % 2 == 0) d.note(t, q / 8, 51, 60);
            if (bar % 8 == 7 && s >= 12) d.note(t, q / 4, 50 - 2 * (s - 12), 100);
        }
        if (bar % 4 == 0) d.note(t0, q, 49, 100);
    }
    std::vector<MidiBytes> tracks;
    std::vector<TimedEvent> tempo;
    tempo.push_back({0, 0, {0xFF, 0x51, 0x03, 0x06, 0x1A, 0x80}});  // 400000 us: 150 bpm
    tracks.push_back(track_of(tempo));
    for (DenseWriter& c : w) tracks.push_back(track_of(c.events));
    return midi_build_file(1, division, tracks);
}

double cpu_seconds() {
    timespec ts;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

double ours(const MidiBytes& song, double* audio_seconds) {
    if (!fm_music_init(MUSIC_SAMPLE_RATE)) return 0;
    midi_play(song.data(), song.size());
    std::vector<uint8_t> block(4096);
    long frames = 0;
    double t0 = cpu_seconds();
    while (sequencer.restarts == 0 && frames < 3600L * MUSIC_SAMPLE_RATE) {
        fm_render(block.data(), int(block.size()));
        fm_gain_stage(block.data(), int(block.size()));
        frames += long(block.size() / 4);
    }
    double cpu = cpu_seconds() - t0;
    fm_music_shutdown();
    *audio_seconds = double(frames) / MUSIC_SAMPLE_RATE;
    return cpu > 0 ? *audio_seconds / cpu : 0;
}

// CPU seconds timidity spends on the file, or a negative number when it cannot run.
double timidity_cpu(const char* midi, const char* wav) {
    fflush(stdout);  // the child must not repeat what is still buffered
    pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        FILE* quiet = freopen("/dev/null", "w", stdout);
        quiet = freopen("/dev/null", "w", stderr);
        (void)quiet;
        execlp("timidity", "timidity", "-Ow", "-s", "22050", "-o", wav, midi, (char*)nullptr);
        _exit(127);
    }
    int status = 0;
    rusage usage;
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return double(usage.ru_utime.tv_sec) + usage.ru_utime.tv_usec * 1e-6 + double(usage.ru_stime.tv_sec) +
        usage.ru_stime.tv_usec * 1e-6;
}

// Writes the song to a temporary file, renders it with the game's code and with timidity and
// prints both; `name` labels the lines. Returns our real-time factor.
double compare(const char* name, const char* about, const MidiBytes& song, const char* keep) {
    char midi_path[] = "/tmp/bench_midi_XXXXXX";
    int fd = mkstemp(midi_path);
    if (fd < 0 || write(fd, song.data(), song.size()) != ssize_t(song.size())) {
        printf("bench_midi: cannot write the test song\n");
        if (fd >= 0) close(fd);
        return 0;
    }
    close(fd);
    if (keep != nullptr) {  // keep a copy of the song for listening
        std::string cmd = std::string("cp ") + midi_path + " '" + keep + "'";
        if (system(cmd.c_str()) != 0) printf("bench_midi: cannot copy the song to %s\n", keep);
    }
    double audio = 0;
    double factor = ours(song, &audio);
    printf("%s song: %.1f s, %s\n", name, audio, about);
    printf("%s glimber2: %.1f s of audio in %.3f s CPU, realtime factor %.0f\n", name, audio,
           factor > 0 ? audio / factor : 0, factor);
    std::string wav = std::string(midi_path) + ".wav";
    double cpu = timidity_cpu(midi_path, wav.c_str());
    if (cpu > 0) {
        printf("%s timidity -Ow -s 22050: %.1f s of audio in %.3f s CPU, realtime factor %.0f\n", name, audio, cpu,
               audio / cpu);
        printf("%s glimber2 / timidity: %.2f\n", name, factor * cpu / audio);
    } else {
        printf("%s timidity: not installed or failed, no comparison\n", name);
    }
    unlink(wav.c_str());
    unlink(midi_path);
    return factor;
}

}  // namespace

// Optional arguments: paths where the busy and the dense song are kept for listening.
int main(int argc, char** argv) {
    double busy = compare("busy", "8 tracks, 15 melodic voices and drums, bends and volume sweeps", busy_song(),
                          argc > 1 ? argv[1] : nullptr);
    double dense = compare("dense", "17 tracks, 16 channels, drums, up to 40 notes at once, bends", dense_song(),
                           argc > 2 ? argv[2] : nullptr);
    printf("realtime_factor_dense: %.0f\n", dense);
    printf("realtime_factor: %.0f\n", busy);
    return 0;
}
