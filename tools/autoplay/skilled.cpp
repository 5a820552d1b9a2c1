// The skilled computer player: pushes tried on snapshots of the game, ambushes, evasion and items.
//
// It acts only through the key mask of the frame. To choose it, it takes a snapshot of the game,
// plays candidate moves forward on it and restores it. The moves are tried in a few imagined
// futures in which the enemies' random choices differ from the real ones (the clock they draw
// from is shifted), so it knows how enemies and shots behave but not what they will decide: a
// push it expects to hit can miss, and a place it thinks safe can turn out not to be.
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <cstdio>

#include "autoplay.h"
#include "game/game.h"
#include "game/game_state.h"
#include "game/headless.h"
#include "shell/shell.h"

// Whatever it keeps between calls is per thread: games of the computer player run side by side.
namespace {

const int dir_bits[4] = {control_down, control_left, control_up, control_right};

// The imagined futures: the wall clock the enemies re-seed from, moved by these many seconds.
constexpr int future_count = 3;
constexpr int64_t future_shift[future_count] = {104729, 224737, 350377};

// How far ahead it looks for danger after a move, in frames (about 1.1 s), and the room it
// keeps from enemies and shots, in pixels (a hit is 11 or less).
constexpr int safety_frames = 32;
constexpr int room_pixels = 20;
// Decisions explored per danger check, at most.
constexpr int survival_nodes = 48;
constexpr int max_depth = 6;
// Frames waited at a push spot before it gives the spot up for a while.
constexpr int ambush_patience = 110;
constexpr int ban_frames = 300;
// Decisions in which the move toward the goal was refused for want of room before it is taken
// when it is merely unhurt.
constexpr int refusal_patience = 40;
// With no ambush in sight for this many frames since the last enemy fell, or with this few
// seconds left on the stage clock, it goes after the nearest enemy, pushing blocks out of its way:
// an enemy shut in a nook of blocks never walks into a lane.
constexpr int hunt_after_frames = 600;
constexpr int hunt_seconds_left = 30;

constexpr int unreachable = 1 << 20;

// The player being planned for; the other player presses nothing in the imagined futures.
thread_local int planned = 0;

StepResult step(int mask) { return planned == 0 ? headless_step(mask, 0) : headless_step(0, mask); }

bool stunned(const Player& pl) { return pl.timer > 0 && pl.timer < timer_stun_over; }

// In the imagined futures an enemy or a flying shot nearer than this many pixels on both axes
// counts as a hit: the player keeps a little room. 0 counts only real hits.
thread_local int keep_off = 0;

bool hurt(int p) {
    const Player& pl = players[p];
    if (pl.state != player_playing || stunned(pl)) return true;
    if (keep_off == 0 || pl.timer < -4) return false;
    if (game.phase >= phase_lightning) {
        // A flyer boxed in on its cell (standing in a one-cell corridor) only hurts by a real
        // touch: walking past it is safe. A walker shut in by blocks is kept at a distance: the
        // player's own push may open its way.
        for (const Enemy& e : enemies)
            if (e.kind > 0 && !(e.kind == enemy_flyer && e.dir == dir_none) && std::abs(e.x - pl.x) < keep_off &&
                std::abs(e.y - pl.y) < keep_off)
                return true;
    }
    for (const EnemyShot& s : enemy_shots)
        if (s.kind >= shot_fast && s.kind <= shot_exploding && std::abs(s.x - pl.x) < keep_off &&
            std::abs(s.y - pl.y) < keep_off)
            return true;
    return false;
}
// The stage is won or ends without further danger from enemies.
bool stage_settled() { return game.phase > phase_play && game.phase < phase_all_down; }

enum ActKind { act_wait, act_walk, act_face, act_push };
struct Act {
    int kind;
    int dir;
    int frames;  // for act_wait
};

// Plays one move from a ready player: a walk to the next cell, a turn, a push sequence or a wait.
// Returns the frames used; stops early when the player is hurt or the stage is over.
int run_act(int p, const Act& a, int limit) {
    if (limit <= 0) return 0;
    int mask = 0;
    if (a.kind == act_walk || a.kind == act_face) mask = dir_bits[a.dir];
    else if (a.kind == act_push) mask = control_action;
    StepResult r = step(mask);
    int used = 1;
    if (a.kind == act_wait) {
        while (used < a.frames && used < limit && !r.stage_over && !hurt(p)) {
            r = step(0);
            ++used;
        }
    } else if (a.kind != act_face) {
        while (players[p].action != action_ready && used < limit && !r.stage_over && !hurt(p)) {
            r = step(0);
            ++used;
        }
    }
    return used;
}

int cell_of(int px) { return px >= 0 ? px / cell_size : -1; }

// The cell under the middle of a 16-pixel sprite at px (widened: a hostile world may hold any).
int middle_cell_of(int px) {
    const long long mid = (long long)px + cell_size / 2;
    return mid >= 0 && mid < (long long)cell_size * 1024 ? int(mid / cell_size) : -1;
}

int open_at(int col, int row) { return cell_solid(col, row) == cell_open; }

// Squared distance, widened and capped: a hostile world's records may hold any coordinates.
int distance_sq(long long dx, long long dy) {
    const long long d = dx * dx + dy * dy;
    return d > INT_MAX ? INT_MAX : (int)d;
}

// Squared pixel distance from the player to the nearest living enemy or flying shot.
int nearest_threat_sq(int p, int x, int y) {
    int best = INT_MAX;
    for (const Enemy& e : enemies) {
        if (e.kind <= 0) continue;
        best = std::min(best, distance_sq((long long)e.x - x, (long long)e.y - y));
    }
    for (const EnemyShot& s : enemy_shots) {
        if (s.kind < shot_fast || s.kind > shot_exploding) continue;
        best = std::min(best, distance_sq((long long)s.x - x, (long long)s.y - y));
    }
    (void)p;
    return best;
}

thread_local int nodes_left = 0;
thread_local GameSnapshot depth_stack[max_depth + 1]{};

// True when player p can stay unhurt for `frames` more frames by some sequence of moves; the
// moves that lead away from the nearest threat are tried first. Leaves the game changed.
bool can_survive(int p, int frames, int depth) {
    if (hurt(p)) return false;
    while (frames > 0 && players[p].action != action_ready) {
        const StepResult r = step(0);
        --frames;
        if (hurt(p)) return false;
        if (r.stage_over || stage_settled()) return true;
    }
    if (frames <= 0 || stage_settled()) return true;
    if (depth >= max_depth || nodes_left <= 0) {
        // Out of breath: standing still for the rest has to do.
        while (frames-- > 0) {
            const StepResult r = step(0);
            if (hurt(p)) return false;
            if (r.stage_over) return true;
        }
        return true;
    }
    --nodes_left;
    const Player& pl = players[p];
    const int col = pl.x / cell_size, row = pl.y / cell_size;
    Act acts[5];
    int score[5];
    int n = 0;
    for (int d = 0; d < 4; ++d) {
        if (!open_at(col + direction_dx[d], row + direction_dy[d])) continue;
        acts[n] = Act{act_walk, d, 0};
        score[n] = -nearest_threat_sq(p, pl.x + cell_size * direction_dx[d], pl.y + cell_size * direction_dy[d]);
        ++n;
    }
    acts[n] = Act{act_wait, dir_none, std::min(frames, 4)};
    score[n] = -nearest_threat_sq(p, pl.x, pl.y) + 1;
    ++n;
    int order[5];
    for (int i = 0; i < n; ++i) order[i] = i;
    std::sort(order, order + n, [&](int a, int b) { return score[a] < score[b]; });
    save_game_state(&depth_stack[depth]);
    for (int k = 0; k < n; ++k) {
        if (k > 0) restore_game_state(depth_stack[depth]);
        const Act& a = acts[order[k]];
        const int used = run_act(p, a, frames);
        if (hurt(p)) continue;
        if (can_survive(p, frames - used, depth + 1)) return true;
        if (nodes_left <= 0) return false;
    }
    return false;
}

thread_local GameSnapshot root{};

// Plays from the snapshot taken at the start of the decision in imagined future `future`. Every
// function that imagines puts the real state back before it returns.
void imagine(int future) {
    restore_game_state(root);
    headless_clock.base_seconds += future_shift[future];
}

// In how many imagined futures player p, after the moves, gets through the safety horizon with
// no enemy or shot nearer than `room` pixels (0: without being hit).
int futures_survived(int p, const Act* moves, int count, int room) {
    int survived = 0;
    for (int f = 0; f < future_count; ++f) {
        imagine(f);
        keep_off = room;
        int used = 0;
        bool hit = false;
        for (int m = 0; m < count && !hit; ++m) {
            used += run_act(p, moves[m], safety_frames + 12);
            hit = hurt(p);
        }
        nodes_left = survival_nodes;
        if (!hit && can_survive(p, std::max(safety_frames - used, 6), 1)) ++survived;
    }
    keep_off = 0;
    restore_game_state(root);
    return survived;
}

// How safe the moves are: two points for each imagined future in which the player keeps its room,
// one for each in which it only survives.
int safety_score(int p, const Act* moves, int count) {
    const int with_room = futures_survived(p, moves, count, room_pixels);
    if (with_room == future_count) return 2 * future_count;
    return with_room + futures_survived(p, moves, count, 0);
}

// A push toward d from where player p stands (turning first if it faces elsewhere), played on in
// each imagined future until the block stops: in how many futures it crushes an enemy and in how
// many the player stays safe.
void try_push(int p, int d, int* kill_futures, int* safe) {
    *kill_futures = 0;
    *safe = 0;
    for (int f = 0; f < future_count; ++f) {
        imagine(f);
        const int before = game.enemies_left;
        if (players[p].dir != d) run_act(p, Act{act_face, d, 0}, 1);
        run_act(p, Act{act_push, d, 0}, 12);
        for (int n = 0; n < 22 && !hurt(p); ++n) {
            bool sliding = false;
            for (const SlidingBlock& b : sliding_blocks) sliding |= b.col >= 0;
            if (!sliding) break;
            if (step(0).stage_over) break;
        }
        const bool killed = game.enemies_left < before;
        if (killed) ++*kill_futures;
        if (hurt(p)) continue;
        nodes_left = survival_nodes;
        if (stage_settled() || can_survive(p, 10, 1)) ++*safe;
    }
    restore_game_state(root);
}

// Cost of walking into a block's cell: the push that clears it (a turn, ten frames of the push
// sequence) counts as a few steps.
constexpr int block_step_cost = 3;

// Distances from (col, row) in steps: open cells cost one, blocks `block_cost` (pushed away or
// broken on the way; 0 keeps blocks out), walls are never entered, nor cells in `avoid` (which
// may be the start). first_dir gives the first step of a shortest way to every cell.
void distances_from(int col, int row, int* dist, int* first_dir, const bool* avoid, int block_cost = 0) {
    for (int i = 0; i < world_cells; ++i) {
        dist[i] = unreachable;
        first_dir[i] = dir_none;
    }
    if (!cell_inside(col, row)) return;
    bool done[world_cells] = {};
    const int start = cell_index(col, row);
    dist[start] = 0;
    for (;;) {
        int c = -1;
        for (int i = 0; i < world_cells; ++i)
            if (!done[i] && dist[i] != unreachable && (c < 0 || dist[i] < dist[c])) c = i;
        if (c < 0) break;
        done[c] = true;
        const int cc = c % world_cols, cr = c / world_cols;
        for (int d = 0; d < 4; ++d) {
            const int nc = cc + direction_dx[d], nr = cr + direction_dy[d];
            if (!cell_inside(nc, nr)) continue;
            const int solid = cell_solid(nc, nr);
            int cost = 1;
            if (solid == cell_block && block_cost > 0) cost = block_cost;
            else if (solid != cell_open) continue;
            const int n = cell_index(nc, nr);
            if (done[n] || (avoid && avoid[n])) continue;
            if (dist[c] + cost < dist[n]) {
                dist[n] = dist[c] + cost;
                first_dir[n] = c == start ? d : first_dir[c];
            }
        }
    }
}

// Steps in cells from every cell to the nearest living enemy, walking the open cells (flyers,
// which cross the open space diagonally, by the larger of the two distances).
void enemy_distances(int* dist) {
    for (int i = 0; i < world_cells; ++i) dist[i] = unreachable;
    int queue[world_cells * 2];
    int head = 0, tail = 0;
    for (const Enemy& e : enemies) {
        if (e.kind <= 0) continue;
        const int c0 = cell_of(e.x), r0 = cell_of(e.y);
        const int c1 = cell_of(e.x + cell_size - 1), r1 = cell_of(e.y + cell_size - 1);
        if (e.kind == enemy_flyer) {
            for (int i = 0; i < world_cells; ++i) {
                const int col = i % world_cols, row = i / world_cols;
                const int d = std::max(std::abs(col - c0), std::abs(row - r0));
                dist[i] = std::min(dist[i], d);
            }
            continue;
        }
        for (int c : {c0, c1})
            for (int r : {r0, r1}) {
                if (!cell_inside(c, r)) continue;
                const int i = cell_index(c, r);
                if (dist[i] == 0) continue;
                dist[i] = 0;
                if (tail < world_cells * 2) queue[tail++] = i;
            }
    }
    // Flyer distances seed the walk as well, then the walkers' distances spread over open cells.
    for (int i = 0; i < world_cells; ++i)
        if (dist[i] > 0 && dist[i] != unreachable && tail < world_cells * 2) queue[tail++] = i;
    while (head < tail) {
        const int c = queue[head++];
        const int cc = c % world_cols, cr = c / world_cols;
        for (int d = 0; d < 4; ++d) {
            const int nc = cc + direction_dx[d], nr = cr + direction_dy[d];
            if (!cell_inside(nc, nr) || !open_at(nc, nr)) continue;
            const int n = cell_index(nc, nr);
            if (dist[n] <= dist[c] + 1) continue;
            dist[n] = dist[c] + 1;
            if (tail < world_cells * 2) queue[tail++] = n;
        }
    }
}

// Room to move from (col, row): the open cells within six steps that can be reached without
// passing next to an enemy. A dead end has little.
int room_around(int col, int row, const int* enemy_dist) {
    if (!cell_inside(col, row)) return 0;
    int dist[world_cells];
    for (int& d : dist) d = -1;
    int queue[world_cells];
    int head = 0, tail = 0, count = 0;
    dist[cell_index(col, row)] = 0;
    queue[tail++] = cell_index(col, row);
    while (head < tail) {
        const int c = queue[head++];
        ++count;
        if (dist[c] >= 6) continue;
        for (int d = 0; d < 4; ++d) {
            const int nc = c % world_cols + direction_dx[d], nr = c / world_cols + direction_dy[d];
            if (!cell_inside(nc, nr) || !open_at(nc, nr)) continue;
            const int n = cell_index(nc, nr);
            if (dist[n] >= 0 || enemy_dist[n] < 2) continue;
            dist[n] = dist[c] + 1;
            queue[tail++] = n;
        }
    }
    return count;
}

// What an item is worth going for (0: leave it alone).
int item_worth(int kind) {
    switch (kind) {
    case item_killer:
    case item_lightning:
    case item_skip: return 120;
    case item_potion: return 100;
    case item_life: return 60;
    case item_freeze:
    case item_shield: return 50;
    case item_speed: return 35;
    case item_surprise: return 10;
    case item_bomb: return 0;  // it blows up the blocks around it: our weapons
    case item_points9000: return 20;
    default: return kind >= item_letter_b && kind <= item_last ? 12 : 0;
    }
}

bool banned(const SkilledPlayer& sp, int col, int row) {
    for (int i = 0; i < 4; ++i)
        if (sp.banned_col[i] == col && sp.banned_row[i] == row && sp.banned_until[i] > sp.frames) return true;
    return false;
}

void ban(SkilledPlayer* sp, int col, int row) {
    int slot = 0;
    for (int i = 1; i < 4; ++i)
        if (sp->banned_until[i] < sp->banned_until[slot]) slot = i;
    sp->banned_col[slot] = col;
    sp->banned_row[slot] = row;
    sp->banned_until[slot] = sp->frames + ban_frames;
}

// True when a block pushed from (col, row) toward d would slide, with an enemy in or beside its lane.
bool lane_has_prey(int col, int row, int d, const int* enemy_dist) {
    const int bc = col + direction_dx[d], br = row + direction_dy[d];
    if (cell_solid(bc, br) != cell_block) return false;
    int c = bc + direction_dx[d], r = br + direction_dy[d];
    bool any = false;
    while (cell_inside(c, r) && open_at(c, r)) {
        if (enemy_dist[cell_index(c, r)] <= 1) any = true;
        c += direction_dx[d];
        r += direction_dy[d];
    }
    return any;
}

struct Goal {
    int col = -1, row = -1, dir = -1, score = INT_MAX;
    bool setup = false;  // a push that only moves a block into a line with a standing enemy
};

// Where a block at (col, row) pushed toward d comes to rest (the same cell when it cannot move).
void slide_end(int col, int row, int d, int* end_col, int* end_row) {
    while (open_at(col + direction_dx[d], row + direction_dy[d])) {
        col += direction_dx[d];
        row += direction_dy[d];
    }
    *end_col = col;
    *end_row = row;
}

// An enemy standing on (col, row) that does not move (a flyer boxed in, a walker shut in).
bool standing_enemy_at(int col, int row) {
    for (const Enemy& e : enemies)
        if (e.kind > 0 && e.dir == dir_none && e.x % cell_size == 0 && e.y % cell_size == 0 &&
            e.x / cell_size == col && e.y / cell_size == row)
            return true;
    return false;
}

// The first of two pushes for an enemy that stands where no block's lane reaches it yet: a block
// pushed from a spot the player can reach stops in a cell from which a second push, sideways,
// slides it into the enemy. Scores in frames as choose_goal's; the walk to the first spot counts.
Goal choose_setup(const SkilledPlayer& sp, int p, const int* player_dist) {
    Goal best;
    bool any = false;
    for (const Enemy& e : enemies) any |= e.kind > 0 && e.dir == dir_none;
    if (!any) return best;
    const int step_frames = cell_size / std::max(1, players[p].speed);
    for (int i = 0; i < world_cells; ++i) {
        if (player_dist[i] == unreachable || grid[i].solid != cell_open) continue;
        const int col = i % world_cols, row = i / world_cols;
        if (banned(sp, col, row)) continue;
        for (int d = 0; d < 4; ++d) {
            const int bc = col + direction_dx[d], br = row + direction_dy[d];
            if (cell_solid(bc, br) != cell_block) continue;
            int sc, sr;
            slide_end(bc, br, d, &sc, &sr);
            if (sc == bc && sr == br) {
                // The block breaks against a block behind it; from its cell, that block can then
                // be pushed on the same way.
                const int nc = bc + direction_dx[d], nr = br + direction_dy[d];
                if (cell_solid(nc, nr) != cell_block) continue;
                bool hits = false;
                for (int c = nc + direction_dx[d], r = nr + direction_dy[d]; open_at(c, r) && !hits;
                     c += direction_dx[d], r += direction_dy[d])
                    hits = standing_enemy_at(c, r);
                if (!hits) continue;
                const int score = (player_dist[i] + 1) * step_frames + 10;
                if (score < best.score) {
                    best = Goal{col, row, d, score};
                    best.setup = true;
                }
                continue;
            }
            for (int d2 = 0; d2 < 4; ++d2) {
                if (direction_dx[d2] == direction_dx[d] || direction_dy[d2] == direction_dy[d]) continue;
                const int qc = sc - direction_dx[d2], qr = sr - direction_dy[d2];
                if (!open_at(qc, qr) || player_dist[cell_index(qc, qr)] == unreachable) continue;
                bool hits = false;
                for (int c = sc + direction_dx[d2], r = sr + direction_dy[d2]; open_at(c, r) && !hits;
                     c += direction_dx[d2], r += direction_dy[d2])
                    hits = standing_enemy_at(c, r);
                if (!hits) continue;
                const int score = (player_dist[i] + player_dist[cell_index(qc, qr)]) * step_frames;
                if (score < best.score) {
                    best = Goal{col, row, d, score};
                    best.setup = true;
                }
            }
        }
    }
    return best;
}

// Where the enemies go in the imagined futures while the player stands still: for every future
// frame, the cells some living enemy overlaps (moved one pixel on, as a sliding block tests them).
constexpr int foresight_frames = 96;
struct Cells {
    uint64_t bits[4];
    bool has(int col, int row) const {
        if (!cell_inside(col, row)) return false;
        const int i = cell_index(col, row);
        return (bits[i >> 6] >> (i & 63)) & 1;
    }
    void add(int col, int row) {
        if (!cell_inside(col, row)) return;
        const int i = cell_index(col, row);
        bits[i >> 6] |= uint64_t(1) << (i & 63);
    }
};
thread_local Cells enemy_cells[future_count][foresight_frames];
thread_local int foreseen[future_count];  // frames recorded in each future

// A way over open cells from (col, row) to every cell: the direction of the last step into each
// cell (dir_none for the start and for cells it cannot reach).
void open_ways(int col, int row, int* came_by) {
    for (int i = 0; i < world_cells; ++i) came_by[i] = dir_none;
    if (!cell_inside(col, row)) return;
    bool seen[world_cells] = {};
    int queue[world_cells];
    int head = 0, tail = 0;
    seen[cell_index(col, row)] = true;
    queue[tail++] = cell_index(col, row);
    while (head < tail) {
        const int c = queue[head++];
        for (int d = 0; d < 4; ++d) {
            const int nc = c % world_cols + direction_dx[d], nr = c / world_cols + direction_dy[d];
            if (!cell_inside(nc, nr) || !open_at(nc, nr)) continue;
            const int n = cell_index(nc, nr);
            if (seen[n]) continue;
            seen[n] = true;
            came_by[n] = d;
            queue[tail++] = n;
        }
    }
}

// The steps of the way from (col, row) to (to_col, to_row) over open cells; 0 when there is none.
int way_to(int col, int row, int to_col, int to_row, int* way) {
    if (!cell_inside(to_col, to_row)) return 0;
    int came_by[world_cells];
    open_ways(col, row, came_by);
    int steps = 0;
    for (int at = cell_index(to_col, to_row); came_by[at] != dir_none && steps < world_cells;) {
        const int d = came_by[at];
        way[steps++] = d;
        at = cell_index(at % world_cols - direction_dx[d], at / world_cols - direction_dy[d]);
    }
    std::reverse(way, way + steps);
    return steps;
}

// Records where the enemies go in each imagined future while player p walks the way to its goal
// (`steps` moves), turns toward `face` there (-1: no turn) and waits.
void foresee_enemies(int p, const int* way, int steps, int face) {
    for (int f = 0; f < future_count; ++f) {
        imagine(f);
        foreseen[f] = 0;
        int next = 0;
        for (int u = 0; u < foresight_frames; ++u) {
            int mask = 0;
            const Player& pl = players[p];
            if (pl.action == action_ready) {
                if (next < steps) mask = dir_bits[way[next++]];
                else if (face >= 0 && pl.dir != face) mask = dir_bits[face];
            }
            const StepResult r = step(mask);
            Cells& cells = enemy_cells[f][u];
            std::memset(cells.bits, 0, sizeof cells.bits);
            for (const Enemy& e : enemies) {
                if (e.kind <= 0) continue;
                const int d = e.dir >= 0 && e.dir <= 4 ? e.dir : dir_none;
                const int x = e.x + direction_dx[d], y = e.y + direction_dy[d];
                const int reach = e.kind == enemy_flyer ? 2 : 0;
                for (int c = (x - reach + 64) / cell_size - 4; c <= (x + 15 + reach + 64) / cell_size - 4; ++c)
                    for (int r2 = (y - reach + 64) / cell_size - 4; r2 <= (y + 15 + reach + 64) / cell_size - 4; ++r2)
                        cells.add(c, r2);
            }
            foreseen[f] = u + 1;
            if (r.stage_over || game.enemies_left <= 0) break;
        }
    }
    restore_game_state(root);
}

// The frame at which a block pushed from (col, row) toward d, with the push pressed at frame t,
// first meets an enemy in future f; -1 when it meets none.
int push_meets(int f, int col, int row, int d, int length, int t) {
    const int bc = col + direction_dx[d], br = row + direction_dy[d];
    for (int j = 0; j <= length; ++j) {
        const int u = t + 2 + j;
        if (u >= foreseen[f]) return -1;
        const Cells& cells = enemy_cells[f][u];
        if (j >= 1 && cells.has(bc + j * direction_dx[d], br + j * direction_dy[d])) return u + 1;
        if (j + 1 <= length && cells.has(bc + (j + 1) * direction_dx[d], br + (j + 1) * direction_dy[d])) return u + 1;
    }
    return -1;
}

// The best place to go: the spot behind a block from which a push meets an enemy soonest in the
// imagined futures, or an item worth the walk. Scores are in frames; lower is better.
Goal choose_goal(const SkilledPlayer& sp, int p, const int* player_dist, const int* enemy_dist, bool* any_meet) {
    Goal best;
    *any_meet = false;
    const Player& pl = players[p];
    const int step_frames = cell_size / std::max(1, pl.speed);
    const int miss = foresight_frames + 40;
    for (int i = 0; i < world_cells; ++i) {
        if (player_dist[i] == unreachable || grid[i].solid != cell_open) continue;
        const int col = i % world_cols, row = i / world_cols;
        if (banned(sp, col, row)) continue;
        const int here_danger = enemy_dist[i] <= 1 ? 30 : enemy_dist[i] == 2 ? 8 : 0;
        for (int d = 0; d < 4; ++d) {
            const int bc = col + direction_dx[d], br = row + direction_dy[d];
            if (cell_solid(bc, br) != cell_block) continue;
            int c = bc + direction_dx[d], r = br + direction_dy[d];
            int length = 0, near = unreachable;
            while (cell_inside(c, r) && open_at(c, r)) {
                near = std::min(near, enemy_dist[cell_index(c, r)]);
                ++length;
                c += direction_dx[d];
                r += direction_dy[d];
            }
            if (length == 0) continue;
            const bool here = col == pl.x / cell_size && row == pl.y / cell_size;
            const int arrive = player_dist[i] * step_frames + (here && pl.dir == d ? 0 : 1);
            int total = 0;
            for (int f = 0; f < future_count; ++f) {
                int meet = -1;
                for (int t = arrive; t + 3 < foreseen[f] && meet < 0; ++t) {
                    // An enemy walking over the spot itself first would get the player.
                    if (t < foreseen[f] && enemy_cells[f][t].has(col, row)) break;
                    meet = push_meets(f, col, row, d, length, t);
                }
                if (meet >= 0) *any_meet = true;
                total += meet >= 0 ? meet : miss + (near == unreachable ? 60 : 6 * near);
            }
            const int score = total / future_count + 2 * here_danger - std::min(length, 6);
            if (score < best.score) best = Goal{col, row, d, score};
        }
    }
    for (const ItemSlot& s : item_slots) {
        if (s.kind < item_letter_b || s.kind > item_last) continue;
        const int worth = item_worth(s.kind);
        if (worth <= 0 || !cell_inside(s.col, s.row)) continue;
        const int i = cell_index(s.col, s.row);
        if (player_dist[i] == unreachable) continue;
        const int frames_needed = player_dist[i] * step_frames;
        if (frames_needed + 8 > item_lifetime - s.age) continue;
        const int danger = enemy_dist[i] <= 1 ? 30 : enemy_dist[i] == 2 ? 8 : 0;
        const int score = frames_needed + 2 * danger + miss / 2 - 2 * worth;
        if (score < best.score) best = Goal{s.col, s.row, -1, score};
    }
    if (best.col < 0) {
        // Nothing to ambush from here: head for the open cells the enemies walk, three steps off.
        for (int i = 0; i < world_cells; ++i) {
            if (player_dist[i] == unreachable || enemy_dist[i] == unreachable || grid[i].solid != cell_open) continue;
            const int score = 2 * player_dist[i] + 4 * std::abs(enemy_dist[i] - 3) + 1000;
            if (score < best.score) best = Goal{i % world_cols, i / world_cols, -1, score};
        }
    }
    return best;
}

}  // namespace

void reset_skilled_player(SkilledPlayer* sp) {
    std::memset(sp, 0, sizeof *sp);
    sp->goal_col = sp->goal_row = -1;
    sp->goal_dir = -1;
}

int skilled_controls(SkilledPlayer* sp, int p) {
    if (p < 0 || p >= max_players) return 0;
    ++sp->frames;
    const Player& pl = players[p];
    if (pl.state != player_playing || pl.timer > 0 || pl.action != action_ready) return 0;
    if (game.phase >= phase_all_down) return 0;
    if (game.enemies_left < sp->enemies_seen) sp->last_kill_frame = sp->frames;
    sp->enemies_seen = game.enemies_left;
    if (sp->hold > 0) {
        --sp->hold;
        return 0;
    }
    planned = p;
    save_game_state(&root);
    const int col = pl.x / cell_size, row = pl.y / cell_size;

    static thread_local int enemy_dist[world_cells];
    static thread_local int player_dist[world_cells];
    static thread_local int first_dir[world_cells];
    static thread_local bool avoid[world_cells];
    enemy_distances(enemy_dist);
    for (int i = 0; i < world_cells; ++i) avoid[i] = false;
    for (const ItemSlot& s : item_slots)
        if (s.kind == item_bomb && cell_inside(s.col, s.row)) avoid[cell_index(s.col, s.row)] = true;
    distances_from(col, row, player_dist, first_dir, avoid, block_step_cost);

    int mask = -1;
    // 1. A push that crushes an enemy in most imagined futures and leaves the player safe.
    if (game.phase <= phase_play && game.phase != phase_potion_bonus) {
        int best_kills = 0, best_dir = -1;
        for (int d = 0; d < 4; ++d) {
            if (!lane_has_prey(col, row, d, enemy_dist)) continue;
            int kills = 0, safe = 0;
            try_push(p, d, &kills, &safe);
            if (safe == future_count && kills * 2 > future_count && kills > best_kills) {
                best_kills = kills;
                best_dir = d;
            }
        }
        if (best_dir >= 0) {
            mask = pl.dir == best_dir ? control_action : dir_bits[best_dir];
            sp->waited = 0;
        }
    }

    if (mask < 0) {
        // 2. Where to go: keep the goal unless a clearly better one shows up.
        int way[world_cells];
        const int steps = sp->goal_col >= 0 ? way_to(col, row, sp->goal_col, sp->goal_row, way) : 0;
        foresee_enemies(p, way, steps, steps > 0 || (sp->goal_col == col && sp->goal_row == row) ? sp->goal_dir : -1);
        bool any_meet = false, hunting = false;
        Goal g = choose_goal(*sp, p, player_dist, enemy_dist, &any_meet);
        if (!any_meet) {
            const Goal setup = choose_setup(*sp, p, player_dist);
            if (setup.col >= 0) {
                g = setup;
                any_meet = true;  // no hunt: this push lines a block up for the kill
                hunting = !(sp->goal_setup && sp->goal_col == g.col && sp->goal_row == g.row && sp->goal_dir == g.dir);
            }
        }
        if (!any_meet && g.dir >= 0 &&
            (sp->frames - sp->last_kill_frame > hunt_after_frames || stage_time < hunt_seconds_left)) {
            // The hunt: the cell of the nearest enemy, blocks on the way counted as pushes.
            int nearest = unreachable;
            for (const Enemy& e : enemies) {
                if (e.kind <= 0) continue;
                const int ec = middle_cell_of(e.x), er = middle_cell_of(e.y);
                if (!cell_inside(ec, er) || player_dist[cell_index(ec, er)] >= nearest) continue;
                nearest = player_dist[cell_index(ec, er)];
                g = Goal{ec, er, -1, g.score};
                hunting = true;
            }
        }
        bool keep = false;
        if (sp->goal_col >= 0 && cell_inside(sp->goal_col, sp->goal_row) &&
            player_dist[cell_index(sp->goal_col, sp->goal_row)] != unreachable) {
            if (sp->goal_dir >= 0) {
                const int bc = sp->goal_col + direction_dx[sp->goal_dir];
                const int br = sp->goal_row + direction_dy[sp->goal_dir];
                keep = cell_solid(bc, br) == cell_block &&
                    open_at(bc + direction_dx[sp->goal_dir], br + direction_dy[sp->goal_dir]);
            } else {
                keep = false;
                for (const ItemSlot& s : item_slots)
                    if (s.kind >= item_letter_b && s.kind <= item_last && s.col == sp->goal_col &&
                        s.row == sp->goal_row)
                        keep = true;
            }
        }
        if (hunting || !keep || g.score + 12 < sp->goal_score) {
            if (g.col != sp->goal_col || g.row != sp->goal_row || g.dir != sp->goal_dir) sp->waited = 0;
            sp->goal_col = g.col;
            sp->goal_row = g.row;
            sp->goal_dir = g.dir;
            sp->goal_score = g.score;
            sp->goal_setup = g.setup;
        }

        // 3. The move toward it.
        Act want{act_wait, dir_none, 2};
        if (sp->goal_col >= 0) {
            if (sp->goal_col == col && sp->goal_row == row) {
                if (sp->goal_dir >= 0 && pl.dir != sp->goal_dir) want = Act{act_face, sp->goal_dir, 0};
                else if (sp->goal_setup) want = Act{act_push, sp->goal_dir, 0};
                sp->waited += 1;
                if (sp->waited > ambush_patience) {
                    ban(sp, col, row);
                    sp->goal_col = -1;
                    sp->waited = 0;
                }
            } else {
                const int d = first_dir[cell_index(sp->goal_col, sp->goal_row)];
                if (d >= 0 && d < 4) {
                    const int solid = cell_solid(col + direction_dx[d], row + direction_dy[d]);
                    if (solid == cell_open) want = Act{act_walk, d, 0};
                    else if (solid == cell_block) want = pl.dir == d ? Act{act_push, d, 0} : Act{act_face, d, 0};
                }
            }
        }

        // 4. Safe first: the wanted move if it keeps the player's room in every imagined future;
        // else the safest move, nearer the goal when it is safe everywhere, else away from enemies.
        // A move refused for a long while is taken once it is merely unhurt in every imagined
        // future: keeping its room from an enemy that never leaves the way would stall it there
        // until the clock runs out.
        const bool moving = want.kind != act_wait;
        bool take = safety_score(p, &want, 1) == 2 * future_count;
        if (!take && moving && sp->refused > refusal_patience) take = futures_survived(p, &want, 1, 0) == future_count;
        if (moving) sp->refused = take ? 0 : sp->refused + 1;
        // Standing on one cell short of the goal for long counts as a shut way too.
        if (sp->goal_col >= 0 && !(sp->goal_col == col && sp->goal_row == row) && sp->stand_col == col &&
            sp->stand_row == row)
            ++sp->stood;
        else
            sp->stood = 0;
        sp->stand_col = col;
        sp->stand_row = row;
        if ((sp->refused > 3 * refusal_patience || sp->stood > 3 * refusal_patience) && sp->goal_col >= 0) {
            // The way to the goal stays shut: give the goal up for a while.
            ban(sp, sp->goal_col, sp->goal_row);
            sp->goal_col = -1;
            sp->refused = 0;
            sp->stood = 0;
        }
        if (take) {
            mask = want.kind == act_wait ? 0 : want.kind == act_push ? control_action : dir_bits[want.dir];
            if (want.kind == act_wait) sp->hold = 1;
        } else {
            // Walks, a wait, and pushes of the blocks around (a push clears a way out).
            Act options[9][2];
            int counts[9];
            int n = 0;
            for (int d = 0; d < 4; ++d) {
                const int solid = cell_solid(col + direction_dx[d], row + direction_dy[d]);
                if (solid == cell_open) {
                    options[n][0] = Act{act_walk, d, 0};
                    counts[n++] = 1;
                } else if (solid == cell_block) {
                    int k = 0;
                    if (pl.dir != d) options[n][k++] = Act{act_face, d, 0};
                    options[n][k++] = Act{act_push, d, 0};
                    counts[n++] = k;
                }
            }
            options[n][0] = Act{act_wait, dir_none, 4};
            counts[n++] = 1;
            int best = -1, best_safe = -1, best_away = -1, best_rank = INT_MAX;
            for (int i = 0; i < n; ++i) {
                const int safe = safety_score(p, options[i], counts[i]);
                int nc = col, nr = row;
                if (options[i][0].kind == act_walk) {
                    nc += direction_dx[options[i][0].dir];
                    nr += direction_dy[options[i][0].dir];
                }
                int rank = 0;
                if (sp->goal_col >= 0) {
                    int dist[world_cells], fd[world_cells];
                    distances_from(nc, nr, dist, fd, nullptr, block_step_cost);
                    rank = dist[cell_index(sp->goal_col, sp->goal_row)];
                }
                const int away = safe == 2 * future_count
                    ? 0
                    : 4 * std::min(enemy_dist[cell_index(nc, nr)], 4) + room_around(nc, nr, enemy_dist);
                if (safe > best_safe ||
                    (safe == best_safe && (away > best_away || (away == best_away && rank < best_rank)))) {
                    best = i;
                    best_safe = safe;
                    best_away = away;
                    best_rank = rank;
                }
            }
            const Act& a = options[best][0];
            mask = a.kind == act_wait ? 0 : a.kind == act_push ? control_action : dir_bits[a.dir];
        }
    }
    restore_game_state(root);
    return mask;
}
