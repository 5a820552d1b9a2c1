// bench_midi: real-time factor of the MIDI sequencer and FM chip on a busy song, beside timidity.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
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

double cpu_seconds() {
  timespec ts;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

double ours(const MidiBytes& song, double* audio_seconds) {
  if (!fm_music_init(MUSIC_SAMPLE_RATE)) return 0;
  fflush(stdout);
  int saved = dup(1);
  FILE* devnull = freopen("/dev/null", "w", stdout);  // the reader's lines
  (void)devnull;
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
  fflush(stdout);
  dup2(saved, 1);
  close(saved);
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
  if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return -1;
  return double(usage.ru_utime.tv_sec) + usage.ru_utime.tv_usec * 1e-6 +
         double(usage.ru_stime.tv_sec) + usage.ru_stime.tv_usec * 1e-6;
}

}  // namespace

int main(int argc, char** argv) {
  MidiBytes song = busy_song();
  char midi_path[] = "/tmp/bench_midi_XXXXXX";
  int fd = mkstemp(midi_path);
  if (fd < 0 || write(fd, song.data(), song.size()) != ssize_t(song.size())) {
    printf("bench_midi: cannot write the test song\n");
    return 1;
  }
  close(fd);
  if (argc > 1) {  // keep a copy of the song for listening
    std::string cmd = std::string("cp ") + midi_path + " '" + argv[1] + "'";
    if (system(cmd.c_str()) != 0) printf("bench_midi: cannot copy the song to %s\n", argv[1]);
  }

  double audio = 0;
  double factor = ours(song, &audio);
  printf("song: %.1f s, 8 tracks, 15 melodic voices and drums, bends and volume sweeps\n", audio);
  printf("glimber2: %.1f s of audio in %.3f s CPU\n", audio, factor > 0 ? audio / factor : 0);

  std::string wav = std::string(midi_path) + ".wav";
  double cpu = timidity_cpu(midi_path, wav.c_str());
  if (cpu > 0) {
    printf("timidity -Ow -s 22050: %.1f s of audio in %.3f s CPU\n", audio, cpu);
    printf("realtime_factor_timidity: %.0f\n", audio / cpu);
  } else {
    printf("timidity: not installed or failed, no comparison\n");
  }
  unlink(wav.c_str());
  unlink(midi_path);
  printf("realtime_factor: %.0f\n", factor);
  return 0;
}
