// Audio door: music file selection by extension, the gain stage, and MIDI music through the hook.
#include <gtest/gtest.h>

#include <SDL.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "log_capture.h"
#include "audio/audio.h"
#include "audio/mix.h"
#include "midi/midi.h"
#include "midi/midi_write.h"
#include "test_support.h"

#include "file_faults.h"

namespace {

class AudioFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        // Every test gets its own scratch folder, and all paths below are built inside it, so a
        // failed folder stops the test before any file is written.
        ASSERT_TRUE(scratch.ok());
        dir = scratch.path;
    }
    void TearDown() override {
        // Playback is stopped before load_music is handed a null name, so no song is still playing
        // when the next test starts.
        stop_music();
        load_music(nullptr);
    }
    test_support::TempDir scratch{"g2audio"};
    std::string path(const std::string& name) { return dir + "/" + name; }
    void write(const std::string& name, const std::vector<uint8_t>& bytes) {
        ASSERT_TRUE(test_support::write_file(path(name), bytes));
    }
    // load_music's printed lines.
    std::string load(const std::string& name) {
        // Only what load_music prints between these two calls is returned; the tests compare it
        // whole or by prefix.
        capture_log();
        load_music(name.c_str());
        return captured_log();
    }
    std::string dir;
};

// Each case fills the folder with its files and loads one name. File i gets 10 + i bytes, all
// equal to 'a' + i, so the size and first byte of midi_data tell which file was read. For example,
// in the second case song.MID is 10 bytes of 'a' and song.mid is 11 bytes of 'b'. A size of 11 and
// a first byte of 'b' show that .mid was chosen over .MID.
TEST_F(AudioFiles, ProbesTheSixteenExtensionsInOrder) {
    struct Case {
        std::vector<std::string> files;
        std::string name;        // relative to the folder
        std::string loaded;      // the file whose bytes become the MIDI data, or ""
        std::string line_start;  // what the output starts with ("" for nothing printed)
    } cases[] = {
        {{"song.mid"}, "song.MID", "song.mid", "Loading .mid: DIR/song.mid\n"},
        {{"song.MID", "song.mid"}, "song.MID", "song.mid", "Loading .mid: DIR/song.mid\n"},
        {{"song.xm", "song.MID"}, "song.MID", "song.MID", "Loading .MID: DIR/song.MID\n"},
        {{"song.ogg"}, "song.MID", "", "Loading .ogg: DIR/song.ogg\nMix_LoadMUS error: "},
        {{"song.FLAC"}, "song.MID", "", "Loading .FLAC: DIR/song.FLAC\nMix_LoadMUS error: "},
        {{"raw.bin"}, "raw.bin", "raw.bin", ""},  // no candidate: the name itself is read
        {{}, "none.MID", "", ""},
        {{"v.mid"}, "v.2/song", "v.mid", "Loading .mid: DIR/v.mid\n"},  // the last dot anywhere
    };
    for (const Case& c : cases) {
        // The folder is emptied between cases so that a file from an earlier case cannot become a
        // candidate.
        std::string cmd = "rm -f '" + dir + "'/*";
        ASSERT_EQ(system(cmd.c_str()), 0);
        for (size_t i = 0; i < c.files.size(); ++i) write(c.files[i], std::vector<uint8_t>(10 + i, uint8_t('a' + i)));
        std::string out = load(path(c.name));
        std::string expected = c.line_start;
        // Each expected string here holds at most one DIR, so a single replacement is enough.
        size_t at = expected.find("DIR");
        if (at != std::string::npos) expected.replace(at, 3, dir);
        // Only the prefix is compared, because the mixer's error text after "Mix_LoadMUS error: "
        // is not fixed.
        EXPECT_EQ(out.substr(0, expected.size()), expected) << c.name;
        // An empty line_start means nothing may be printed at all, not just an empty prefix.
        if (c.line_start.empty()) {
            EXPECT_EQ(out, "") << c.name;
        }
        if (c.loaded.empty()) {
            EXPECT_EQ(music_state.midi_data, nullptr) << c.name;
        } else {
            ASSERT_NE(music_state.midi_data, nullptr) << c.name;
            // A nonempty loaded name is always one of the case's files, so this search stops
            // inside the vector.
            size_t index = 0;
            while (c.files[index] != c.loaded) ++index;
            EXPECT_EQ(music_state.midi_size, 10 + index) << c.name;
            EXPECT_EQ(music_state.midi_data[0], 'a' + index) << c.name;
        }
    }
}

TEST_F(AudioFiles, OverlongNamesAreCutNotOverrun) {
    // The name is three times MUSIC_NAME_MAX long, with ".MID" added. load_music must print
    // nothing and load nothing, rather than build a path past its buffer.
    std::string name(3 * MUSIC_NAME_MAX, 'x');
    EXPECT_EQ(load(path(name) + ".MID"), "");
    EXPECT_EQ(music_state.midi_data, nullptr);
}

TEST_F(AudioFiles, ReadWholeFile) {
    write("three", {1, 2, 3});
    write("empty", {});
    // The size starts at 99 so the test can see that read_whole_file writes it even for the empty
    // file.
    size_t size = 99;
    uint8_t* data = read_whole_file(path("three").c_str(), &size);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(size, 3u);
    EXPECT_EQ(data[2], 3);
    free(data);
    // An empty file still gives a non-null buffer with size 0. Only a missing file gives null, and
    // both buffers are released with free.
    data = read_whole_file(path("empty").c_str(), &size);
    EXPECT_NE(data, nullptr);
    EXPECT_EQ(size, 0u);
    free(data);
    EXPECT_EQ(read_whole_file(path("missing").c_str(), &size), nullptr);
}

TEST_F(AudioFiles, OnlyRegularFilesOfASaneSizeAreMusic) {
    // A pipe or folder of a candidate's name is said and passed over like a missing file; a pipe
    // would otherwise hold the game up for good. A song larger than 16 MiB is not read.
    struct Case {
        const char* what;
        std::vector<std::string> pipes, folders, files, huge;
        std::string name;
        std::string loaded;  // the regular file whose bytes become the MIDI data, or ""
        std::string said;
    } cases[] = {
        {"pipe before a file",
         {"song.mid"},
         {},
         {"song.MID"},
         {},
         "song.MID",
         "song.MID",
         "Music file DIR/song.mid not read: not a regular file\nLoading .MID: DIR/song.MID\n"},
        {"folder before a file",
         {},
         {"song.mid"},
         {"song.MID"},
         {},
         "song.MID",
         "song.MID",
         "Music file DIR/song.mid not read: not a regular file\nLoading .MID: DIR/song.MID\n"},
        {"the name itself a pipe", {"raw"}, {}, {}, {}, "raw", "", "Music file DIR/raw not read: not a regular file\n"},
        {"huge song",
         {},
         {},
         {},
         {"song.mid"},
         "song.MID",
         "",
         "Loading .mid: DIR/song.mid\nMusic file DIR/song.mid not read: larger than 16 MiB\n"},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(system(("rm -rf '" + dir + "'/*").c_str()), 0);
        // Pipes and folders take a candidate's name but are not regular files, so each is reported
        // and skipped.
        for (const std::string& p : c.pipes) ASSERT_EQ(mkfifo(path(p).c_str(), 0600), 0);
        for (const std::string& f : c.folders) ASSERT_EQ(mkdir(path(f).c_str(), 0700), 0);
        for (const std::string& f : c.files) write(f, std::vector<uint8_t>(12, 'm'));
        for (const std::string& f : c.huge) {
            write(f, {'M', 'T', 'h', 'd'});
            // The file is extended to (16 << 20) + 1 = 16777217 bytes, one byte past the limit,
            // with only its first four bytes written.
            ASSERT_EQ(truncate(path(f).c_str(), (16 << 20) + 1), 0);
        }
        std::string said = c.said;
        // These expected strings can hold DIR twice, so every occurrence is replaced, not just the
        // first.
        for (size_t at; (at = said.find("DIR")) != std::string::npos;) said.replace(at, 3, dir);
        // The check runs through exit_status_within with a bound of 10. The lambda returns 0 on a
        // pass, 1 for wrong output, 2 for data where none was expected, and 3 for missing data or
        // a size other than the 12 bytes of the regular files.
        const int status = exit_status_within(10, [&] {
            if (load(path(c.name)) != said) return 1;
            if (c.loaded.empty()) return music_state.midi_data == nullptr ? 0 : 2;
            return music_state.midi_data && music_state.midi_size == 12 ? 0 : 3;
        });
        EXPECT_EQ(status, 0) << c.what;
    }
}

// Each sample is multiplied by 4 and held to the int16 range. For example, 8191 gives 32764, 8192
// gives 32768 which clamps to 32767, -8192 gives exactly -32768, and -8193 gives -32772 which
// clamps to -32768.
TEST(AudioGain, MultipliesByFourAndClamps) {
    const int16_t in[] = {0, 1, -1, 8191, 8192, -8192, -8193, 32767, -32768, 1000};
    const int16_t out[] = {0, 4, -4, 32764, 32767, -32768, -32768, 32767, -32768, 4000};
    int16_t samples[10];
    memcpy(samples, in, sizeof samples);
    // The stage is given a byte pointer and a byte length: 20 bytes for the ten samples.
    fm_gain_stage(reinterpret_cast<uint8_t*>(samples), sizeof samples);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(samples[i], out[i]) << in[i];
}

// The song: program 73 (flute), note 69 held for four seconds, then the song ends and loops.
MidiBytes held_note_song() {
    MidiBytes t;
    // The events are a program change, a note-on with velocity 110 at delta 0, the note-off 240
    // ticks later, and the end of the track. The file is format 0 with 96 ticks per quarter note.
    midi_put_event(t, 0, {0xC0, 73});
    midi_put_event(t, 0, {0x90, 69, 110});
    midi_put_event(t, 240, {0x80, 69, 0});
    midi_put_end(t, 0);
    return midi_build_file(0, 96, {t});
}

int zero_crossings(const std::vector<int16_t>& left) {
    int n = 0;
    // Only sign changes are counted. A steady tone crosses zero twice per period, which is why the
    // measurement halves this count.
    for (size_t i = 1; i < left.size(); ++i) n += (left[i - 1] < 0) != (left[i] < 0);
    return n;
}

// Calls the hook as the mixer would, on a block of silence; returns the left samples. With
// `mixed`, the block then goes through the mix's post-step as well, as the player hears it.
std::vector<int16_t> hook_left(int blocks, bool mixed = false) {
    std::vector<int16_t> left;
    // Each block holds 1024 interleaved stereo frames. Left samples sit at even indices, and
    // sizeof block is 4096 bytes.
    int16_t block[2 * 1024];
    for (int b = 0; b < blocks; ++b) {
        // Each block starts as zeros, so whatever is left afterwards is only what the hook wrote.
        memset(block, 0, sizeof block);
        music_hook(nullptr, reinterpret_cast<Uint8*>(block), sizeof block);
        // The post-step takes a frame count, 1024, not a byte count.
        if (mixed) mix_post_step(block, 1024);
        for (int i = 0; i < 1024; ++i) left.push_back(block[2 * i]);
    }
    return left;
}

TEST_F(AudioFiles, MidiMusicPlaysStopsAndStartsAgain) {
    // No device is opened: the test itself calls the hook, as the mixer's thread would.
    ASSERT_EQ(fm_music_init(MUSIC_SAMPLE_RATE), 1);
    write("tune.mid", held_note_song());
    load(path("tune.MID"));
    ASSERT_NE(music_state.midi_data, nullptr);
    // What start_music prints is captured and thrown away, which keeps the test's output quiet.
    capture_log();
    start_music();
    captured_log();

    mix_reset();
    // The first 4 blocks, 4096 samples, are rendered and discarded.
    hook_left(4, true);  // past the attack
    std::vector<int16_t> left = hook_left(22, true);
    // Note 69 is A4 at concert pitch.
    const double expected = 440.0;
    // The 22 blocks hold 22528 samples, about 1.022 s at 22050 Hz. At 440 Hz that is about 450
    // periods and about 899 crossings, and the 2 % margin allows roughly 431 to 449 Hz.
    const double measured = zero_crossings(left) / 2.0 / (left.size() / 22050.0);
    EXPECT_NEAR(measured, expected, expected * 0.02);
    int peak = 0;
    for (int16_t s : left) peak = std::max(peak, std::abs(int(s)));
    EXPECT_GT(peak, 4000);

    stop_music();
    // After a stop, no voice may be in use. Bit 0x20 must also be clear in all nine B0 registers
    // of both banks, the one at 0x000 and the one at 0x100.
    for (const FmVoice& v : fm_voices) EXPECT_FALSE(v.in_use);
    for (int v = 0; v < 9; ++v) EXPECT_EQ(fm_registers[0xB0 + v] & 0x20, 0);
    for (int v = 0; v < 9; ++v) EXPECT_EQ(fm_registers[0x1B0 + v] & 0x20, 0);
    for (int16_t s : hook_left(2)) ASSERT_EQ(s, 0);

    capture_log();
    start_music();
    captured_log();
    // A second start rewinds the track's cursor to its first event rather than carrying on where
    // the stop left it.
    EXPECT_EQ(sequencer.tracks[0].cursor, sequencer.tracks[0].start);
    left = hook_left(2, true);
    EXPECT_TRUE(fm_voices[0].in_use);
    EXPECT_EQ(fm_voices[0].note, 69);
    peak = 0;
    for (int16_t s : left) peak = std::max(peak, std::abs(int(s)));
    EXPECT_GT(peak, 4000);
    // Loading another song while this one plays stops it before its bytes are released.
    load(path("tune.MID"));
    EXPECT_FALSE(sequencer.playing);
    for (int16_t s : hook_left(1)) ASSERT_EQ(s, 0);
    stop_music();
    fm_music_shutdown();
}

TEST(Volume, TenStepsOfThreeDecibelsDownToSilence) {
    // Levels are clamped at both ends, so -3 acts as 0 and 14 acts as 10.
    EXPECT_EQ(volume_scale(10), 256);  // the level the game has always had
    EXPECT_EQ(volume_scale(0), 0);
    EXPECT_EQ(volume_scale(-3), 0);
    EXPECT_EQ(volume_scale(14), 256);
    for (int level = 1; level < 10; ++level) {
        // A 3 dB step is a ratio of about 1.41 between neighbouring levels. The 0.5 dB margin
        // accepts ratios from about 1.33 to 1.50.
        const double step_db = 20.0 * std::log10(double(volume_scale(level + 1)) / volume_scale(level));
        EXPECT_NEAR(step_db, 3.0, 0.5) << level;
    }
}

TEST_F(AudioFiles, TheMusicVolumeScalesTheMusicTheHookRenders) {
    write("tune.mid", held_note_song());
    load(path("tune.MID"));
    ASSERT_NE(music_state.midi_data, nullptr);
    // The same song from its start on a fresh chip at each level: every sample is the full one scaled.
    const auto render = [&](int level) {
        // Each render starts a fresh chip and plays the song from its start, so every level begins
        // from the same state.
        EXPECT_EQ(fm_music_init(MUSIC_SAMPLE_RATE), 1);
        set_music_volume(level);
        capture_log();
        start_music();
        captured_log();
        std::vector<int16_t> left = hook_left(6);
        stop_music();
        fm_music_shutdown();
        return left;
    };
    const std::vector<int16_t> full = render(10);
    int peak = 0;
    for (int16_t s : full) peak = std::max(peak, std::abs(int(s)));
    ASSERT_GT(peak, 1000);
    for (int level : {7, 1, 0}) {
        const std::vector<int16_t> quiet = render(level);
        ASSERT_EQ(quiet.size(), full.size());
        for (size_t i = 0; i < full.size(); ++i)
            ASSERT_EQ(quiet[i], full[i] * volume_scale(level) / 256) << "level " << level << " sample " << i;
    }
    // A second render at level 10 equals the first, which shows that nothing carries over from the
    // quieter renders.
    EXPECT_EQ(render(10), full);
    // The music volume is set back to its maximum so later tests hear the full level.
    set_music_volume(VOLUME_MAX);
}

TEST_F(AudioFiles, APreviewPlaysItsSongAndPutsTheGamesMusicBack) {
    ASSERT_EQ(fm_music_init(MUSIC_SAMPLE_RATE), 1);
    write("game.mid", held_note_song());
    MidiBytes other;
    // The preview song uses program 0 and note 57, held for 480 ticks, so its notes differ from
    // the game song's note 69.
    midi_put_event(other, 0, {0xC0, 0});
    midi_put_event(other, 0, {0x90, 57, 100});
    midi_put_event(other, 480, {0x80, 57, 0});
    midi_put_end(other, 0);
    write("preview.mid", midi_build_file(0, 96, {other}));
    load(path("game.MID"));
    // The game song's pointer and size are kept so the test can check that the same buffer, not a
    // copy, comes back after the preview.
    uint8_t* game_song = music_state.midi_data;
    const size_t game_size = music_state.midi_size;
    ASSERT_NE(game_song, nullptr);
    testing::internal::CaptureStdout();
    begin_music_preview(path("preview.MID").c_str());
    begin_music_preview(path("game.MID").c_str());  // ignored: one preview at a time
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(sequencer.playing);
    ASSERT_NE(music_state.midi_data, nullptr);
    // While the preview plays, music_state holds the preview's bytes in place of the game song's.
    EXPECT_NE(music_state.midi_data, game_song);
    hook_left(2);
    EXPECT_EQ(fm_voices[0].note, 57);
    // Ending the preview stops playback and restores the game's pointer and size exactly. The hook
    // then renders silence until start_music is called again.
    end_music_preview();
    EXPECT_FALSE(sequencer.playing);
    EXPECT_EQ(music_state.midi_data, game_song);
    EXPECT_EQ(music_state.midi_size, game_size);
    for (int16_t s : hook_left(1)) ASSERT_EQ(s, 0);
    end_music_preview();  // a second end changes nothing
    EXPECT_EQ(music_state.midi_data, game_song);
    // The game's song plays from its start as before.
    testing::internal::CaptureStdout();
    start_music();
    testing::internal::GetCapturedStdout();
    hook_left(1);
    // The first voice plays the game song's note 69 again, so the game song has started from its
    // start.
    EXPECT_EQ(fm_voices[0].note, 69);
    stop_music();
    fm_music_shutdown();
}

TEST_F(AudioFiles, MixerMusicStaysLoadedUnderMidiSongs) {
    std::string cmd = "sox -n '" + path("theme.ogg") + "' synth 0.5 sine 300 2>/dev/null";
    // The test needs sox to make a real ogg file and is skipped when sox cannot write one.
    if (system(cmd.c_str()) != 0) GTEST_SKIP() << "sox cannot write an ogg file here";
    // The last argument 0 keeps any audio driver already set in the environment.
    setenv("SDL_AUDIODRIVER", "dummy", 0);  // no sound card needed
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_AUDIO), 0);
    ASSERT_EQ(Mix_OpenAudio(MUSIC_SAMPLE_RATE, AUDIO_S16LSB, 2, 1024), 0);
    // The name asks for .MID but the folder holds only theme.ogg, so the probe settles on the ogg
    // and hands it to the mixer.
    EXPECT_EQ(load(path("theme.MID")), "Loading .ogg: " + path("theme.ogg") + "\n");
    ASSERT_NE(music_state.mixer_music, nullptr);
    Mix_Music* ogg = music_state.mixer_music;
    write("area.MID", held_note_song());
    load(path("area.MID"));
    EXPECT_NE(music_state.midi_data, nullptr);
    // Loading a MIDI song leaves the mixer's music pointer unchanged.
    EXPECT_EQ(music_state.mixer_music, ogg);
    // When a later name finds no file, midi_data is cleared, and start_music plays the mixer music
    // that was kept.
    load(path("gone.MID"));  // no such song: the ogg plays again
    EXPECT_EQ(music_state.midi_data, nullptr);
    start_music();
    EXPECT_EQ(Mix_PlayingMusic(), 1);
    stop_music();
    // The test frees the mixer music itself and clears the field before closing audio.
    Mix_FreeMusic(music_state.mixer_music);
    music_state.mixer_music = nullptr;
    Mix_CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

}  // namespace
