// The songs report's readers: ABC bars, keys and forms; MIDI notes, bars, harmony and new material.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "midi/midi_write.h"
#include "songreport.h"

namespace {

TEST(SongReportAbc, CountsClosedBarsWhateverTheBarLinesAndMarks) {
    struct Case {
        const char* line;
        bool pending_before;
        int bars;
        bool pending_after;
    };
    const Case cases[] = {
        {"A2 B2 c4 | d8 |", false, 2, false},
        {"|: A4 B4 :| c8 |]", false, 2, false},         // repeat marks and the end bar
        {"\"Am\" A4 \"E|7\" B4 | c8", false, 1, true},  // a bar line inside a chord name is text
        {"!fermata!A8|!trill!B8||", false, 2, false},
        {"[Q:1/4=120] A8 | [CEG]8 |", false, 2, false},  // inline field and a chord
        {"| z8 |", false, 1, false},                     // a leading bar line closes nothing
        {"| z8 |", true, 2, false},                      // ... unless the line before left notes
        {"A8 | % B8 | c8 |", false, 1, false},           // a comment ends the music
        {"x8 | ::", false, 1, false},
        {"", true, 0, true},
    };
    for (const Case& c : cases) {
        bool pending = c.pending_before;
        EXPECT_EQ(count_bar_lines(c.line, pending), c.bars) << c.line;
        EXPECT_EQ(pending, c.pending_after) << c.line;
    }
}

TEST(SongReportAbc, ReadsTheTonicAndModeOfAKey) {
    struct Case {
        const char* key;
        int tonic;
        const char* mode;
    };
    const Case cases[] = {
        {"Ddor", 2, "dorian"}, {"F#m", 6, "minor"},   {"Bb", 10, "major"},        {"E phr", 4, "phrygian"},
        {"C#min", 1, "minor"}, {"Ebmaj", 3, "major"}, {"Ab lydian", 8, "lydian"}, {"Gmix", 7, "mixolydian"},
        {"HP", -1, ""},        {"", -1, ""},
    };
    for (const Case& c : cases) {
        std::string mode;
        EXPECT_EQ(key_tonic(c.key, mode), c.tonic) << c.key;
        EXPECT_EQ(mode, c.mode) << c.key;
    }
}

TEST(SongReportAbc, ExpandsFormsWithRepeatsAndGroups) {
    const std::pair<const char*, const char*> cases[] = {
        {"IAABAB", "IAABAB"}, {"I(AB)2C", "IABABC"}, {"A3B", "AAAB"}, {"((AB)2C)2", "ABABCABABC"},
        {"A.B.C", "ABC"},     {")A(", "A"},          {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(expand_form(c.first), c.second) << c.first;
}

TEST(SongReportAbc, PartsCountTheBarsOfTheirFirstVoice) {
    const std::string tune =
        "X:1\nT:Test\nM:4/4\nL:1/8\nQ:1/4=120\nP:IAB\nK:F#m\n"
        "P:I\nV:1 name=\"lead\"\n%%MIDI program 80\nz8 | z8 |\nV:2 name=\"bass\"\nF,8 | E,8 |\n"
        "P:A\nV:1\nA2 B2 c4 | d8 |\ne8 | f8\nV:2\nF,8 | F,8 | F,8 | F,8 | F,8 |\n"
        "P:B\nV:2\nC8 | C8 |\nV:1\nc8 | B8 | A8 |\n";
    AbcSong song;
    std::string error;
    ASSERT_TRUE(parse_abc(tune, song, error)) << error;
    EXPECT_EQ(song.tonic, 6);
    EXPECT_EQ(song.mode, "minor");
    EXPECT_EQ(song.tempo, "1/4=120");
    EXPECT_EQ(song.form, "IAB");
    ASSERT_EQ(song.parts.size(), 3u);
    EXPECT_EQ(song.parts[0].bars, 2);
    EXPECT_EQ(song.parts[1].bars, 4);  // the last bar has no closing bar line
    EXPECT_EQ(song.parts[2].bars, 2);  // part B starts with voice 2
    ASSERT_EQ(song.voices.size(), 2u);
    EXPECT_EQ(song.voices[0], "lead");
    EXPECT_EQ(song.voices[1], "bass");
    EXPECT_FALSE(parse_abc("X:1\nT:no key\n", song, error));
}

// A song of whole-note bars at division 96: one bass note per bar (the roots given), drums on
// channel 9 at the bottom of every bar, a lead note per bar.
std::vector<uint8_t> song_file(const std::vector<int>& roots, const std::vector<int>& lead, int drum = 35) {
    MidiBytes meta, bass, top, drums;
    midi_put_tempo(meta, 0, 500000);
    midi_put_event(meta, 0, {0xFF, 0x58, 0x04, 4, 2, 24, 8});
    for (int r : roots) {
        midi_put_event(bass, 0, {0x91, uint8_t(r), 90});
        midi_put_event(bass, 384, {0x81, uint8_t(r), 0});
        midi_put_event(drums, 0, {0x99, uint8_t(drum), 100});
        midi_put_event(drums, 48, {0x89, uint8_t(drum), 0});
        midi_put_event(drums, 336, {0xFF, 0x01, 0x00});  // rest of the bar
    }
    for (int n : lead) {
        midi_put_event(top, 0, {0x90, uint8_t(n), 90});
        midi_put_event(top, 384, {0x90, uint8_t(n), 0});  // a note-on at velocity 0 ends it
    }
    midi_put_end(meta, 0);
    midi_put_end(bass, 0);
    midi_put_end(top, 0);
    midi_put_end(drums, 0);
    return midi_build_file(1, 96, {meta, bass, top, drums});
}

TEST(SongReportMidi, ReadsNotesBarsAndTheTempoMap) {
    MidiBytes meta, notes;
    midi_put_tempo(meta, 0, 500000);
    midi_put_event(meta, 0, {0xFF, 0x58, 0x04, 3, 2, 24, 8});    // 3/4
    midi_put_tempo(meta, 288, 250000);                           // twice as fast from bar 2
    midi_put_event(meta, 288, {0xFF, 0x58, 0x04, 6, 3, 24, 8});  // 6/8 from bar 3
    midi_put_end(meta, 0);
    midi_put_event(notes, 0, {0x90, 60, 100});
    midi_put_event(notes, 96, {60, 0});  // running status
    midi_put_event(notes, 0, {0x99, 36, 100});
    midi_put_event(notes, 864, {0x89, 36, 0});
    midi_put_end(notes, 0);
    SongMidi midi;
    std::string error;
    ASSERT_TRUE(parse_midi(midi_build_file(1, 96, {meta, notes}), midi, error)) << error;
    ASSERT_EQ(midi.notes.size(), 2u);
    EXPECT_EQ(midi.notes[0].pitch, 60);
    EXPECT_EQ(midi.notes[0].end, 96u);
    EXPECT_FALSE(midi.notes[0].drum);
    EXPECT_EQ(midi.notes[1].pitch, 36);
    EXPECT_EQ(midi.notes[1].start, 96u);
    EXPECT_TRUE(midi.notes[1].drum);
    EXPECT_EQ(midi.end_tick, 960u);
    ASSERT_EQ(midi.bars.size(), 4u);  // 288 + 288 + 288 + the last 96 ticks
    EXPECT_EQ(midi.bars[2].numerator, 6);
    EXPECT_EQ(midi.bars[2].denominator, 8);
    EXPECT_DOUBLE_EQ(tick_seconds(midi, 288), 1.5);
    EXPECT_DOUBLE_EQ(tick_seconds(midi, 576), 2.25);
}

TEST(SongReportMidi, RefusesShortAndBrokenFilesWithoutReadingPastThem) {
    const std::vector<uint8_t> good = song_file({48, 53}, {72, 74});
    SongMidi midi;
    std::string error;
    ASSERT_TRUE(parse_midi(good, midi, error));
    for (size_t cut : {size_t(0), size_t(10), size_t(14), size_t(30), good.size() - 1}) {
        std::vector<uint8_t> shorter(good.begin(), good.begin() + long(cut));
        EXPECT_FALSE(parse_midi(shorter, midi, error) && midi.notes.size() == 4) << cut;
    }
    std::vector<uint8_t> huge_chunk = good;
    huge_chunk[18] = 0x7F;  // the first track claims 2 GB
    EXPECT_FALSE(parse_midi(huge_chunk, midi, error));
    std::vector<uint8_t> smpte = good;
    smpte[12] = 0xE7;  // time code division
    EXPECT_FALSE(parse_midi(smpte, midi, error));
}

TEST(SongReportHarmony, SectionsShareAProgressionInAnyKeyButNotAnother) {
    // Bars 1-8: I vi IV V I vi ii V in C; the same a tone higher in D; and another progression.
    const std::vector<int> in_c = {48, 45, 41, 43, 48, 45, 38, 43};
    const std::vector<int> in_d = {50, 47, 43, 45, 50, 47, 40, 45};
    const std::vector<int> other = {48, 43, 45, 40, 41, 48, 41, 43};
    const std::vector<int> pedal(8, 48);
    const std::vector<int> lead(8, 72);
    struct Case {
        std::vector<int> a, b;
        int drum_b;
        bool shared;
    };
    const Case cases[] = {
        {in_c, in_d, 35, true},     // transposed: still the same chords
        {in_c, in_c, 81, true},     // the drums play no part in the harmony
        {in_c, other, 35, false},   // two roots in eight agree
        {pedal, pedal, 35, false},  // one bass note throughout is no progression
    };
    for (const Case& c : cases) {
        SongMidi a, b;
        std::string error;
        ASSERT_TRUE(parse_midi(song_file(c.a, lead), a, error));
        ASSERT_TRUE(parse_midi(song_file(c.b, lead, c.drum_b), b, error));
        const SectionHarmony ha = section_harmony(a, 0, 8), hb = section_harmony(b, 0, 8);
        ASSERT_EQ(ha.roots.size(), 16u);  // two steps a bar in 4/4
        double roots = 0, bass = 0;
        EXPECT_EQ(share_progression(ha, hb, roots, bass), c.shared);
        if (c.shared) {
            EXPECT_DOUBLE_EQ(bass, 1.0);
        }
    }
    // Under eight steps nothing is compared.
    SongMidi a;
    std::string error;
    ASSERT_TRUE(parse_midi(song_file(in_c, lead), a, error));
    double roots = 0, bass = 0;
    EXPECT_FALSE(share_progression(section_harmony(a, 0, 3), section_harmony(a, 0, 3), roots, bass));
    EXPECT_TRUE(section_harmony(a, 6, 3).roots.empty());  // past the last bar
}

TEST(SongReportHarmony, NewBarsAreTheBarsThatRepeatNoEarlierOne) {
    // Bars 3 and 4 repeat bars 1 and 2; bar 5 moves the lead.
    SongMidi midi;
    std::string error;
    ASSERT_TRUE(parse_midi(song_file({48, 43, 48, 43, 48}, {72, 71, 72, 71, 74}), midi, error));
    double seconds = 0;
    EXPECT_EQ(new_bars(midi, seconds), 3);
    EXPECT_DOUBLE_EQ(seconds, 6.0);  // three bars of two seconds
}

TEST(SongReportMidi, PlayingOnePartAloneSilencesTheOthersNotes) {
    const std::vector<uint8_t> file = song_file({48, 43}, {72, 71});
    SongMidi midi;
    std::string error;
    ASSERT_TRUE(parse_midi(file, midi, error));
    SongMidi solo;
    ASSERT_TRUE(parse_midi(solo_track(file, midi, 2), solo, error));
    ASSERT_EQ(solo.notes.size(), 2u);  // key pressure is no note
    for (const SongNote& n : solo.notes) EXPECT_EQ(n.track, 2);
    // Notes that run on a note-on's status turn into key pressure with it; a note-on that runs
    // on the status of a note-off (a note-on at velocity 0) is struck at velocity 1 instead.
    struct Case {
        bool first_sounds;
        size_t notes;
        int velocity;
    };
    for (const Case& c : {Case{true, 0, 0}, Case{false, 1, 1}}) {
        MidiBytes track;
        midi_put_event(track, 0, {0x90, 60, uint8_t(c.first_sounds ? 100 : 0)});
        midi_put_event(track, 96, {60, 0});
        midi_put_event(track, 0, {62, 100});
        midi_put_event(track, 96, {0x80, 62, 0});
        midi_put_end(track, 0);
        const MidiBytes running = midi_build_file(0, 96, {track});
        ASSERT_TRUE(parse_midi(running, midi, error));
        ASSERT_TRUE(parse_midi(solo_track(running, midi, 1), solo, error));
        ASSERT_EQ(solo.notes.size(), c.notes);
        if (c.notes > 0) {
            EXPECT_EQ(solo.notes[0].pitch, 62);
            EXPECT_EQ(solo.notes[0].velocity, c.velocity);
        }
    }
}

TEST(SongReportAbc, ReadsTheMixNotesInComments) {
    const char* tune =
        "% Area: a tune.\n% lead: flute, horn\n%texture: birds\n% break: 12.5  40\nX:1\nK:C\nV:1 name=\"flute\"\nC8 "
        "|\n";
    AbcSong song;
    std::string error;
    ASSERT_TRUE(parse_abc(tune, song, error)) << error;
    EXPECT_EQ(song.lead, (std::vector<std::string>{"flute", "horn"}));
    EXPECT_EQ(song.texture, (std::vector<std::string>{"birds"}));
    EXPECT_EQ(song.breaks, (std::vector<double>{12.5, 40}));
    ASSERT_TRUE(parse_abc("X:1\nK:C\nC8 |\n", song, error));
    EXPECT_TRUE(song.lead.empty() && song.texture.empty() && song.breaks.empty());
}

// The weighting follows the ear's curve at the music's rate (the bilinear transform bends it a
// little toward the top, within half a dB up to 4 kHz).
TEST(SongReportLevels, AWeightingFollowsTheEarsCurve) {
    const struct {
        double hz, db;
    } cases[] = {{50, -30.3}, {100, -19.1}, {500, -3.2}, {1000, 0.0}, {2000, 1.2}, {4000, 1.0}};
    for (const auto& c : cases) EXPECT_NEAR(a_weighting_gain(c.hz), c.db, 0.5) << c.hz << " Hz";
    // The filter itself: a 1 kHz sine keeps its level, a 50 Hz one loses about 30 dB.
    for (double hz : {1000.0, 50.0}) {
        AWeighting w;
        double in = 0, out = 0;
        for (int i = 0; i < 22050; ++i) {
            const double x = std::sin(2 * M_PI * hz * i / 22050.0), y = w.process(x);
            if (i >= 11025) in += x * x, out += y * y;
        }
        EXPECT_NEAR(10 * std::log10(out / in), a_weighting_gain(hz), 0.3) << hz << " Hz";
    }
}

TEST(SongReportLevels, LargestJumpIsTheRiseWithinTheSpan) {
    const struct {
        const char* what;
        std::vector<double> level;
        std::vector<int> allowed;
        double jump;
        int at;
    } cases[] = {
        {"flat", {-20, -20, -20, -20}, {}, 0, -1},
        {"a step", {-30, -30, -30, -18, -18}, {}, 12, 3},
        {"a fall is no jump", {-18, -18, -30, -30}, {}, 0, -1},
        {"a slow ramp rises 2 a step", {-30, -28, -26, -24, -22, -20, -18, -16, -14}, {}, 4, 2},
        {"a marked break", {-30, -30, -30, -18, -18}, {3}, 0, -1},
        {"a break elsewhere", {-30, -30, -30, -18, -18, -40, -40, -20}, {3}, 20, 7},
    };
    for (const auto& c : cases) {
        int at = -2;
        EXPECT_DOUBLE_EQ(largest_jump(c.level, 2, c.allowed, 1, at), c.jump) << c.what;
        EXPECT_EQ(at, c.at) << c.what;
    }
}

TEST(SongReportHarmony, BarRootsAreTheLowestNoteAtEachBar) {
    // Roots a bar, in absolute pitch classes whatever the first: the lead above never counts.
    SongMidi midi;
    std::string error;
    ASSERT_TRUE(parse_midi(song_file({50, 47, 43, 45}, {74, 74, 74, 74}), midi, error)) << error;
    EXPECT_EQ(bar_roots(midi), (std::vector<int>{2, 11, 7, 9}));
}

// Bars of drums on channel 10 at division 96 (a quarter beat is 96 ticks): each stroke is
// (tick in the bar, note); every bar has `beats` quarter beats.
std::vector<uint8_t> drum_file(const std::vector<std::vector<std::pair<int, int>>>& bars, int beats = 4) {
    MidiBytes meta, drums;
    midi_put_tempo(meta, 0, 500000);
    midi_put_event(meta, 0, {0xFF, 0x58, 0x04, uint8_t(beats), 2, 24, 8});
    midi_put_end(meta, 0);
    // Every stroke's note-on and its note-off 12 ticks later, written in time order.
    std::vector<std::pair<uint32_t, std::array<uint8_t, 3>>> events;
    uint32_t bar_start = 0;
    for (const auto& bar : bars) {
        for (const auto& stroke : bar) {
            const uint32_t at = bar_start + uint32_t(stroke.first);
            events.push_back({at, {0x99, uint8_t(stroke.second), 100}});
            events.push_back({at + 12, {0x89, uint8_t(stroke.second), 0}});
        }
        bar_start += uint32_t(96 * beats);
    }
    std::stable_sort(events.begin(), events.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    uint32_t last = 0;
    for (const auto& e : events) {
        midi_put_event(drums, e.first - last, {e.second[0], e.second[1], e.second[2]});
        last = e.first;
    }
    midi_put_end(drums, bar_start > last ? bar_start - last : 0);
    return midi_build_file(1, 96, {meta, drums});
}

TEST(SongReportGroove, ThePlainBackbeatIsKickOnOneAndThreeSnareOnTwoAndFour) {
    using Bar = std::vector<std::pair<int, int>>;
    const Bar plain = {{0, 36}, {96, 38}, {192, 36}, {288, 38}};
    const Bar with_hats = {{0, 36}, {0, 42}, {48, 42}, {96, 38}, {96, 42}, {144, 42}, {192, 36}, {240, 46}, {288, 39}};
    const Bar late = {{2, 36}, {98, 40}, {193, 35}, {290, 38}};
    const Bar pushed_kick = {{0, 36}, {96, 38}, {144, 36}, {192, 36}, {288, 38}};  // a kick on the and of 2
    const Bar half_time = {{0, 36}, {192, 38}};
    const Bar four_on_the_floor = {{0, 36}, {96, 36}, {96, 38}, {192, 36}, {288, 36}, {288, 38}};
    const Bar hats_only = {{0, 42}, {96, 42}};
    struct Case {
        const char* name;
        std::vector<Bar> bars;
        int beats;
        double share;
    };
    const Case cases[] = {
        {"plain", {plain, plain}, 4, 1.0},
        {"hats, open hat and clap do not change it", {with_hats}, 4, 1.0},
        {"struck a tick or two late", {late}, 4, 1.0},
        {"a kick off the beat", {pushed_kick}, 4, 0.0},
        {"half time", {half_time}, 4, 0.0},
        {"four on the floor", {four_on_the_floor}, 4, 0.0},
        {"half the drum bars; bars of hats alone do not count", {plain, half_time, hats_only}, 4, 0.5},
        {"not in bars of three beats", {{{0, 36}, {96, 38}, {192, 36}}}, 3, 0.0},
        {"no drums", {hats_only}, 4, 0.0},
    };
    for (const Case& c : cases) {
        SongMidi midi;
        std::string error;
        ASSERT_TRUE(parse_midi(drum_file(c.bars, c.beats), midi, error)) << c.name << ": " << error;
        EXPECT_DOUBLE_EQ(backbeat_share(midi), c.share) << c.name;
    }
}

}  // namespace
