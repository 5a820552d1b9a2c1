// The novice computer player: a person's first hour with the game, seeing late, thinking one push ahead.
//
// It sees the enemies and shots where they were a quarter of a second ago, pushes a block only
// when it sees an enemy in that block's lane right now (no guess where the enemy will be), runs
// from enemies that come close by the first step that leads away, without asking whether that
// way is a dead end, walks up to the items that lie near, digs through blocks toward enemies it
// cannot walk to, and otherwise keeps walking from block to block toward the enemies instead of
// lying in wait. Now and then it simply takes a wrong turn.
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "autoplay.h"
#include "game/game.h"
#include "game/game_state.h"
#include "shell/shell.h"

namespace {

const int dir_bits[4] = {control_down, control_left, control_up, control_right};
constexpr int far_away = 1 << 20;

// What it does not know yet: it acts on what it saw this many frames ago (34 ms each).
static_assert(novice_delay_frames < novice_memory_frames, "the memory holds the delayed picture");

// Reach of its caution in cells: an enemy this near (on foot) makes it run.
constexpr int flee_steps = 3;
// An item lying this many steps away or nearer is worth the walk.
constexpr int item_steps = 5;
// One decision in this many is a wrong turn (a random open neighbour).
constexpr int blunder_one_in = 12;
// A push spot it has tried is left alone for this many frames.
constexpr int spot_rest_frames = 150;

uint32_t next_random(NovicePlayer* np) {
    uint32_t x = np->random_state ? np->random_state : 0x9e3779b9u;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    np->random_state = x;
    return x;
}

int below(NovicePlayer* np, int n) { return n > 0 ? int(next_random(np) % uint32_t(n)) : 0; }

bool open_at(int col, int row) { return cell_inside(col, row) && cell_solid(col, row) == cell_open; }

// The cell under the middle of a sprite at pixel v (-1 off the grid's side).
int middle_cell(int v) {
    const long long mid = (long long)v + cell_size / 2;
    return mid >= 0 && mid < (long long)cell_size * 64 ? int(mid / cell_size) : -1;
}

// What it saw `novice_delay_frames` ago (or as long ago as it has seen this attempt).
const NovicePlayer::Seen& delayed(const NovicePlayer& np) {
    const int back = std::min(np.seen_frames - 1, novice_delay_frames);
    const int at = ((np.seen_frames - 1 - back) % novice_memory_frames + novice_memory_frames) % novice_memory_frames;
    return np.memory[at];
}

// Steps over open cells from (col, row) to every cell; far_away where it cannot walk.
void walk_distances(int col, int row, int* dist) {
    for (int i = 0; i < world_cells; ++i) dist[i] = far_away;
    if (!cell_inside(col, row)) return;
    int queue[world_cells];
    int head = 0, tail = 0;
    dist[cell_index(col, row)] = 0;
    queue[tail++] = cell_index(col, row);
    while (head < tail) {
        const int c = queue[head++];
        for (int d = 0; d < 4; ++d) {
            const int nc = c % world_cols + direction_dx[d], nr = c / world_cols + direction_dy[d];
            if (!open_at(nc, nr)) continue;
            const int n = cell_index(nc, nr);
            if (dist[n] != far_away) continue;
            dist[n] = dist[c] + 1;
            queue[tail++] = n;
        }
    }
}

// Steps from every cell to the nearest enemy it sees (flyers by the larger of the two distances,
// as they cross open space diagonally), and the shots it sees counted as enemies standing there.
void threat_distances(const NovicePlayer::Seen& seen, int* dist) {
    for (int i = 0; i < world_cells; ++i) dist[i] = far_away;
    int queue[world_cells * 2];
    int head = 0, tail = 0;
    auto seed = [&](int col, int row) {
        if (!cell_inside(col, row)) return;
        const int i = cell_index(col, row);
        if (dist[i] == 0) return;
        dist[i] = 0;
        if (tail < world_cells * 2) queue[tail++] = i;
    };
    for (int k = 0; k < seen.enemy_count; ++k) {
        const int c = middle_cell(seen.enemy_x[k]), r = middle_cell(seen.enemy_y[k]);
        if (seen.enemy_kind[k] == enemy_flyer) {
            for (int i = 0; i < world_cells; ++i) {
                const int d = std::max(std::abs(i % world_cols - c), std::abs(i / world_cols - r));
                if (d > 0) dist[i] = std::min(dist[i], d);
            }
        }
        seed(c, r);
    }
    for (int k = 0; k < seen.shot_count; ++k) seed(middle_cell(seen.shot_x[k]), middle_cell(seen.shot_y[k]));
    for (int i = 0; i < world_cells; ++i)
        if (dist[i] > 0 && dist[i] != far_away && tail < world_cells * 2) queue[tail++] = i;
    while (head < tail) {
        const int c = queue[head++];
        for (int d = 0; d < 4; ++d) {
            const int nc = c % world_cols + direction_dx[d], nr = c / world_cols + direction_dy[d];
            if (!open_at(nc, nr)) continue;
            const int n = cell_index(nc, nr);
            if (dist[n] <= dist[c] + 1) continue;
            dist[n] = dist[c] + 1;
            if (tail < world_cells * 2) queue[tail++] = n;
        }
    }
}

// Cost of a step into a block's cell when digging toward an enemy: the push that clears it.
constexpr int block_dig_cost = 4;

// Costs from every cell to the nearest enemy it sees, over open cells (one a step) and blocks
// (block_dig_cost a step); walls are never crossed.
void dig_distances(const NovicePlayer::Seen& seen, int* dist) {
    for (int i = 0; i < world_cells; ++i) dist[i] = far_away;
    bool done[world_cells] = {};
    for (int k = 0; k < seen.enemy_count; ++k) {
        const int c = middle_cell(seen.enemy_x[k]), r = middle_cell(seen.enemy_y[k]);
        if (cell_inside(c, r)) dist[cell_index(c, r)] = 0;
    }
    for (;;) {
        int c = -1;
        for (int i = 0; i < world_cells; ++i)
            if (!done[i] && dist[i] != far_away && (c < 0 || dist[i] < dist[c])) c = i;
        if (c < 0) break;
        done[c] = true;
        for (int d = 0; d < 4; ++d) {
            const int nc = c % world_cols + direction_dx[d], nr = c / world_cols + direction_dy[d];
            if (!cell_inside(nc, nr)) continue;
            const int solid = cell_solid(nc, nr);
            if (solid != cell_open && solid != cell_block) continue;
            const int n = cell_index(nc, nr);
            const int v = dist[c] + (solid == cell_block ? block_dig_cost : 1);
            if (v < dist[n]) dist[n] = v;
        }
    }
}

// True when it sees an enemy in the lane a block pushed from (col, row) toward d would slide.
bool sees_prey(const NovicePlayer::Seen& seen, int col, int row, int d) {
    const int bc = col + direction_dx[d], br = row + direction_dy[d];
    if (cell_solid(bc, br) != cell_block) return false;
    int c = bc + direction_dx[d], r = br + direction_dy[d];
    if (!open_at(c, r)) return false;
    // In the lane, or right beside it: the block's reach is a little wider than its cell.
    for (; open_at(c, r); c += direction_dx[d], r += direction_dy[d])
        for (int k = 0; k < seen.enemy_count; ++k) {
            const int ec = middle_cell(seen.enemy_x[k]), er = middle_cell(seen.enemy_y[k]);
            if (std::abs(ec - c) + std::abs(er - r) <= (direction_dx[d] != 0 ? std::abs(er - r) : std::abs(ec - c)) &&
                std::abs(ec - c) + std::abs(er - r) <= 1)
                return true;
        }
    return false;
}

// The key that moves the player one step toward d: a walk, or a turn and a push when a block is in the way.
int step_toward(const Player& pl, int d) {
    const int col = pl.x / cell_size, row = pl.y / cell_size;
    const int solid = cell_solid(col + direction_dx[d], row + direction_dy[d]);
    if (solid == cell_block && pl.dir == d) return control_action;
    return dir_bits[d];
}

bool resting(const NovicePlayer& np, int cell) {
    for (int i = 0; i < 4; ++i)
        if (np.rest_cell[i] == cell && np.rest_until[i] > np.frames) return true;
    return false;
}

void rest(NovicePlayer* np, int cell) {
    int slot = 0;
    for (int i = 1; i < 4; ++i)
        if (np->rest_until[i] < np->rest_until[slot]) slot = i;
    np->rest_cell[slot] = cell;
    np->rest_until[slot] = np->frames + spot_rest_frames;
}

// The first step of a shortest walk from (col, row) to `goal` (dir_none when there is none); it
// does not step next to an enemy it sees (`threat` of 1 or less).
int first_step(int col, int row, int goal, const int* threat) {
    int dist[world_cells];
    walk_distances(goal % world_cols, goal / world_cols, dist);
    int best = dir_none, best_d = far_away;
    for (int d = 0; d < 4; ++d) {
        const int nc = col + direction_dx[d], nr = row + direction_dy[d];
        if (!open_at(nc, nr) || threat[cell_index(nc, nr)] <= 1) continue;
        const int v = dist[cell_index(nc, nr)];
        if (v < best_d) {
            best_d = v;
            best = d;
        }
    }
    return best;
}

}  // namespace

void reset_novice_player(NovicePlayer* np, uint32_t seed) {
    std::memset(np, 0, sizeof *np);
    np->random_state = seed * 2654435761u + 0x632be5abu;
    if (np->random_state == 0) np->random_state = 1;
    np->goal = -1;
}

int novice_controls(NovicePlayer* np, int p) {
    if (p < 0 || p >= max_players) return 0;
    ++np->frames;
    // Remember this frame's picture of the enemies and shots.
    NovicePlayer::Seen& now = np->memory[np->seen_frames % novice_memory_frames];
    now.enemy_count = now.shot_count = 0;
    for (const Enemy& e : enemies)
        if (e.kind > 0 && now.enemy_count < enemy_slots) {
            now.enemy_x[now.enemy_count] = e.x;
            now.enemy_y[now.enemy_count] = e.y;
            now.enemy_kind[now.enemy_count++] = e.kind;
        }
    for (const EnemyShot& s : enemy_shots)
        if (s.kind >= shot_fast && s.kind <= shot_exploding && now.shot_count < enemy_shot_slots) {
            now.shot_x[now.shot_count] = s.x;
            now.shot_y[now.shot_count++] = s.y;
        }
    ++np->seen_frames;

    const Player& pl = players[p];
    if (pl.state != player_playing || pl.timer > 0 || pl.action != action_ready) return 0;
    if (game.phase >= phase_all_down) return 0;
    const NovicePlayer::Seen& seen = delayed(*np);
    const int col = pl.x / cell_size, row = pl.y / cell_size;
    if (!cell_inside(col, row)) return 0;

    int threat[world_cells];
    threat_distances(seen, threat);
    const int here = threat[cell_index(col, row)];
    const bool fighting = game.phase <= phase_play && game.phase != phase_potion_bonus;

    // 1. A push at an enemy it sees in a lane right now.
    if (fighting) {
        for (int d = 0; d < 4; ++d) {
            if (!sees_prey(seen, col, row, d)) continue;
            np->goal = -1;
            return pl.dir == d ? control_action : dir_bits[d];
        }
    }

    // 2. Too close: the first step that leads away, now and then a wrong one.
    if (here <= flee_steps) {
        // A step that gets no nearer will do when none leads away: it keeps moving.
        int options[4], n = 0, best = -1, best_v = here - 1;
        for (int d = 0; d < 4; ++d) {
            const int nc = col + direction_dx[d], nr = row + direction_dy[d];
            if (!open_at(nc, nr)) continue;
            options[n++] = d;
            const int v = threat[cell_index(nc, nr)];
            if (v > best_v) {
                best_v = v;
                best = d;
            }
        }
        np->goal = -1;
        if (n > 0 && below(np, blunder_one_in) == 0) return dir_bits[options[below(np, n)]];
        if (best >= 0) return dir_bits[best];
        // Nowhere better to walk: a block in the way is pushed, else it stays put.
        for (int d = 0; d < 4; ++d)
            if (cell_solid(col + direction_dx[d], row + direction_dy[d]) == cell_block)
                return pl.dir == d ? control_action : dir_bits[d];
        return 0;
    }

    int mine[world_cells];
    walk_distances(col, row, mine);

    // 3. An item lying near.
    int item_goal = -1, item_dist = item_steps + 1;
    for (const ItemSlot& s : item_slots) {
        if (s.kind < item_letter_b || s.kind > item_last || !cell_inside(s.col, s.row)) continue;
        const int v = mine[cell_index(s.col, s.row)];
        if (v < item_dist && v > 0) {
            item_dist = v;
            item_goal = cell_index(s.col, s.row);
        }
    }
    if (item_goal >= 0) {
        const int d = first_step(col, row, item_goal, threat);
        if (d != dir_none) return dir_bits[d];
    }

    // 4. No enemy it can walk to: it digs toward the nearest, pushing the blocks in its way.
    if (here == far_away && fighting) {
        int through[world_cells];
        dig_distances(seen, through);
        int best_d = -1, best_v = through[cell_index(col, row)];
        for (int d = 0; d < 4; ++d) {
            const int nc = col + direction_dx[d], nr = row + direction_dy[d];
            if (!cell_inside(nc, nr) || through[cell_index(nc, nr)] >= best_v) continue;
            best_v = through[cell_index(nc, nr)];
            best_d = d;
        }
        if (best_d >= 0) {
            np->goal = -1;
            return step_toward(pl, best_d);
        }
    }

    // 5. On to a block with its lane toward the enemies; it looks, and walks on if none is there.
    if (np->goal == cell_index(col, row)) {
        rest(np, np->goal);
        np->goal = -1;
    }
    if (np->goal < 0 || mine[np->goal] == far_away || below(np, 40) == 0) {
        int best = -1, best_score = INT_MAX;
        const bool wander = below(np, blunder_one_in) == 0;
        for (int i = 0; i < world_cells; ++i) {
            if (mine[i] == far_away || mine[i] == 0 || resting(*np, i)) continue;
            const int c = i % world_cols, r = i / world_cols;
            int lane_near = far_away;
            for (int d = 0; d < 4; ++d) {
                const int bc = c + direction_dx[d], br = r + direction_dy[d];
                if (cell_solid(bc, br) != cell_block) continue;
                for (int lc = bc + direction_dx[d], lr = br + direction_dy[d]; open_at(lc, lr);
                     lc += direction_dx[d], lr += direction_dy[d])
                    lane_near = std::min(lane_near, threat[cell_index(lc, lr)]);
            }
            int score;
            if (wander) score = int(next_random(np) % 1000);
            else if (lane_near != far_away) score = 2 * mine[i] + 3 * lane_near + (threat[i] <= 2 ? 20 : 0);
            else score = 100 + 2 * mine[i] + 2 * std::abs(threat[i] - 3);
            if (score < best_score) {
                best_score = score;
                best = i;
            }
        }
        np->goal = best;
    }
    if (np->goal >= 0) {
        const int d = first_step(col, row, np->goal, threat);
        if (d != dir_none) return dir_bits[d];
        // The way there passes an enemy: another goal next time, and a step aside now.
        rest(np, np->goal);
        np->goal = -1;
        for (int k = 0, d0 = below(np, 4); k < 4; ++k) {
            const int e = (d0 + k) % 4;
            const int nc = col + direction_dx[e], nr = row + direction_dy[e];
            if (open_at(nc, nr) && threat[cell_index(nc, nr)] > 1) return dir_bits[e];
        }
    }
    // Walled in by blocks: push one out of the way, toward the enemies it knows of.
    int best_d = -1, best_v = far_away;
    for (int d = 0; d < 4; ++d) {
        const int bc = col + direction_dx[d], br = row + direction_dy[d];
        if (cell_solid(bc, br) != cell_block) continue;
        const int v = below(np, 4);
        if (v < best_v) {
            best_v = v;
            best_d = d;
        }
    }
    return best_d >= 0 ? step_toward(pl, best_d) : 0;
}
