// The event filter beside the keyboard: fullscreen on F11 and Alt+Return, a pause request when the
// window loses the input focus, and controller events handed to the controllers.
#include "shell/controllers.h"

#include "gfx/gfx.h"

#include "shell/settings.h"
#include "shell/shell.h"

#ifdef __EMSCRIPTEN__
#include "shell/web.h"
#endif

namespace {

bool pause_requested = false;
bool fullscreen = false;
bool toggle_requested = false;
bool alt_return_down = false;  // Return went down with Alt and is still held
SDL_Rect windowed{};           // window position and size before fullscreen

// Runs inside SDL for every event before it is queued (main thread: keyboard, window and
// controller events all come from the event pump). Returning 0 drops the event.
int filter_event(void*, SDL_Event* event) {
    switch (event->type) {
    case SDL_KEYDOWN:
        if (event->key.keysym.sym == SDLK_F11) {
            if (!event->key.repeat) toggle_requested = true;
            return 0;
        }
        if (event->key.keysym.sym == SDLK_RETURN &&
            ((event->key.keysym.mod & KMOD_ALT) != 0 || (alt_return_down && event->key.repeat))) {
            // Neither this press nor its repeats confirm anything; key_held hides the held
            // Return from the game until it is let go.
            if (!alt_return_down && !event->key.repeat) toggle_requested = true;
            alt_return_down = true;
            return 0;
        }
        return 1;
    case SDL_KEYUP:
        if (event->key.keysym.sym == SDLK_RETURN) alt_return_down = false;
        return 1;
    case SDL_WINDOWEVENT:
        if (event->window.event == SDL_WINDOWEVENT_FOCUS_LOST) pause_requested = true;
        return 1;
    default: return handle_controller_event(*event) ? 1 : 0;
    }
}

// The filter goes when SDL shuts down; nothing here runs without it.
bool filter_installed() {
    SDL_EventFilter filter = nullptr;
    void* data = nullptr;
    return SDL_GetEventFilter(&filter, &data) == SDL_TRUE && filter == filter_event;
}

}  // namespace

void init_input_extras() {
    SDL_SetEventFilter(filter_event, nullptr);
    fullscreen = false;
    toggle_requested = false;
    alt_return_down = false;
    init_controllers();
}

void service_input_extras() {
    if (!filter_installed()) return;
    if (toggle_requested) {
        toggle_requested = false;
        toggle_fullscreen();
    }
    service_controllers();
}

bool return_held_with_alt() { return alt_return_down; }

void request_pause() { pause_requested = true; }

bool take_pause_request() {
    const bool was = pause_requested;
    pause_requested = false;
    return was;
}

void clear_pause_request() { pause_requested = false; }

bool is_fullscreen() { return fullscreen; }

void toggle_fullscreen() {
#ifdef __EMSCRIPTEN__
    // The page owns fullscreen in a browser: it scales the canvas, keeping its shape.
    web_toggle_fullscreen();
    return;
#endif
    if (!main_window) return;
    if (!fullscreen) {
        SDL_GetWindowPosition(main_window, &windowed.x, &windowed.y);
        SDL_GetWindowSize(main_window, &windowed.w, &windowed.h);
        // Without a window manager the fullscreen request alone changes nothing on X11, so the
        // window first covers its display by itself; with one, the request does the rest.
        SDL_Rect bounds;
        const int display = SDL_GetWindowDisplayIndex(main_window);
        if (display >= 0 && SDL_GetDisplayBounds(display, &bounds) == 0) {
            SDL_SetWindowPosition(main_window, bounds.x, bounds.y);
            SDL_SetWindowSize(main_window, bounds.w, bounds.h);
        }
        if (SDL_SetWindowFullscreen(main_window, SDL_WINDOW_FULLSCREEN_DESKTOP) != 0) {
            SDL_SetWindowSize(main_window, windowed.w, windowed.h);
            SDL_SetWindowPosition(main_window, windowed.x, windowed.y);
            return;
        }
        fullscreen = true;
        // The 640 x 400 picture, as large as fits, keeps its shape; the rest stays black.
        if (main_renderer) SDL_RenderSetLogicalSize(main_renderer, window_width, window_height);
    } else {
        SDL_SetWindowFullscreen(main_window, 0);
        SDL_SetWindowSize(main_window, windowed.w, windowed.h);
        SDL_SetWindowPosition(main_window, windowed.x, windowed.y);
        fullscreen = false;
        // Back in the window the picture is stretched to whatever size the window has.
        if (main_renderer) SDL_RenderSetLogicalSize(main_renderer, 0, 0);
    }
}

void window_size_for_scale(int scale, int usable_w, int usable_h, int* w, int* h) {
    if (scale == window_scale_fit) {
        scale = window_scale_default;
        if (usable_w > 0 && usable_h > 0) {
            scale = 1;
            while (screen_width * (scale + 1) <= usable_w && screen_height * (scale + 1) <= usable_h) ++scale;
        }
    } else if (scale < 1) {
        scale = 1;
    } else if (scale > window_scale_max) {
        scale = window_scale_max;
    }
    *w = screen_width * scale;
    *h = screen_height * scale;
}

bool window_scale_offered(int scale, int usable_w, int usable_h) {
    if (scale == window_scale_fit || scale <= 1 || usable_w <= 0 || usable_h <= 0) return true;
    return screen_width * scale <= usable_w && screen_height * scale <= usable_h;
}

bool window_scale_offered_here(int scale) {
    if (!main_window) return true;  // no window to size
    SDL_Rect usable{0, 0, 0, 0};
    const int display = SDL_GetWindowDisplayIndex(main_window);
    if (display < 0 || SDL_GetDisplayUsableBounds(display, &usable) != 0) return true;
    return window_scale_offered(scale, usable.w, usable.h);
}

void window_size_on_screen(int scale, int* w, int* h) {
    SDL_Rect usable{0, 0, 0, 0};
    const int display = main_window ? SDL_GetWindowDisplayIndex(main_window) : 0;
    if (scale == window_scale_fit && (display < 0 || SDL_GetDisplayUsableBounds(display, &usable) != 0))
        usable = SDL_Rect{0, 0, 0, 0};
    window_size_for_scale(scale, usable.w, usable.h, w, h);
}

void set_window_scale(int scale) {
#ifdef __EMSCRIPTEN__
    // The page sizes the canvas in a browser.
    (void)scale;
    return;
#endif
    if (!main_window) return;
    const int display = SDL_GetWindowDisplayIndex(main_window);
    int w = 0, h = 0;
    window_size_on_screen(scale, &w, &h);
    if (fullscreen) {
        // Leaving fullscreen brings the window back at this size.
        windowed.w = w;
        windowed.h = h;
        return;
    }
    int now_w = 0, now_h = 0;
    SDL_GetWindowSize(main_window, &now_w, &now_h);
    if (now_w == w && now_h == h) return;
    SDL_SetWindowSize(main_window, w, h);
    SDL_SetWindowPosition(main_window, SDL_WINDOWPOS_CENTERED_DISPLAY(display < 0 ? 0 : display),
                          SDL_WINDOWPOS_CENTERED_DISPLAY(display < 0 ? 0 : display));
}
