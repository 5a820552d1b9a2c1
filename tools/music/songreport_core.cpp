// The songs report's readers and measures: ABC header, parts and bars; MIDI notes, bars and harmony.
#include "songreport.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <cstring>
#include <cstdio>
#include <map>
#include <set>

namespace {

// Drops leading and trailing whitespace, judged by isspace on the byte read as unsigned so that
// bytes above 127 are never passed as negative values; a string of nothing but whitespace gives an
// empty string.
std::string trim(const std::string& s) {
    size_t a = 0, b = s.size();
    while (a < b && isspace(static_cast<unsigned char>(s[a]))) ++a;
    while (b > a && isspace(static_cast<unsigned char>(s[b - 1]))) --b;
    return s.substr(a, b - a);
}

// An ABC information field such as "K:Ddor" or "V:1" is a letter followed at once by a colon; a
// line of music never has that shape in its first two characters.
bool is_field_line(const std::string& line) {
    return line.size() >= 2 && isalpha(static_cast<unsigned char>(line[0])) && line[1] == ':';
}

// Expands one sequence of the form up to a ')' or the end; pos moves past what was read.
std::string expand_sequence(const std::string& form, size_t& pos, int depth) {
    // Each pass reads one item (a letter or a bracketed group), then any repeat count after it,
    // and appends the item that many times; characters that are neither are stepped over.
    std::string out;
    while (pos < form.size()) {
        const char c = form[pos];
        std::string item;
        // A ')' ends a nested call and hands its expansion back to the '(' that opened it; at
        // depth 0 nothing is waiting for it, so it is ignored.
        if (c == ')') {
            ++pos;
            if (depth > 0) return out;
            continue;  // a stray ')' at the top level
        }
        if (c == '(') {
            ++pos;
            if (depth >= 8) return out;  // nesting that deep is not a form
            item = expand_sequence(form, pos, depth + 1);
        } else if (isalpha(static_cast<unsigned char>(c))) {
            item = std::string(1, c);
            ++pos;
        } else {
            ++pos;  // dots, spaces and other marks
            continue;
        }
        // Digits after an item repeat it; once the count reaches 100 further digits are read but
        // no longer added, so "A123" repeats A 123 times and "A1234" also 123 times.
        int count = 0;
        while (pos < form.size() && isdigit(static_cast<unsigned char>(form[pos]))) {
            if (count < 100) count = count * 10 + (form[pos] - '0');
            ++pos;
        }
        // No digits, or an explicit 0, means the item is played once.
        if (count == 0) count = 1;
        // Repeating stops once the output holds 4096 characters, which bounds the result of deeply
        // nested counts such as "((A9)9)9".
        for (int i = 0; i < count && out.size() < 4096; ++i) out += item;
    }
    return out;
}

// Big-endian unsigned number of `bytes` bytes from pos; the caller keeps pos + bytes inside b,
// since nothing here checks the bounds.
uint32_t read_be(const std::vector<uint8_t>& b, size_t pos, int bytes) {
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) v = v << 8 | b[pos + size_t(i)];
    return v;
}

// A variable-length quantity of at most four bytes; false when it runs past end.
bool read_vlq_at(const std::vector<uint8_t>& b, size_t& pos, size_t end, uint32_t& value) {
    // Seven bits per byte, most significant first, while the top bit says another follows: 0x81
    // 0x00 gives 128. A fifth continuation byte is refused, as is a byte at or past end.
    value = 0;
    for (int i = 0; i < 4; ++i) {
        if (pos >= end) return false;
        const uint8_t c = b[pos++];
        value = value << 7 | (c & 0x7F);
        if ((c & 0x80) == 0) return true;
    }
    return false;
}

// 4/4, 2/2, 12/8 and 6/4 give two steps; 3/4, 6/8 (6 < 8) and 2/4 (2 < 4) give one.
int steps_per_bar(const SongBar& bar) {
    // Two harmonic steps in bars of four beats (4/4, 2/2, 12/8, 6/4), else one.
    return bar.numerator % 2 == 0 && bar.numerator >= bar.denominator ? 2 : 1;
}

}  // namespace

// Reads the tonic from the key's first letter and an optional '#' or lowercase 'b', then the mode
// from the first word after it; mode is cleared first so a -1 result leaves it empty.
int key_tonic(const std::string& key, std::string& mode) {
    static const int kLetter[7] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
    std::string k = trim(key);
    mode.clear();
    if (k.empty()) return -1;
    const char letter = char(toupper(static_cast<unsigned char>(k[0])));
    if (letter < 'A' || letter > 'G') return -1;
    int pc = kLetter[letter - 'A'];
    size_t pos = 1;
    // Only a lowercase 'b' is a flat, so "Bb" gives B (11) lowered to 10 and "F#m" gives F (5)
    // raised to 6.
    if (pos < k.size() && (k[pos] == '#' || k[pos] == 'b')) {
        pc = (pc + (k[pos] == '#' ? 1 : 11)) % 12;
        ++pos;
    }
    std::string rest;
    // Spaces before the mode word are skipped while nothing is collected yet; the first space
    // after it ends the word, so "E phr" yields "phr" and "Am clef=bass" yields "m".
    while (pos < k.size() && (isspace(static_cast<unsigned char>(k[pos])) == 0 || rest.empty())) {
        if (isspace(static_cast<unsigned char>(k[pos])) == 0) rest += char(tolower(static_cast<unsigned char>(k[pos])));
        ++pos;
    }
    // Only three letters decide the mode, so "minor", "Dorian" and "mixolydian" all match.
    const std::string m = rest.substr(0, 3);
    if (m.empty() || m == "maj" || m == "ion") mode = "major";
    else if (m == "m" || m == "min" || m == "aeo") mode = "minor";
    else if (m == "dor") mode = "dorian";
    else if (m == "phr") mode = "phrygian";
    else if (m == "lyd") mode = "lydian";
    else if (m == "mix") mode = "mixolydian";
    else if (m == "loc") mode = "locrian";
    else if (m[0] == 'm') mode = "minor";  // "m" followed by a clef or other words
    else mode = "major";
    return pc;
}

// "I(AB)2C" expands to "IABABC": the group AB comes back from the nested call and is repeated
// twice.
std::string expand_form(const std::string& form) {
    size_t pos = 0;
    return expand_sequence(form, pos, 0);
}

// has_notes is read as well as written: the caller passes the state left by the previous line, so
// a bar begun on one line and closed on the next is counted once.
int count_bar_lines(const std::string& line, bool& has_notes) {
    int bars = 0;
    size_t i = 0;
    while (i < line.size()) {
        const char c = line[i];
        if (c == '%') break;
        // Chord names and text in quotes, and decorations between '!' or '+', are skipped whole;
        // an unclosed one ends the scan of the line.
        if (c == '"' || c == '!' || c == '+') {
            const size_t close = line.find(c, i + 1);
            if (close == std::string::npos) break;
            i = close + 1;
            continue;
        }
        // An inline field such as "[K:G]" or "[M:3/4]" is skipped up to its ']', so its letters
        // are not taken for notes.
        if (c == '[' && i + 2 < line.size() && isalpha(static_cast<unsigned char>(line[i + 1])) && line[i + 2] == ':') {
            const size_t close = line.find(']', i);
            if (close == std::string::npos) break;
            i = close + 1;
            continue;
        }
        // A ':' alone is not a bar line until a '|' or a second ':' joins it, so ":|" and "::"
        // count while a stray colon does not.
        if (c == '|' || c == ':' || (c == '[' && i + 1 < line.size() && line[i + 1] == '|')) {
            // A run of bar-line marks (|, ||, |], [|, :|, |:, ::) is one bar line.
            bool bar = c != ':';
            size_t j = i + 1;
            while (j < line.size() && (line[j] == '|' || line[j] == ':' || line[j] == ']')) {
                bar = bar || line[j] == '|' || (line[j] == ':' && line[j - 1] == ':');
                ++j;
            }
            // A bar line counts only when notes came since the last one, so a leading "|:" or a
            // double bar after a bar line adds nothing.
            if (bar && has_notes) {
                ++bars;
                has_notes = false;
            }
            i = j;
            continue;
        }
        // Note letters and the rests z and x mark the bar as holding music; other characters such
        // as accidentals, octave marks and lengths are passed over.
        if ((c >= 'A' && c <= 'G') || (c >= 'a' && c <= 'g') || c == 'z' || c == 'x') has_notes = true;
        ++i;
    }
    return bars;
}

// A comment naming the lead, the texture parts or the breaks of the mix ("% lead: flute, horn",
// "% texture: drips", "% break: 44.5 60"); other comments are skipped.
static void read_mix_note(const std::string& line, AbcSong& song) {
    // line[0] is the '%'; spaces after it are skipped before the key word is compared.
    size_t at = 1;
    while (at < line.size() && line[at] == ' ') ++at;
    const std::string rest = line.substr(at);
    const char* keys[3] = {"lead:", "texture:", "break:"};
    for (int k = 0; k < 3; ++k) {
        const size_t n = strlen(keys[k]);
        if (rest.compare(0, n, keys[k]) != 0) continue;
        std::string list = rest.substr(n);
        size_t start = 0;
        // Items in the lead and texture lists are split at commas, breaks at spaces; start passes
        // the list's size after the last item, which ends the loop, and empty items from doubled
        // separators are dropped.
        while (start <= list.size()) {
            size_t comma = list.find(k == 2 ? ' ' : ',', start);
            if (comma == std::string::npos) comma = list.size();
            const std::string item = trim(list.substr(start, comma - start));
            start = comma + 1;
            if (item.empty()) continue;
            if (k == 0) song.lead.push_back(item);
            else if (k == 1) song.texture.push_back(item);
            else song.breaks.push_back(strtod(item.c_str(), nullptr));
        }
    }
}

// Lines pass in order: header fields until K:, then in the body P: lines open parts, V: lines
// switch voice, and music lines add bar lines to the current part when they belong to that part's
// first voice.
bool parse_abc(const std::string& text, AbcSong& song, std::string& error) {
    song = AbcSong();
    bool header = true;
    bool pending = false;    // notes after the current part's last bar line
    std::string part_voice;  // the voice whose bars count for the current part
    std::string voice;       // the voice of the lines being read
    std::vector<std::string> voice_ids;
    int part = -1;
    size_t pos = 0;
    // The <= lets the final line be read when the text does not end in a newline; a text ending in
    // one gives a last empty line, which is skipped.
    while (pos <= text.size()) {
        size_t eol = text.find('\n', pos);
        if (eol == std::string::npos) eol = text.size();
        std::string line = text.substr(pos, eol - pos);
        pos = eol + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Comment lines are offered to read_mix_note in the header and the body alike.
        if (!line.empty() && line[0] == '%') {
            read_mix_note(line, song);
            continue;
        }
        if (line.empty()) continue;
        if (is_field_line(line)) {
            const char f = line[0];
            const std::string value = trim(line.substr(2));
            // Before K: only the first Q:, M: and P: are kept; other header fields, V: among them,
            // are passed over here.
            if (header) {
                if (f == 'Q' && song.tempo.empty()) song.tempo = value;
                if (f == 'M' && song.meter.empty()) song.meter = value;
                if (f == 'P' && song.form.empty()) song.form = value;
                // K: closes the header, so later Q:, M: or P: lines are body fields and a P: there
                // starts a part.
                if (f == 'K') {
                    song.key = value;
                    song.tonic = key_tonic(value, song.mode);
                    header = false;
                }
                continue;
            }
            if (f == 'P') {
                // The previous part's unclosed last bar is counted before the new part starts,
                // since pending carries over from line to line.
                if (part >= 0 && pending) ++song.parts[size_t(part)].bars;
                pending = false;
                AbcPart p;
                p.name = value.empty() ? '?' : value[0];
                song.parts.push_back(p);
                part = int(song.parts.size()) - 1;
                part_voice.clear();
            } else if (f == 'V') {
                // The voice id is the first word of the V: value; a name in name="..." is shown in
                // its place, otherwise the id itself.
                size_t end = 0;
                while (end < value.size() && !isspace(static_cast<unsigned char>(value[end]))) ++end;
                voice = value.substr(0, end);
                // Each voice is listed once, at its first V: line, so voices and voice_ids stay in
                // step.
                if (std::find(voice_ids.begin(), voice_ids.end(), voice) == voice_ids.end()) {
                    voice_ids.push_back(voice);
                    std::string name = voice;
                    const size_t n = value.find("name=\"");
                    if (n != std::string::npos) {
                        const size_t close = value.find('"', n + 6);
                        if (close != std::string::npos) name = value.substr(n + 6, close - n - 6);
                    }
                    song.voices.push_back(name);
                }
            }
            continue;
        }
        if (header) continue;  // music before K: is not a tune
        // Music with no P: line before it opens a single part named '*'.
        if (part < 0) {
            // Music before any P: line: the song is one part.
            song.parts.push_back(AbcPart());
            song.parts.back().name = '*';
            part = 0;
        }
        // The first voice heard in a part is the one whose bars are counted; music without any V:
        // line counts as voice "1".
        if (part_voice.empty()) part_voice = voice.empty() ? std::string("1") : voice;
        if ((voice.empty() ? std::string("1") : voice) != part_voice) continue;
        // pending carries the open-bar state into the next line of this voice.
        song.parts[size_t(part)].bars += count_bar_lines(line, pending);
    }
    // A song that ends without a closing bar line still counts its last bar.
    if (part >= 0 && pending) ++song.parts[size_t(part)].bars;
    if (header) {
        error = "no K: line";
        return false;
    }
    return true;
}

// Reads the header chunk, then each MTrk chunk in turn: notes are paired from note-on to note-off
// per channel and pitch, tempo and meter events are gathered, and once all tracks are read the
// notes are sorted and bars laid out from the time signatures.
bool parse_midi(const std::vector<uint8_t>& b, SongMidi& midi, std::string& error) {
    midi = SongMidi();
    if (b.size() < 14 || read_be(b, 0, 4) != 0x4D546864u) {  // "MThd"
        error = "not a MIDI file";
        return false;
    }
    const uint32_t header_length = read_be(b, 4, 4);
    // The header's length may exceed 6 (extra bytes are skipped) but must fit in the file after
    // the 8 bytes of chunk id and length.
    if (header_length < 6 || header_length > b.size() - 8) {
        error = "bad header length";
        return false;
    }
    const uint32_t format = read_be(b, 8, 2);
    midi.division = int(read_be(b, 12, 2));
    // Only formats 0 and 1 are read; a division with its top bit set counts in SMPTE frames, not
    // ticks per quarter, and is refused along with a zero division.
    if (format > 1 || midi.division == 0 || (midi.division & 0x8000) != 0) {
        error = "not format 0 or 1 with ticks per quarter note";
        return false;
    }
    std::vector<std::pair<uint32_t, std::pair<int, int>>> meters;  // tick, numerator, denominator
    size_t pos = 8 + header_length;
    // Chunks are read while a full 8-byte chunk header remains; trailing bytes shorter than that
    // are ignored.
    while (pos + 8 <= b.size()) {
        const uint32_t id = read_be(b, pos, 4);
        const uint32_t length = read_be(b, pos + 4, 4);
        pos += 8;
        if (length > b.size() - pos) {
            error = "a chunk runs past the end of the file";
            return false;
        }
        const size_t end = pos + length;
        if (id != 0x4D54726Bu) {  // not "MTrk": skipped
            pos = end;
            continue;
        }
        // Each MTrk chunk gets a track index and its own, possibly empty, entries in note_on_bytes
        // and track_text, so those vectors stay indexed by track.
        const int track = midi.track_count++;
        midi.note_on_bytes.emplace_back();
        midi.track_text.emplace_back();
        // Notes struck and not yet released, keyed by channel and pitch; a note-off ends the
        // earliest one struck on that key, first in first out.
        std::map<std::pair<int, int>, std::vector<SongNote>> open;  // channel, pitch -> notes struck
        uint32_t tick = 0;
        uint8_t status = 0;
        while (pos < end) {
            uint32_t delta = 0;
            if (!read_vlq_at(b, pos, end, delta)) {
                error = "a delta time runs past its track";
                return false;
            }
            tick += delta;
            // A delta time at the very end of a track with no event after it still advances tick,
            // and so end_tick.
            if (pos >= end) break;
            uint8_t s = b[pos];
            // Meta event: type byte, a length, then data; tick-stamped tempo (0x51) and time
            // signature (0x58) events are collected for the whole file whichever track holds them.
            if (s == 0xFF) {
                if (pos + 2 > end) break;
                const uint8_t type = b[pos + 1];
                pos += 2;
                uint32_t len = 0;
                if (!read_vlq_at(b, pos, end, len) || len > end - pos) {
                    error = "a meta event runs past its track";
                    return false;
                }
                // Only the first text event (type 0x01) of each track is kept.
                if (type == 0x01 && midi.track_text.back().empty())
                    midi.track_text.back().assign(reinterpret_cast<const char*>(&b[pos]), len);
                if (type == 0x51 && len == 3) midi.tempos.push_back({tick, read_be(b, pos, 3)});
                // The time signature's denominator is stored as a power of two, so a second data
                // byte of 3 means eighths; values of 8 or more and a zero numerator are skipped.
                if (type == 0x58 && len >= 2 && b[pos] > 0 && b[pos + 1] < 8)
                    meters.push_back({tick, {b[pos], 1 << b[pos + 1]}});
                // A sequencer-specific event (type 0x7F) whose data begins with the three bytes
                // checked here switches drum detection to file mode; its fifth and sixth bytes can
                // also turn rhythm_on.
                if (type == 0x7F && len >= 5 && b[pos] == 0 && b[pos + 1] == 0 && b[pos + 2] == 0x3F) {
                    midi.file_mode = true;
                    if (b[pos + 4] == 2 && len >= 6 && (b[pos + 5] & 1) != 0) midi.rhythm_on = true;
                }
                pos += len;
                // End of track (type 0x2F) stops reading it; any bytes after it in the chunk are
                // skipped.
                if (type == 0x2F) break;
                continue;
            }
            if (s == 0xF0 || s == 0xF7) {
                ++pos;
                uint32_t len = 0;
                if (!read_vlq_at(b, pos, end, len) || len > end - pos) {
                    error = "a system exclusive event runs past its track";
                    return false;
                }
                pos += len;
                continue;
            }
            // Under running status no status byte is present and status_at stays 0, which
            // solo_track reads as "no status byte of its own".
            size_t status_at = 0;
            if (s & 0x80) {
                status = s;
                status_at = pos++;
            }
            // A data byte with no earlier status byte, or a system message other than F0, F7 or
            // FF, cannot be sized, so reading stops with an error.
            if (status < 0x80 || status >= 0xF0) {
                error = "an event without a status byte";
                return false;
            }
            const int kind = status >> 4, channel = status & 0x0F;
            // Program change (C) and channel pressure (D) carry one data byte, all other channel
            // messages two.
            const size_t data = (kind == 0xC || kind == 0xD) ? 1 : 2;
            if (pos + data > end) break;
            // A note-on with velocity 0 falls through to the next branch and ends a note, as a
            // note-off does.
            if (kind == 0x9 && b[pos + 1] > 0) {
                SongNote n;
                n.start = tick;
                n.track = track;
                n.channel = channel;
                n.pitch = b[pos];
                n.velocity = b[pos + 1];
                open[{channel, n.pitch}].push_back(n);
                midi.note_on_bytes.back().push_back({status_at, pos + 1});
            } else if (kind == 0x8 || kind == 0x9) {
                std::vector<SongNote>& struck = open[{channel, b[pos]}];
                if (!struck.empty()) {
                    // A note-off with nothing open on its key is ignored.
                    SongNote n = struck.front();
                    struck.erase(struck.begin());
                    n.end = tick;
                    midi.notes.push_back(n);
                }
            }
            pos += data;
        }
        // Notes still sounding when the track ends are closed at its last tick.
        for (auto& entry : open)
            for (SongNote n : entry.second) {
                n.end = tick;
                midi.notes.push_back(n);
            }
        midi.end_tick = std::max(midi.end_tick, tick);
        pos = end;
    }
    if (midi.track_count == 0) {
        error = "no tracks";
        return false;
    }
    for (SongNote& n : midi.notes)
        n.drum = midi.file_mode ? (midi.rhythm_on && n.channel >= 6 && n.channel <= 10) : n.channel == 9;
    // Notes are sorted by start, then pitch; new_bars and backbeat_share step through them relying
    // on that order.
    std::sort(midi.notes.begin(), midi.notes.end(), [](const SongNote& x, const SongNote& y) {
        return x.start != y.start ? x.start < y.start : x.pitch < y.pitch;
    });
    std::stable_sort(midi.tempos.begin(), midi.tempos.end());
    std::stable_sort(meters.begin(), meters.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
    // Bars from the time signatures; a bar starts where the one before it ends.
    int num = 4, den = 4;
    size_t m = 0;
    // Bars run from tick 0 until they cover end_tick, capped at 100000 bars; the last may run past
    // end_tick.
    for (uint32_t start = 0; start < midi.end_tick && midi.bars.size() < 100000;) {
        // A meter takes effect at the first bar starting at or after its tick, so a change in
        // mid-bar waits for the next bar line.
        while (m < meters.size() && meters[m].first <= start) {
            num = meters[m].second.first;
            den = meters[m].second.second;
            ++m;
        }
        SongBar bar;
        bar.start = start;
        bar.numerator = num;
        bar.denominator = den;
        // Four quarters times num/den: division 480 gives 1920 ticks in 4/4, 1440 in 3/4 and 1440
        // in 6/8; a bar is at least one tick so the loop always advances.
        const uint32_t length = uint32_t(midi.division) * 4u * uint32_t(num) / uint32_t(den);
        bar.end = start + std::max(length, 1u);
        midi.bars.push_back(bar);
        start = bar.end;
    }
    return true;
}

// Adds up each span between tempo changes at its own tempo, then the span from the last change
// before tick; tempos must be sorted, as parse_midi leaves them.
double tick_seconds(const SongMidi& midi, uint32_t tick) {
    double seconds = 0;
    uint32_t at = 0, tempo = 500000;
    for (const auto& t : midi.tempos) {
        // A tempo event at the tick itself does not change the time of reaching it.
        if (t.first >= tick) break;
        seconds += double(t.first - at) * tempo / 1e6 / midi.division;
        at = t.first;
        tempo = t.second;
    }
    // With division 480 and no tempo events, tick 960 is 960 × 500000 / 1e6 / 480 = 1.0 seconds.
    return seconds + double(tick - at) * tempo / 1e6 / midi.division;
}

// Works on a copy of the file's bytes and keeps their length: each note-on of another track is
// rewritten in place, using the offsets parse_midi recorded.
std::vector<uint8_t> solo_track(const std::vector<uint8_t>& bytes, const SongMidi& midi, int kept) {
    std::vector<uint8_t> out = bytes;
    for (size_t t = 0; t < midi.note_on_bytes.size(); ++t)
        if (int(t) != kept)
            for (const auto& at : midi.note_on_bytes[t]) {
                // Key pressure (An) takes the same two data bytes as a note-on, so the event
                // stream stays aligned. A running-status note-on has no status byte of its own to
                // change, so its velocity is set to 1 instead; offset 0 is always the file's
                // "MThd", so it can mark that case.
                if (at.first > 0) out[at.first] = uint8_t(0xA0 | (out[at.first] & 0x0F));
                else out[at.second] = 1;
            }
    return out;
}

// Samples each harmonic step of each bar for the lowest sounding pitch and each eighth for the
// lowest pitch struck, then rewrites both lists relative to the first root found so sections in
// different keys compare equal.
SectionHarmony section_harmony(const SongMidi& midi, int first_bar, int bar_count) {
    SectionHarmony h;
    // An empty or out-of-range stretch gives empty lists and origin -1.
    if (first_bar < 0 || bar_count <= 0 || size_t(first_bar) + size_t(bar_count) > midi.bars.size()) return h;
    // An eighth note is half of division ticks, at least 1, so the bass lists have one entry per
    // eighth of each bar.
    const uint32_t eighth = std::max(1, midi.division / 2);
    const uint32_t from = midi.bars[size_t(first_bar)].start;
    const uint32_t to = midi.bars[size_t(first_bar + bar_count - 1)].end;
    // Notes that touch the section, drums aside.
    std::vector<const SongNote*> notes;
    // Notes overlapping [from, to) are gathered once, so each sample scans only the section's
    // notes.
    for (const SongNote& n : midi.notes)
        if (!n.drum && n.start < to && n.end > from) notes.push_back(&n);
    for (int i = first_bar; i < first_bar + bar_count; ++i) {
        const SongBar& bar = midi.bars[size_t(i)];
        const int steps = steps_per_bar(bar);
        // With division 480, a 4/4 bar of 1920 ticks is sampled 30 ticks (division / 16) after its
        // start and 30 ticks after its middle.
        for (int s = 0; s < steps; ++s) {
            // A little after the step's start: abc2midi strikes notes a tick late.
            const uint32_t at =
                bar.start + (bar.end - bar.start) * uint32_t(s) / uint32_t(steps) + uint32_t(midi.division / 16);
            int lowest = -1;
            for (const SongNote* n : notes)
                if (n->start <= at && n->end > at && (lowest < 0 || n->pitch < lowest)) lowest = n->pitch;
            // Only pitch classes are kept, so the octave of the lowest note does not matter.
            h.roots.push_back(lowest < 0 ? -1 : lowest % 12);
        }
        // Each eighth takes the lowest pitch whose start falls inside it; notes held over from
        // earlier eighths do not count.
        for (uint32_t at = bar.start; at < bar.end; at += eighth) {
            int lowest = -1;
            for (const SongNote* n : notes)
                if (n->start >= at && n->start < at + eighth && (lowest < 0 || n->pitch < lowest)) lowest = n->pitch;
            h.bass.push_back(lowest < 0 ? -1 : lowest % 12);
        }
    }
    // The first sounding root, not the first step, sets the origin; sections that start in silence
    // still have one.
    int first = -1;
    for (int r : h.roots)
        if (r >= 0) {
            first = r;
            break;
        }
    if (first < 0) return h;
    h.origin = first;
    // With origin D (2), a root of G (7) becomes 5 and one of C (0) becomes 10; -1 stays -1.
    for (int& r : h.roots)
        if (r >= 0) r = (r - first + 12) % 12;
    for (int& r : h.bass)
        if (r >= 0) r = (r - first + 12) % 12;
    return h;
}

// Compares step by step over the shorter list of roots, and eighth by eighth over the shorter list
// of bass notes; both fractions stay 0 when it returns false early.
bool share_progression(const SectionHarmony& a, const SectionHarmony& b, double& roots_same, double& bass_same) {
    roots_same = bass_same = 0;
    const size_t n = std::min(a.roots.size(), b.roots.size());
    if (n < 8) return false;
    // A pedal (one bass note under whatever chords) has no root progression to share.
    int count[13] = {0};
    // Silence (-1) is counted in slot 0, so a section mostly silent also counts as one unchanging
    // root.
    for (size_t i = 0; i < n; ++i) ++count[a.roots[i] + 1];
    // Only a's roots are tested: with 16 steps, one value at 14 or more of them (14 × 8 ≥ 16 × 7)
    // makes a pedal.
    if (*std::max_element(count, count + 13) * 8 >= int(n) * 7) return false;
    size_t same = 0;
    for (size_t i = 0; i < n; ++i) same += a.roots[i] == b.roots[i];
    roots_same = double(same) / double(n);
    const size_t m = std::min(a.bass.size(), b.bass.size());
    size_t struck = 0, bass = 0;
    for (size_t i = 0; i < m; ++i) {
        // Eighths silent in both sections are left out, so sparse bass lines are judged only where
        // something is struck.
        if (a.bass[i] < 0 && b.bass[i] < 0) continue;
        ++struck;
        bass += a.bass[i] == b.bass[i];
    }
    // No eighth struck in either section counts as a full bass match.
    bass_same = struck > 0 ? double(bass) / double(struck) : 1.0;
    // 16 steps need at least 14 agreeing roots.
    return same * 8 >= n * 7;
}

// Fingerprints each bar's melodic notes and counts the bars whose fingerprint is new, adding their
// duration from the tempo map.
int new_bars(const SongMidi& midi, double& seconds) {
    std::set<std::vector<uint32_t>> seen;
    int count = 0;
    seconds = 0;
    size_t first = 0;  // notes are sorted by start: the first note of the current bar
    for (const SongBar& bar : midi.bars) {
        while (first < midi.notes.size() && midi.notes[first].start < bar.start) ++first;
        // Each note as (offset in the bar, length in it, pitch), whatever instrument plays it.
        std::vector<std::array<uint32_t, 3>> struck;
        // Only notes that start inside the bar belong to it; one held over from the bar before is
        // not part of this bar's fingerprint.
        for (size_t i = first; i < midi.notes.size() && midi.notes[i].start < bar.end; ++i) {
            const SongNote& n = midi.notes[i];
            // Offsets and lengths are relative to the bar and lengths are cut at its end, so the
            // same figure in any bar at the same meter matches; channel and track are left out, so
            // a phrase moved to another instrument is no longer new.
            if (!n.drum) struck.push_back({n.start - bar.start, std::min(n.end, bar.end) - n.start, uint32_t(n.pitch)});
        }
        // Sorting makes the fingerprint independent of the order notes were stored in.
        std::sort(struck.begin(), struck.end());
        std::vector<uint32_t> print;
        for (const auto& s : struck) print.insert(print.end(), s.begin(), s.end());
        // A bar with no melodic notes has an empty fingerprint: the first such bar counts as new,
        // later ones do not.
        if (seen.insert(print).second) {
            ++count;
            seconds += tick_seconds(midi, bar.end) - tick_seconds(midi, bar.start);
        }
    }
    return count;
}

double backbeat_share(const SongMidi& midi) {
    // Kick and snare: the rhythm section's bass drum and snare channels in file mode, else the
    // General MIDI notes (bass drums 35/36; side stick, snares and clap 37-40).
    const auto kind = [&midi](const SongNote& n) {
        if (!n.drum) return 0;
        // Kind 1 is a kick, kind 2 a snare or clap, 0 any other drum or a melodic note.
        if (midi.file_mode) return n.channel == 6 ? 1 : n.channel == 7 ? 2 : 0;
        return n.pitch == 35 || n.pitch == 36 ? 1 : n.pitch >= 37 && n.pitch <= 40 ? 2 : 0;
    };
    // Bars with no kick or snare at all are left out of both counts, so the share is over bars
    // where those drums play.
    int drum_bars = 0, plain = 0;
    size_t first = 0;
    for (const SongBar& bar : midi.bars) {
        while (first < midi.notes.size() && midi.notes[first].start < bar.start) ++first;
        // Beats are quarters of the bar's length: 1920 ticks in 4/4 gives 480 per beat.
        const uint32_t length = bar.end - bar.start;
        // Which of the bar's quarter beats each drum strikes (bit 0 = beat 1), and strokes off them.
        unsigned kicks = 0, snares = 0;
        bool off_beat = false, any = false;
        for (size_t i = first; i < midi.notes.size() && midi.notes[i].start < bar.end; ++i) {
            const int k = kind(midi.notes[i]);
            if (k == 0) continue;
            any = true;
            // abc2midi strikes a tick or so late: within a 32nd note of the beat counts as on it.
            const uint32_t at = midi.notes[i].start - bar.start, beat = std::max<uint32_t>(1, length / 4);
            // Rounds to the nearest beat: with beats of 480 ticks and division 480, a stroke at
            // 962 rounds to beat index 2 (beat 3), 2 ticks off, within the allowed 60 ticks.
            const uint32_t nearest = (at + beat / 2) / beat, on_at = nearest * beat;
            const uint32_t off = at > on_at ? at - on_at : on_at - at;
            // A stroke rounding to index 4 sits near the end of the bar and counts as off the
            // beat.
            if (nearest >= 4 || off > std::max<uint32_t>(1, uint32_t(midi.division / 8))) off_beat = true;
            else (k == 1 ? kicks : snares) |= 1u << nearest;
        }
        if (!any) continue;
        ++drum_bars;
        const bool four_beats = bar.numerator == 4 && bar.denominator == 4;
        // Bits 0 and 2 (0x5) are beats 1 and 3, bits 1 and 3 (0xA) beats 2 and 4; bars not in 4/4
        // still count among drum bars but never as plain.
        if (four_beats && !off_beat && kicks == 0x5u && snares == 0xAu) ++plain;
    }
    return drum_bars > 0 ? double(plain) / drum_bars : 0.0;
}

namespace {

// Poles of the A-weighting curve in Hz (20.6 and 12194 twice); its four zeros are at 0 Hz.
const double kAPoles[6] = {20.598997, 20.598997, 107.65265, 737.86223, 12194.217, 12194.217};
// The sample rate the filters are designed for.
const double kRate = 22050.0;

// One section per pole through the bilinear transform: zero at z = 1 (0 Hz) for four of them, at
// z = -1 for the two the zeros do not pair, pole at (2 fs - w) / (2 fs + w).
double section_pole(int i) {
    // Bilinear transform of a real pole at angular frequency w: s = -w maps to z = (2 fs - w) / (2
    // fs + w), which lies between -1 and 1 for any w > 0.
    const double w = 2.0 * M_PI * kAPoles[i];
    return (2.0 * kRate - w) / (2.0 * kRate + w);
}
// The first four sections take the four zeros at 0 Hz (z = 1); the last two put their zero at z =
// -1, the Nyquist frequency.
double section_zero(int i) { return i < 4 ? 1.0 : -1.0; }

double raw_gain(double hz) {
    // Evaluates the cascade on the unit circle at the frequency's angle, each section as (1 - zero
    // z^-1) / (1 - pole z^-1).
    const std::complex<double> z = std::polar(1.0, 2.0 * M_PI * hz / kRate);
    std::complex<double> h(1.0, 0.0);
    for (int i = 0; i < 6; ++i) h *= (1.0 - section_zero(i) / z) / (1.0 - section_pole(i) / z);
    return std::abs(h);
}

}  // namespace

// Dividing by the gain at 1000 Hz makes that frequency 0 dB, so the result is the weighting
// relative to 1 kHz.
double a_weighting_gain(double hz) { return 20.0 * std::log10(raw_gain(hz) / raw_gain(1000.0)); }

// Runs one sample through the six sections in order; x and y hold each section's previous input
// and output, so one instance must follow one signal.
double AWeighting::process(double in) {
    struct Coefficients {
        double norm, pole[6], zero[6];
    };
    // The coefficients are computed on the first call and shared by every instance; only x and y
    // differ between filters.
    static const Coefficients c = [] {
        Coefficients k{};
        k.norm = 1.0 / raw_gain(1000.0);
        for (int i = 0; i < 6; ++i) {
            k.pole[i] = section_pole(i);
            k.zero[i] = section_zero(i);
        }
        return k;
    }();
    // Scaling the input by the inverse of the 1 kHz gain gives a gain of exactly 1 there.
    double v = in * c.norm;
    for (int i = 0; i < 6; ++i) {
        // Difference equation of (1 - zero z^-1) / (1 - pole z^-1): out = v - zero × previous
        // input + pole × previous output.
        const double out = v - c.zero[i] * x[i] + c.pole[i] * y[i];
        x[i] = v;
        y[i] = out;
        v = out;
    }
    return v;
}

// For each step from the second on, the rise is its level minus the lowest level among itself and
// the `span` steps before it. With span 3 and levels 0, -10, -5, 2, step 3 rises 12 dB from step
// 1; 0 and at = -1 when nothing rises.
double largest_jump(const std::vector<double>& level, int span, const std::vector<int>& allowed, int near, int& at) {
    double best = 0;
    at = -1;
    for (size_t i = 1; i < level.size(); ++i) {
        bool excused = false;
        // A step within `near` of any allowed step is skipped as a rise's end, though its level
        // can still be the low point for later steps.
        for (int a : allowed) excused = excused || std::abs(int(i) - a) <= near;
        if (excused) continue;
        double low = level[i];
        for (size_t j = i > size_t(span) ? i - size_t(span) : 0; j < i; ++j) low = std::min(low, level[j]);
        // Only a strictly larger rise replaces the best, so ties keep the earliest step.
        if (level[i] - low > best) {
            best = level[i] - low;
            at = int(i);
        }
    }
    return best;
}

// Takes the first harmonic step of each bar from one harmony pass over the whole song, and turns
// it back into an absolute pitch class.
std::vector<int> bar_roots(const SongMidi& midi) {
    std::vector<int> roots;
    // One pass over every bar puts all roots relative to the song's first root, which origin
    // holds.
    const SectionHarmony h = section_harmony(midi, 0, int(midi.bars.size()));
    size_t step = 0;
    for (const SongBar& bar : midi.bars) {
        // Bars beyond the roots found read as -1.
        const int r = step < h.roots.size() ? h.roots[step] : -1;
        roots.push_back(r < 0 || h.origin < 0 ? -1 : (r + h.origin) % 12);
        // Steps advance by the bar's own step count, so a 4/4 bar skips its mid-bar root and a 3/4
        // bar takes its only one.
        step += size_t(steps_per_bar(bar));
    }
    return roots;
}
