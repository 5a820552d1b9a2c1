// OPTIONS: the menu, the sound, display and key pages; settings are applied at once and saved on
// leaving a page.
#include "frontend/options.h"

#include "audio/audio.h"
#include "frontend/frontend.h"
#include "frontend/music_room.h"
#include "gfx/gfx.h"
#include "shell/controllers.h"
#include "shell/settings.h"
#include "shell/shell.h"
#include "world/world_file.h"

#include <SDL.h>

#include <cstdio>
#include <cstring>

OptionsPageState options_page;

namespace {

// The values as last saved (or as OPTIONS found them); a page left with other values saves them.
Settings last_saved;
// A failed save is said once a run on the OPTIONS menu, besides the line on standard output.
bool save_failure_said = false;

void save_changes() {
    if (same_setting_values(last_saved, player_settings)) return;
    last_saved = player_settings;
    if (save_settings(settings_path, player_settings) || save_failure_said) return;
    save_failure_said = true;
    options_menu.note = "SETTINGS CANNOT BE SAVED";
}

void sound_entry() {
    show_sound_page();
    save_changes();
}
void display_entry() {
    show_display_page();
    save_changes();
}
void keys1_entry() {
    show_keys_page(0);
    save_changes();
}
void keys2_entry() {
    show_keys_page(1);
    save_changes();
}
void players_entry() {
    show_players_page();
    save_changes();
}

// Seven entries from y 120, as the key pages start, so the menu's note still fits below them.
MenuItem options_items[7] = {
    {"SOUND", 120, menu_entry_colour, sound_entry},
    {"DISPLAY", 130, menu_entry_colour, display_entry},
    {"PLAYER 1 KEYS", 140, menu_entry_colour, keys1_entry},
    {"PLAYER 2 KEYS", 150, menu_entry_colour, keys2_entry},
    {"HOW TO PLAY", 160, menu_entry_colour, show_how_to_play},
    {"MUSIC", 170, menu_entry_colour, show_music_room},
    {"PLAYERS", 180, menu_entry_colour, players_entry},
};

// How long a message replaces the hint: 2.5 seconds.
constexpr int message_slots = 150;
// The line below a page's entries.
constexpr int hint_y = 191;
// The key pages' entries start higher: seven of them and the hint fit below the heading.
constexpr int keys_first_y = 120;
constexpr int page_first_y = 125;
constexpr int key_name_width = 14;
constexpr int restore_entry = 6;

// Actions in the order the key pages show them.
const int shown_actions[6] = {binding_up, binding_down, binding_left, binding_right, binding_action, binding_pause};

// Window sizes in the order Left and Right step through them.
const int scale_steps[5] = {1, 2, 3, 4, window_scale_fit};

const char* const page_titles[5] = {"rr SOUND ss", "rr DISPLAY ss", "rr PLAYER 1 KEYS ss", "rr PLAYER 2 KEYS ss",
                                    "rr PLAYERS ss"};

// The players page: the names' strip and the lines below it.
constexpr int strip_y = 153;
constexpr int turn_buffer_entry = 2;
constexpr int players_keys_y = 170;
constexpr int players_undo_y = 180;

bool key_page() { return options_page.page == page_keys1 || options_page.page == page_keys2; }
int key_player() { return options_page.page == page_keys2 ? 1 : 0; }

void say(const char* text) {
    std::snprintf(options_page.message, sizeof options_page.message, "%s", text);
    options_page.message_frames = message_slots;
}

// A key's name cut to the width of the key pages' column.
void short_key_name(int32_t code, char* out, size_t size) {
    char name[48];
    key_display_name(code, name, sizeof name);
    std::snprintf(out, size, "%.*s", key_name_width, name);
}

void fill_entries() {
    OptionsPageState& p = options_page;
    const Settings s = active_settings();
    switch (p.page) {
    case page_players: {
        p.entry_count = 2;
        for (int i = 0; i < 2; ++i) {
            const char* name = player_settings.player_names[i];
            char label[16];
            std::snprintf(label, sizeof label, "PLAYER %d", i + 1);
            // No name yet: the table's own name for the player, in brackets.
            char shown[24];
            if (name[0]) std::snprintf(shown, sizeof shown, "%s", name);
            else std::snprintf(shown, sizeof shown, "(PLAYER-%d)", i + 1);
            std::snprintf(p.entries[i], sizeof p.entries[i], "%-10s%-15s", label, shown);
        }
        p.entry_count = 3;
        std::snprintf(p.entries[turn_buffer_entry], sizeof p.entries[turn_buffer_entry], "%-22s%3s", "TURN BUFFER",
                      player_settings.turn_buffer ? "ON" : "OFF");
        break;
    }
    case page_sound: {
        p.entry_count = 3;
        std::snprintf(p.entries[0], sizeof p.entries[0], "%-15s%3d", "MUSIC VOLUME", static_cast<int>(s.music_volume));
        std::snprintf(p.entries[1], sizeof p.entries[1], "%-15s%3d", "EFFECTS VOLUME",
                      static_cast<int>(s.effects_volume));
        std::snprintf(p.entries[2], sizeof p.entries[2], "%-15s%3s", "MUSIC", s.music_on ? "ON" : "OFF");
        break;
    }
    case page_display: {
#ifdef __EMSCRIPTEN__
        p.entry_count = 1;  // the page sizes the canvas in a browser
#else
        p.entry_count = 2;
#endif
        std::snprintf(p.entries[0], sizeof p.entries[0], "%-12s%4s", "FULLSCREEN", is_fullscreen() ? "ON" : "OFF");
        char scale[8];
        if (s.window_scale == window_scale_fit) std::snprintf(scale, sizeof scale, "FIT");
        else std::snprintf(scale, sizeof scale, "%dX", static_cast<int>(s.window_scale));
        std::snprintf(p.entries[1], sizeof p.entries[1], "%-12s%4s", "WINDOW SIZE", scale);
        break;
    }
    default: {
        const int player = key_player();
        p.entry_count = 7;
        for (int i = 0; i < 6; ++i) {
            const int action = shown_actions[i];
            char name[32];
            if (p.capturing && i == p.selected) {
                std::snprintf(name, sizeof name, "PRESS A KEY");
            } else {
                short_key_name(player_keys[player][action], name, sizeof name);
                // Player 1's push on one of player 2's keys: Tab pushes when two play.
                if (player == 0 && action == binding_action &&
                    two_player_push_key(player_keys) != player_keys[0][binding_action]) {
                    char pushed[32];
                    short_key_name(player_keys[0][binding_action], pushed, sizeof pushed);
                    std::snprintf(name, sizeof name, "%.10s/TAB", pushed);
                }
            }
            std::snprintf(p.entries[i], sizeof p.entries[i], "%-6s%-*s", key_action_name(action), key_name_width, name);
        }
        std::snprintf(p.entries[restore_entry], sizeof p.entries[restore_entry], "RESTORE DEFAULTS");
        break;
    }
    }
}

void move_selection(int step) {
    OptionsPageState& p = options_page;
    const int next = p.selected + step;
    if (next < 0 || next >= p.entry_count) return;
    p.selected = next;
    play_sound(sound_select_move);
}

// A volume or switch of the sound page changed by the player: kept, heard at once.
void change_sound(int step) {
    Settings& s = player_settings;
    const Settings before = active_settings();
    const int selected = options_page.selected;
    const int level = (selected == 0 ? before.music_volume : before.effects_volume) + step;
    if (selected < 2 && (level < 0 || level > VOLUME_MAX)) return;
    // The player's own choice ends a --mute of this run: what the page showed is what is kept.
    if (run_overrides.mute) {
        s.music_volume = before.music_volume;
        s.effects_volume = before.effects_volume;
        run_overrides.mute = false;
    }
    if (selected == 0) s.music_volume = level;
    else if (selected == 1) s.effects_volume = level;
    else s.music_on = !s.music_on;
    apply_sound_settings();
    // Effects are heard at their new level; the music plays all along.
    play_sound(selected == 1 ? sound_treasure : sound_select_move);
}

void change_display(int step) {
    if (options_page.selected == 0) {
        toggle_fullscreen();
        player_settings.fullscreen = is_fullscreen();
        run_overrides.fullscreen = -1;
    } else {
        const int scale = active_settings().window_scale;
        int index = 0;
        while (index < 4 && scale_steps[index] != scale) ++index;
        // Sizes whose window would not fit on the screen are stepped over.
        int next = index + step;
        while (next >= 0 && next <= 4 && !window_scale_offered_here(scale_steps[next])) next += step;
        if (next < 0 || next > 4) return;
        player_settings.window_scale = scale_steps[next];
        run_overrides.window_scale = -1;
        set_window_scale(player_settings.window_scale);
    }
    play_sound(sound_select_move);
}

// Waits for the new key of a key page: the first fresh key-down (the repeats of the key that
// asked for it do not count). Escape answers 0.
int32_t wait_for_new_key() {
    options_page.capturing = true;
    fill_entries();
    int32_t code = -1;
    while (code < 0) {
        SDL_Event event;
        while (code < 0 && SDL_PollEvent(&event)) {
            if (event.type != SDL_KEYDOWN || event.key.repeat) continue;
            const SDL_Keycode sym = event.key.keysym.sym;
            if (sym == SDLK_ESCAPE) code = 0;
            else
                code = event.key.keysym.scancode != SDL_SCANCODE_UNKNOWN ? event.key.keysym.scancode
                                                                         : SDL_GetScancodeFromKey(sym);
        }
        if (code >= 0) break;
        draw_options_page();
        present_frame(1);
        if (options_page.message_frames > 0) --options_page.message_frames;
    }
    options_page.capturing = false;
    fill_entries();
    return code;
}

void page_key(void*, int key) { options_page_key(key); }
void page_key_event(void*, const SDL_KeyboardEvent& event) {
    options_page_key_event(event.keysym.sym, event.keysym.scancode, key_from_controller(event));
}

// The players page: a character added to the selected player's name, refused past 15.
void add_name_character(char c) {
    char* name = player_settings.player_names[options_page.selected & 1];
    const size_t length = strnlen(name, player_name_size);
    if (length + 1 >= static_cast<size_t>(player_name_size)) {
        say("15 LETTERS FILL THE SCORE TABLE");
        play_sound(sound_confirm);
        return;
    }
    name[length] = c;
    name[length + 1] = '\0';
    play_sound(sound_select_move);
}

void take_back_name_character() {
    char* name = player_settings.player_names[options_page.selected & 1];
    const size_t length = strnlen(name, player_name_size);
    if (length > 0) name[length - 1] = '\0';
}

void players_page_key(int key, int32_t scancode, bool from_controller) {
    OptionsPageState& p = options_page;
    if (key == SDLK_UP || key == SDLK_DOWN) {
        move_selection(key == SDLK_UP ? -1 : 1);
        return;
    }
    if (key == SDLK_ESCAPE) {
        screen_done = 1;
        return;
    }
    // TURN BUFFER: Left, Right, Return or a push switch it.
    if (p.selected == turn_buffer_entry) {
        const bool push = from_controller ? key == SDLK_LCTRL : key_scancode(key, scancode) == player_keys[0][binding_action];
        if (key == SDLK_LEFT || key == SDLK_RIGHT || key == SDLK_RETURN || key == SDLK_KP_ENTER || push) {
            player_settings.turn_buffer = !player_settings.turn_buffer;
            play_sound(sound_select_move);
        }
        return;
    }
    switch (key) {
    case SDLK_LEFT:
    case SDLK_RIGHT:
        p.pick = (p.pick + (key == SDLK_LEFT ? -1 : 1) + name_character_count) % name_character_count;
        play_sound(sound_select_move);
        return;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: screen_done = 1; return;
    case SDLK_BACKSPACE:
    case SDLK_DELETE: take_back_name_character(); return;
    default: break;
    }
    // A controller's A (left Ctrl) adds the picked character and X (left Alt) takes one back.
    if (from_controller) {
        if (key == SDLK_LCTRL) add_name_character(name_characters[p.pick]);
        else if (key == SDLK_LALT) take_back_name_character();
        return;
    }
    const char typed = typed_character(key);
    if (typed != '\0') {
        // The strip follows what is typed.
        p.pick = static_cast<int>(std::strchr(name_characters, typed) - name_characters);
        add_name_character(typed);
    } else if (key_scancode(key, scancode) == player_keys[0][binding_action]) {
        add_name_character(name_characters[p.pick]);
    } else if (key == SDLK_LALT) {
        take_back_name_character();
    }
}
void page_draw(void*) { draw_options_page(); }
void page_after_frame(void*) {
    if (options_page.message_frames > 0) --options_page.message_frames;
}

// The page loop: keys, drawing, one frame slot at a time, until Escape. Keys after the Escape
// that leaves are the menu's: they stay in the queue.
void run_page(int page) {
    options_page_open(page);
    Screen screen{page_key, page_draw, page_after_frame, nullptr};
    screen.later_keys_stay = true;
    if (page == page_players) screen.key_event = page_key_event;
    run_screen(screen);
    screen_done = 0;
}

// The players page below its entries: the strip with the picked character boxed, and the keys.
void draw_players_page_keys() {
    const OptionsPageState& p = options_page;
    char strip[33];
    name_strip(p.pick, strip);
    draw_text_centred(strip, strip_y, menu_heading_colour, menu_shadow_colour);
    draw_box(158, strip_y - 2, 168, strip_y + 10, menu_box_colour);
    if (p.selected == turn_buffer_entry) {
        draw_text_centred("A TURN PRESSED WHILE WALKING", players_keys_y, menu_entry_colour, menu_shadow_colour);
        draw_text_centred("IS TAKEN AT THE NEXT CELL", players_undo_y, menu_entry_colour, menu_shadow_colour);
    } else {
        char name[32];
        key_display_name(player_keys[0][binding_action], name, sizeof name);
        char line[48];
        std::snprintf(line, sizeof line, "TYPE, OR LEFT/RIGHT AND %.14s", name);
        draw_text_centred(line, players_keys_y, menu_entry_colour, menu_shadow_colour);
        draw_text_centred("BACKSPACE: UNDO  RETURN: DONE", players_undo_y, menu_entry_colour, menu_shadow_colour);
    }
    const char* hint = p.message_frames > 0 ? p.message
        : p.selected == turn_buffer_entry   ? "LEFT/RIGHT: CHANGE  ESC: BACK"
                                            : "UP/DOWN: CHOOSE  ESC: BACK";
    draw_text_centred(hint, hint_y, menu_heading_colour, menu_shadow_colour);
}

}  // namespace

Menu options_menu = {"rr OPTIONS ss", menu_heading_y, menu_heading_colour, options_items, 7, 0};

const char name_characters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
static_assert(sizeof name_characters == name_character_count + 1, "the strip's characters");

void name_strip(int pick, char out[33]) {
    for (int k = 0; k < 32; ++k)
        out[k] = name_characters[((pick - 16 + k) % name_character_count + name_character_count) % name_character_count];
    out[32] = '\0';
}

void options_page_open(int page) {
    OptionsPageState& p = options_page;
    p.page = page;
    p.selected = 0;
    p.message[0] = '\0';
    p.message_frames = 0;
    p.capturing = false;
    p.pick = 0;
    fill_entries();
    screen_done = 0;
}

void options_page_key_event(int key, int32_t scancode, bool from_controller) {
    if (options_page.page != page_players) {
        options_page_key(key);
        return;
    }
    players_page_key(key, scancode, from_controller);
    fill_entries();
}

void options_page_key(int key) {
    OptionsPageState& p = options_page;
    if (p.page == page_players) {
        options_page_key_event(key, SDL_SCANCODE_UNKNOWN, false);
        return;
    }
    switch (key) {
    case SDLK_UP: move_selection(-1); break;
    case SDLK_DOWN: move_selection(1); break;
    case SDLK_LEFT:
    case SDLK_RIGHT:
        if (p.page == page_sound) change_sound(key == SDLK_LEFT ? -1 : 1);
        else if (p.page == page_display) change_display(key == SDLK_LEFT ? -1 : 1);
        break;
    case SDLK_LCTRL:
    case SDLK_RETURN:
        if (p.page == page_sound && p.selected == 2) {
            change_sound(1);
        } else if (p.page == page_display && p.selected == 0) {
            change_display(1);
        } else if (key_page()) {
            play_sound(sound_confirm);
            if (p.selected == restore_entry) {
                restore_default_keys();
                say("DEFAULT KEYS RESTORED");
            } else {
                const int32_t code = wait_for_new_key();
                if (code > 0) options_page_capture(code);
            }
        }
        break;
    case SDLK_ESCAPE: screen_done = 1; break;
    default: break;
    }
    fill_entries();
}

bool options_page_capture(int32_t code) {
    OptionsPageState& p = options_page;
    if (!key_page() || p.selected < 0 || p.selected >= 6) return false;
    const int player = key_player();
    const int action = shown_actions[p.selected];
    int taken_player = 0, taken_action = 0;
    const KeyRefusal refusal = key_refusal(player_keys, player, action, code, &taken_player, &taken_action);
    char name[32];
    short_key_name(code, name, sizeof name);
    char text[64];
    switch (refusal) {
    case key_accepted:
        player_settings.keys[player][action] = code;
        apply_key_settings();
        fill_entries();
        return true;
    case key_taken:
        std::snprintf(text, sizeof text, "%s IS PLAYER %d %s", name, taken_player + 1, key_action_name(taken_action));
        break;
    case key_tab_taken: std::snprintf(text, sizeof text, "TAB IS PLAYER 1 PUSH FOR 2"); break;
    default: std::snprintf(text, sizeof text, "%s BELONGS TO THE GAME", name); break;
    }
    say(text);
    play_sound(sound_confirm);
    fill_entries();
    return false;
}

void draw_options_page() {
    OptionsPageState& p = options_page;
    MenuItem items[8];
    const int first = key_page() || p.page == page_players ? keys_first_y : page_first_y;
    for (int i = 0; i < p.entry_count && i < 8; ++i)
        items[i] = MenuItem{p.entries[i], first + 10 * i, menu_entry_colour, nullptr};
    const Menu menu = {page_titles[p.page >= 0 && p.page < 5 ? p.page : 0], menu_heading_y, menu_heading_colour, items, p.entry_count, p.selected};
    draw_menu(&menu);
    if (p.page == page_players) {
        draw_players_page_keys();
        return;
    }
    const char* hint = p.page == page_sound || p.page == page_display ? "LEFT/RIGHT: CHANGE  ESC: BACK"
        : p.capturing                                                 ? "PRESS THE NEW KEY, ESC KEEPS IT"
                                                                      : "RETURN: NEW KEY  ESC: BACK";
    if (p.message_frames > 0) hint = p.message;
    draw_text_centred(hint, hint_y, menu_heading_colour, menu_shadow_colour);
    if (p.page == page_display && p.entry_count > 1) {
        // The size the window has at this setting, in pixels.
        int w = 0, h = 0;
        window_size_on_screen(active_settings().window_scale, &w, &h);
        char size[32];
        std::snprintf(size, sizeof size, "WINDOW: %d X %d PIXELS", w, h);
        draw_text_centred(size, 155, menu_heading_colour, menu_shadow_colour);
    }
}

void restore_default_keys() {
    std::memcpy(player_settings.keys, default_player_keys, sizeof player_settings.keys);
    apply_key_settings();
}

void show_sound_page() {
    // The first area's song plays while the page is open, so the music volume is heard.
    const Area* area =
        current_world && current_world->area_count > 0 && current_world->areas ? &current_world->areas[0] : nullptr;
    bool preview = false;
    if (area && area->music[0] != 0) {
        char path[sizeof current_world->directory + sizeof area->music + 2];
        std::snprintf(path, sizeof path, "%s/%s", current_world->directory, area->music);
        begin_music_preview(path);
        preview = true;
    }
    run_page(page_sound);
    if (preview) end_music_preview();
}

void show_display_page() { run_page(page_display); }

void show_keys_page(int player) { run_page(player == 1 ? page_keys2 : page_keys1); }

void show_players_page() { run_page(page_players); }

void show_options() {
    last_saved = player_settings;
    run_menu(&options_menu);
    screen_done = 0;
    save_changes();
    options_menu.note = nullptr;
}

void forget_options_save_failure() {
    save_failure_said = false;
    options_menu.note = nullptr;
}
