// Measures the CPU time of one frame presentation (scale, convert, upload, present) without
// the pacing waits, with the software renderer on SDL's dummy video driver.
#include "gfx/gfx.h"
#include "shell/shell.h"

#include <cstdio>
#include <ctime>

namespace {

double cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec * 1e-9;
}

}  // namespace

int main(int, char**) {
    SDL_setenv("SDL_VIDEODRIVER", "dummy", 0);
    SDL_setenv("SDL_AUDIODRIVER", "dummy", 0);
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
    const int status = init_platform();
    if (status != 0) return status;
    for (int i = 0; i < 256; ++i)
        game_palette[i] = SDL_Color{static_cast<Uint8>(i), static_cast<Uint8>(i * 3), static_cast<Uint8>(255 - i), 0};
    if (!create_screen_surface()) return 3;
    // A busy picture: every row a different run of indices.
    for (int y = 0; y < screen_height; ++y)
        for (int x = 0; x < screen_width; ++x) put_pixel(x, y, (x + 3 * y) & 255);

    SDL_RendererInfo info{};
    SDL_GetRendererInfo(main_renderer, &info);
    std::printf("video driver: %s, renderer: %s\n", SDL_GetCurrentVideoDriver(), info.name);

    const int warmup = 50;
    const int frames = 2000;
    for (int i = 0; i < warmup; ++i) show_screen();
    const double start = cpu_seconds();
    for (int i = 0; i < frames; ++i) show_screen();
    const double spent = cpu_seconds() - start;
    std::printf("frames: %d, cpu seconds: %.3f\n", frames, spent);
    std::printf("present_frame_us: %d\n", static_cast<int>(spent / frames * 1e6 + 0.5));
    return 0;
}
