// Audio door of the game: device start-up, sound effects, music selection, the music hook.
#pragma once

#include <SDL_mixer.h>

#include <cstddef>
#include <cstdint>

constexpr int SOUND_EFFECT_COUNT = 19;

// The nineteen effects by sound effect id; filled by load_assets, an empty slot plays nothing.
extern Mix_Chunk* sound_effects[SOUND_EFFECT_COUNT];

// The music the next start_music plays: MIDI bytes for our own sequencer, or a mixer stream.
struct MusicState {
  uint8_t* midi_data;     // a whole MIDI file, or nullptr
  size_t midi_size;
  Mix_Music* mixer_music; // every other format, or nullptr
};
extern MusicState music_state;

// File name extensions load_music probes, in order; the first two play through our sequencer.
constexpr int MUSIC_EXTENSION_COUNT = 16;
extern const char* const music_extensions[MUSIC_EXTENSION_COUNT];
// Longest name load_music accepts (longer names are cut); the work buffer adds the extension.
constexpr int MUSIC_NAME_MAX = 1024;

// Opens the device at 22050 Hz stereo, registers the exit handlers, starts the FM music system.
void init_audio();
// Plays sound effect `id` (0..18) once on any free mixer channel.
void play_sound(int id);
// Chooses and loads the music for `name` by probing the sixteen extensions. Music must be stopped.
void load_music(const char* name);
// Starts what load_music left, from its beginning.
void start_music();
// Stops the music; MIDI voices fall silent at once.
void stop_music();
// The mixer's music hook: renders MIDI music into `stream` and applies the gain stage.
void music_hook(void* udata, Uint8* stream, int len);
// Exit handler: shuts the FM music system down and frees the mixer music.
void shutdown_audio();
// Reads a whole file into a new buffer (free with free()); nullptr when it cannot.
uint8_t* read_whole_file(const char* name, size_t* size);
