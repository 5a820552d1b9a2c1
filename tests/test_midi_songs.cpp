// The game's own songs, as built into the run folder: they play, loop, use drums and never clip.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "audio/mix.h"
#include "log_capture.h"
#include "midi/midi.h"
#include "midi/midi_write.h"
#include "test_support.h"

namespace {

class GameSongs : public ::testing::TestWithParam<const char*> {};

TEST_P(GameSongs, PlaysThroughLoopsAndStaysBelowClipping) {
    std::vector<uint8_t> song = test_support::read_file(std::string(G2_RUN_DIR) + "/world/" + GetParam());
    if (song.empty()) GTEST_SKIP() << GetParam() << " was not built (abc2midi missing?)";
    ASSERT_EQ(fm_music_init(MUSIC_SAMPLE_RATE), 1);
    capture_log();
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
    std::string printed = captured_log();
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
    capture_log();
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
    shape.printed = captured_log();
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

uint32_t read_be(const std::vector<uint8_t>& b, size_t at, int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) v = v << 8 | b[at + size_t(i)];
    return v;
}

uint32_t read_vlq_at(const std::vector<uint8_t>& b, size_t& at) {
    uint32_t v = 0;
    for (int i = 0; i < 4 && at < b.size(); ++i) {
        const uint8_t x = b[at++];
        v = v << 7 | (x & 0x7F);
        if (!(x & 0x80)) break;
    }
    return v;
}

// The song written out twice in one pass, every track's events followed by the same events again:
// how it sounds if it simply went on, with no restart in between. Empty if a track cannot be read.
std::vector<uint8_t> played_twice(const std::vector<uint8_t>& song) {
    std::vector<uint8_t> out(song.begin(), song.begin() + 14);
    size_t pos = 14;
    for (uint32_t t = 0; t < read_be(song, 10, 2); ++t) {
        if (pos + 8 > song.size()) return {};
        const size_t start = pos + 8, end = start + read_be(song, pos + 4, 4);
        if (end > song.size()) return {};
        // Walk the events to the end of the track, remembering where its last delta time starts.
        size_t at = start, last_delta_at = start, first_event = start;
        uint32_t first_delta = 0, end_delta = 0;
        uint8_t status = 0;
        bool ended = false;
        while (at < end && !ended) {
            last_delta_at = at;
            const uint32_t delta = read_vlq_at(song, at);
            if (last_delta_at == start) first_delta = delta, first_event = at;
            if (song[at] & 0x80) status = song[at++];
            if (status == 0xFF) {
                const uint8_t type = song[at++];
                const uint32_t len = read_vlq_at(song, at);
                at += len;
                if (type == 0x2F) ended = true, end_delta = delta;
            } else if (status == 0xF0 || status == 0xF7) {
                at += read_vlq_at(song, at);
            } else {
                at += (status & 0xE0) == 0xC0 ? 1 : 2;
            }
        }
        if (!ended) return {};
        std::vector<uint8_t> track;
        if (last_delta_at == start) {
            midi_put_vlq(track, 2 * end_delta);  // an empty track: twice as long
        } else {
            track.insert(track.end(), song.begin() + long(start), song.begin() + long(last_delta_at));
            midi_put_vlq(track, end_delta + first_delta);
            track.insert(track.end(), song.begin() + long(first_event), song.begin() + long(last_delta_at));
            midi_put_vlq(track, end_delta);
        }
        track.insert(track.end(), {0xFF, 0x2F, 0x00});
        out.insert(out.end(), {'M', 'T', 'r', 'k'});
        for (int k = 3; k >= 0; --k) out.push_back(uint8_t(track.size() >> (8 * k)));
        out.insert(out.end(), track.begin(), track.end());
        pos = end;
    }
    return out;
}

// A stretch of stereo frames as the game renders them (before the post-step's gain), and the
// frame where the sequencer started the song again (or -1).
struct Rendered {
    std::vector<int16_t> frames;
    long restart = -1;
};

Rendered render_frames(const std::vector<uint8_t>& song, long count) {
    Rendered r;
    fm_music_init(MUSIC_SAMPLE_RATE);
    capture_log();
    midi_play(song.data(), song.size());
    std::vector<int16_t> block(2 * 32);
    while (long(r.frames.size() / 2) < count) {
        std::fill(block.begin(), block.end(), 0);
        fm_render(reinterpret_cast<uint8_t*>(block.data()), int(block.size() * 2));
        for (size_t i = 0; i < block.size(); i += 2) {
            if (r.restart < 0 && sequencer.restarts > 0) r.restart = long(r.frames.size() / 2);
            r.frames.insert(r.frames.end(), {block[i], block[i + 1]});
        }
    }
    captured_log();
    fm_music_shutdown();
    return r;
}

// The longest run of digital silence (both sides 0) among frames [from, to).
long longest_silence(const std::vector<int16_t>& f, long from, long to) {
    long best = 0, run = 0;
    for (long i = std::max(0L, from); i < std::min(to, long(f.size() / 2)); ++i) {
        run = f[size_t(2 * i)] == 0 && f[size_t(2 * i + 1)] == 0 ? run + 1 : 0;
        best = std::max(best, run);
    }
    return best;
}

// The sharpest step among frames [from, to): the largest second difference on either side, which
// a click shows as a spike above the music.
int sharpest(const std::vector<int16_t>& f, long from, long to) {
    int best = 0;
    for (long i = std::max(1L, from); i + 1 < std::min(to, long(f.size() / 2)); ++i)
        for (int side = 0; side < 2; ++side) {
            const int d = f[size_t(2 * (i + 1) + side)] - 2 * f[size_t(2 * i + side)] + f[size_t(2 * (i - 1) + side)];
            best = std::max(best, std::abs(d));
        }
    return best;
}

TEST_P(GameSongs, TheLoopJoinsWithoutAGapOrAClick) {
    std::vector<uint8_t> song = test_support::read_file(std::string(G2_RUN_DIR) + "/world/" + GetParam());
    if (song.empty()) GTEST_SKIP() << GetParam() << " was not built (abc2midi missing?)";
    const std::vector<uint8_t> twice = played_twice(song);
    ASSERT_FALSE(twice.empty());
    // The game's loop: up to a second past the restart.
    const Rendered loop = render_frames(song, 300L * MUSIC_SAMPLE_RATE);
    ASSERT_GT(loop.restart, 0);
    const long join = loop.restart, ms = MUSIC_SAMPLE_RATE / 1000;
    // The song going on without a restart: its seam falls on the same frame, give or take the tick
    // or two the restart takes.
    const Rendered ideal = render_frames(twice, join + MUSIC_SAMPLE_RATE + 1);
    const long around = 100 * ms;
    const long gap = longest_silence(loop.frames, join - around, join + around);
    const long score_gap = longest_silence(ideal.frames, join - around, join + around);
    EXPECT_LE(gap, score_gap + 2 * ms) << "digital silence at the join: " << gap / double(ms) << " ms, "
                                       << score_gap / double(ms) << " ms in the song itself";
    const int click = sharpest(loop.frames, join - 10 * ms, join + 15 * ms);
    const int music = sharpest(ideal.frames, join - MUSIC_SAMPLE_RATE, join + MUSIC_SAMPLE_RATE);
    EXPECT_LE(click, music) << "a step at the join sharper than any in the music around it";
    printf("%s: join silence %.1f ms (the song's own %.1f ms), sharpest step %d against %d\n", GetParam(),
           gap / double(ms), score_gap / double(ms), click, music);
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

// One pass of the song as the music hook hands it to the mixer: stereo, before the post-step's gain.
std::vector<int16_t> render_hook(const std::vector<uint8_t>& song) {
    std::vector<int16_t> out;
    fm_music_init(MUSIC_SAMPLE_RATE);
    capture_log();
    midi_play(song.data(), song.size());
    std::vector<int16_t> block(2 * 1024);
    while (sequencer.restarts == 0 && out.size() < 2u * 300 * MUSIC_SAMPLE_RATE) {
        std::fill(block.begin(), block.end(), 0);
        fm_render(reinterpret_cast<uint8_t*>(block.data()), int(block.size() * 2));
        out.insert(out.end(), block.begin(), block.end());
    }
    captured_log();
    fm_music_shutdown();
    return out;
}

// An effect as the mixer adds it: at the channels' volume, SDL's integer scaling.
int at_volume(int sample) { return sample * MIX_SOURCE_VOLUME / 128; }

// Peak and RMS of an effect where it sounds (first to last sample above -60 dB of full scale).
void effect_level(const std::vector<int>& e, double& peak, double& rms) {
    size_t first = e.size(), last = 0;
    for (size_t i = 0; i < e.size(); ++i)
        if (std::abs(e[i]) > 33) first = std::min(first, i), last = i;
    double sum = 0;
    peak = 0;
    for (size_t i = first; i <= last && i < e.size(); ++i) {
        peak = std::max(peak, double(std::abs(e[i])));
        sum += double(e[i]) * e[i];
    }
    rms = last >= first && first < e.size() ? std::sqrt(sum / double(last - first + 1)) : 0;
}

struct EffectTriple {
    const char* name;
    int ids[3];
};

// The effects a game plays (2 is never played, 17 only in the title story).
const int kInGame[] = {0, 1, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 18};

// Crushes with each pick-up and a push, an explosion with an enemy and a treasure, and the three
// triples whose own sum is loudest.
std::vector<EffectTriple> loud_triples(const std::vector<std::vector<int>>& fx) {
    std::vector<EffectTriple> t = {{"crush+freeze+push", {11, 3, 15}},
                                   {"crush+treasure+push", {11, 8, 15}},
                                   {"crush+bonus+push", {11, 9, 15}},
                                   {"crush+letter+push", {11, 10, 15}},
                                   {"explosion+enemy+treasure", {12, 11, 8}}};
    std::vector<std::pair<int, EffectTriple>> ranked;
    for (int i : kInGame)
        for (int j : kInGame)
            for (int k : kInGame) {
                if (j < i || k < j) continue;
                int peak = 0;
                for (size_t n = 0; n < fx[size_t(i)].size() || n < fx[size_t(j)].size() || n < fx[size_t(k)].size();
                     ++n) {
                    int sum = 0;
                    for (int id : {i, j, k})
                        if (n < fx[size_t(id)].size()) sum += fx[size_t(id)][n];
                    peak = std::max(peak, std::abs(sum));
                }
                ranked.push_back({peak, {"loudest", {i, j, k}}});
            }
    std::sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (size_t r = 0; r < 3; ++r) t.push_back(ranked[r].second);
    return t;
}

TEST_P(GameSongs, EffectsOverTheSongNeverClipAndStandWellAboveIt) {
    std::vector<uint8_t> song = test_support::read_file(std::string(G2_RUN_DIR) + "/world/" + GetParam());
    if (song.empty()) GTEST_SKIP() << GetParam() << " was not built (abc2midi missing?)";
    std::vector<std::vector<int>> fx(19);
    for (int id = 0; id < 19; ++id) {
        fx[size_t(id)] = read_effect(id);
        ASSERT_FALSE(fx[size_t(id)].empty()) << "effect " << id;
    }
    const std::vector<int16_t> music = render_hook(song);
    const size_t frames = music.size() / 2;
    int music_peak = 0;
    double squares = 0;
    for (int16_t v : music) {
        music_peak = std::max(music_peak, std::abs(int(v)));
        squares += double(v) * v;
    }
    const double music_rms = std::sqrt(squares / double(music.size())) * MIX_GAIN;
    // Music alone never reaches the limiter: the player hears it exactly four times as loud.
    EXPECT_LE(music_peak * MIX_GAIN, MIX_LIMIT);

    for (const EffectTriple& t : loud_triples(fx)) {
        SCOPED_TRACE(std::string(t.name) + " " + std::to_string(t.ids[0]) + "+" + std::to_string(t.ids[1]) + "+" +
                     std::to_string(t.ids[2]));
        // The effects start in the same frame; the mixer adds the music, then each effect with
        // clamping at full scale: every partial sum must fit.
        const std::vector<int>* e[3] = {&fx[size_t(t.ids[0])], &fx[size_t(t.ids[1])], &fx[size_t(t.ids[2])]};
        const size_t span = std::max({e[0]->size(), e[1]->size(), e[2]->size()});
        std::vector<int> partial[3];
        int partial_peak = 0, sum_peak = 0;
        for (size_t i = 0; i < span; ++i) {
            int sum = 0;
            for (int k = 0; k < 3; ++k) {
                sum += i < e[k]->size() ? at_volume((*e[k])[i]) : 0;
                partial[k].push_back(sum);
                partial_peak = std::max(partial_peak, std::abs(sum));
            }
            sum_peak = std::max(sum_peak, std::abs(sum));
        }
        // Every start on a 5 ms grid: only frames where the music is loud enough for the effects'
        // peak to take the sum past full scale can clip, so only starts over those are mixed.
        const size_t grid = MUSIC_SAMPLE_RATE / 200;
        long clipped = 0;
        for (size_t f = 0; f < frames; ++f) {
            const int m = std::max(std::abs(int(music[2 * f])), std::abs(int(music[2 * f + 1])));
            if (m + partial_peak <= 32767) continue;
            for (size_t start = (f >= span ? (f - span) / grid * grid : 0); start <= f; start += grid) {
                if (f - start >= span || start + span >= frames) continue;
                for (int k = 0; k < 3; ++k)
                    for (int side = 0; side < 2; ++side)
                        clipped += std::abs(music[2 * f + size_t(side)] + partial[k][f - start]) > 32767;
            }
        }
        EXPECT_EQ(clipped, 0) << "mixed samples over full scale";
        // Wherever they start, the limiter turns the mix down by 9 dB at most.
        const double depth = 20 * std::log10(double(music_peak + sum_peak) * MIX_GAIN / MIX_LIMIT);
        EXPECT_LT(depth, 9.0) << "the limiter's depth at worst";

        // Through the real post-step: started where the mix is loudest on a quarter-second grid,
        // and every five seconds, it never passes the limit.
        std::vector<size_t> starts;
        size_t loudest = 0;
        int loudest_peak = -1;
        for (size_t start = MIX_LOOKAHEAD; start + span + MIX_LOOKAHEAD < frames; start += MUSIC_SAMPLE_RATE / 4) {
            int peak = 0;
            for (size_t i = 0; i < span; ++i)
                peak = std::max({peak, std::abs(music[2 * (start + i)] + partial[2][i]),
                                 std::abs(music[2 * (start + i) + 1] + partial[2][i])});
            if (peak > loudest_peak) loudest_peak = peak, loudest = start;
            if ((start - MIX_LOOKAHEAD) % (5 * MUSIC_SAMPLE_RATE) == 0) starts.push_back(start);
        }
        starts.push_back(loudest);
        int out_peak = 0;
        for (size_t start : starts) {
            mix_reset();
            std::vector<int16_t> mixed(music.begin() + long(2 * (start - MIX_LOOKAHEAD)),
                                       music.begin() + long(2 * (start + span + MIX_LOOKAHEAD)));
            for (size_t i = 0; i < span; ++i)
                for (int side = 0; side < 2; ++side) {
                    const int v = mixed[2 * (i + MIX_LOOKAHEAD) + size_t(side)] + partial[2][i];
                    mixed[2 * (i + MIX_LOOKAHEAD) + size_t(side)] = int16_t(std::max(-32768, std::min(32767, v)));
                }
            mix_post_step(mixed.data(), int(mixed.size() / 2));
            for (int16_t v : mixed) out_peak = std::max(out_peak, std::abs(int(v)));
        }
        EXPECT_LE(out_peak, MIX_LIMIT + 1);
    }

    // Each effect a game plays stands out of the song: its loudest moment more than 6 dB over the
    // song's level, its loudness (where it sounds) at least 5 dB over it, the alarm's 10 dB.
    for (int id : kInGame) {
        double peak, rms;
        effect_level(fx[size_t(id)], peak, rms);
        EXPECT_GT(peak, 2.0 * music_rms) << "effect " << id;
        const double over = 20 * std::log10(rms / music_rms);
        EXPECT_GT(over, id == 4 ? 10.0 : 5.0) << "effect " << id << " loudness over the song in dB";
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
        capture_log();
        midi_play(song.data(), song.size());
        std::vector<uint8_t> block(4 * 1024);
        for (int i = 0; i < 4; ++i) fm_render(block.data(), int(block.size()));
        captured_log();
        own += sequencer.instrument_mode == INSTRUMENTS_FILE;
        fm_music_shutdown();
    }
    if (built == 0) GTEST_SKIP() << "no songs built (abc2midi missing?)";
    EXPECT_GE(own, 4);
}

}  // namespace
