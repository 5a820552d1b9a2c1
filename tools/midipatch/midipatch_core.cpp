// Song finishing: reads a compiled song, moves its loop end onto the bar and inserts its instruments.
#include "midipatch.h"

#include "../common/text_words.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// One event of a track with its status byte always stored, even where the source relied on running
// status. That is why the output can write each event with an explicit status byte just by copying
// `bytes`.
struct Event {
    uint32_t tick;
    uint32_t order;              // position in the source track, keeps equal ticks stable
    std::vector<uint8_t> bytes;  // status byte first, complete
};

// A note-on with velocity 0 counts as a note-off. The size check keeps a short event from being
// read past its end.
bool is_note_off(const Event& e) {
    const uint8_t s = e.bytes[0] & 0xF0;
    return s == 0x80 || (s == 0x90 && e.bytes.size() >= 3 && e.bytes[2] == 0);
}

bool is_note_on(const Event& e) { return (e.bytes[0] & 0xF0) == 0x90 && e.bytes.size() >= 3 && e.bytes[2] != 0; }

bool is_end_of_track(const Event& e) { return e.bytes.size() >= 2 && e.bytes[0] == 0xFF && e.bytes[1] == 0x2F; }

// Reads `n` bytes as a big-endian number; for example bytes 01 E0 with n = 2 give 480.
uint32_t be(const uint8_t* p, int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) v = (v << 8) | p[i];
    return v;
}

// Reads a variable-length quantity of at most four bytes, seven bits each, and stops at the first
// byte without the top bit. For example 81 00 gives 128. It fails if the data runs out before
// `end` or if the fourth byte still has its top bit set, so the value never passes 0x0FFFFFFF. On
// success `pos` is left after the last byte read.
bool read_vlq_at(const MidiBytes& in, size_t& pos, size_t end, uint32_t& value) {
    value = 0;
    for (int i = 0; i < 4; ++i) {
        if (pos >= end) return false;
        const uint8_t b = in[pos++];
        value = (value << 7) | (b & 0x7F);
        if ((b & 0x80) == 0) return true;
    }
    return false;
}

// Only the data-byte count of a channel status matters here. Program change and channel pressure
// carry one byte; the other channel events carry two. Statuses F0 and up never reach this
// function.
int data_length(uint8_t status) {
    switch (status & 0xF0) {
    case 0xC0:
    case 0xD0: return 1;
    default: return 2;
    }
}

// Splits the bytes of one track chunk between `pos` and `end` into events with absolute ticks.
// Parsing stops after an end-of-track meta event, and any bytes after it are ignored. Every length
// is checked against `end`, so a short chunk fails with a reason in `error` and never reads
// outside the chunk.
bool parse_track(const MidiBytes& in, size_t pos, size_t end, std::vector<Event>& events, std::string& error) {
    uint32_t tick = 0, order = 0;
    // `running` keeps the last channel status for data bytes that arrive without one. It starts at
    // 0, so a data byte before any channel status is an error.
    uint8_t running = 0;
    while (pos < end) {
        uint32_t delta;
        if (!read_vlq_at(in, pos, end, delta)) {
            error = "bad delta time";
            return false;
        }
        tick += delta;
        if (pos >= end) {
            error = "event cut short";
            return false;
        }
        Event e{tick, order++, {}};
        uint8_t status = in[pos];
        if (status & 0x80) {
            ++pos;
        } else {
            status = running;
            if (status < 0x80 || status >= 0xF0) {
                error = "data byte without a status";
                return false;
            }
        }
        e.bytes.push_back(status);
        if (status == 0xFF) {
            if (pos >= end) {
                error = "meta event cut short";
                return false;
            }
            e.bytes.push_back(in[pos++]);
            uint32_t len;
            // `len_at` marks where the length bytes begin, so the stored event copies the length
            // as well as the data. That makes `bytes` a complete event that can be written back
            // unchanged.
            const size_t len_at = pos;
            if (!read_vlq_at(in, pos, end, len) || len > end - pos) {
                error = "meta event cut short";
                return false;
            }
            e.bytes.insert(e.bytes.end(), in.begin() + long(len_at), in.begin() + long(pos + len));
            pos += len;
        } else if (status == 0xF0 || status == 0xF7) {
            uint32_t len;
            const size_t len_at = pos;
            if (!read_vlq_at(in, pos, end, len) || len > end - pos) {
                error = "system exclusive cut short";
                return false;
            }
            e.bytes.insert(e.bytes.end(), in.begin() + long(len_at), in.begin() + long(pos + len));
            pos += len;
        } else if (status >= 0xF0) {
            error = "unexpected system message";
            return false;
        } else {
            running = status;
            const int n = data_length(status);
            if (end - pos < size_t(n)) {
                error = "channel event cut short";
                return false;
            }
            e.bytes.insert(e.bytes.end(), in.begin() + long(pos), in.begin() + long(pos) + n);
            pos += size_t(n);
        }
        const bool end_of_track = is_end_of_track(e);
        events.push_back(e);
        // Later events are not needed; midipatch drops the end-of-track event anyway and writes
        // its own.
        if (end_of_track) break;
    }
    return true;
}

void put_event_bytes(MidiBytes& track, uint32_t delta, const std::vector<uint8_t>& bytes) {
    midi_put_vlq(track, delta);
    track.insert(track.end(), bytes.begin(), bytes.end());
}

// Wraps a payload as a sequencer-specific meta event (FF 7F). The length counts four fixed bytes
// that come before the payload. For example, a two-byte payload gives length 6.
std::vector<uint8_t> sequencer_specific(const std::vector<uint8_t>& payload) {
    std::vector<uint8_t> e = {0xFF, 0x7F};
    const uint32_t len = uint32_t(payload.size()) + 4;
    MidiBytes l;
    midi_put_vlq(l, len);
    e.insert(e.end(), l.begin(), l.end());
    e.insert(e.end(), {0x00, 0x00, 0x3F, 0x00});
    e.insert(e.end(), payload.begin(), payload.end());
    return e;
}

// Parses a whole string as a decimal number in the inclusive range lo..hi. `out` is written only
// on success. An empty string, trailing characters or a value out of range give false.
bool to_int(const std::string& s, int lo, int hi, int& out) {
    if (s.empty()) return false;
    char* e = nullptr;
    const long v = strtol(s.c_str(), &e, 10);
    if (*e != '\0' || v < lo || v > hi) return false;
    out = int(v);
    return true;
}

// Looks up `key` in a table of pointers to members, each with its upper bound; the lower bound is
// always 0. A value out of range leaves the field as it was and puts the allowed range in `why`.
bool set_operator_field(FmOperatorDef& op, const std::string& key, const std::string& value, std::string& why) {
    struct Field {
        const char* name;
        int FmOperatorDef::*member;
        int hi;
    };
    static const Field fields[] = {
        {"ksl", &FmOperatorDef::ksl, 3}, {"mult", &FmOperatorDef::mult, 15},      {"ar", &FmOperatorDef::ar, 15},
        {"dr", &FmOperatorDef::dr, 15},  {"sl", &FmOperatorDef::sl, 15},          {"rr", &FmOperatorDef::rr, 15},
        {"tl", &FmOperatorDef::tl, 63},  {"am", &FmOperatorDef::am, 1},           {"vib", &FmOperatorDef::vib, 1},
        {"ksr", &FmOperatorDef::ksr, 1}, {"sustain", &FmOperatorDef::sustain, 1}, {"wave", &FmOperatorDef::wave, 7},
    };
    for (const Field& f : fields) {
        if (key != f.name) continue;
        if (!to_int(value, 0, f.hi, op.*(f.member))) {
            char buf[96];
            snprintf(buf, sizeof buf, "%s must be a number from 0 to %d", f.name, f.hi);
            why = buf;
            return false;
        }
        return true;
    }
    why = "unknown operator field " + key;
    return false;
}

// Returns the index of the first instrument with this name, or -1. The search is linear, which is
// cheap since instruments are few.
int find_instrument(const SongVoices& v, const std::string& name) {
    for (size_t i = 0; i < v.instruments.size(); ++i)
        if (v.instruments[i].name == name) return int(i);
    return -1;
}

}  // namespace

// Resets to the "nothing given" state that the -1 sentinels and `used == false` stand for. It must
// run before the first parse_song_voices call, because parsing only adds to or overwrites these
// values.
void song_voices_clear(SongVoices& voices) {
    voices.instruments.clear();
    for (int& c : voices.channel_instrument) c = -1;
    for (int& d : voices.drum_channel) d = -1;
    voices.rhythm = -1;
    voices.bend = -1;
    voices.used = false;
}

// Parses line by line. Text after '#' is a comment, and blank lines are skipped. The first error
// stops parsing and is reported as FILE:LINE: reason. Entries already parsed stay in `voices`.
bool parse_song_voices(const std::string& text, const std::string& file_name, SongVoices& voices, std::string& error) {
    int line_no = 0;
    // Any line other than an operator or instrument line resets `current`. So mod/car lines must
    // follow their instrument line, with only blank or comment lines between them.
    int current = -1;  // instrument whose operator lines follow
    size_t pos = 0;
    // Uses `<=` so that a last line without a newline is still read. A trailing newline yields one
    // final empty line, which is skipped.
    while (pos <= text.size()) {
        size_t nl = text.find('\n', pos);
        if (nl == std::string::npos) nl = text.size();
        std::string line = text.substr(pos, nl - pos);
        pos = nl + 1;
        ++line_no;
        const size_t hash = line.find('#');
        if (hash != std::string::npos) line.erase(hash);
        const std::vector<std::string> words = split_words(line);
        if (words.empty()) continue;
        std::string why;
        const std::string& w = words[0];
        const size_t n = words.size();
        if (w == "instrument" && n >= 2) {
            // The name check covers instruments from earlier files too, since all files are parsed
            // into the same `voices`.
            if (find_instrument(voices, words[1]) >= 0) {
                why = "instrument " + words[1] + " defined twice";
            } else {
                FmInstrumentDef def;
                def.name = words[1];
                for (size_t i = 2; i < n && why.empty(); ++i) {
                    const std::string& kv = words[i];
                    const size_t eq = kv.find('=');
                    const std::string key = kv.substr(0, eq), val = eq == std::string::npos ? "" : kv.substr(eq + 1);
                    if (key == "feedback") {
                        if (!to_int(val, 0, 7, def.feedback)) why = "feedback must be a number from 0 to 7";
                    } else if (key == "connection") {
                        if (val == "fm") def.additive = false;
                        else if (val == "add") def.additive = true;
                        else why = "connection must be fm or add";
                    } else {
                        why = "unknown instrument field " + key;
                    }
                }
                // The instrument is added even when one of its fields failed. The error then ends
                // the parse.
                voices.instruments.push_back(def);
                current = int(voices.instruments.size()) - 1;
            }
        } else if ((w == "mod" || w == "car") && current >= 0) {
            // Index 0 is the modulator and index 1 the carrier. This matches the `op` field
            // comment and the order used in instrument_record.
            FmOperatorDef& op = voices.instruments[size_t(current)].op[w == "mod" ? 0 : 1];
            for (size_t i = 1; i < n && why.empty(); ++i) {
                const size_t eq = words[i].find('=');
                if (eq == std::string::npos) {
                    why = "expected key=value: " + words[i];
                    break;
                }
                // The result is not checked here. A failure leaves `why` set, and the
                // `why.empty()` loop condition then stops the loop.
                set_operator_field(op, words[i].substr(0, eq), words[i].substr(eq + 1), why);
            }
        } else if (w == "mod" || w == "car") {
            why = "operator line outside an instrument";
        } else if (w == "rhythm" && n == 2) {
            current = -1;
            if (words[1] == "on") voices.rhythm = 1;
            else if (words[1] == "off") voices.rhythm = 0;
            else why = "rhythm must be on or off";
            // Only rhythm, bend, channel and drum lines set `used`. An instrument file made only
            // of instrument definitions leaves the song's events and header unchanged.
            voices.used = true;
        } else if (w == "bend" && n == 2) {
            current = -1;
            if (!to_int(words[1], 0, 127, voices.bend)) why = "bend must be a number of semitones from 0 to 127";
            voices.used = true;
        } else if (w == "channel" && n == 3) {
            current = -1;
            int c;
            const int k = find_instrument(voices, words[2]);
            if (!to_int(words[1], 0, 15, c)) why = "channel must be a number from 0 to 15";
            else if (k < 0) why = "unknown instrument " + words[2];
            else voices.channel_instrument[c] = k;
            voices.used = true;
        } else if (w == "drum" && n == 3) {
            current = -1;
            int note, c;
            if (!to_int(words[1], 0, 127, note)) why = "drum note must be a number from 0 to 127";
            else if (!to_int(words[2], 0, 15, c)) why = "drum channel must be a number from 0 to 15";
            else voices.drum_channel[note] = c;
            voices.used = true;
        } else {
            why = "unknown line: " + w;
        }
        // The line number is 1-based; for example an error on the third line of a file named x.fm
        // reads "x.fm:3: reason".
        if (!why.empty()) {
            char buf[64];
            snprintf(buf, sizeof buf, ":%d: ", line_no);
            error = file_name + buf + why;
            return false;
        }
    }
    return true;
}

// Lays out two 13-byte operator blocks at offsets 0 and 13, then the two waveforms at 26 and 27.
// That fills all 28 bytes. Feedback and the connection value are repeated in both blocks.
void instrument_record(const FmInstrumentDef& def, uint8_t out[28]) {
    for (int i = 0; i < 2; ++i) {
        const FmOperatorDef& o = def.op[i];
        uint8_t* b = out + 13 * i;
        b[0] = uint8_t(o.ksl);
        b[1] = uint8_t(o.mult);
        b[2] = uint8_t(def.feedback);
        b[3] = uint8_t(o.ar);
        b[4] = uint8_t(o.sl);
        b[5] = uint8_t(o.sustain);
        b[6] = uint8_t(o.dr);
        b[7] = uint8_t(o.rr);
        b[8] = uint8_t(o.tl);
        b[9] = uint8_t(o.am);
        b[10] = uint8_t(o.vib);
        b[11] = uint8_t(o.ksr);
        b[12] = def.additive ? 0 : 1;  // the record's connection value: even means both operators sound
    }
    out[26] = uint8_t(def.op[0].wave);
    out[27] = uint8_t(def.op[1].wave);
}

// Steps run in a fixed order. It parses all tracks, validates data bytes, finds the loop end, and
// drops the old ends. When voices are used, it then remaps drums and prepends the head events.
// After that it sorts each track, checks for overlapping notes when voices are used, and encodes
// the result. The overlap check must follow the sort, because it relies on note-offs coming first
// within a tick.
bool midipatch(const MidiBytes& in, const SongVoices& voices, MidiBytes& out, std::string& error) {
    if (in.size() < 14 || memcmp(in.data(), "MThd", 4) != 0) {
        error = "not a MIDI file";
        return false;
    }
    const uint32_t header_len = be(&in[4], 4);
    const int format = int(be(&in[8], 2));
    const int count = int(be(&in[10], 2));
    const int division = int(be(&in[12], 2));
    if (format > 1) {
        error = "only formats 0 and 1 are supported";
        return false;
    }
    // A division with bit 15 set is a timecode (SMPTE) division. It has no beats, so the bar
    // length could not be found.
    if (division == 0 || (division & 0x8000)) {
        error = "division must be ticks per quarter note";
        return false;
    }
    std::vector<std::vector<Event>> tracks;
    // Begins after the declared header length, so a header longer than six bytes is skipped rather
    // than read as a track.
    size_t pos = 8 + size_t(header_len);
    for (int i = 0; i < count; ++i) {
        if (pos + 8 > in.size() || memcmp(&in[pos], "MTrk", 4) != 0) {
            error = "missing track chunk";
            return false;
        }
        const size_t len = be(&in[pos + 4], 4);
        // `pos + 8 <= in.size()` was checked just above, so this subtraction cannot wrap.
        if (len > in.size() - pos - 8) {
            error = "track chunk runs past the end of the file";
            return false;
        }
        tracks.emplace_back();
        if (!parse_track(in, pos + 8, pos + 8 + len, tracks.back(), error)) return false;
        pos += 8 + len;
    }
    if (tracks.empty()) {
        error = "no tracks";
        return false;
    }

    // Data bytes of channel events are 0 to 127; a larger one is a broken song, whatever the
    // instruments (a percussion note of 255 would index past the drum table).
    for (const auto& t : tracks)
        for (const Event& e : t) {
            const uint8_t s = e.bytes[0];
            if (s < 0x80 || s >= 0xF0) continue;
            for (size_t i = 1; i < e.bytes.size(); ++i) {
                if (e.bytes[i] <= 127) continue;
                char buf[96];
                // Status 8x, 9x or Ax on channel index 9 is a percussion note event. Its first
                // data byte is the note number, which gets its own message.
                if ((s & 0x0F) == 9 && (s & 0xF0) <= 0xA0 && i == 1)
                    snprintf(buf, sizeof buf, "percussion note byte %d is not a note (0 to 127)", e.bytes[i]);
                else
                    snprintf(buf, sizeof buf, "channel %d: event %02X at tick %u has a data byte of %d (0 to 127)",
                             (s & 0x0F) + 1, s, e.tick, e.bytes[i]);
                error = buf;
                return false;
            }
        }

    // The loop end: the bar line after the last note (all songs start on a bar line).
    uint32_t bar = uint32_t(division) * 4;
    uint32_t last_note = 0;
    bool bar_known = false;
    for (const auto& t : tracks)
        for (const Event& e : t) {
            if (!bar_known && e.bytes.size() >= 5 && e.bytes[0] == 0xFF && e.bytes[1] == 0x58) {
                // FF 58 len nn dd: nn beats of a 2^-dd note. A shift of 32 bits or more has no
                // meaning (and no defined result): no real song has a note shorter than 2^-31.
                if (e.bytes[4] >= 32) {
                    char buf[80];
                    snprintf(buf, sizeof buf, "time signature with a note value of 2^-%d", e.bytes[4]);
                    error = buf;
                    return false;
                }
                // For example, with division 480 and 3/4 (nn 3, dd 2): 480 * 4 * 3 >> 2 = 1440
                // ticks. Only the first time signature found, in track order, is used.
                bar = uint32_t(division) * 4 * e.bytes[3] >> e.bytes[4];
                bar_known = true;
            }
            const uint8_t s = e.bytes[0] & 0xF0;
            if (s == 0x80 || s == 0x90) last_note = std::max(last_note, e.tick);
        }
    // A zero numerator, or a shift that leaves nothing, gives a bar of 0. For example, 480 * 4 * 1
    // >> 31 = 0. Such a bar falls back to four quarter notes.
    if (bar == 0) bar = uint32_t(division) * 4;
    // Rounds the last note tick up to a whole bar. With bar 1920, a last note at 2000 gives 3840,
    // a last note at 3840 stays at 3840, and a song with no notes gives 0.
    const uint32_t loop_end = (last_note + bar - 1) / bar * bar;

    for (auto& t : tracks) {
        // Old ends are removed so that only the end written at encoding remains. Events between
        // the last note and the bar line are kept.
        t.erase(std::remove_if(t.begin(), t.end(), is_end_of_track), t.end());
        for (Event& e : t)
            if (e.tick > loop_end) {
                error = "events after the last note";
                return false;
            }
    }

    if (voices.used) {
        // Percussion notes go to the drum channels the instrument files name.
        for (auto& t : tracks)
            for (Event& e : t) {
                const uint8_t s = e.bytes[0];
                if ((s & 0x0F) != 9 || (s & 0xF0) < 0x80 || (s & 0xF0) > 0xA0) continue;
                // A note number is a data byte, 0 to 127; anything else is a broken song.
                if (e.bytes[1] > 127) {
                    char buf[80];
                    snprintf(buf, sizeof buf, "percussion note byte %d is not a note (0 to 127)", e.bytes[1]);
                    error = buf;
                    return false;
                }
                // The index is a data byte, 0 to 127, so it stays inside the 128-entry drum table.
                const int c = voices.drum_channel[e.bytes[1]];
                if (c < 0) {
                    char buf[80];
                    snprintf(buf, sizeof buf, "percussion note %d has no drum line", e.bytes[1]);
                    error = buf;
                    return false;
                }
                // Keeps the event type and replaces only the channel nibble. For example, 99 with
                // drum channel 7 becomes 97.
                e.bytes[0] = uint8_t((s & 0xF0) | c);
            }
        std::vector<Event> head;
        uint32_t order = 0;
        // All head events sit at tick 0, in this order: rhythm switch, bend range, then one
        // instrument event per assigned channel in channel order.
        if (voices.rhythm >= 0) head.push_back({0, order++, sequencer_specific({0x02, uint8_t(voices.rhythm)})});
        if (voices.bend >= 0) head.push_back({0, order++, sequencer_specific({0x03, uint8_t(voices.bend)})});
        // When neither rhythm nor bend was given, a fixed 00 00 payload stands in their place.
        if (voices.rhythm < 0 && voices.bend < 0) head.push_back({0, order++, sequencer_specific({0x00, 0x00})});
        for (int c = 0; c < 16; ++c) {
            const int k = voices.channel_instrument[c];
            if (k < 0) continue;
            uint8_t record[28];
            instrument_record(voices.instruments[size_t(k)], record);
            std::vector<uint8_t> payload = {0x01, uint8_t(c)};
            payload.insert(payload.end(), record, record + 28);
            head.push_back({0, order++, sequencer_specific(payload)});
        }
        // Shifting the track's own order numbers past the head keeps the head first at tick 0 in
        // the stable sort. The one exception is note-offs, which the comparator always puts first
        // within a tick.
        for (Event& e : tracks[0]) e.order += order;
        tracks[0].insert(tracks[0].begin(), head.begin(), head.end());
    }

    for (auto& t : tracks)
        std::stable_sort(t.begin(), t.end(), [](const Event& a, const Event& b) {
            // Sorts by tick, then note-offs before anything else, then source order. A note ending
            // on a tick thus frees its voice before the next note starts.
            if (a.tick != b.tick) return a.tick < b.tick;
            const bool ao = is_note_off(a), bo = is_note_off(b);
            if (ao != bo) return ao;  // a note ending on this tick goes before the next one starts
            return a.order < b.order;
        });

    if (voices.used) {
        // Each melodic channel is one chip voice: a second note before the first ends would cut it.
        const bool rhythm = voices.rhythm == 1;
        std::vector<const Event*> notes;
        for (const auto& t : tracks)
            for (const Event& e : t)
                if ((is_note_on(e) || is_note_off(e)) && !(rhythm && (e.bytes[0] & 0x0F) >= 6)) notes.push_back(&e);
        // Merges the notes of all tracks by tick, with note-offs first. Channels shared between
        // tracks are therefore checked together.
        std::stable_sort(notes.begin(), notes.end(), [](const Event* a, const Event* b) {
            if (a->tick != b->tick) return a->tick < b->tick;
            return is_note_off(*a) && !is_note_off(*b);
        });
        // Holds the note number sounding on each channel, or -1 for none.
        int sounding[16];
        for (int& s : sounding) s = -1;
        for (const Event* e : notes) {
            const int c = e->bytes[0] & 0x0F;
            if (is_note_on(*e)) {
                if (sounding[c] >= 0) {
                    char buf[120];
                    snprintf(buf, sizeof buf, "channel %d: note %d starts at tick %u while note %d sounds", c,
                             e->bytes[1], e->tick, sounding[c]);
                    error = buf;
                    return false;
                }
                sounding[c] = e->bytes[1];
            } else if (sounding[c] == e->bytes[1]) {
                sounding[c] = -1;
            }
        }
    }

    std::vector<MidiBytes> encoded;
    for (const auto& t : tracks) {
        MidiBytes bytes;
        // Deltas come from consecutive sorted ticks, so they are never negative. Every tick is at
        // most `loop_end`, so `loop_end - now` is not negative either.
        uint32_t now = 0;
        for (const Event& e : t) {
            put_event_bytes(bytes, e.tick - now, e.bytes);
            now = e.tick;
        }
        // The end of each track is placed exactly at `loop_end`, so every track ends on the same
        // bar line.
        midi_put_end(bytes, loop_end - now);
        encoded.push_back(bytes);
    }
    // Keeps the source's format and division. The track count becomes that of `encoded`, one per
    // parsed track.
    out = midi_build_file(format, division, encoded);
    return true;
}
