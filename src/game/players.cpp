// Players: once-per-frame movement, push sequence and timers; human and demonstration commands.
#include "game/game.h"
#include "game/random.h"
#include "game/turn_buffer.h"
#include "shell/shell.h"

// With the turn buffer on, the controls each human player's update takes this frame.
static thread_local int32_t buffered_controls[max_players];

// Steps the player's walk, push sequence and invulnerability by one frame.
static void update_one_player(int p) {
    Player& pl = players[p];
    // The buffer looks at the keys in every frame, the walk's too.
    if (turn_buffer_on && game.mode != mode_demo)
        buffered_controls[p] = turn_buffer_controls(&turn_buffer, p, pl, read_controls(p));
    if (pl.timer > 0) {
        if (pl.timer < timer_stun_over) {
            // Stunned: counts up to 200, then the stun is over.
            pl.timer += 1;
            if (pl.timer == timer_stun_over) pl.timer = 0;
        } else if (pl.timer == timer_killed) {
            // Death fall: rises first (speed -8), then falls up to 10 pixels per frame.
            if (pl.y <= 199) pl.y += pl.dir;
            if (pl.dir <= 9) pl.dir += 1;
        }
        return;
    }
    if (pl.action == action_ready) choose_player_action(p);
    if (pl.action == action_walk) {
        int d = pl.dir >= 0 && pl.dir <= 4 ? pl.dir : dir_none;
        pl.x += direction_dx[d] * pl.speed;
        pl.y += direction_dy[d] * pl.speed;
        pl.anim += pl.anim_step;
        if (pl.anim == 5 || pl.anim == 0) pl.anim_step = -pl.anim_step;
        if (pl.x % cell_size == 0 && pl.y % cell_size == 0) pl.action = action_ready;
    } else if (pl.action >= action_push_start) {
        pl.action += 1;
        if (pl.action >= action_push_end) pl.action = action_ready;
        if (pl.action == action_push_moment) push_block(p);
    }
    if (pl.timer < 0) pl.timer += 1;
}

void update_players() {
    int count = game.player_count < max_players ? game.player_count : max_players;
    for (int p = 0; p < count; ++p) update_one_player(p);
}

// Solid of the cell next to the player's cell in direction d (outside the grid: a wall).
static int neighbour_solid(const Player& pl, int d) {
    return cell_solid(pl.x / cell_size + direction_dx[d], pl.y / cell_size + direction_dy[d]);
}

static void choose_human_action(int p) {
    Player& pl = players[p];
    int b = turn_buffer_on ? buffered_controls[p] : read_controls(p);
    if (b & control_action) {
        pl.action = action_push_start;
        return;
    }
    static const int bits[4] = {control_down, control_left, control_up, control_right};
    for (int d = 0; d < 4; ++d) {
        if (b & bits[d]) {
            pl.dir = d;
            if (neighbour_solid(pl, d) == cell_open) pl.action = action_walk;
            return;
        }
    }
    pl.anim = 2;
}

// Up to 16 random directions: walk into the first open one (and, when allowed, push the first block).
static void random_search(Player& pl, const int nb[4], bool push_blocks) {
    for (int tries = 0; tries < 16; ++tries) {
        int d = random_below(4);
        if (nb[d] == cell_open) {
            pl.dir = d;
            pl.action = action_walk;
            return;
        }
        if (push_blocks && nb[d] == cell_block) {
            pl.dir = d;
            pl.action = action_push_start;
            return;
        }
    }
}

static void choose_demo_action(int p) {
    Player& pl = players[p];
    reseed_random_from_clock();
    int nb[4];
    for (int d = 0; d < 4; ++d) nb[d] = neighbour_solid(pl, d);
    pl.action = action_ready;
    int facing = pl.dir >= 0 && pl.dir <= 3 ? pl.dir : dir_none;
    int f = facing == dir_none ? -1 : nb[facing];
    if (f == cell_open) {
        if (random_int() % 4 != 0) pl.action = action_walk;
        else random_search(pl, nb, true);
    } else if (f == cell_block) {
        if (random_int() % 3 == 0) pl.action = action_push_start;
        else random_search(pl, nb, false);
    } else if (f == cell_wall) {
        random_search(pl, nb, false);
    }
}

void choose_player_action(int p) {
    if (p < 0 || p >= max_players) return;
    if (players[p].state != player_playing) return;
    if (game.mode == mode_demo) choose_demo_action(p);
    else choose_human_action(p);
}
