// The songs report: what each song's ABC source says (key, tempo, form, parts) and what its
// compiled MIDI file holds (bars, notes, the harmony of each section, bars that are new).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One part of an ABC song (the block after a P:X line in the body).
struct AbcPart {
    char name = 0;
    int bars = 0;  // bar count of the part's first voice
};

struct AbcSong {
    std::string key;    // K: as written, e.g. "Ddor"
    int tonic = -1;     // pitch class of the key's tonic, -1 when the key cannot be read
    std::string mode;   // "major", "minor", "dorian", ...
    std::string tempo;  // Q: as written, e.g. "1/4=92"
    std::string meter;  // M: as written
    std::string form;   // P: of the header, e.g. "IAABAB" (empty: one part)
    std::vector<AbcPart> parts;
    std::vector<std::string> voices;  // voice names (name="...", else the voice id) in order of appearance
    // From comments: the voices that carry the tune (default: the first), the voices that are
    // texture (allowed far under the lead) and the seconds of the pass where a jump is meant.
    std::vector<std::string> lead, texture;
    std::vector<double> breaks;
};

// Reads the header fields, the parts and their bar counts, and the voice names.
bool parse_abc(const std::string& text, AbcSong& song, std::string& error);
// The form's parts in playing order: "I(AB)2C" gives I A B A B C. Unknown characters are skipped.
std::string expand_form(const std::string& form);
// Pitch class (0 = C) of a key such as "F#m", "Bb", "E phr"; -1 when it does not start with a note.
int key_tonic(const std::string& key, std::string& mode);
// Bar lines in one line of music (comments, text in quotes, decorations and inline fields skipped).
// has_notes says whether notes or rests follow the last bar line (a bar not yet closed).
int count_bar_lines(const std::string& line, bool& has_notes);

struct SongNote {
    uint32_t start = 0, end = 0;  // ticks
    int track = 0, channel = 0, pitch = 0, velocity = 0;
    bool drum = false;
};

struct SongBar {
    uint32_t start = 0, end = 0;  // ticks
    int numerator = 4, denominator = 4;
};

struct SongMidi {
    int division = 0;
    std::vector<std::pair<uint32_t, uint32_t>> tempos;  // tick, microseconds per quarter note
    std::vector<SongNote> notes;
    std::vector<SongBar> bars;
    uint32_t end_tick = 0;  // where the last track ends: one pass
    bool file_mode = false;
    bool rhythm_on = false;
    int track_count = 0;
    std::vector<std::string> track_text;  // the first text event of each track ("note track", ...)
    // Byte offsets of every note-on's status byte (0 when it runs on the status before) and
    // velocity, per track: for playing one part alone.
    std::vector<std::vector<std::pair<size_t, size_t>>> note_on_bytes;
};

// Reads a format 0 or 1 file; every multi-byte number is read big-endian.
bool parse_midi(const std::vector<uint8_t>& bytes, SongMidi& midi, std::string& error);
// Seconds from the start to a tick, through the tempo map (500000 before the first tempo event).
double tick_seconds(const SongMidi& midi, uint32_t tick);
// The song with every note-on outside the kept track turned into key pressure, which the
// sequencer ignores; one that runs on a note-off's status is struck at velocity 1 (level 0).
std::vector<uint8_t> solo_track(const std::vector<uint8_t>& bytes, const SongMidi& midi, int kept);

// The harmony of a stretch of bars: per harmonic step (half a bar in 4/4 and 12/8, else a bar) the
// lowest melodic pitch sounding at the step's start; per eighth the lowest pitch struck there.
// Pitches are pitch classes relative to the first one found; -1 where nothing sounds.
struct SectionHarmony {
    int origin = -1;  // pitch class of the first root
    std::vector<int> roots;
    std::vector<int> bass;
};
SectionHarmony section_harmony(const SongMidi& midi, int first_bar, int bar_count);
// Two sections share their chords when, over the length of the shorter (at least eight steps),
// at least seven in eight roots agree, unless those roots are a pedal (one root at seven steps in
// eight); the fraction of agreeing roots and bass eighths.
bool share_progression(const SectionHarmony& a, const SectionHarmony& b, double& roots_same, double& bass_same);
// A-weighting (the ear's sensitivity at moderate levels) of one channel at the music's rate: six
// first-order sections from the weighting's poles and zeros, 0 dB at 1 kHz.
struct AWeighting {
    double x[6]{}, y[6]{};
    double process(double in);
};
double a_weighting_gain(double hz);  // the filter's gain in dB at a frequency
// The largest rise of a level curve (dB, one value per step) within `span` steps: the rise, and
// the step where it ends; steps within `near` steps of an allowed step are not counted.
double largest_jump(const std::vector<double>& level, int span, const std::vector<int>& allowed, int near, int& at);
// The lowest melodic pitch class sounding at the start of every bar (-1 where none): the chord
// roots bar by bar, for comparing four-bar progressions.
std::vector<int> bar_roots(const SongMidi& midi);
// Bars whose melodic notes (drums aside) repeat no earlier bar, and their length in seconds.
int new_bars(const SongMidi& midi, double& seconds);
// The plain backbeat: a bar of four quarter beats whose kick strikes on 1 and 3 and whose snare
// or clap strikes on 2 and 4, and neither anywhere else (hats and the rest do not count). The
// share of the bars with kick or snare that play it; 0 without drums.
double backbeat_share(const SongMidi& midi);
