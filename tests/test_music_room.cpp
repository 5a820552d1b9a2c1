// The MUSIC page of OPTIONS: it lists every song of the world once (with its areas), the ending
// and every sound effect, names the instruments of the selected song, and plays the chosen entry.
#include "audio/audio.h"
#include "frontend/frontend.h"
#include "frontend/music_room.h"
#include "gfx/gfx.h"
#include "midi/midi.h"
#include "midi/midi_write.h"
#include "test_support.h"
#include "world/world_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Every effect id sent through play_sound_hook is appended here, so a test can compare the exact
// sequence of sounds that a key produced.
std::vector<int> sounds;
void record_sound(int id) { sounds.push_back(id); }

// A song that chooses the given programs on channels 0, 1, ... and holds one note on each.
std::vector<uint8_t> song(std::vector<int> programs) {
    // Builds a format 0 file with one track: a tempo of 500000 microseconds per quarter note, then
    // at delta 0 a program change (status 0xC0 plus the channel) and a note-on of note 60 at
    // velocity 100 (status 0x90 plus the channel) for each entry.
    MidiBytes track;
    midi_put_tempo(track, 0, 500000);
    for (size_t c = 0; c < programs.size(); ++c) midi_put_event(track, 0, {uint8_t(0xC0 | c), uint8_t(programs[c])});
    for (size_t c = 0; c < programs.size(); ++c) midi_put_event(track, 0, {uint8_t(0x90 | c), 60, 100});
    // The track ends at 960, which is two quarter notes at the 480 ticks per quarter passed to
    // midi_build_file.
    midi_put_end(track, 960);
    return midi_build_file(0, 480, {track});
}

// SetUp swaps the shared current_world and play_sound_hook for the test's own, and TearDown puts
// them back after stopping any preview, so no test leaks a world or a hook into the next.
struct MusicRoomTest : ::testing::Test {
    test_support::TempDir scratch{"g2musicroom"};
    test_support::RoomWorld rooms;
    // These areas back rooms.world.areas and live exactly as long as the fixture.
    Area areas[3];
    World* saved = nullptr;
    // The exact bytes written to disk are kept so that the tests can compare them with what the
    // player loaded.
    std::vector<uint8_t> one = song({73, 32}), two = song({80, 36, 48});

    // The files must exist in the scratch folder before music_room_open looks up each area's song.
    void write(const std::string& name, const std::vector<uint8_t>& bytes) {
        FILE* f = std::fopen((scratch / name).c_str(), "wb");
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
        std::fclose(f);
    }
    void SetUp() override {
        ASSERT_TRUE(scratch.ok());
        ASSERT_EQ(fm_music_init(MUSIC_SAMPLE_RATE), 1);
        write("ONE.MID", one);
        write("TWO.MID", two);
        // Three areas: the first and the third share a song.
        const char* music[3] = {"ONE.MID", "TWO.MID", "ONE.MID"};
        for (int a = 0; a < 3; ++a) {
            // Each area starts as a copy of the room world's area; only its song name is replaced,
            // and snprintf cuts it to the size of the field.
            areas[a] = rooms.area;
            std::snprintf(areas[a].music, sizeof areas[a].music, "%s", music[a]);
        }
        rooms.world.areas = areas;
        rooms.world.area_count = 3;
        // With the world's directory set to the scratch folder, a song entry's path becomes that
        // folder joined with the file name, as the first test checks.
        std::snprintf(rooms.world.directory, sizeof rooms.world.directory, "%s", scratch.path.c_str());
        saved = current_world;
        current_world = &rooms.world;
        play_sound_hook = record_sound;
        sounds.clear();
    }
    void TearDown() override {
        end_music_preview();
        current_world = saved;
        play_sound_hook = nullptr;
        fm_music_shutdown();
    }
    // Up and Down each make a move sound, so sounds is cleared before Return; afterwards it holds
    // only what the chosen entry played.
    void choose(int index) {
        while (music_room.selected > index) music_room_key(SDLK_UP);
        while (music_room.selected < index) music_room_key(SDLK_DOWN);
        sounds.clear();
        music_room_key(SDLK_RETURN);
    }
};

}  // namespace

TEST_F(MusicRoomTest, ListsEverySongOnceTheEndingAndEveryEffect) {
    music_room_open();
    ASSERT_EQ(music_room.count, 3 + SOUND_EFFECT_COUNT);
    // ONE.MID is the song of areas 1 and 3, so it is listed once, and "AREA 1+" marks that it also
    // plays in a later area.
    EXPECT_STREQ(music_room.entries[0].text, "ONE        AREA 1+");
    EXPECT_EQ(std::string(music_room.entries[0].path), scratch / "ONE.MID");
    EXPECT_STREQ(music_room.entries[1].text, "TWO        AREA 2");
    EXPECT_STREQ(music_room.entries[2].text, "THEEND     ENDING");
    // The ending's path is a fixed relative path, not one inside the world's directory.
    EXPECT_STREQ(music_room.entries[2].path, "./world/THEEND.MID");
    for (int id = 0; id < SOUND_EFFECT_COUNT; ++id) EXPECT_EQ(music_room.entries[3 + id].effect, id);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(music_room.entries[i].effect, -1);
    // The selected song names its parts by the bank's instruments.
    EXPECT_STREQ(music_room.parts[0], "FLUTE, ACOUSTIC BASS");
    // Down selects TWO, which has three instruments; they do not fit on one line, so the third
    // goes on to parts[1].
    music_room_key(SDLK_DOWN);
    EXPECT_STREQ(music_room.parts[0], "LEAD 1 (SQUARE), SLAP BASS 1,");
    EXPECT_STREQ(music_room.parts[1], "STRING ENSEMBLE 1");
    EXPECT_EQ(sounds, std::vector<int>{sound_select_move});
}

TEST_F(MusicRoomTest, PlaysTheChosenSongOrEffect) {
    music_room_open();
    choose(1);
    ASSERT_NE(music_state.midi_data, nullptr);
    // The loaded data is compared byte for byte with the file written in SetUp.
    EXPECT_EQ(std::vector<uint8_t>(music_state.midi_data, music_state.midi_data + music_state.midi_size), two);
    EXPECT_EQ(music_room.playing, 1);
    EXPECT_TRUE(sounds.empty());
    choose(0);  // another song replaces it
    ASSERT_NE(music_state.midi_data, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(music_state.midi_data, music_state.midi_data + music_state.midi_size), one);
    // Effects follow the three song entries, so the entry of effect id n is at 3 + n.
    choose(3 + sound_stage_clear);
    EXPECT_EQ(sounds, std::vector<int>{sound_stage_clear});
    EXPECT_EQ(music_room.playing, 0);  // an effect plays over the song
    music_room_key(SDLK_ESCAPE);
    EXPECT_EQ(screen_done, 1);
    // screen_done is shared by every screen, so it is cleared before other tests run.
    screen_done = 0;
}

TEST(MusicRoomPrograms, ReadsProgramsOnceAndTellsOwnInstruments) {
    SongPrograms p{};
    // Program 10 is chosen on two channels, so it is counted only once, which gives a count of 2.
    const std::vector<uint8_t> bank = song({10, 10, 33});
    ASSERT_TRUE(midi_song_programs(bank.data(), bank.size(), &p));
    EXPECT_EQ(p.count, 2);
    EXPECT_EQ(p.program[0], 10);
    EXPECT_EQ(p.program[1], 33);
    EXPECT_FALSE(p.own_instruments);
    // Sequencer-specific 00 00 3F: the song's own instruments.
    MidiBytes track;
    // This is a sequencer-specific meta event (FF 7F) with 4 data bytes.
    midi_put_event(track, 0, {0xFF, 0x7F, 0x04, 0x00, 0x00, 0x3F, 0x01});
    midi_put_end(track, 0);
    const MidiBytes own = midi_build_file(0, 480, {track});
    ASSERT_TRUE(midi_song_programs(own.data(), own.size(), &p));
    EXPECT_TRUE(p.own_instruments);
    // Cut short anywhere, or not a MIDI file: never read past the end.
    for (size_t n = 0; n < bank.size(); ++n) {
        std::vector<uint8_t> cut(bank.begin(), bank.begin() + long(n));
        midi_song_programs(cut.data(), cut.size(), &p);
        EXPECT_LE(p.count, 2);
    }
    // sizeof includes the string's terminating NUL, so all 18 bytes are passed.
    const uint8_t text[] = "not a song at all";
    EXPECT_FALSE(midi_song_programs(text, sizeof text, &p));
}
