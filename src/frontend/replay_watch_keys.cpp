// Watching a replay: what its keys ask for and how many game frames each frame slot plays.
#include <SDL.h>

#include <cstdio>

#include "frontend/replay_watch.h"

// Speed 1, running, no single frames queued, nothing asked.
void start_watch_controls(WatchControls* c) { *c = WatchControls{1, false, 0, false, false}; }

void watch_key(WatchControls* c, int key) {
    switch (key) {
    case SDLK_ESCAPE: c->leave = true; break;
    case SDLK_SPACE:
    case SDLK_RETURN:
    case SDLK_p:
        // Toggling the pause drops any single frames still queued.
        c->paused = !c->paused;
        c->single_frames = 0;
        break;
    case SDLK_RIGHT:
    case SDLK_PERIOD:
        c->paused = true;
        // The queue of single frames is capped at 100 so a held key cannot pile up more.
        if (c->single_frames < 100) c->single_frames += 1;
        break;
    case SDLK_UP:
    case SDLK_PLUS:
    case SDLK_EQUALS:
    case SDLK_KP_PLUS:
        // Doubling runs 1, 2, 4, 8 and stops there; halving stops at 1.
        if (c->speed < watch_fastest) c->speed *= 2;
        break;
    case SDLK_DOWN:
    case SDLK_MINUS:
    case SDLK_KP_MINUS:
        if (c->speed > 1) c->speed /= 2;
        break;
    case SDLK_1: c->speed = 1; break;
    case SDLK_2: c->speed = 2; break;
    case SDLK_4: c->speed = 4; break;
    case SDLK_8: c->speed = 8; break;
    case SDLK_n:
    case SDLK_TAB: c->to_next_stage = true; break;
    default: break;
    }
}

int watch_frames_in_slot(WatchControls* c, long slot) {
    if (c->paused) {
        // While paused, each slot plays at most one queued frame.
        if (c->single_frames <= 0) return 0;
        c->single_frames -= 1;
        return 1;
    }
    // Speed 1 plays on even slots only, half of speed 2. Above that, speed/2 per slot: 2 gives 1,
    // 4 gives 2, 8 gives 4.
    if (c->speed <= 1) return slot % 2 == 0 ? 1 : 0;
    return c->speed / 2;
}

void format_watch_note(const WatchControls& c, char* text, size_t size) {
    if (c.paused) std::snprintf(text, size, "REPLAY PAUSED");
    else if (c.speed > 1) std::snprintf(text, size, "REPLAY %dX", c.speed);
    else std::snprintf(text, size, "REPLAY");
}
