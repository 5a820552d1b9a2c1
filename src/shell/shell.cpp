// Platform shell: window start-up, presentation at twice the size, frame pacing and the clock.
#include "shell/shell.h"

#include "base/log.h"
#include "gfx/gfx.h"
#include "shell/controllers.h"
#include "shell/settings.h"

#include <SDL2_rotozoom.h>

#include <cstdio>
#include <cstdlib>

#include <unistd.h>

#ifdef __EMSCRIPTEN__
#include "shell/web.h"
#endif

SDL_Window* main_window = nullptr;
SDL_Renderer* main_renderer = nullptr;
SDL_Surface* presentation_surface = nullptr;
SDL_Texture* presentation_texture = nullptr;

namespace {

// Seconds the timer counted that the game has not taken yet.
std::atomic<int32_t> clock_ticks{0};

SDL_TimerID clock_timer = 0;

// The pacing schedule, in milliseconds of the tick source.
int32_t next_deadline = 0;
int32_t last_ticks = 0;

uint32_t default_ticks() { return SDL_GetTicks(); }
#ifdef __EMSCRIPTEN__
// In the browser a slot ends on the display's refresh nearest its deadline, so every picture is
// shown whole and the frames keep their length on average.
void default_delay(uint32_t ms) { web_wait_refresh(ms); }
#else
void default_delay(uint32_t ms) { SDL_Delay(ms); }
#endif

TickSource pacing_ticks = default_ticks;
DelayFunction pacing_delay = default_delay;

// Shutdown at exit. If the display connection has been lost (the X server went away), the
// windowing library ends the process through exit() and SDL_Quit can wait forever on the dead
// connection; the alarm makes sure the process still ends a few seconds later.
void quit_sdl() {
    alarm(3);
    SDL_Quit();
}

}  // namespace

int init_platform() {
    const Uint32 subsystems = SDL_INIT_TIMER | SDL_INIT_AUDIO | SDL_INIT_VIDEO | SDL_INIT_JOYSTICK | SDL_INIT_HAPTIC |
        SDL_INIT_GAMECONTROLLER | SDL_INIT_EVENTS;
    // The game ignores window-close requests, but an interrupt or terminate signal from outside
    // (Ctrl+C in a terminal, a session ending, a packager's test harness) still ends the process.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
#ifdef __EMSCRIPTEN__
    // In the browser the picture goes to a 2D canvas: no WebGL needed, which machines without a
    // GPU (and headless browsers) often lack.
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
#endif
    if (SDL_Init(subsystems) != 0) {
        // Joystick, haptic and controller support are absent on many machines (and in SDL's
        // dummy drivers); the keyboard plays without them, so start without them before giving up.
        const Uint32 needed = SDL_INIT_TIMER | SDL_INIT_AUDIO | SDL_INIT_VIDEO | SDL_INIT_EVENTS;
        if (SDL_Init(needed) != 0) {
            std::printf("Failed to init SDL\n");
            std::fflush(stdout);
            return 1;
        }
    }
    std::atexit(quit_sdl);
#ifdef __EMSCRIPTEN__
    // The page scales the canvas itself (16:10 kept); a resizable window would let SDL resize
    // the canvas's pixels to the page's layout instead.
    const Uint32 window_flags = 0;
#else
    const Uint32 window_flags = SDL_WINDOW_RESIZABLE;
#endif
    // The window's size as the settings ask (640 x 400 unless the player chose another).
    int width = window_width, height = window_height;
#ifndef __EMSCRIPTEN__
    window_size_on_screen(active_settings().window_scale, &width, &height);
#endif
    if (SDL_CreateWindowAndRenderer(width, height, window_flags, &main_window, &main_renderer) != 0) {
        std::printf("Failed to init window\n");
        std::fflush(stdout);
        return 2;
    }
    presentation_surface =
        SDL_CreateRGBSurface(0, window_width, window_height, 32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000);
    if (!presentation_surface) {
        std::printf("Failed to create screen surface\n");
        std::fflush(stdout);
        return 3;
    }
    presentation_texture = SDL_CreateTexture(main_renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                             window_width, window_height);
    if (!presentation_texture) {
        std::printf("Failed to create texture\n");
        std::fflush(stdout);
        return 4;
    }
    // The alpha bits of the converted picture mean nothing: draw the texture opaque.
    SDL_SetTextureBlendMode(presentation_texture, SDL_BLENDMODE_NONE);
    SDL_ShowCursor(0);
    init_input_extras();
    return 0;
}

void show_screen() {
    if (!presentation_surface) return;
    SDL_FillRect(presentation_surface, nullptr, 0);
    if (screen_surface) {
        SDL_Surface* scaled = zoomSurface(screen_surface, 2.0, 2.0, SMOOTHING_OFF);
        if (scaled) {
            // The scaled copy must convert every index, 0 included.
            SDL_SetColorKey(scaled, SDL_FALSE, 0);
            SDL_BlitSurface(scaled, nullptr, presentation_surface, nullptr);
            SDL_FreeSurface(scaled);
        }
    }
    if (presentation_texture && main_renderer) {
        SDL_UpdateTexture(presentation_texture, nullptr, presentation_surface->pixels, presentation_surface->pitch);
        SDL_RenderClear(main_renderer);
        SDL_RenderCopy(main_renderer, presentation_texture, nullptr, nullptr);
        SDL_RenderPresent(main_renderer);
    }
}

thread_local void (*present_frame_hook)() = nullptr;
thread_local void (*headless_frame_slot)() = nullptr;

void present_frame(int frames) {
    if (present_frame_hook) present_frame_hook();
    // Lines the music reported on the audio thread are printed here, on the main thread.
    flush_log_queue();
    if (headless_frame_slot) {
        for (int i = 0; i < frames; ++i) headless_frame_slot();
        end_touch_frame();
        return;
    }
    show_screen();
#ifdef __EMSCRIPTEN__
    web_frame_shown();
#endif
    for (int i = 0; i < frames; ++i) {
        SDL_PumpEvents();
        service_input_extras();
        wait_frame();
    }
    // Touches of the waits just passed reach the frame that comes next.
    end_touch_frame();
#ifdef __EMSCRIPTEN__
    web_frame_waited();
#endif
}

void wait_frame() {
    // Sums and differences wrap like the 32-bit tick counter itself (after 49 days).
    next_deadline = static_cast<int32_t>(static_cast<uint32_t>(next_deadline) + frame_slot_ms);
    last_ticks = static_cast<int32_t>(pacing_ticks());
    if (next_deadline == frame_slot_ms) {
        // First slot since start-up: the schedule begins now.
        next_deadline = static_cast<int32_t>(static_cast<uint32_t>(last_ticks) + frame_slot_ms);
        pacing_delay(frame_slot_ms);
        return;
    }
    int32_t remaining =
        static_cast<int32_t>(static_cast<uint32_t>(next_deadline) - static_cast<uint32_t>(last_ticks));
#ifdef __EMSCRIPTEN__
    // A page in the background gets no refreshes; far behind (a hidden tab, a stalled browser)
    // the schedule starts again now rather than racing to catch up one refresh at a time.
    if (remaining < -web_schedule_slack_ms) {
        next_deadline = static_cast<int32_t>(static_cast<uint32_t>(last_ticks) + frame_slot_ms);
        remaining = frame_slot_ms;
    }
#endif
    pacing_delay(remaining > 0 ? static_cast<uint32_t>(remaining) : 2u);
}

void keep_written_file(const char* path) {
#ifdef __EMSCRIPTEN__
    web_keep_file(path);
#else
    (void)path;
#endif
}

void forget_written_file(const char* path) {
#ifdef __EMSCRIPTEN__
    web_forget_file(path);
#else
    (void)path;
#endif
}

void set_pacing_clock(TickSource ticks, DelayFunction delay) {
    pacing_ticks = ticks ? ticks : default_ticks;
    pacing_delay = delay ? delay : default_delay;
}

void reset_pacing() {
    next_deadline = 0;
    last_ticks = 0;
}

uint32_t clock_tick(uint32_t interval, void*) {
    clock_ticks.fetch_add(1);
    return interval;
}

int take_clock_ticks() { return clock_ticks.exchange(0); }

void start_clock() {
    if (clock_timer == 0) clock_timer = SDL_AddTimer(1000, clock_tick, nullptr);
}

void stop_clock() {
    if (clock_timer != 0) SDL_RemoveTimer(clock_timer);
    clock_timer = 0;
}
