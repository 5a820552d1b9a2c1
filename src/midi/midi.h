// MIDI music: file reader, sequencer, FM voices, instrument bank and percussion map (no SDL).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

constexpr int MAX_TRACKS = 48;
constexpr int MIDI_CHANNELS = 16;
constexpr int FM_VOICE_COUNT = 18;
constexpr int MUSIC_SAMPLE_RATE = 22050;
// The FM chip's input clock; it makes 1/288 of this many samples a second inside.
constexpr int FM_CHIP_CLOCK = 14400000;
constexpr int DRUM_FIRST_NOTE = 35;
constexpr int DRUM_NOTE_COUNT = 47;  // percussion notes 35..81
constexpr int PERCUSSION_CHANNEL = 9;

// Rhythm rows: the five percussion instruments of the chip's rhythm section.
enum RhythmRow : uint8_t {
    RHYTHM_BASS_DRUM = 6,
    RHYTHM_SNARE = 7,
    RHYTHM_TOM = 8,
    RHYTHM_CYMBAL = 9,
    RHYTHM_HIHAT = 10,
};

// Bank mode takes instruments from instrument_bank; file mode from the song's own events.
enum InstrumentMode : uint8_t {
    INSTRUMENTS_BANK = 0,
    INSTRUMENTS_FILE = 1,
};

// One track of the song; positions are offsets into the file bytes.
struct MidiTrack {
    uint32_t start;          // first byte of the chunk's events
    uint32_t cursor;         // next byte to read
    uint32_t end;            // one past the chunk's last byte, never past the file
    uint32_t delay;          // ticks still to wait before the next event
    uint8_t running_status;  // last status byte read in this track
    uint8_t ended;           // the track has finished and is not read
};

struct MidiChannel {
    uint8_t program;
    uint8_t volume;       // controller 7
    uint8_t pan;          // controller 10: the place of the channel's voices between left and right
    uint16_t pitch_bend;  // 14 bits, 8192 = centre
    uint16_t bend_range;  // in 1/128 semitone, 256 = two semitones
    uint8_t rpn_lsb;      // controller 100
    uint8_t rpn_msb;      // controller 101
};

struct Sequencer {
    uint8_t ready;  // the FM chip exists
    int chip;
    int sample_rate;
    int samples_per_tick;  // whole frames per tick (the exact length is tick_length / tick_unit)
    int frames_since_tick;
    // Ticks are tick_length / tick_unit frames long, not rounded: each tick takes the whole frames
    // and carries what is left over, so the song keeps exactly to its tempo on average.
    int64_t tick_length;
    int64_t tick_unit;
    int64_t tick_carry;            // leftover of earlier ticks, in 1/tick_unit frames
    int tick_frames;               // the length in frames of the tick now running
    std::atomic<uint8_t> playing;  // the only switch between rendering and silence
    uint16_t format;
    int track_count;
    uint16_t division;
    int32_t tempo;  // microseconds per quarter note of the last tempo event
    int32_t ticks_per_second;
    uint8_t instrument_mode;  // InstrumentMode
    MidiTrack tracks[MAX_TRACKS];
    MidiChannel channels[MIDI_CHANNELS];
    const uint8_t* data;  // the song's bytes, owned by the caller of midi_play
    uint32_t size;
    uint32_t restarts;  // how often the song has started again after its end
};

extern Sequencer sequencer;

// One voice per chip channel.
struct FmVoice {
    uint8_t in_use;
    uint8_t channel;
    uint8_t note;
    uint8_t velocity;
    uint8_t a0;                // last A0 value: F-number bits 0-7
    uint8_t b0;                // last B0 value: key bit 5, block bits 2-4, F-number bits 8-9
    uint8_t carrier_ksl;       // from the last patch: carrier KSL bits
    uint8_t carrier_loudness;  // 63 - carrier TL
    uint8_t c0;                // C0 value of the last patch
};

extern FmVoice fm_voices[FM_VOICE_COUNT];

// An instrument: register values of a two-operator channel.
// 0/1 op1/op2 0x20, 2/3 0x40, 4/5 0x60, 6/7 0x80, 8/9 0xE0, 10 C0 (feedback, connection).
struct Patch {
    uint8_t bytes[11];
};

// 128 programs of 16 bytes: bytes 0-10 a patch, 11-15 unused.
extern const uint8_t instrument_bank[128][16];
// General MIDI names of the 128 programs, and of the 16 families (program / 8).
extern const char* const instrument_names[128];
extern const char* const instrument_families[16];

// The bank programs a song chooses on its melodic channels, in order of first choice, and whether
// it brings its own instruments (file mode). False when the bytes are not a MIDI file.
struct SongPrograms {
    int count;
    uint8_t program[16];
    bool own_instruments;
};
bool midi_song_programs(const uint8_t* data, size_t size, SongPrograms* out);
// Percussion notes 35..81: bytes 4-14 a patch, byte 15 the rhythm row.
extern const uint8_t drum_map[DRUM_NOTE_COUNT][16];
// Pitch note per percussion note (bass drum and tom-tom only).
extern const uint8_t drum_pitch[DRUM_NOTE_COUNT];
extern const uint8_t volume_curve[128];
// F-number of every 1/128 semitone of the octave from MIDI note 12 up, at block 0 and at concert
// pitch (A4 = 440 Hz) for the chip's clock, in 1/65536 of an F-number.
extern const uint32_t* const fnum_table;
constexpr int FNUM_TABLE_SIZE = 12 * 128;
// Block and F-number of a pitch in 1/128 semitone above MIDI note 12 (clamped to what the chip
// can play). Each F-number lies in 512..1023 where the block allows it, for the finest steps.
void fm_pitch_to_block_fnum(int p, int* block, int* fnum);

// The last value written to each chip register by the music system.
extern uint8_t fm_registers[512];

// Reader.
int midi_play(const uint8_t* data, size_t size);
uint32_t read_vlq(MidiTrack& track);

// Sequencer.
int fm_music_init(int rate);
void fm_music_shutdown();
void midi_stop();
void midi_reset_channels();
void fm_render(uint8_t* stream, int len);
void midi_tick();
void midi_step_track(int t);
void midi_dispatch_event(int t);
void midi_set_tempo(int32_t tempo);
// The game's gain stage on 16-bit samples: times four, clamped.
void fm_gain_stage(uint8_t* stream, int len);

// Where a pan value puts a voice: the chip's output bits (C0 bits 4-7; A and C are the left,
// B and D the right) and the extra attenuation in TL steps that keeps its power.
struct FmPanPlace {
    uint8_t outputs;
    uint8_t attenuation;
};
FmPanPlace fm_pan_place(int pan);

// Voices.
void fm_note_on(int c, int n, int v);
void fm_note_off(int c, int n);
void fm_channel_volume(int c, int value);
void fm_channel_bend(int c);
// Places the channel's voices (and drums) left or right after a pan change.
void fm_channel_pan(int c);
void fm_file_instrument(int c, const uint8_t* bytes28);
void fm_set_rhythm(int on);
void fm_reset_voices();
// As fm_reset_voices, but the levels stay: tails of released notes ring on (a song's loop).
void fm_release_voices();
int fm_get_free_voice(int c);
int fm_find_note_voice(int c, int n);
void fm_load_patch(int voice, const uint8_t* patch);
void fm_load_drum_patch(int row, const uint8_t* patch);
void fm_set_voice_level(int voice, int level);
void fm_set_drum_level(int row, int level);
void fm_set_voice_pitch(int voice, int n, int bend, int range);
void fm_rhythm_key(int row, int on);
void fm_drum_note_on(int n, int v);
// Gives chip channels 7 and 8 their start frequency for the noise instruments.
void fm_rhythm_defaults();
void fm_file_drum_note_on(int c, int v);
// Writes a chip register and keeps its shadow.
void fm_music_write(int reg, int value);
