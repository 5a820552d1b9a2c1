// mixcheck: sweeps sound-effect combinations over every song on a fine grid through the game's mix.
//
//     mixcheck RUN_DIR [GRID_MS]
//
// For every song in RUN_DIR/world and the effects in RUN_DIR/data it prints the music's level,
// every effect's level against the loudest song, and for the loudest three-effect combinations
// started at every GRID_MS (default 5) of every song: how often the mixer's sum would clip (its
// sources enter 12 dB down and it adds them with clamping) and how far the post-step's limiter
// turns the mix down. The lowest gain over an effect equals the limit over its loudest sample,
// so the limiter itself need not run.
#include <dirent.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "audio/mix.h"
#include "midi/midi.h"

namespace {

std::vector<uint8_t> read_file(const std::string& path) {
    std::vector<uint8_t> bytes;
    FILE* f = fopen(path.c_str(), "rb");
    if (f == nullptr) return bytes;
    uint8_t buffer[65536];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, f)) > 0) bytes.insert(bytes.end(), buffer, buffer + got);
    fclose(f);
    return bytes;
}

uint32_t le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The samples of a mono 16-bit WAV file (decoded little-endian), empty if it is not one.
std::vector<int> read_effect(const std::string& path) {
    const std::vector<uint8_t> b = read_file(path);
    std::vector<int> samples;
    size_t pos = 12;
    while (pos + 8 <= b.size()) {
        const size_t len = le32(&b[pos + 4]);
        if (memcmp(&b[pos], "data", 4) == 0) {
            for (size_t i = pos + 8; i + 1 < b.size() && i + 1 < pos + 8 + len; i += 2)
                samples.push_back(int16_t(uint16_t(b[i] | b[i + 1] << 8)));
            break;
        }
        pos += 8 + len + (len & 1);
    }
    return samples;
}

// One pass of a song as the music hook hands it to the mixer (before the post-step's gain).
std::vector<int16_t> render_pass(const std::vector<uint8_t>& song) {
    std::vector<int16_t> out;
    if (!fm_music_init(MUSIC_SAMPLE_RATE)) return out;
    fflush(stdout);
    if (midi_play(song.data(), song.size())) {
        std::vector<int16_t> block(2 * 1024);
        while (sequencer.restarts == 0 && out.size() < 2u * 300 * MUSIC_SAMPLE_RATE) {
            std::fill(block.begin(), block.end(), 0);
            fm_render(reinterpret_cast<uint8_t*>(block.data()), int(block.size() * 2));
            out.insert(out.end(), block.begin(), block.end());
        }
    }
    fm_music_shutdown();
    return out;
}

double db(double v) { return 20.0 * std::log10(std::max(v, 1e-9) / 32768.0); }

struct Level {
    double peak = 0, rms = 0;
};

// Peak and RMS of samples at the player's level; for effects only over the part that sounds
// (from the first to the last sample above -60 dB).
Level level_of(const std::vector<int>& s, int gain) {
    Level l;
    size_t first = s.size(), last = 0;
    for (size_t i = 0; i < s.size(); ++i)
        if (std::abs(s[i]) * gain > 33) first = std::min(first, i), last = i;
    double sum = 0;
    for (size_t i = first; i <= last && i < s.size(); ++i) {
        l.peak = std::max(l.peak, double(std::abs(s[i]) * gain));
        sum += double(s[i]) * gain * s[i] * gain;
    }
    if (last >= first && first < s.size()) l.rms = std::sqrt(sum / double(last - first + 1));
    return l;
}

struct Combo {
    std::string name;
    int ids[3];
};

// An effect as the mixer adds it: its samples at the channels' volume (SDL truncates).
int at_volume(int sample) { return sample * MIX_SOURCE_VOLUME / 128; }

struct Sweep {
    long offsets = 0, clipped = 0, limited = 0;
    double lowest_gain = 1.0;
};

// Starts the three effects together at every `grid` frames of the music and mixes them as the
// mixer would: music first, then each effect added with clamping at full scale.
Sweep sweep(const std::vector<int16_t>& music, const std::vector<int>* e[3], size_t grid) {
    Sweep r;
    size_t span = std::max({e[0]->size(), e[1]->size(), e[2]->size()});
    std::vector<int> a(span, 0), ab(span, 0), abc(span, 0);
    for (size_t i = 0; i < span; ++i) {
        const int x = i < e[0]->size() ? at_volume((*e[0])[i]) : 0;
        const int y = i < e[1]->size() ? at_volume((*e[1])[i]) : 0;
        const int z = i < e[2]->size() ? at_volume((*e[2])[i]) : 0;
        a[i] = x, ab[i] = x + y, abc[i] = x + y + z;
    }
    const size_t frames = music.size() / 2;
    for (size_t start = 0; start + span < frames; start += grid) {
        int worst = 0, peak = 0;
        for (size_t i = 0; i < span; ++i) {
            for (int side = 0; side < 2; ++side) {
                const int m = music[2 * (start + i) + side];
                worst = std::max({worst, std::abs(m + a[i]), std::abs(m + ab[i]), std::abs(m + abc[i])});
                peak = std::max(peak, std::abs(m + abc[i]));
            }
        }
        ++r.offsets;
        r.clipped += worst > 32767;
        const double need = double(MIX_LIMIT) / (double(peak) * MIX_GAIN);
        if (need < 1.0) {
            ++r.limited;
            r.lowest_gain = std::min(r.lowest_gain, need);
        }
    }
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        printf("usage: mixcheck RUN_DIR [GRID_MS]\n");
        return 2;
    }
    const std::string run = argv[1];
    const double grid_ms = argc == 3 ? atof(argv[2]) : 5.0;
    if (!(grid_ms > 0)) {
        printf("mixcheck: GRID_MS must be a positive number\n");
        return 2;
    }
    const size_t grid = std::max<size_t>(1, size_t(grid_ms * MUSIC_SAMPLE_RATE / 1000.0 + 0.5));

    std::vector<std::vector<int>> effects(19);
    for (int i = 0; i < 19; ++i) {
        effects[size_t(i)] = read_effect(run + "/data/snd" + std::to_string(i) + ".wav");
        if (effects[size_t(i)].empty()) {
            printf("mixcheck: cannot read %s/data/snd%d.wav\n", run.c_str(), i);
            return 1;
        }
    }
    std::vector<std::string> names;
    if (DIR* d = opendir((run + "/world").c_str())) {
        while (dirent* entry = readdir(d)) {
            std::string n = entry->d_name;
            if (n.size() > 4 && n.compare(n.size() - 4, 4, ".MID") == 0) names.push_back(n);
        }
        closedir(d);
    }
    std::sort(names.begin(), names.end(), [](const std::string& x, const std::string& y) {
        return x.size() != y.size() ? x.size() < y.size() : x < y;
    });
    if (names.empty()) {
        printf("mixcheck: no songs in %s/world\n", run.c_str());
        return 1;
    }

    // The loudest combinations of the effects a game plays: ranked by the peak of their sum.
    const int in_game[] = {0, 1, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 18};
    std::vector<std::pair<int, Combo>> ranked;
    for (int i : in_game)
        for (int j : in_game)
            for (int k : in_game) {
                if (j < i || k < j) continue;
                int peak = 0;
                const std::vector<int>* e[3] = {&effects[size_t(i)], &effects[size_t(j)], &effects[size_t(k)]};
                for (size_t t = 0;; ++t) {
                    bool any = false;
                    int sum = 0;
                    for (const std::vector<int>* x : e)
                        if (t < x->size()) sum += (*x)[t], any = true;
                    if (!any) break;
                    peak = std::max(peak, std::abs(sum));
                }
                char name[32];
                snprintf(name, sizeof name, "%d+%d+%d", i, j, k);
                ranked.push_back({peak, Combo{name, {i, j, k}}});
            }
    std::sort(ranked.begin(), ranked.end(), [](const auto& x, const auto& y) { return x.first > y.first; });
    std::vector<Combo> combos = {{"crush+letter+push", {11, 10, 15}},
                                 {"crush+treasure+push", {11, 8, 15}},
                                 {"crush+bonus+push", {11, 9, 15}},
                                 {"crush+freeze+push", {11, 3, 15}},
                                 {"explosion+enemy+treasure", {12, 11, 8}}};
    for (size_t r = 0; r < 3; ++r) combos.push_back(ranked[r].second);

    printf("effects at the player's level (sounding part):\n");
    for (int i = 0; i < 19; ++i) {
        const Level l = level_of(effects[size_t(i)], 1);
        printf("  snd%-2d peak %6.1f dB  rms %6.1f dB  %5.2f s\n", i, db(l.peak), db(l.rms),
               double(effects[size_t(i)].size()) / MUSIC_SAMPLE_RATE);
    }
    printf("loudest sums of three: ");
    for (size_t r = 0; r < 5; ++r) printf("%s %.1f dB  ", ranked[r].second.name.c_str(), db(ranked[r].first));
    printf("\n\n%-11s %7s %7s %6s", "song", "peak", "rms", "side");
    for (const Combo& c : combos) printf(" %22s", c.name.c_str());
    printf("\n%-11s %7s %7s %6s", "", "dB", "dB", "dB");
    for (size_t c = 0; c < combos.size(); ++c) printf(" %22s", "clips limited lowest");
    printf("\n");

    long total_clipped = 0;
    double lowest = 1.0;
    for (const std::string& name : names) {
        const std::vector<uint8_t> song = read_file(run + "/world/" + name);
        const std::vector<int16_t> music = render_pass(song);
        double peak = 0, sum = 0, side = 0;
        for (size_t i = 0; i + 1 < music.size(); i += 2) {
            const double l = music[i] * double(MIX_GAIN), r = music[i + 1] * double(MIX_GAIN);
            peak = std::max({peak, std::fabs(l), std::fabs(r)});
            sum += 0.5 * (l * l + r * r);
            side += 0.25 * (l - r) * (l - r);
        }
        const double frames = std::max<double>(1, double(music.size() / 2));
        printf("%-11s %7.1f %7.1f %6.1f", name.c_str(), db(peak), db(std::sqrt(sum / frames)),
               10 * std::log10(std::max(side, 1e-9) / std::max(sum, 1e-9)));
        for (const Combo& c : combos) {
            const std::vector<int>* e[3] = {&effects[size_t(c.ids[0])], &effects[size_t(c.ids[1])],
                                            &effects[size_t(c.ids[2])]};
            const Sweep s = sweep(music, e, grid);
            total_clipped += s.clipped;
            lowest = std::min(lowest, s.lowest_gain);
            printf(" %5ld %6.1f%% %6.1fdB", s.clipped, s.offsets ? 100.0 * s.limited / s.offsets : 0.0,
                   20 * std::log10(s.lowest_gain));
        }
        printf("\n");
    }
    printf("\ngrid %.1f ms: %ld clipped starts; the limiter turns the mix down by at most %.1f dB\n", grid_ms,
           total_clipped, -20 * std::log10(lowest));
    return total_clipped == 0 ? 0 : 1;
}
