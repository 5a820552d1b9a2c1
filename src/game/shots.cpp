// Enemy shots: firing, flight, bouncing, bursts and their sprites.
#include "audio/audio.h"
#include "game/actors.h"
#include "game/game_state.h"
#include "gfx/gfx.h"

namespace {

// Walls are looked for only when the shot is exactly on a cell boundary, both coordinates
// multiples of cell_size.
bool on_cell(const EnemyShot& s) { return s.x % cell_size == 0 && s.y % cell_size == 0; }

// True when the cell holding pixel (x, y) is blocked; everything off the grid is a wall.
bool blocked_at(int x, int y) {
    // Negative pixels are walls; coordinates past the grid's far edges go to cell_solid unchanged.
    if (x < 0 || y < 0) return true;
    return cell_solid(x / cell_size, y / cell_size) != cell_open;
}

// A player standing in the shot's way who is neither stunned, invulnerable nor killed; -1 if none.
int unguarded_player_at(int x, int y) {
    // Any nonzero timer, whether a stun, the stage start or something else, lets the shot pass
    // through the player.
    int p = player_at(x, y);
    return p >= 0 && players[p].timer == 0 ? p : -1;
}

// A shot far off the screen (only possible on a stage without walls around it) is dropped.
bool far_off_screen(const EnemyShot& s) {
    // The margin is 32 pixels on the left and top but 16 on the right and bottom.
    return s.x < -32 || s.x > screen_width + 16 || s.y < -32 || s.y > screen_height + 16;
}

}  // namespace

void fire_shot(int enemy) {
    if (enemy < 0 || enemy >= enemy_slots) return;
    const Enemy& e = enemies[enemy];
    int kind, speed;
    switch (e.kind) {
    case enemy_gunner:
        kind = shot_fast;
        speed = 8;
        break;
    case enemy_bouncer:
        kind = shot_bouncing;
        speed = 4;
        break;
    case enemy_bomber:
        kind = shot_exploding;
        speed = 4;
        break;
    default: return;
    }
    // dir must index direction_dx/dy. When every slot is busy, no shot is fired and nothing
    // reports it.
    if (e.dir < 0 || e.dir > 3) return;
    for (EnemyShot& s : enemy_shots) {
        if (s.kind != shot_free) continue;
        s.kind = kind;
        s.dx = direction_dx[e.dir] * speed;
        s.dy = direction_dy[e.dir] * speed;
        // The shot starts one step ahead of the enemy: a gunner at (64, 32) with direction_dx 1
        // starts at (72, 32) and moves 8 a frame.
        s.x = e.x + s.dx;
        s.y = e.y + s.dy;
        s.frame = 0;
        return;
    }
}

void update_shots() {
    for (EnemyShot& s : enemy_shots) {
        switch (s.kind) {
        case shot_fast:
        case shot_exploding: {
            s.x += s.dx;
            s.y += s.dy;
            // Both kinds look 16 pixels ahead: a fast shot 2 steps of 8, an exploding shot 4 steps
            // of 4.
            const int reach = s.kind == shot_fast ? 2 : 4;
            if (on_cell(s) && blocked_at(s.x + s.dx * reach, s.y + s.dy * reach)) {
                if (s.kind == shot_exploding) play_sound(sound_shot_explodes);
                // At a wall the shot turns into its burst at frame 1. A player at that point is
                // killed, even by a fast shot that only stuns in flight, and the slot is freed at
                // once.
                s.kind = s.kind == shot_fast ? shot_fast_burst : shot_exploding_burst;
                s.frame = 1;
                int p = unguarded_player_at(s.x, s.y);
                if (p >= 0) {
                    kill_player(p);
                    s.kind = shot_free;
                }
                break;
            }
            ++s.frame;
            int p = unguarded_player_at(s.x, s.y);
            if (p >= 0) {
                if (s.kind == shot_fast) players[p].timer = timer_stunned;
                else kill_player(p);
                s.kind = shot_free;
            } else if (far_off_screen(s)) {
                s.kind = shot_free;
            }
            break;
        }
        case shot_bouncing: {
            s.x += s.dx;
            s.y += s.dy;
            // A bouncing shot looks 4 steps (16 pixels at speed 4) ahead and reverses both axes,
            // turning it straight back.
            if (on_cell(s) && blocked_at(s.x + 4 * s.dx, s.y + 4 * s.dy)) {
                s.dx = -s.dx;
                s.dy = -s.dy;
                play_sound(sound_shot_rebounds);
            }
            if (far_off_screen(s)) {
                s.kind = shot_free;
                break;
            }
            // Freed after 200 frames, but still deadly to a player it touches in that frame.
            if (++s.frame > shot_bouncing_frames) s.kind = shot_free;
            int p = unguarded_player_at(s.x, s.y);
            if (p >= 0) {
                kill_player(p);
                s.kind = shot_free;
            }
            break;
        }
        case shot_fast_burst:
        case shot_exploding_burst:
            // Bursts only count frames. shot_sprite stops giving a picture once f / 2 passes 2, so
            // any later burst frames are invisible.
            if (++s.frame >= shot_burst_frames) s.kind = shot_free;
            break;
        default: break;
        }
    }
}

int shot_sprite(int i) {
    if (i < 0 || i >= enemy_shot_slots) return -1;
    const EnemyShot& s = enemy_shots[i];
    const int f = s.frame < 0 ? 0 : s.frame;
    switch (s.kind) {
    case shot_fast:
        if (f <= 1) return sprite_fast_shot;
        // Frames 0 and 1 use the base sprite and frames 2 to 4 step through base+1 to base+3.
        // After that the shot cycles base+4 to base+6, changing every 3 frames; f 10 gives
        // base+4+(3 % 3) = base+4.
        if (f <= 4) return sprite_fast_shot - 1 + f;
        return sprite_fast_shot + 4 + (f / 3) % 3;
    case shot_bouncing: return sprite_bouncing_shot + f % 4;
    case shot_exploding: return sprite_exploding_shot + f % 4;
    // Three pictures of two frames each cover f 0 to 5; later frames draw nothing.
    case shot_fast_burst: return f / 2 <= 2 ? sprite_fast_burst + f / 2 : -1;
    case shot_exploding_burst: return f / 2 <= 2 ? sprite_explosion + f / 2 : -1;
    default: return -1;
    }
}

void draw_shots() {
    for (int i = 0; i < enemy_shot_slots; ++i) {
        int sprite = shot_sprite(i);
        // Free slots and bursts past their pictures give -1 and are skipped.
        if (sprite >= 0) draw_sprite(sprite, enemy_shots[i].x, enemy_shots[i].y);
    }
}
