// Audio start-up, sound effects, music selection by file extension, start/stop and the music hook.
#include "audio/audio.h"

#include "base/file_io.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "audio/mix.h"
#include "base/log.h"
#include "midi/midi.h"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>

// The page shows that sound runs: blocks the device has mixed, and the loudest sample since the
// page last asked (the browser may hold the device until a click or key press).
namespace {
int mixed_blocks = 0;
int loudest = 0;

void count_mix(const Uint8* stream, int len) {
    ++mixed_blocks;
    for (int i = 0; i + 1 < len; i += 2) {
        const int v = static_cast<int16_t>(stream[i] | (stream[i + 1] << 8));
        const int a = v < 0 ? -v : v;
        if (a > loudest) loudest = a;
    }
}
}  // namespace

extern "C" EMSCRIPTEN_KEEPALIVE int web_audio_blocks() { return mixed_blocks; }
extern "C" EMSCRIPTEN_KEEPALIVE int web_audio_loudest() {
    const int was = loudest;
    loudest = 0;
    return was;
}
#endif

Mix_Chunk* sound_effects[SOUND_EFFECT_COUNT];
MusicState music_state;

namespace {
// The music's factor in 256ths; the hook reads it on the audio thread.
std::atomic<int> music_scale{256};
int effects_scale = 256;

// A source's mixer volume for a factor: the source level every sound enters the mix at, scaled.
int mixer_volume(int scale) { return (MIX_SOURCE_VOLUME * scale + 128) / 256; }
}  // namespace

int volume_scale(int level) {
    // 256 x 10^(-3 (10 - level) / 20), rounded: equal steps of loudness down to level 1.
    static const int scales[VOLUME_MAX + 1] = {0, 11, 16, 23, 32, 45, 64, 91, 128, 181, 256};
    if (level < 0) level = 0;
    if (level > VOLUME_MAX) level = VOLUME_MAX;
    return scales[level];
}

void set_music_volume(int level) {
    music_scale.store(volume_scale(level));
    Mix_VolumeMusic(mixer_volume(music_scale.load()));
}

void set_effects_volume(int level) {
    effects_scale = volume_scale(level);
    Mix_Volume(-1, mixer_volume(effects_scale));
}

int music_volume_scale() { return music_scale.load(); }

static void quit_mixer() { Mix_Quit(); }

// After the mixer has added every source: the gain back and the limiter.
static void post_mix(void* udata, Uint8* stream, int len) {
    (void)udata;
    mix_post_step(reinterpret_cast<int16_t*>(stream), len / 4);
#ifdef __EMSCRIPTEN__
    count_mix(stream, len);
#endif
}
static void close_audio() { Mix_CloseAudio(); }

void init_audio() {
    Mix_Init(0);
    // No changes allowed: SDL converts for hardware that differs, so the mixer and the music hook
    // always see 22050 Hz signed 16-bit stereo, the format the FM music is rendered in.
    // A device that cannot open leaves the game silent; nothing else depends on it.
    Mix_OpenAudioDevice(MUSIC_SAMPLE_RATE, AUDIO_S16LSB, 2, 1024, nullptr, 0);
    // Every source enters the mix 12 dB down; the post-step adds it back through a limiter, so
    // effects over loud music never clip.
    Mix_Volume(-1, mixer_volume(effects_scale));
    Mix_VolumeMusic(mixer_volume(music_scale.load()));
    mix_reset();
    Mix_SetPostMix(post_mix, nullptr);
    atexit(quit_mixer);
    atexit(close_audio);
    atexit(shutdown_audio);
    fm_music_init(MUSIC_SAMPLE_RATE);
}

void (*play_sound_hook)(int id) = nullptr;

void play_sound(int id) {
    if (play_sound_hook) play_sound_hook(id);
    if (id < 0 || id >= SOUND_EFFECT_COUNT || sound_effects[id] == nullptr) return;
    Mix_PlayChannelTimed(-1, sound_effects[id], 0, -1);
}

uint8_t* read_whole_file(const char* name, size_t* size) {
    *size = 0;
    FileBytes bytes{};
    const FileResult read = read_file_bytes(name, file_size_limit, &bytes);
    // Missing is an everyday case and stays quiet; a pipe, device or huge file is named.
    if (read.status == file_not_regular || read.status == file_too_large) {
        char why[64];
        log_line("Music file %s not read: %s\n", name, file_problem(read, file_size_limit, why, sizeof why));
    }
    if (read.status != file_ok) return nullptr;
    *size = bytes.size;
    return bytes.data;
}

void load_music(const char* name) {
    // The sequencer reads the old bytes while it plays; a caller that forgot to stop the music
    // must not leave it reading freed memory.
    if (sequencer.playing) {
        Mix_HookMusic(nullptr, nullptr);
        midi_stop();
    }
    if (music_state.midi_data != nullptr) {
        free(music_state.midi_data);
        music_state.midi_data = nullptr;
        music_state.midi_size = 0;
    }
    if (name == nullptr) return;
    char work[MUSIC_NAME_MAX + 8];
    snprintf(work, sizeof work, "%.*s", MUSIC_NAME_MAX, name);
    for (int i = 0; i < MUSIC_EXTENSION_COUNT; ++i) {
        char* dot = strrchr(work, '.');
        if (dot != nullptr) *dot = '\0';
        size_t used = strlen(work);
        snprintf(work + used, sizeof work - used, "%s", music_extensions[i]);
        // Only a regular file is a candidate: a pipe of that name would never open.
        FILE* f = nullptr;
        const FileResult opened = open_regular_file(work, &f, nullptr);
        if (opened.status == file_not_regular) log_line("Music file %s not read: not a regular file\n", work);
        if (opened.status != file_ok) continue;
        log_line("Loading %s: %s\n", music_extensions[i], work);
        fclose(f);
        if (i < 2) {
            music_state.midi_data = read_whole_file(work, &music_state.midi_size);
            return;
        }
        if (music_state.mixer_music != nullptr) {
            Mix_FreeMusic(music_state.mixer_music);
            music_state.mixer_music = nullptr;
        }
        music_state.mixer_music = Mix_LoadMUS(work);
        if (music_state.mixer_music == nullptr) log_line("Mix_LoadMUS error: %s\n", SDL_GetError());
        return;
    }
    music_state.midi_data = read_whole_file(name, &music_state.midi_size);
}

void start_music() {
    if (music_state.midi_data != nullptr) {
        // The hook goes in while the sequencer is stopped (it renders nothing then); midi_play
        // runs with the hook removed so a running callback never sees half-changed state.
        Mix_HookMusic(nullptr, nullptr);
        midi_play(music_state.midi_data, music_state.midi_size);
        Mix_HookMusic(music_hook, nullptr);
        Mix_ResumeMusic();
        return;
    }
    Mix_PlayMusic(music_state.mixer_music, -1);
    Mix_ResumeMusic();
}

void stop_music() {
    if (music_state.midi_data != nullptr) {
        // Removing the hook takes the device lock, so no callback is running after this.
        Mix_HookMusic(nullptr, nullptr);
        midi_stop();
        Mix_PauseMusic();
        return;
    }
    Mix_HaltMusic();
    Mix_PauseMusic();
}

namespace {
MusicState music_set_aside;
bool previewing = false;
}  // namespace

void begin_music_preview(const char* name) {
    if (previewing) return;
    stop_music();
    music_set_aside = music_state;
    music_state = MusicState{nullptr, 0, nullptr};
    previewing = true;
    load_music(name);
    start_music();
}

void end_music_preview() {
    if (!previewing) return;
    stop_music();
    std::free(music_state.midi_data);
    if (music_state.mixer_music != nullptr) Mix_FreeMusic(music_state.mixer_music);
    music_state = music_set_aside;
    previewing = false;
}

void music_hook(void* udata, Uint8* stream, int len) {
    (void)udata;
    if (!sequencer.playing) return;  // silence stays as the mixer passed it
    // The music's gain comes in the post-step, after the effects are added (see mix.h); the
    // player's volume comes here, before the effects join it.
    fm_render(stream, len);
    const int scale = music_scale.load();
    if (scale == 256) return;
    int16_t* samples = reinterpret_cast<int16_t*>(stream);
    for (int i = 0; i < len / 2; ++i) samples[i] = static_cast<int16_t>(samples[i] * scale / 256);
}

void shutdown_audio() {
    // The device still runs here (it closes after this handler): take the hook out first so no
    // callback is inside the sequencer while the chip is released.
    Mix_HookMusic(nullptr, nullptr);
    fm_music_shutdown();
    flush_log_queue();
    if (music_state.mixer_music != nullptr) {
        Mix_FreeMusic(music_state.mixer_music);
        music_state.mixer_music = nullptr;
    }
}
