// Audio door of the game: device start-up, sound effects, music selection, the music hook.
#pragma once

#include <SDL_mixer.h>

#include <cstddef>
#include <cstdint>

#include "base/music_files.h"

constexpr int SOUND_EFFECT_COUNT = 19;

// The nineteen sound effects by id, named after the occasions that play them; the sound of
// id i is loaded from "data/snd<i>.wav".
enum SoundEffect {
    sound_select_move = 0,       // a menu, the password screen or the world browser moves its selection
    sound_confirm = 1,           // an entry or world confirmed, a password rejected, the game paused
    // id 2 is loaded like every other and never played
    sound_freeze = 3,            // the enemy freeze is taken
    sound_hurry_up = 4,          // "HURRY UP!!"
    sound_time_out = 5,          // the clock ran out: the chasers are released
    sound_shot_rebounds = 6,     // a bouncing shot rebounds from a wall or block
    sound_extra_life = 7,        // an extra life, by score, item, letters or surprise
    sound_treasure = 8,          // fruit, treasure, 9000 points, potion-bonus items
    sound_bonus = 9,             // shield, speed-up, stage skip, potion, rain; the destruction bonus
    sound_letter = 10,           // a letter of BONUS
    sound_enemy_destroyed = 11,  // an enemy crushed or struck down
    sound_shot_explodes = 12,    // an exploding shot bursts
    sound_stage_clear = 13,      // the stage is cleared
    sound_abort_question = 14,   // "ABORT CURRENT GAME (YES/NO)?"
    sound_block_slides = 15,     // a pushed block starts to slide
    sound_player_dies = 16,      // a player loses a life
    sound_revenge = 17,          // "REVENGE!" in the title story
    sound_block_breaks = 18,     // a pushed block that cannot move breaks
};

// The nineteen effects by sound effect id; filled by load_assets, an empty slot plays nothing.
extern Mix_Chunk* sound_effects[SOUND_EFFECT_COUNT];

// The music the next start_music plays: MIDI bytes for our own sequencer, or a mixer stream.
struct MusicState {
    uint8_t* midi_data;  // a whole MIDI file, or nullptr
    size_t midi_size;
    Mix_Music* mixer_music;  // every other format, or nullptr
};
extern MusicState music_state;

// Longest name load_music accepts (longer names are cut); the work buffer adds the extension.
constexpr int MUSIC_NAME_MAX = 1024;

// Opens the device at 22050 Hz stereo, registers the exit handlers, starts the FM music system.
void init_audio();

// The player's volumes, 0 (silent) to 10 (the full level, which is also the start-up level).
// Each step is 3 dB: volume_scale gives the factor in 256ths (10: 256, 9: 181, ... 1: 11, 0: 0);
// levels outside 0..10 are taken as the nearest end.
constexpr int VOLUME_MAX = 10;
int volume_scale(int level);
// Music of both kinds (our FM music in the hook, mixer music through the mixer's volume).
void set_music_volume(int level);
// Every sound effect channel, at once (effects already playing change too).
void set_effects_volume(int level);
// The factor the music hook applies now, in 256ths.
int music_volume_scale();
// Plays sound effect `id` (0..18) once on any free mixer channel.
void play_sound(int id);
// When set, play_sound first hands it every id it is asked to play, valid or not (tools hash or
// count the game's sounds through it, tests record them).
extern void (*play_sound_hook)(int id);
// Chooses and loads the music for `name` by probing the sixteen extensions. Music must be stopped.
void load_music(const char* name);
// Starts what load_music left, from its beginning.
void start_music();
// Stops the music; MIDI voices fall silent at once.
void stop_music();
// Music to hear the volume by, outside a game: the music loaded for the game is put aside, `name`
// is loaded and started; end_music_preview stops it, releases it and puts the game's music back
// as it was (stopped). A second begin before the end is ignored.
void begin_music_preview(const char* name);
void end_music_preview();
// The mixer's music hook: renders MIDI music into `stream` (its gain comes in the post-step).
void music_hook(void* udata, Uint8* stream, int len);
// Exit handler: shuts the FM music system down and frees the mixer music.
void shutdown_audio();
// Reads a whole regular file of at most 16 MiB into a new buffer (free with free()); nullptr when it
// cannot (a pipe, device or larger file is named on standard output).
uint8_t* read_whole_file(const char* name, size_t* size);
