// The game's own songs, as built into the run folder: they play, loop, use drums and never clip.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "midi/midi.h"
#include "test_support.h"

namespace {

class GameSongs : public ::testing::TestWithParam<const char*> {};

TEST_P(GameSongs, PlaysThroughLoopsAndStaysBelowClipping) {
    std::vector<uint8_t> song = test_support::read_file(std::string(G2_RUN_DIR) + "/world/" + GetParam());
    if (song.empty()) GTEST_SKIP() << GetParam() << " was not built (abc2midi missing?)";
    ASSERT_EQ(fm_music_init(MUSIC_SAMPLE_RATE), 1);
    testing::internal::CaptureStdout();
    ASSERT_EQ(midi_play(song.data(), song.size()), 1);
    std::vector<int16_t> block(2 * 1024);
    long frames = 0, clipped = 0;
    double sum_squares = 0;
    bool drums = false;
    while (sequencer.restarts == 0 && frames < 300L * MUSIC_SAMPLE_RATE) {
        std::fill(block.begin(), block.end(), 0);
        uint8_t* bytes = reinterpret_cast<uint8_t*>(block.data());
        fm_render(bytes, int(block.size() * 2));
        fm_gain_stage(bytes, int(block.size() * 2));
        for (int16_t s : block) {
            clipped += s == 32767 || s == -32768;
            sum_squares += double(s) * s;
        }
        drums = drums || (fm_registers[0xBD] & 0x1F) != 0;
        frames += 1024;
    }
    std::string printed = testing::internal::GetCapturedStdout();
    fm_music_shutdown();
    const double seconds = double(frames) / MUSIC_SAMPLE_RATE;
    EXPECT_EQ(sequencer.restarts, 1u) << "the song should end and start again";
    EXPECT_GT(seconds, 10.0);
    EXPECT_LT(seconds, 120.0);
    EXPECT_EQ(clipped, 0);
    const double rms = std::sqrt(sum_squares / double(block.size()) / double(frames / 1024));
    EXPECT_GT(rms, 2000.0);  // well above silence: about -24 dB of full scale or louder
    EXPECT_TRUE(drums);
    EXPECT_EQ(printed.find("failed"), std::string::npos) << printed;
}

// Loudness of each 100 ms window of a song, from its start until 6 s after it started again.
struct SongShape {
    std::vector<double> windows;     // RMS of each window from the start
    std::vector<double> after_loop;  // RMS of each window from the frame of the restart
    bool file_mode = false;
    std::string printed;
};

constexpr int kWindow = MUSIC_SAMPLE_RATE / 10;

SongShape render_shape(const std::vector<uint8_t>& song) {
    SongShape shape;
    fm_music_init(MUSIC_SAMPLE_RATE);
    testing::internal::CaptureStdout();
    midi_play(song.data(), song.size());
    std::vector<int16_t> block(2 * 64);
    double sum = 0, after_sum = 0;
    long frames = 0, after = -1;
    while (frames < 300L * MUSIC_SAMPLE_RATE && after < 6L * MUSIC_SAMPLE_RATE) {
        std::fill(block.begin(), block.end(), 0);
        uint8_t* bytes = reinterpret_cast<uint8_t*>(block.data());
        fm_render(bytes, int(block.size() * 2));
        fm_gain_stage(bytes, int(block.size() * 2));
        shape.file_mode = shape.file_mode || sequencer.instrument_mode == INSTRUMENTS_FILE;
        for (size_t i = 0; i < block.size(); i += 2) {
            const double v = 0.5 * (double(block[i]) + block[i + 1]);
            if (after < 0 && sequencer.restarts > 0) after = 0;
            if (after < 0) {
                sum += v * v;
                if (++frames % kWindow == 0) {
                    shape.windows.push_back(std::sqrt(sum / kWindow));
                    sum = 0;
                }
            } else {
                after_sum += v * v;
                if (++after % kWindow == 0) {
                    shape.after_loop.push_back(std::sqrt(after_sum / kWindow));
                    after_sum = 0;
                }
            }
        }
    }
    shape.printed = testing::internal::GetCapturedStdout();
    fm_music_shutdown();
    return shape;
}

double decibels(double rms) { return 20.0 * std::log10(std::max(rms, 1.0) / 32768.0); }

TEST_P(GameSongs, NeverSilentForTenSecondsAndTheLoopSoundsLikeTheStart) {
    std::vector<uint8_t> song = test_support::read_file(std::string(G2_RUN_DIR) + "/world/" + GetParam());
    if (song.empty()) GTEST_SKIP() << GetParam() << " was not built (abc2midi missing?)";
    SongShape shape = render_shape(song);
    ASSERT_GE(shape.windows.size(), 100u);
    ASSERT_EQ(shape.after_loop.size(), 60u) << "the song should start again";
    // Every ten seconds of the song hold music (about -40 dB of full scale or louder).
    for (size_t i = 0; i + 100 <= shape.windows.size(); ++i) {
        double sum = 0;
        for (size_t k = i; k < i + 100; ++k) sum += shape.windows[k] * shape.windows[k];
        ASSERT_GT(std::sqrt(sum / 100), 330.0) << "quiet ten seconds from " << i / 10.0 << " s";
    }
    // The six seconds after the loop point follow the loudness of the first six seconds.
    double difference = 0;
    for (size_t k = 0; k < 60; ++k) difference += std::fabs(decibels(shape.windows[k]) - decibels(shape.after_loop[k]));
    EXPECT_LT(difference / 60, 1.5) << "mean loudness difference in dB between the start and the loop";
    EXPECT_EQ(shape.printed.find("failed"), std::string::npos) << shape.printed;
}

// A sound effect as the game loads it: a 16-bit mono WAV file, decoded little-endian.
std::vector<int> read_effect(int id) {
    char name[64];
    snprintf(name, sizeof name, "/data/snd%d.wav", id);
    std::vector<uint8_t> b = test_support::read_file(std::string(G2_RUN_DIR) + name);
    std::vector<int> samples;
    size_t pos = 12;
    while (pos + 8 <= b.size()) {
        const size_t len =
            size_t(b[pos + 4]) | size_t(b[pos + 5]) << 8 | size_t(b[pos + 6]) << 16 | size_t(b[pos + 7]) << 24;
        if (memcmp(&b[pos], "data", 4) == 0) {
            for (size_t i = pos + 8; i + 1 < b.size() && i + 1 < pos + 8 + len; i += 2)
                samples.push_back(int16_t(uint16_t(b[i] | b[i + 1] << 8)));
            break;
        }
        pos += 8 + len + (len & 1);
    }
    return samples;
}

// The song as the game plays it, one sample per frame (left and right are the same).
std::vector<int> render_song(const std::vector<uint8_t>& song) {
    std::vector<int> out;
    fm_music_init(MUSIC_SAMPLE_RATE);
    testing::internal::CaptureStdout();
    midi_play(song.data(), song.size());
    std::vector<int16_t> block(2 * 1024);
    while (sequencer.restarts == 0 && out.size() < 300u * MUSIC_SAMPLE_RATE) {
        std::fill(block.begin(), block.end(), 0);
        uint8_t* bytes = reinterpret_cast<uint8_t*>(block.data());
        fm_render(bytes, int(block.size() * 2));
        fm_gain_stage(bytes, int(block.size() * 2));
        for (size_t i = 0; i < block.size(); i += 2) out.push_back(block[i]);
    }
    testing::internal::GetCapturedStdout();
    fm_music_shutdown();
    return out;
}

TEST_P(GameSongs, ACrushAPickUpAndAPushTogetherStayUnderFullScaleAndAboveTheMusic) {
    std::vector<uint8_t> song = test_support::read_file(std::string(G2_RUN_DIR) + "/world/" + GetParam());
    if (song.empty()) GTEST_SKIP() << GetParam() << " was not built (abc2midi missing?)";
    const std::vector<int> crush = read_effect(11), push = read_effect(15);
    ASSERT_FALSE(crush.empty());
    ASSERT_FALSE(push.empty());
    const std::vector<int> music = render_song(song);
    double squares = 0;
    for (int v : music) squares += double(v) * v;
    const double music_rms = std::sqrt(squares / double(music.size()));
    for (int pick_up : {3, 8, 9, 10}) {
        const std::vector<int> pick = read_effect(pick_up);
        ASSERT_FALSE(pick.empty());
        // The three start in the same frame; the mixer adds them to the music at full volume.
        std::vector<int> effects(std::max({crush.size(), pick.size(), push.size()}), 0);
        for (const std::vector<int>* e : {&crush, &pick, &push})
            for (size_t i = 0; i < e->size(); ++i) effects[i] += (*e)[i];
        long clipped_starts = 0;
        for (size_t start = 0; start + effects.size() < music.size(); start += MUSIC_SAMPLE_RATE / 4) {
            bool clipped = false;
            for (size_t i = 0; i < effects.size() && !clipped; ++i)
                clipped = std::abs(music[start + i] + effects[i]) > 32767;
            clipped_starts += clipped;
        }
        EXPECT_EQ(clipped_starts, 0) << "pick-up " << pick_up;
    }
    // Each effect's loudest moment stands well above the music's level (more than 6 dB).
    for (int id : {3, 8, 9, 10, 11, 15}) {
        int peak = 0;
        for (int v : read_effect(id)) peak = std::max(peak, std::abs(v));
        EXPECT_GT(peak, 2.0 * music_rms) << "effect " << id;
    }
}

std::vector<std::string> song_names() {
    std::vector<std::string> names;
    for (int i = 1; i <= 20; ++i) names.push_back("AREA" + std::to_string(i) + ".MID");
    names.push_back("THEEND.MID");
    return names;
}
const std::vector<std::string> kSongs = song_names();
std::vector<const char*> song_name_pointers() {
    std::vector<const char*> p;
    for (const std::string& s : kSongs) p.push_back(s.c_str());
    return p;
}

INSTANTIATE_TEST_SUITE_P(Built, GameSongs, ::testing::ValuesIn(song_name_pointers()));

TEST(GameSongsTogether, AtLeastFourBringTheirOwnInstruments) {
    int own = 0, built = 0;
    for (const std::string& name : kSongs) {
        std::vector<uint8_t> song = test_support::read_file(std::string(G2_RUN_DIR) + "/world/" + name);
        if (song.empty()) continue;
        ++built;
        fm_music_init(MUSIC_SAMPLE_RATE);
        testing::internal::CaptureStdout();
        midi_play(song.data(), song.size());
        std::vector<uint8_t> block(4 * 1024);
        for (int i = 0; i < 4; ++i) fm_render(block.data(), int(block.size()));
        testing::internal::GetCapturedStdout();
        own += sequencer.instrument_mode == INSTRUMENTS_FILE;
        fm_music_shutdown();
    }
    if (built == 0) GTEST_SKIP() << "no songs built (abc2midi missing?)";
    EXPECT_GE(own, 4);
}

}  // namespace
