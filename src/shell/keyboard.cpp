// Keyboard state, the players' key bindings and the event-queue helpers of the front end.
#include "shell/shell.h"

#include "shell/controllers.h"
#ifdef __EMSCRIPTEN__
#include "shell/web.h"
#endif

namespace {
// Stands in for SDL's array until fetch_keyboard_state (tests and window-less runs use it).
uint8_t private_keys[SDL_NUM_SCANCODES];
}  // namespace

uint8_t* keyboard_state = private_keys;

thread_local int32_t key_bindings[2][5] = {
    {SDL_SCANCODE_LCTRL, SDL_SCANCODE_DOWN, SDL_SCANCODE_LEFT, SDL_SCANCODE_UP, SDL_SCANCODE_RIGHT},
    {SDL_SCANCODE_BACKSPACE, SDL_SCANCODE_LALT, SDL_SCANCODE_LSHIFT, SDL_SCANCODE_SPACE, SDL_SCANCODE_LCTRL},
};

const int32_t default_player_keys[2][6] = {
    {SDL_SCANCODE_LCTRL, SDL_SCANCODE_DOWN, SDL_SCANCODE_LEFT, SDL_SCANCODE_UP, SDL_SCANCODE_RIGHT,
     SDL_SCANCODE_RETURN},
    {SDL_SCANCODE_BACKSPACE, SDL_SCANCODE_LALT, SDL_SCANCODE_LSHIFT, SDL_SCANCODE_SPACE, SDL_SCANCODE_LCTRL,
     SDL_SCANCODE_UNKNOWN},
};

int32_t player_keys[2][6] = {
    {SDL_SCANCODE_LCTRL, SDL_SCANCODE_DOWN, SDL_SCANCODE_LEFT, SDL_SCANCODE_UP, SDL_SCANCODE_RIGHT,
     SDL_SCANCODE_RETURN},
    {SDL_SCANCODE_BACKSPACE, SDL_SCANCODE_LALT, SDL_SCANCODE_LSHIFT, SDL_SCANCODE_SPACE, SDL_SCANCODE_LCTRL,
     SDL_SCANCODE_UNKNOWN},
};

void set_player_keys(const int32_t keys[2][6]) {
    for (int p = 0; p < 2; ++p) {
        for (int k = 0; k < 6; ++k) player_keys[p][k] = keys[p][k];
        for (int k = 0; k < 5; ++k) key_bindings[p][k] = keys[p][k];
    }
#ifdef __EMSCRIPTEN__
    web_keys_changed();
#endif
}

int32_t two_player_push_key(const int32_t keys[2][6]) {
    for (int k = 0; k < 6; ++k)
        if (keys[1][k] == keys[0][0]) return SDL_SCANCODE_TAB;
    return keys[0][0];
}

void fetch_keyboard_state() {
    int count = 0;
    const Uint8* state = SDL_GetKeyboardState(&count);
    // SDL's array lives in writable memory; the game clears entries to forget a press.
    if (state && count >= SDL_NUM_SCANCODES) keyboard_state = const_cast<uint8_t*>(state);
}

thread_local int (*controls_source)(int player) = nullptr;

int read_controls(int player) {
    if (player < 0 || player > 1) return 0;
    if (controls_source) return controls_source(player);
    int mask = 0;
    for (int k = 0; k < 5; ++k) {
        const int32_t code = key_bindings[player][k];
        if (code >= 0 && code < SDL_NUM_SCANCODES && keyboard_state[code] != 0) mask |= 1 << k;
    }
    return mask | read_pad_controls(player);
}

void set_action_key(int other_players) {
    key_bindings[0][binding_action] = other_players == 0 ? player_keys[0][0] : two_player_push_key(player_keys);
}

bool poll_key_pressed() {
    int key = 0;
    return poll_key_down(&key);
}

bool poll_key_down(int* key) {
    *key = 0;
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        if (event.type == SDL_KEYDOWN) {
            *key = event.key.keysym.sym;
            return true;
        }
    }
    return false;
}

void flush_events() {
    SDL_Event event;
    while (SDL_PollEvent(&event)) {}
    // SDL ends a polling loop at its poll sentinel; one left in the queue by an earlier loop that
    // stopped at a key press would end this one early, so drop whatever still waits behind it.
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
}
