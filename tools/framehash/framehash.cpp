// Plays demonstration games on every stage of a world headless on the simulated clock and prints a hash of
// the screen (pixels and palette) over every presented frame and of every sound effect played, per stage and in total.
#include <SDL.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "audio/audio.h"
#include "base/log.h"
#include "frontend/frontend.h"
#include "game/game.h"
#include "game/headless.h"
#include "game/game_state.h"
#include "game/random.h"
#include "gfx/gfx.h"
#include "shell/shell.h"
#include "world/world_file.h"

namespace {

int slots_in_game = 0;
int escape_after_slots = 0;
uint64_t stage_hash = 0;
bool shield_players = false;  // second pass: invulnerable demonstration players, longer games

// FNV-1a over a run of bytes.
void mix(const uint8_t* bytes, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        stage_hash ^= bytes[i];
        stage_hash *= 0x100000001b3ull;
    }
}

// Every simulated frame slot: hold Escape once the game has run long enough, keep the shielded
// players invulnerable, hash what is on the screen.
void on_slot() {
    if (++slots_in_game == escape_after_slots) keyboard_state[SDL_SCANCODE_ESCAPE] = 1;
    if (shield_players)
        for (Player& p : players)
            if (p.state == player_playing && p.timer <= 0) p.timer = -50;
    SDL_Surface* s = screen_surface;
    for (int y = 0; y < s->h; ++y) mix(static_cast<const uint8_t*>(s->pixels) + y * s->pitch, s->w);
    const SDL_Palette* pal = s->format->palette;
    for (int i = 0; i < pal->ncolors; ++i) {
        const uint8_t c[3] = {pal->colors[i].r, pal->colors[i].g, pal->colors[i].b};
        mix(c, 3);
    }
}

// Every sound effect the game plays goes into the hash too.
void on_sound(int id) {
    const uint8_t b[2] = {0xee, static_cast<uint8_t>(id)};
    mix(b, 2);
}

}  // namespace

int main(int argc, char** argv) {
    const int frames = argc > 1 ? std::atoi(argv[1]) : 3000;
    if (argc > 2 && chdir(argv[2]) != 0) {
        std::printf("framehash: cannot enter %s\n", argv[2]);
        return 2;
    }
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    set_log_hook(print_log_line);  // the game's own lines, as the game prints them
    if (SDL_Init(SDL_INIT_EVENTS) != 0) return 3;
    init_audio();
    if (load_assets() != 0 || !current_world) return 4;
    start_headless(1700000000, 1);
    headless_slot_hook = on_slot;
    play_sound_hook = on_sound;
    uint64_t total = 0xcbf29ce484222325ull;
    for (int pass = 0; pass < 2; ++pass)
        for (int area = 0; area < current_world->area_count; ++area)
            for (int stage = 0; stage < world_area_stages; ++stage) {
                shield_players = pass == 1;
                stage_hash = 0xcbf29ce484222325ull;
                keyboard_state[SDL_SCANCODE_ESCAPE] = 0;
                slots_in_game = 0;
                escape_after_slots = 2 * frames;  // two slots per game frame
                play_whole_game(mode_demo, area, stage, 1 + (area + stage) % 2);
                keyboard_state[SDL_SCANCODE_ESCAPE] = 0;
                std::printf("%s%d-%d %6d slots %016llx\n", pass ? "shielded " : "", area + 1, stage + 1, slots_in_game,
                            static_cast<unsigned long long>(stage_hash));
                total = (total ^ stage_hash) * 0x100000001b3ull;
            }
    std::printf("total %016llx\n", static_cast<unsigned long long>(total));
    return 0;
}
