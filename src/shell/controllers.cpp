// Game controllers: plugged in and pulled out at any time; buttons and stick as key presses for
// the screens, held keys for the game's fixed-key reads and control masks for the players.
#include "shell/controllers.h"

#include "base/file_io.h"
#include "base/log.h"
#include "shell/shell.h"

#include <cstdio>
#include <cstdlib>

namespace {

// The player's own controller mappings, beside data/.
const char* const mapping_file_name = "gamecontrollerdb.txt";

// Keys a controller can hold for key_held, as bits.
enum PadKey : int {
    pad_return = 1,
    pad_escape = 2,
    pad_lctrl = 4,
    pad_down = 8,
    pad_left = 16,
    pad_up = 32,
    pad_right = 64,
};

int pad_key_bit(SDL_Scancode code) {
    switch (code) {
    case SDL_SCANCODE_RETURN: return pad_return;
    case SDL_SCANCODE_ESCAPE: return pad_escape;
    case SDL_SCANCODE_LCTRL: return pad_lctrl;
    case SDL_SCANCODE_DOWN: return pad_down;
    case SDL_SCANCODE_LEFT: return pad_left;
    case SDL_SCANCODE_UP: return pad_up;
    case SDL_SCANCODE_RIGHT: return pad_right;
    default: return 0;
    }
}

// What a button stands for: the key of the key-down event it sends, and the key it holds for the
// game (0: none). A chooses like left Ctrl, B leaves like Escape, X takes back a password letter
// like left Alt; every other button is just "a key" for the screens that wait for one.
// B only sends its event: held as Escape it would open the abort question in the middle of play.
struct ButtonKey {
    SDL_Keycode sym;
    SDL_Scancode code;
    int held;
};

ButtonKey button_key(int button) {
    switch (button) {
    case SDL_CONTROLLER_BUTTON_A: return {SDLK_LCTRL, SDL_SCANCODE_LCTRL, pad_lctrl};
    case SDL_CONTROLLER_BUTTON_B: return {SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, 0};
    case SDL_CONTROLLER_BUTTON_X: return {SDLK_LALT, SDL_SCANCODE_LALT, 0};
    case SDL_CONTROLLER_BUTTON_BACK: return {SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, pad_escape};
    case SDL_CONTROLLER_BUTTON_START: return {SDLK_RETURN, SDL_SCANCODE_RETURN, pad_return};
    default: return {SDLK_UNKNOWN, SDL_SCANCODE_UNKNOWN, 0};
    }
}

// The four directions in the order of their control bits: down, left, up, right.
constexpr int direction_count = 4;
constexpr int dir_down = 0;
constexpr int dir_left = 1;
constexpr int dir_up = 2;
constexpr int dir_right = 3;
const int direction_control[direction_count] = {control_down, control_left, control_up, control_right};
const SDL_Keycode direction_sym[direction_count] = {SDLK_DOWN, SDLK_LEFT, SDLK_UP, SDLK_RIGHT};
const SDL_Scancode direction_code[direction_count] = {SDL_SCANCODE_DOWN, SDL_SCANCODE_LEFT, SDL_SCANCODE_UP,
                                                      SDL_SCANCODE_RIGHT};
const int direction_held[direction_count] = {pad_down, pad_left, pad_up, pad_right};
const SDL_GameControllerButton direction_button[direction_count] = {
    SDL_CONTROLLER_BUTTON_DPAD_DOWN, SDL_CONTROLLER_BUTTON_DPAD_LEFT, SDL_CONTROLLER_BUTTON_DPAD_UP,
    SDL_CONTROLLER_BUTTON_DPAD_RIGHT};

int dpad_direction(int button) {
    for (int d = 0; d < direction_count; ++d)
        if (direction_button[d] == button) return d;
    return -1;
}

struct PadSlot {
    SDL_GameController* pad;
    SDL_JoystickID id;
    int held;                     // PadKey bits held by this controller
    bool dpad[direction_count];   // direction held on the D-pad
    bool stick[direction_count];  // direction held on the stick (menu thresholds)
    int repeat[direction_count];  // frame slots the direction has been held
};

PadSlot slots[pad_slots];
// The touch controls of a touch screen: a slot of their own with no SDL controller behind it.
PadSlot touch{};
bool touch_used = false;
// A touch pressed and let go between two frames (a quick tap, or a busy page that handles both
// before the game runs again) still counts as held for one frame: touch_taps gathers the PadKey
// bits pressed since the last frame ended, touch_tapped holds them for the frame now running.
// Per thread: a headless game in another thread ends frames of its own.
thread_local int touch_taps = 0;
thread_local int touch_tapped = 0;
int pressed_keys = 0;  // PadKey bits pressed and not yet released or forgotten
bool ready = false;
bool rescan = true;

PadSlot* slot_of(SDL_JoystickID id) {
    for (PadSlot& s : slots)
        if (s.pad && s.id == id) return &s;
    return nullptr;
}

void push_key(SDL_Keycode sym, SDL_Scancode code, bool repeat) {
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.timestamp = SDL_GetTicks();
    event.key.windowID = main_window ? SDL_GetWindowID(main_window) : 0;
    event.key.state = SDL_PRESSED;
    event.key.repeat = repeat ? 1 : 0;
    event.key.keysym.sym = sym;
    event.key.keysym.scancode = code;
    event.key.keysym.unused = controller_key_mark;
    SDL_PushEvent(&event);
}

void press_held(PadSlot& s, int bits) {
    s.held |= bits;
    pressed_keys |= bits;
}

// A key stays pressed while another controller still holds it.
void release_held(PadSlot& s, int bits) {
    s.held &= ~bits;
    int still = touch.held;
    for (const PadSlot& other : slots)
        if (other.pad) still |= other.held;
    pressed_keys &= ~(bits & ~still);
}

void set_direction(PadSlot& s, int d, bool from_stick, bool on) {
    const bool before = s.dpad[d] || s.stick[d];
    (from_stick ? s.stick : s.dpad)[d] = on;
    const bool after = s.dpad[d] || s.stick[d];
    if (before == after) return;
    if (after) {
        s.repeat[d] = 0;
        press_held(s, direction_held[d]);
        push_key(direction_sym[d], direction_code[d], false);
    } else {
        release_held(s, direction_held[d]);
    }
}

// `push` is how far the stick leans toward direction d.
void stick_toward(PadSlot& s, int d, int push) {
    if (!s.stick[d] && push >= stick_menu_press) set_direction(s, d, true, true);
    else if (s.stick[d] && push < stick_menu_release) set_direction(s, d, true, false);
}

// A direction held in a menu repeats like a held key.
void repeat_directions(PadSlot& s) {
    for (int d = 0; d < direction_count; ++d) {
        if (!s.dpad[d] && !s.stick[d]) continue;
        const int n = ++s.repeat[d];
        if (n >= pad_repeat_delay && (n - pad_repeat_delay) % pad_repeat_every == 0)
            push_key(direction_sym[d], direction_code[d], true);
    }
}

// The control mask a slot holds: D-pad or stick for the directions, A for the action.
int slot_controls(const PadSlot& s) {
    if (&s == &touch) {
        const int bits = s.held | touch_tapped;
        int mask = (bits & pad_lctrl) != 0 ? control_action : 0;
        for (int d = 0; d < direction_count; ++d)
            if ((bits & direction_held[d]) != 0) mask |= direction_control[d];
        return mask;
    }
    SDL_GameController* pad = s.pad;
    int mask = SDL_GameControllerGetButton(pad, SDL_CONTROLLER_BUTTON_A) ? control_action : 0;
    for (int d = 0; d < direction_count; ++d)
        if (SDL_GameControllerGetButton(pad, direction_button[d])) mask |= direction_control[d];
    const int x = SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_LEFTX);
    const int y = SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_LEFTY);
    if (x <= -stick_dead_zone) mask |= control_left;
    if (x >= stick_dead_zone) mask |= control_right;
    if (y <= -stick_dead_zone) mask |= control_up;
    if (y >= stick_dead_zone) mask |= control_down;
    return mask;
}

void close_slot(PadSlot& s) {
    release_held(s, s.held);
    SDL_GameControllerClose(s.pad);
    s = PadSlot{};
}

// Opens game controllers not open yet, into the free slots in device order.
void open_new_controllers() {
    const int count = SDL_NumJoysticks();
    for (int i = 0; i < count; ++i) {
        int free_slot = -1;
        for (int k = 0; k < pad_slots && free_slot < 0; ++k)
            if (!slots[k].pad) free_slot = k;
        if (free_slot < 0) return;
        if (!SDL_IsGameController(i) || slot_of(SDL_JoystickGetDeviceInstanceID(i))) continue;
        SDL_GameController* pad = SDL_GameControllerOpen(i);
        if (!pad) continue;
        PadSlot& s = slots[free_slot];
        s = PadSlot{};
        s.pad = pad;
        s.id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad));
        SDL_GameControllerSetPlayerIndex(pad, free_slot);
    }
}

}  // namespace

void init_controllers() {
    // Controllers of an earlier SDL session went with its shutdown.
    for (PadSlot& s : slots) s = PadSlot{};
    touch = PadSlot{};
    touch_used = false;
    touch_taps = 0;
    touch_tapped = 0;
    pressed_keys = 0;
    ready = false;
    if (!SDL_WasInit(SDL_INIT_GAMECONTROLLER)) return;
    // A player's own mapping file, beside data/; missing is normal. It is read through the bounded
    // reader, so a pipe of that name cannot hold start-up up and a huge file is not read whole.
    FileBytes mappings{};
    const FileResult read = read_file_bytes(mapping_file_name, file_size_limit, &mappings);
    if (read.status == file_ok) {
        SDL_GameControllerAddMappingsFromRW(SDL_RWFromConstMem(mappings.data, static_cast<int>(mappings.size)), 1);
    } else if (read.status != file_missing) {
        char why[64];
        log_line("Controller mappings %s not read: %s\n", mapping_file_name,
                 file_problem(read, file_size_limit, why, sizeof why));
    }
    std::free(mappings.data);
    ready = true;
    rescan = true;
    service_controllers();
}

bool handle_controller_event(const SDL_Event& event) {
    switch (event.type) {
    case SDL_JOYDEVICEADDED:
    case SDL_JOYDEVICEREMOVED:
    case SDL_CONTROLLERDEVICEADDED:
    case SDL_CONTROLLERDEVICEREMOVED:
    case SDL_CONTROLLERDEVICEREMAPPED: rescan = true; return true;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP: {
        PadSlot* s = slot_of(event.cbutton.which);
        if (!s) return true;
        const bool down = event.type == SDL_CONTROLLERBUTTONDOWN;
        const int d = dpad_direction(event.cbutton.button);
        if (d >= 0) {
            set_direction(*s, d, false, down);
            return false;
        }
        const ButtonKey key = button_key(event.cbutton.button);
        if (down) {
            if (key.held) press_held(*s, key.held);
            push_key(key.sym, key.code, false);
        } else if (key.held) {
            release_held(*s, key.held);
        }
        return false;
    }
    case SDL_CONTROLLERAXISMOTION: {
        PadSlot* s = slot_of(event.caxis.which);
        if (!s) return true;
        const int v = event.caxis.value;
        if (event.caxis.axis == SDL_CONTROLLER_AXIS_LEFTX) {
            stick_toward(*s, dir_left, -v);
            stick_toward(*s, dir_right, v);
        } else if (event.caxis.axis == SDL_CONTROLLER_AXIS_LEFTY) {
            stick_toward(*s, dir_up, -v);
            stick_toward(*s, dir_down, v);
        }
        return false;
    }
    default: return true;
    }
}

void service_controllers() {
    if (!ready) return;
    for (PadSlot& s : slots) {
        if (!s.pad || SDL_GameControllerGetAttached(s.pad)) continue;
        close_slot(s);
        request_pause();
        rescan = true;
    }
    if (rescan) {
        rescan = false;
        open_new_controllers();
    }
    for (PadSlot& s : slots)
        if (s.pad) repeat_directions(s);
    repeat_directions(touch);
    // Raw joystick and controller events were handled as they came; nobody reads them from the
    // queue, and a game in progress reads no events at all, so they must not pile up there.
    SDL_FlushEvents(SDL_JOYAXISMOTION, SDL_FINGERDOWN - 1);
}

int open_controller_count() {
    int n = 0;
    for (const PadSlot& s : slots)
        if (s.pad) ++n;
    return n;
}

int read_pad_controls(int player) {
    // Once the touch controls are used they play player 1, and the controllers move one player on.
    int slot = player;
    if (touch_used) {
        if (player == 0) return slot_controls(touch);
        slot = player - 1;
    }
    if (player < 0 || slot >= pad_slots || !slots[slot].pad) return 0;
    return slot_controls(slots[slot]);
}

void set_touch_control(int control, bool down) {
    if (control < 0 || control >= touch_control_count) return;
    touch_used = true;
    if (control <= touch_right) {
        // The touch directions are numbered as the controller's: down, left, up, right.
        if (down && !touch.dpad[control]) touch_taps |= direction_held[control];
        set_direction(touch, control, false, down);
        return;
    }
    // PUSH, PAUSE and BACK: the A, Start and Back buttons of a controller.
    const int button = control == touch_push    ? SDL_CONTROLLER_BUTTON_A
                       : control == touch_pause ? SDL_CONTROLLER_BUTTON_START
                                                : SDL_CONTROLLER_BUTTON_BACK;
    const ButtonKey key = button_key(button);
    const bool was = (touch.held & key.held) != 0;
    if (down && !was) {
        touch_taps |= key.held;
        press_held(touch, key.held);
        push_key(key.sym, key.code, false);
    } else if (!down && was) {
        release_held(touch, key.held);
    }
}

bool touch_controls_used() { return touch_used; }

void release_touch_controls() {
    for (int d = 0; d < direction_count; ++d) touch.dpad[d] = false;
    touch_taps = 0;
    touch_tapped = 0;
    release_held(touch, touch.held);
}

void end_touch_frame() {
    touch_tapped = touch_taps;
    touch_taps = 0;
}

bool key_from_controller(const SDL_KeyboardEvent& key) { return key.keysym.unused == controller_key_mark; }

bool key_held(SDL_Scancode code) {
    const bool toggle_key = code == SDL_SCANCODE_RETURN && return_held_with_alt();
    if (code > SDL_SCANCODE_UNKNOWN && code < SDL_NUM_SCANCODES && keyboard_state[code] != 0 && !toggle_key)
        return true;
    return ((pressed_keys | touch_tapped) & pad_key_bit(code)) != 0;
}

void forget_key(SDL_Scancode code) {
    if (code > SDL_SCANCODE_UNKNOWN && code < SDL_NUM_SCANCODES) keyboard_state[code] = 0;
    pressed_keys &= ~pad_key_bit(code);
    touch_taps &= ~pad_key_bit(code);
    touch_tapped &= ~pad_key_bit(code);
}

bool pause_held() {
    if (((pressed_keys | touch_tapped) & pad_return) != 0) return true;
    for (const int32_t(&keys)[6] : player_keys) {
        const int32_t code = keys[5];
        if (code <= SDL_SCANCODE_UNKNOWN || code >= SDL_NUM_SCANCODES || keyboard_state[code] == 0) continue;
        if (code == SDL_SCANCODE_RETURN && return_held_with_alt()) continue;
        return true;
    }
    return false;
}

void forget_pause() {
    pressed_keys &= ~pad_return;
    touch_taps &= ~pad_return;
    touch_tapped &= ~pad_return;
    for (const int32_t(&keys)[6] : player_keys)
        if (keys[5] > SDL_SCANCODE_UNKNOWN && keys[5] < SDL_NUM_SCANCODES) keyboard_state[keys[5]] = 0;
}
