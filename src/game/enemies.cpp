// Enemies: appearing, deciding on a cell, moving by kind, touching, dying and landing as fruit.
#include <cstdlib>

#include "audio/audio.h"
#include "game/actors.h"
#include "game/game_state.h"
#include "game/random.h"
#include "gfx/gfx.h"
#include "shell/shell.h"

namespace {

bool on_cell(const Enemy& e) { return e.x % cell_size == 0 && e.y % cell_size == 0; }

// Values of count and count_step a fresh enemy of `kind` starts with (bobbing for kinds 1 and 4).
void start_count(Enemy& e, int kind) {
    if (kind == enemy_walker) {
        e.count = random_below(7);
        e.count_step = 1;
    } else if (kind == enemy_gunner) {
        e.count = random_below(10);
        e.count_step = 1;
    } else {
        e.count = 1;
        e.count_step = 0;
    }
}

// Adds step to value and turns the step back toward the range [low, high] at its ends.
void bounce_counter(int32_t& value, int32_t& step, int low, int high) {
    value += step;
    if (value <= low) step = std::abs(step);
    else if (value >= high) step = -std::abs(step);
}

// Chase value of a walking kind: 1..10 draws below it make the enemy head for its player.
int chase_value(const Enemy& e) {
    int hurry = stage_time <= 14;
    switch (e.kind) {
    case enemy_walker: return e.timer > 0 ? 9 : (hurry ? 5 : 4);  // 9 while charging
    case enemy_roller: return hurry ? 5 : 2;
    case enemy_gunner:
    case enemy_bouncer: return 5;
    default: return 6;  // runners and bombers
    }
}

bool valid_dir(int d) { return d >= 0 && d <= 4; }

void appear(Enemy& e) {
    int kind = e.pending_kind;
    e.kind = kind;
    e.pending_kind = 0;
    start_count(e, kind);
    e.vx = e.x / cell_size;
    e.vy = e.y / cell_size;
    if (kind == enemy_flyer) {
        // A flyer needs a diagonal velocity rather than a way-back cell.
        int d = random_below(4);
        e.vx = (d == 0 || d == 1) ? -2 : 2;
        e.vy = (d == 0 || d == 3) ? 2 : -2;
    }
    e.dir = dir_none;
    e.frame = 0;
    e.frame_step = 1;
    e.timer = 0;
    ItemSlot& s = item_slots[free_item_slot()];
    s.col = e.x / cell_size;
    s.row = e.y / cell_size;
    s.kind = item_cloud;
    s.age = 0;
}

// A walking enemy standing exactly on a cell chooses where to go next.
void decide_walker(int i) {
    Enemy& e = enemies[i];
    const int col = e.x / cell_size, row = e.y / cell_size;
    const int arrival = valid_dir(e.dir) ? e.dir : dir_none;
    if (!valid_dir(e.dir) || e.dir == dir_none) e.dir = random_below(4);
    const int a = chase_value(e);

    bool closed[4], free_way[4];
    int back = dir_none, closed_count = 0;
    for (int d = 0; d < 4; ++d) {
        int c = col + direction_dx[d], r = row + direction_dy[d];
        closed[d] = cell_solid(c, r) != cell_open;
        free_way[d] = false;
        if (closed[d]) {
            ++closed_count;
        } else if (c == e.vx && r == e.vy) {
            if (back == dir_none) back = d;
        } else {
            free_way[d] = true;
        }
    }

    reseed_random_from_clock();
    bool found = false;
    for (int t = 0; t < 16 && !found; ++t) {
        int r = random_below(4);
        if (!free_way[r]) continue;
        found = true;
        e.dir = r;
        if (random_below(10) + 1 < a) {
            const Player& p = players[nearest_player(col, row)];
            if (p.y > e.y && !closed[dir_down]) e.dir = dir_down;
            else if (p.x < e.x && !closed[dir_left]) e.dir = dir_left;
            else if (p.y < e.y && !closed[dir_up]) e.dir = dir_up;
            else if (p.x > e.x && !closed[dir_right]) e.dir = dir_right;
        }
    }
    if (!found) {
        e.timer = 0;
        e.dir = back;
    }
    if (closed_count == 4) {
        e.dir = dir_none;
        e.timer = 0;
    }

    if (e.dir != dir_none) {
        if (e.kind == enemy_walker) {
            if (e.timer > 0) {
                --e.timer;
            } else {
                int p = nearest_player(col, row);
                if (players[p].state == player_playing && enemy_faces_player(i, p)) e.timer = random_below(10) + 5;
            }
        } else if (e.kind == enemy_roller) {
            e.frame_step = (e.dir == dir_down || e.dir == dir_right) ? 1 : -1;
        } else if (e.kind == enemy_gunner || e.kind == enemy_bouncer || e.kind == enemy_bomber) {
            if (e.timer > 0) {
                e.dir = arrival;
                if (--e.timer == 0) fire_shot(i);
            } else {
                int p = nearest_player(col, row);
                int n = e.kind == enemy_gunner ? 4 : (e.kind == enemy_bouncer ? 5 : 3);
                if (players[p].state == player_playing && enemy_faces_player(i, p) && random_below(n) <= 1) e.timer = 9;
            }
        }
    }
    e.vx = col;
    e.vy = row;
}

// A diagonal flyer standing exactly on a cell bounces off what surrounds it.
void decide_flyer(Enemy& e) {
    const int col = e.x / cell_size, row = e.y / cell_size;
    if (!valid_dir(e.dir) || e.dir == dir_none) e.dir = random_below(4);
    const bool w = cell_solid(col - 1, row) > 0, east = cell_solid(col + 1, row) > 0;
    const bool n = cell_solid(col, row - 1) > 0, s = cell_solid(col, row + 1) > 0;
    const bool nw = cell_solid(col - 1, row - 1) > 0, ne = cell_solid(col + 1, row - 1) > 0;
    const bool sw = cell_solid(col - 1, row + 1) > 0, se = cell_solid(col + 1, row + 1) > 0;
    for (int pass = 0; pass < 4; ++pass) {
        switch (e.dir) {
        case 0:  // down-left
            if (w) e.vx = 2;
            if (s) e.vy = -2;
            if (sw && !w && !s) {
                e.vx = 2;
                e.vy = -2;
            }
            break;
        case 1:  // up-left
            if (w) e.vx = 2;
            if (n) e.vy = 2;
            if (nw && !w && !n) {
                e.vx = 2;
                e.vy = 2;
            }
            break;
        case 2:  // up-right
            if (east) e.vx = -2;
            if (n) e.vy = 2;
            if (ne && !east && !n) {
                e.vx = -2;
                e.vy = 2;
            }
            break;
        case 3:  // down-right
            if (east) e.vx = -2;
            if (s) e.vy = -2;
            if (se && !east && !s) {
                e.vx = -2;
                e.vy = -2;
            }
            break;
        }
        if (e.vx < 0 && e.vy > 0) e.dir = 0;
        else if (e.vx < 0 && e.vy < 0) e.dir = 1;
        else if (e.vx > 0 && e.vy < 0) e.dir = 2;
        else if (e.vx > 0 && e.vy > 0) e.dir = 3;
    }
    if ((w && n && east && s) || (nw && ne && se && sw)) {
        e.dir = dir_none;
        return;
    }
    // The passes can end where they began: in a one-cell corridor each pass turns the velocity
    // back, and an even number of turns aims it at the wall again, so the flyer would fly into
    // the wall (or the border) and stay there out of every block's reach. When the diagonal it
    // ended on is still closed, it takes the first open mirror of it (sideways, upside down,
    // straight back); with none open it stands and tries again on the next frame.
    auto open_diagonal = [&](int vx, int vy) {
        const bool side = vx < 0 ? w : east, upright = vy < 0 ? n : s;
        const bool corner = vx < 0 ? (vy < 0 ? nw : sw) : (vy < 0 ? ne : se);
        return !side && !upright && !corner;
    };
    if (e.vx == 0 || e.vy == 0 || open_diagonal(e.vx, e.vy)) return;
    const int mirrors[3][2] = {{-e.vx, e.vy}, {e.vx, -e.vy}, {-e.vx, -e.vy}};
    for (const auto& m : mirrors) {
        if (!open_diagonal(m[0], m[1])) continue;
        e.vx = m[0];
        e.vy = m[1];
        e.dir = m[0] < 0 ? (m[1] > 0 ? 0 : 1) : (m[1] < 0 ? 2 : 3);
        return;
    }
    e.dir = dir_none;
}

void step(Enemy& e, int pixels) {
    e.x += direction_dx[e.dir] * pixels;
    e.y += direction_dy[e.dir] * pixels;
}

void move_and_animate(Enemy& e) {
    const bool standing = e.dir == dir_none;
    switch (e.kind) {
    case enemy_walker:
        if (!standing) step(e, e.timer > 0 ? 2 : 1);
        e.frame = e.frame + 1 >= 3 ? 0 : e.frame + 1;
        bounce_counter(e.count, e.count_step, 0, 8);
        break;
    case enemy_roller:
        if (!standing) {
            step(e, 1);
            e.frame = ((e.frame + e.frame_step) % 8 + 8) % 8;
        }
        break;
    case enemy_flyer:
        if (!standing) {
            e.x += e.vx;
            e.y += e.vy;
        }
        bounce_counter(e.frame, e.frame_step, 0, 8);
        break;
    case enemy_gunner:
        if (e.timer > 0 && !standing) break;  // aiming: stands still, no animation
        if (!standing) step(e, 1);
        bounce_counter(e.count, e.count_step, 0, 11);
        break;
    case enemy_bouncer:
        if (e.timer > 0 && !standing) break;
        if (!standing) step(e, 2);
        bounce_counter(e.frame, e.frame_step, 0, 5);
        break;
    case enemy_runner:
        if (!standing) {
            step(e, 2);
            bounce_counter(e.frame, e.frame_step, 0, 5);
        }
        break;
    case enemy_bomber:
        if (!standing && e.timer == 0) {
            step(e, 1);
            bounce_counter(e.frame, e.frame_step, 0, 5);
        }
        break;
    }
}

// One frame of a flung or falling enemy; it lands as a fruit on an open cell.
void dying_flight(Enemy& e) {
    if (e.x + e.vx >= 16 && e.x + e.vx <= 288) {
        e.x += e.vx;
    } else {
        int old = e.vx;
        e.vx = -e.vx;
        e.x -= old;
    }
    e.y += e.vy;
    if (e.y > 199) e.y = -15;

    if (e.timer == 0) {
        if (e.vy <= 2 * std::abs(e.vx)) ++e.vy;
        if (e.vy > 2 * std::abs(e.vx) && e.x % cell_size == 0) {
            e.vx = 0;
            e.timer = 1;
        }
        e.frame = (e.frame + 1) % 4;
    } else if (e.timer == 1) {
        if (e.vy > 1) --e.vy;
        if (e.y % cell_size == 0 && e.y >= 16 && e.y <= 160) {
            if (e.count > 0) --e.count;
            if (e.count == 0 || random_below(3) == 0) {
                int col = e.x / cell_size, row = e.y / cell_size;
                if (e.x >= 0 && cell_inside(col, row) && cell_solid(col, row) == cell_open && !item_lies_at(col, row)) {
                    e.kind = enemy_none;
                    ItemSlot& s = item_slots[free_item_slot()];
                    s.col = col;
                    s.row = row;
                    s.kind = random_below(8) + item_fruit_first;
                    s.age = item_age_landed_fruit;
                    ++game.items_on_field;
                }
            }
        }
        e.frame = (e.frame + 1) % 8;
    }
}

// Finds an open cell in columns 1..18, rows 1..10 with neither a hidden item nor an item lying
// on it (slot `slot` is about to be replaced) by random draws; falls back to the first such
// cell in order after many failed draws. False when there is none.
bool pick_rain_cell(int slot, int* col, int* row) {
    for (int t = 0; t < 4000; ++t) {
        int c = random_below(18) + 1, r = random_below(10) + 1;
        Cell cell = cell_at(c, r);
        if (cell.solid == cell_open && cell.item == item_none && !item_lies_at(c, r, slot)) {
            *col = c;
            *row = r;
            return true;
        }
    }
    for (int r = inner_row_first; r <= inner_row_last; ++r)
        for (int c = inner_col_first; c <= inner_col_last; ++c) {
            Cell cell = cell_at(c, r);
            if (cell.solid == cell_open && cell.item == item_none && !item_lies_at(c, r, slot)) {
                *col = c;
                *row = r;
                return true;
            }
        }
    return false;
}

}  // namespace

bool place_marked_item(int slot, int kind) {
    reseed_random_from_clock();
    int col, row;
    if (!pick_rain_cell(slot, &col, &row)) return false;
    Cell* cell = cell_ptr(col, row);
    cell->solid = cell_open;
    cell->floor = 1;
    cell->item = 1;  // marked: no other placement takes this cell
    ItemSlot& s = item_slots[slot];
    s.col = col;
    s.row = row;
    s.kind = kind;
    s.age = 0;
    return true;
}

void update_enemies() {
    reseed_random_from_clock();
    for (int i = 0; i < enemy_slots; ++i) {
        Enemy& e = enemies[i];
        if (e.pending_kind > 0 && game.phase >= phase_lightning && on_cell(e)) appear(e);
        if (e.kind == enemy_none) continue;
        if (e.kind < 0) {
            dying_flight(e);
            continue;
        }
        if (game.phase < phase_lightning) continue;  // frozen, or the potion bonus
        if (e.kind > enemy_kind_count) continue;     // not a kind the game knows: it stays where it is
        if (!valid_dir(e.dir)) e.dir = dir_none;
        if (on_cell(e)) {
            if (e.kind == enemy_flyer) decide_flyer(e);
            else decide_walker(i);
        }
        move_and_animate(e);
        int p = player_at(e.x, e.y);
        if (p >= 0) kill_player(p);
    }
}

void kill_enemy(int i) {
    if (i < 0 || i >= enemy_slots || enemies[i].kind <= 0) return;  // only a live enemy dies
    Enemy& e = enemies[i];
    play_sound(sound_enemy_destroyed);
    e.kind = -e.kind;
    e.timer = 0;
    e.x = e.x / 4 * 4;
    e.pending_kind = 0;
    static const int fling[4] = {-4, -2, 2, 4};
    e.vx = fling[random_below(4)];
    e.vy = -12;
    e.count = 8;
    e.frame = 0;

    if (--game.enemies_left != 0) return;
    clock_running = 0;
    for (ItemSlot& s : item_slots) {
        if (s.kind >= item_letter_b && s.kind <= item_surprise) {
            s.kind = item_vanishing;
            s.age = 0;
        }
    }
    if (game.rain_kind == item_none) {
        game.phase = phase_last_enemy;
        return;
    }
    for (int slot = 0; slot <= 16; ++slot)
        if (!place_marked_item(slot, game.rain_kind)) break;
    game.phase = phase_rain;
}

int enemy_sprite(int i) {
    if (i < 0 || i >= enemy_slots) return -1;
    const Enemy& e = enemies[i];
    const int d = e.dir;
    const bool none = d == dir_none || !valid_dir(d);
    if (e.kind < 0 && e.kind >= -enemy_kind_count) {
        return sprite_enemy_dying - 1 - e.kind + 7 * (e.timer == 0 ? e.frame / 3 : e.frame / 2);
    }
    switch (e.kind) {
    case enemy_walker: return none ? sprite_walker + e.frame : sprite_walker + 3 * d + e.frame;
    case enemy_roller:
        if (none) return sprite_roller_horizontal;
        return ((d == dir_down || d == dir_up) ? sprite_roller_vertical : sprite_roller_horizontal) + e.frame;
    case enemy_flyer: return none ? sprite_flyer + e.frame / 3 : sprite_flyer + 3 * d + e.frame / 3;
    case enemy_gunner: return none ? sprite_gunner : sprite_gunner + 3 * d + (e.timer > 0 ? e.timer / 4 : 0);
    case enemy_bouncer:
        if (e.timer > 0 && !none) return sprite_bouncer_aiming + d;
        return none ? sprite_bouncer + e.frame / 2 : sprite_bouncer + 3 * d + e.frame / 2;
    case enemy_runner: return none ? sprite_runner + 1 : sprite_runner + 3 * d + e.frame / 2;
    case enemy_bomber:
        if (e.timer > 0 && !none) return sprite_bomber_aiming + d;
        return none ? sprite_bomber + 1 : sprite_bomber + 3 * d + e.frame / 2;
    }
    return -1;
}

// Vertical offset of a live enemy's picture: its bobbing count over the kind's divisor, less one.
static int enemy_draw_offset(const Enemy& e) {
    int divisor = e.kind == enemy_walker ? 3 : (e.kind == enemy_gunner ? 4 : 1);
    return e.count / divisor - 1;
}

void draw_enemies() {
    for (int i = 0; i < enemy_slots; ++i) {
        const Enemy& e = enemies[i];
        int sprite = enemy_sprite(i);
        if (sprite < 0 || sprite >= sprite_count) continue;
        if (e.kind < 0) {
            draw_sprite(sprite, e.x, e.y);
        } else if (game.phase == phase_lightning) {
            draw_sprite(sprite, e.x, e.y - random_below(2));  // shaking under the lightning
        } else {
            draw_sprite(sprite, e.x, e.y + enemy_draw_offset(e));
        }
    }
}

void lightning_random_draws() {
    reseed_random_from_clock();
    for (const Enemy& e : enemies) {
        if (e.kind <= 0) continue;
        for (int c = colour_lightning_first; c >= colour_lightning_last; c -= 2) {
            random_below(8);
            if (e.y <= 1) continue;
            int ys = 0;
            do {
                random_below(8);
                ys += c - 36;
            } while (e.y - 1 > ys && ys < screen_height);
        }
    }
    for (int i = 0; i < enemy_slots; ++i) {
        const int sprite = enemy_sprite(i);
        if (enemies[i].kind > 0 && sprite >= 0 && sprite < sprite_count) random_below(2);
    }
}

void draw_lightning() {
    if (game.phase != phase_lightning) return;
    reseed_random_from_clock();
    for (const Enemy& e : enemies) {
        if (e.kind <= 0) continue;
        for (int c = colour_lightning_first; c >= colour_lightning_last; c -= 2) {
            int r = random_below(8);
            if (e.y <= 1) continue;
            // Only the segments that start on the screen are drawn: the rest of a bolt to an
            // enemy far below is invisible, and walking it could take minutes or overflow.
            const bool visible = e.x > -16 && e.x < screen_width;
            int ys = 0;
            do {
                int next = random_below(8);
                if (visible) draw_line(e.x + 4 + r, ys, e.x + 4 + next, ys + 2 * c - 80, c);
                ys += c - 36;
                r = next;
            } while (e.y - 1 > ys && ys < screen_height);
        }
    }
}
