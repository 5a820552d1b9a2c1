// songreport: prints every song's key, tempo, form, length, new material, levels and stereo width,
// the keys in use and the sections whose chord progressions two songs share, each part's level
// against the lead and the mix's largest jump; --check fails on a shared progression, a key used
// by more than three songs, a peak above -4 dB, a lost part, a part over the lead or a jump.
#include <dirent.h>

#include <map>
#include <set>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/file_io.h"
#include "midi/midi.h"
#include "songreport.h"

namespace {

const double kPeakLimit = -4.0;  // dB of full scale
const int kMostSongsPerKey = 3;
const int kMostSongsPerProgression = 2;  // songs that may share a four-bar progression
const int kMostBackbeatSongs = 3;        // songs the plain backbeat may drive
const double kBackbeatDrives = 0.5;      // share of a song's drum bars that makes it its groove
const double kUnderLead = 12.0;          // dB: a part further under the lead is lost unless texture
const double kJumpLimit = 8.0;           // dB: the largest rise of the mix within half a second
const size_t kLoudnessSteps = 10;        // 100 ms steps over which the mix's loudness is taken

void usage() {
    printf(
        "usage: songreport [--check] [--parts] [--sections] [--no-levels] MUSIC_DIR WORLD_DIR [NAME...]\n"
        "Reads MUSIC_DIR/NAME.abc and WORLD_DIR/NAME.MID (all songs, or the NAMEs given) and prints\n"
        "per song: key, tempo, length of one pass, bars, new bars and their seconds, peak, RMS,\n"
        "side level (left minus right against the mix), form, the mix's largest jump within 0.5 s;\n"
        "then the keys in use and the sections two songs share. --parts adds each part's level\n"
        "(A-weighted) against the lead where both play; --sections each section's roots. --check\n"
        "exits 1 on a shared progression, a key of more than %d songs, a four-bar progression of more\n"
        "than %d songs, the plain backbeat driving more than %d songs, a peak above %.0f dB, a part\n"
        "more than %.0f dB under the lead (not texture) or over it, or a jump over %.0f dB (not a\n"
        "break), and 77 when no song is built. Comments in the ABC name the lead (\"%% lead: a, b\";\n"
        "else the first voice), texture parts (\"%% texture: a\") and breaks (\"%% break: SECONDS\").\n"
        "--no-levels renders nothing: no peak, RMS, side, part levels or jumps (the rest in seconds).\n",
        kMostSongsPerKey, kMostSongsPerProgression, kMostBackbeatSongs, kPeakLimit, kUnderLead, kJumpLimit);
}

bool read_file(const std::string& name, std::vector<uint8_t>& out) {
    // A regular file of at most 16 MiB (no song is that large); a pipe is not waited on.
    return read_file_bytes(name.c_str(), file_size_limit, &out).status == file_ok;
}

// AREA2 before AREA10: letters compared as text, digit runs as numbers.
bool natural_less(const std::string& a, const std::string& b) {
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (isdigit(static_cast<unsigned char>(a[i])) && isdigit(static_cast<unsigned char>(b[j]))) {
            size_t ei = i, ej = j;
            while (ei < a.size() && isdigit(static_cast<unsigned char>(a[ei]))) ++ei;
            while (ej < b.size() && isdigit(static_cast<unsigned char>(b[ej]))) ++ej;
            const long x = strtol(a.substr(i, ei - i).c_str(), nullptr, 10);
            const long y = strtol(b.substr(j, ej - j).c_str(), nullptr, 10);
            if (x != y) return x < y;
            i = ei;
            j = ej;
        } else {
            if (a[i] != b[j]) return a[i] < b[j];
            ++i;
            ++j;
        }
    }
    return a.size() - i < b.size() - j;
}

std::vector<std::string> song_names(const std::string& dir) {
    std::vector<std::string> names;
    DIR* d = opendir(dir.c_str());
    if (d == nullptr) return names;
    while (dirent* e = readdir(d)) {
        const std::string n = e->d_name;
        if (n.size() > 4 && n.compare(n.size() - 4, 4, ".abc") == 0) names.push_back(n.substr(0, n.size() - 4));
    }
    closedir(d);
    std::sort(names.begin(), names.end(), natural_less);
    return names;
}

const char* pitch_name(int pc) {
    static const char* kNames[12] = {"C", "C#", "D", "Eb", "E", "F", "F#", "G", "Ab", "A", "Bb", "B"};
    return pc >= 0 && pc < 12 ? kNames[pc] : "?";
}

double decibels(double ratio) { return ratio > 0 ? 20.0 * std::log10(ratio) : -999.0; }

struct Levels {
    double peak = 0, rms = 0, side = 0, balance = 0;  // dB
    bool mono = true;
    std::vector<double> windows;   // mean power of each 100 ms window, both channels
    std::vector<double> weighted;  // the same, A-weighted
};

// Renders one pass as the game plays it (sequencer, chip, gain) and measures it.
bool render_levels(const std::vector<uint8_t>& song, Levels& levels) {
    levels = Levels();
    // The sequencer's own lines (file header, voice faults) are not part of the report: no log
    // hook is installed, so they are dropped.
    if (!fm_music_init(MUSIC_SAMPLE_RATE)) return false;
    if (!midi_play(song.data(), song.size())) {
        fm_music_shutdown();
        return false;
    }
    const int window = MUSIC_SAMPLE_RATE / 10;
    std::vector<uint8_t> block(256 * 4);
    double left = 0, right = 0, side = 0, mid = 0, win = 0, wwin = 0;
    AWeighting weigh_left, weigh_right;
    long frames = 0;
    int peak = 0, in_window = 0;
    while (sequencer.restarts == 0 && frames < 600L * MUSIC_SAMPLE_RATE) {
        std::fill(block.begin(), block.end(), 0);
        fm_render(block.data(), int(block.size()));
        fm_gain_stage(block.data(), int(block.size()));
        for (size_t i = 0; i + 3 < block.size(); i += 4) {
            const int l = int16_t(uint16_t(block[i] | block[i + 1] << 8));
            const int r = int16_t(uint16_t(block[i + 2] | block[i + 3] << 8));
            peak = std::max({peak, std::abs(l), std::abs(r)});
            left += double(l) * l;
            right += double(r) * r;
            side += 0.25 * double(l - r) * (l - r);
            mid += 0.25 * double(l + r) * (l + r);
            levels.mono = levels.mono && l == r;
            win += 0.5 * (double(l) * l + double(r) * r);
            const double wl = weigh_left.process(l), wr = weigh_right.process(r);
            wwin += 0.5 * (wl * wl + wr * wr);
            if (++in_window == window) {
                levels.windows.push_back(win / window);
                levels.weighted.push_back(wwin / window);
                win = 0;
                wwin = 0;
                in_window = 0;
            }
            ++frames;
        }
    }
    fm_music_shutdown();
    if (frames == 0) return false;
    levels.peak = decibels(peak / 32768.0);
    levels.rms = decibels(std::sqrt(0.5 * (left + right) / double(frames)) / 32768.0);
    levels.side = mid > 0 ? decibels(std::sqrt(side / mid)) : -999.0;
    levels.balance = right > 0 && left > 0 ? 10.0 * std::log10(left / right) : 0.0;
    return true;
}

struct Section {
    char part = 0;
    int first_bar = 0, bars = 0;
    SectionHarmony harmony;
};

struct Song {
    std::string name;
    AbcSong abc;
    SongMidi midi;
    std::vector<uint8_t> bytes;
    bool built = false;
    bool form_matches = false;
    std::vector<Section> sections;  // the first playing of each part
};

// The tempo column: the Q: value in its own beat, with the range when the song changes tempo.
std::string tempo_text(const Song& s) {
    double unit = 0.25;  // Q: beat as a fraction of a whole note
    std::string q = s.abc.tempo;
    const size_t eq = q.find('=');
    if (eq != std::string::npos) {
        int n = 0, d = 0;
        if (sscanf(q.c_str(), "%d/%d", &n, &d) == 2 && n > 0 && d > 0) unit = double(n) / d;
    }
    double lo = 1e9, hi = 0;
    for (const auto& t : s.midi.tempos) {
        if (t.second == 0) continue;
        const double bpm = 60e6 / t.second * 0.25 / unit;
        lo = std::min(lo, bpm);
        hi = std::max(hi, bpm);
    }
    char text[64];
    if (hi == 0) snprintf(text, sizeof text, "%s", q.c_str());
    else if (hi - lo < 0.5) snprintf(text, sizeof text, "%.0f", lo);
    else snprintf(text, sizeof text, "%.0f-%.0f", lo, hi);
    std::string out = text;
    if (unit != 0.25 && eq != std::string::npos) out += " (" + q.substr(0, eq) + ")";
    return out;
}

std::string minutes(double seconds) {
    char text[32];
    const int m = int(seconds) / 60;
    snprintf(text, sizeof text, "%d:%04.1f", m, seconds - 60.0 * m);
    return text;
}

// Cuts the file's bars into the form's parts; false when the form and the file disagree.
bool find_sections(Song& s) {
    std::string order = expand_form(s.abc.form);
    if (order.empty())
        for (const AbcPart& p : s.abc.parts) order += p.name;
    int bar = 0;
    std::string done;
    for (char c : order) {
        const AbcPart* part = nullptr;
        for (const AbcPart& p : s.abc.parts)
            if (p.name == c) part = &p;
        if (part == nullptr) return false;
        if (done.find(c) == std::string::npos && part->bars > 0) {
            Section sec;
            sec.part = c;
            sec.first_bar = bar;
            sec.bars = part->bars;
            if (size_t(bar + part->bars) <= s.midi.bars.size()) sec.harmony = section_harmony(s.midi, bar, part->bars);
            s.sections.push_back(sec);
            done += c;
        }
        bar += part->bars;
    }
    return size_t(bar) == s.midi.bars.size();
}

std::string roots_text(const SectionHarmony& h) {
    std::string out;
    for (size_t i = 0; i < h.roots.size(); ++i) {
        if (i > 0) out += ' ';
        out += h.roots[i] < 0 ? "-" : pitch_name((h.roots[i] + h.origin) % 12);
    }
    return out;
}

bool listed(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// A window where a part plays: above -60 dB of full scale and within 40 dB of the mix.
bool sounds(double part, double mix) { return part >= 1.07e3 && part >= 1e-4 * mix; }

// Each part's level against the lead where both play (A-weighted), and the mix's largest rise
// within half a second. Prints the parts when `show`; returns the faults: a part more than
// kUnderLead dB under the lead that is not texture, a part over the lead, a jump over kJumpLimit
// dB that is not a marked break.
int check_parts(const Song& s, const Levels& mix, bool show) {
    struct Part {
        std::string owner, label;
        bool lead = false;
        std::vector<double> weighted, windows;
        int notes = 0;
    };
    std::vector<Part> parts;
    int voice = -1;
    std::string owner = "?";
    for (int t = 0; t < s.midi.track_count; ++t) {
        const std::string& text = s.midi.track_text[size_t(t)];
        if (text == "note track" && t > 0) {
            ++voice;
            owner =
                voice < int(s.abc.voices.size()) ? s.abc.voices[size_t(voice)] : "voice " + std::to_string(voice + 1);
        }
        Part p;
        for (const SongNote& n : s.midi.notes) p.notes += n.track == t;
        if (p.notes == 0) continue;
        p.owner = owner;
        p.label = owner;
        if (text == "gchord track") p.label += " (chords)";
        if (text == "drum track") p.label += " (drums)";
        p.lead = text == "note track" && (s.abc.lead.empty() ? voice == 0 : listed(s.abc.lead, owner));
        Levels solo;
        if (!render_levels(solo_track(s.bytes, s.midi, t), solo)) continue;
        p.weighted = solo.weighted;
        p.windows = solo.windows;
        parts.push_back(p);
    }
    const size_t n = mix.weighted.size();
    std::vector<double> lead(n, 0.0), lead_plain(n, 0.0);
    for (const Part& p : parts)
        if (p.lead)
            for (size_t w = 0; w < n && w < p.weighted.size(); ++w) {
                lead[w] += p.weighted[w];
                lead_plain[w] += p.windows[w];
            }
    int faults = 0;
    for (const Part& p : parts) {
        double part = 0, against = 0;
        int active = 0, together = 0;
        for (size_t w = 0; w < n && w < p.weighted.size(); ++w) {
            if (!sounds(p.windows[w], mix.windows[w])) continue;
            ++active;
            if (p.lead || !sounds(lead_plain[w], mix.windows[w])) continue;
            part += p.weighted[w];
            against += lead[w];
            ++together;
        }
        if (active == 0) continue;
        const bool texture = listed(s.abc.texture, p.owner);
        const double level = together > 0 && against > 0 && part > 0 ? 10.0 * std::log10(part / against) : 0;
        const char* fault = "";
        if (!p.lead && together > 0) {
            if (level < -kUnderLead && !texture) fault = "  LOST under the lead";
            else if (level > 0) fault = "  OVER the lead";
        }
        if (*fault) ++faults;
        if (show || *fault) {
            char against_text[48];
            if (p.lead) snprintf(against_text, sizeof against_text, "lead");
            else if (together == 0) snprintf(against_text, sizeof against_text, "never with the lead");
            else
                snprintf(against_text, sizeof against_text, "%6.1f dB against the lead%s", level,
                         texture ? " (texture)" : "");
            printf("    %-24s %5d notes, plays %5.1f s, %s%s\n", p.label.c_str(), p.notes, active / 10.0, against_text,
                   fault);
        }
    }
    return faults;
}

// The mix's largest rise in loudness within half a second, away from the marked breaks: the
// loudness of each 100 ms step is the A-weighted power of the last kLoudnessSteps steps, floored
// at -60 dB of full scale. Prints it when `show` or when it is too big; returns whether it is.
bool check_jump(const Song& s, const Levels& mix, bool show) {
    const size_t n = mix.weighted.size();
    std::vector<double> loud(n, -60.0);
    for (size_t w = 0; w < n; ++w) {
        double sum = 0;
        int count = 0;
        for (size_t j = w >= kLoudnessSteps - 1 ? w - (kLoudnessSteps - 1) : 0; j <= w; ++j, ++count)
            sum += mix.weighted[j];
        loud[w] = std::max(-60.0, 10.0 * std::log10(std::max(1e-12, sum / count)) - 20.0 * std::log10(32768.0));
    }
    std::vector<int> allowed;
    for (double b : s.abc.breaks) allowed.push_back(int(b * 10.0 + 0.5));
    int at = -1;
    const double jump = largest_jump(loud, 5, allowed, 10, at);
    const bool too_big = jump > kJumpLimit;
    if (show || too_big)
        printf("    largest jump within 0.5 s: %+.1f dB at %.1f s%s\n", jump, at / 10.0,
               too_big ? "  JUMP (not a marked break)" : "");
    return too_big;
}

}  // namespace

int main(int argc, char** argv) {
    bool check = false, parts = false, show_sections = false, levels_wanted = true;
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "--check") == 0) check = true;
        else if (strcmp(argv[i], "--parts") == 0) parts = true;
        else if (strcmp(argv[i], "--sections") == 0) show_sections = true;
        else if (strcmp(argv[i], "--no-levels") == 0) levels_wanted = false;
        else if (argv[i][0] == '-') {
            usage();
            return 2;
        } else args.push_back(argv[i]);
    }
    if (args.size() < 2) {
        usage();
        return 2;
    }
    const std::string music = args[0], world = args[1];
    std::vector<std::string> names(args.begin() + 2, args.end());
    if (names.empty()) names = song_names(music);
    if (names.empty()) {
        printf("songreport: no songs (*.abc) in %s\n", music.c_str());
        return 2;
    }

    std::vector<Song> songs;
    int failures = 0, built = 0;
    printf("%-8s %-14s %-10s %7s %5s %5s %6s %6s %6s %6s  %s\n", "song", "key", "tempo", "pass", "bars", "new", "new s",
           "peak", "RMS", "side", "form");
    for (const std::string& name : names) {
        Song s;
        s.name = name;
        std::vector<uint8_t> text;
        std::string error;
        if (!read_file(music + "/" + name + ".abc", text)) {
            printf("%s: cannot read %s/%s.abc\n", name.c_str(), music.c_str(), name.c_str());
            ++failures;
            continue;
        }
        if (!parse_abc(std::string(text.begin(), text.end()), s.abc, error)) {
            printf("%s.abc: %s\n", name.c_str(), error.c_str());
            ++failures;
            continue;
        }
        if (!read_file(world + "/" + name + ".MID", s.bytes)) {
            printf("%-8s not built (%s/%s.MID)\n", name.c_str(), world.c_str(), name.c_str());
            songs.push_back(s);
            continue;
        }
        if (!parse_midi(s.bytes, s.midi, error)) {
            printf("%s.MID: %s\n", name.c_str(), error.c_str());
            ++failures;
            continue;
        }
        s.built = true;
        ++built;
        s.form_matches = find_sections(s);
        Levels levels;
        if (levels_wanted && !render_levels(s.bytes, levels)) {
            printf("%s.MID: the sequencer does not play it\n", name.c_str());
            ++failures;
            continue;
        }
        double fresh_seconds = 0;
        const int fresh = new_bars(s.midi, fresh_seconds);
        char key[32];
        snprintf(key, sizeof key, "%s %s", pitch_name(s.abc.tonic), s.abc.mode.c_str());
        char peak[16] = "-", rms[16] = "-", side[16] = "-";
        if (levels_wanted) {
            snprintf(peak, sizeof peak, "%.1f", levels.peak);
            snprintf(rms, sizeof rms, "%.1f", levels.rms);
            if (levels.mono) snprintf(side, sizeof side, "mono");
            else snprintf(side, sizeof side, "%.1f", levels.side);
        }
        printf("%-8s %-14s %-10s %7s %5zu %5d %6.1f %6s %6s %6s  %s\n", name.c_str(), key, tempo_text(s).c_str(),
               minutes(tick_seconds(s.midi, s.midi.end_tick)).c_str(), s.midi.bars.size(), fresh, fresh_seconds, peak,
               rms, side, s.abc.form.empty() ? "-" : s.abc.form.c_str());
        if (!s.form_matches) {
            int form_bars = 0;
            for (char c : expand_form(s.abc.form))
                for (const AbcPart& p : s.abc.parts)
                    if (p.name == c) form_bars += p.bars;
            printf("    the form's parts hold %d bars, the file %zu: sections not compared\n", form_bars,
                   s.midi.bars.size());
            if (check) ++failures;
        }
        if (levels_wanted && levels.peak > kPeakLimit) {
            printf("    peak %.1f dB is above %.0f dB\n", levels.peak, kPeakLimit);
            if (check) ++failures;
        }
        if (show_sections)
            for (const Section& sec : s.sections)
                printf("    %c: %2d bars from bar %3d: %s\n", sec.part, sec.bars, sec.first_bar + 1,
                       roots_text(sec.harmony).c_str());
        if (levels_wanted && check_jump(s, levels, true) && check) ++failures;
        if (levels_wanted && (parts || check)) {
            const int faults = check_parts(s, levels, parts);
            if (check) failures += faults;
        }
        songs.push_back(s);
    }
    if (built == 0) {
        printf("songreport: no song is built in %s\n", world.c_str());
        return check ? 77 : failures > 0 ? 1 : 0;
    }

    // Keys: songs per tonic.
    printf("\nkeys:");
    for (int pc = 0; pc < 12; ++pc) {
        std::string users;
        int count = 0;
        for (const Song& s : songs)
            if (s.abc.tonic == pc) {
                users += (count++ ? ", " : "") + s.name;
            }
        if (count == 0) continue;
        printf(" %s %d (%s);", pitch_name(pc), count, users.c_str());
        if (count > kMostSongsPerKey && check) ++failures;
    }
    printf("\n");
    for (int pc = 0; pc < 12; ++pc) {
        int count = 0;
        for (const Song& s : songs) count += s.abc.tonic == pc;
        if (count > kMostSongsPerKey)
            printf("key %s is used by %d songs (at most %d)\n", pitch_name(pc), count, kMostSongsPerKey);
    }

    // Sections of two songs with one chord progression.
    printf("sections sharing a chord progression:");
    int shared = 0;
    for (size_t i = 0; i < songs.size(); ++i)
        for (size_t j = i + 1; j < songs.size(); ++j)
            for (const Section& a : songs[i].sections)
                for (const Section& b : songs[j].sections) {
                    double roots = 0, bass = 0;
                    if (!share_progression(a.harmony, b.harmony, roots, bass)) continue;
                    printf("\n    %s %c (%d bars) and %s %c (%d bars): roots %.0f %% alike, bass %.0f %%",
                           songs[i].name.c_str(), a.part, a.bars, songs[j].name.c_str(), b.part, b.bars, 100 * roots,
                           100 * bass);
                    ++shared;
                }
    printf("%s\n", shared == 0 ? " none" : "");
    if (check) failures += shared;

    // Four-bar phrases (every fourth bar of each section; a root a bar, at least three different,
    // in any key) whose progression more than two songs play.
    std::map<std::vector<int>, std::vector<std::string>> progressions;
    for (const Song& s : songs) {
        if (!s.built) continue;
        const std::vector<int> roots = bar_roots(s.midi);
        std::set<std::vector<int>> seen;
        std::vector<size_t> starts;  // phrase starts: every fourth bar of each section
        for (const Section& sec : s.sections)
            for (int b = 0; b + 4 <= sec.bars; b += 4) starts.push_back(size_t(sec.first_bar + b));
        for (size_t b : starts) {
            if (b + 4 > roots.size()) continue;
            std::vector<int> p;
            for (size_t i = b; i < b + 4 && roots[i] >= 0; ++i) p.push_back((roots[i] - roots[b] + 12) % 12);
            if (p.size() < 4 || std::set<int>(p.begin(), p.end()).size() < 3 || !seen.insert(p).second) continue;
            progressions[p].push_back(s.name + " bar " + std::to_string(b + 1));
        }
    }
    static const char* kDegree[12] = {"I", "bII", "II", "bIII", "III", "IV", "#IV", "V", "bVI", "VI", "bVII", "VII"};
    int common = 0;
    printf("four-bar progressions in more than %d songs:", kMostSongsPerProgression);
    for (const auto& p : progressions) {
        if (int(p.second.size()) <= kMostSongsPerProgression) continue;
        ++common;
        printf("\n    %s-%s-%s-%s (from its first chord) in %zu songs:", kDegree[p.first[0]], kDegree[p.first[1]],
               kDegree[p.first[2]], kDegree[p.first[3]], p.second.size());
        for (const std::string& where : p.second) printf(" %s;", where.c_str());
    }
    printf("%s\n", common == 0 ? " none" : "");
    if (check) failures += common;

    // The plain backbeat (kick on 1 and 3, snare or clap on 2 and 4) as the groove of a song.
    // Songs that play it in some bars are listed with their share; it drives those at half or more.
    std::string played;
    int backbeat = 0;
    for (const Song& s : songs) {
        const double share = s.built ? backbeat_share(s.midi) : 0.0;
        if (share <= 0) continue;
        char text[64];
        snprintf(text, sizeof text, " %s %.0f %%;", s.name.c_str(), 100 * share);
        played += text;
        backbeat += share >= kBackbeatDrives;
    }
    printf("the plain backbeat (share of the drum bars):%s\n", played.empty() ? " none" : played.c_str());
    printf("songs it drives (half their drum bars or more): %d (at most %d)\n", backbeat, kMostBackbeatSongs);
    if (check && backbeat > kMostBackbeatSongs) ++failures;
    if (check)
        printf("%s: %d failure%s\n", failures == 0 ? "check passed" : "check FAILED", failures,
               failures == 1 ? "" : "s");
    return failures > 0 ? 1 : 0;
}
