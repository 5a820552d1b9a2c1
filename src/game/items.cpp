// Items and bonuses: ageing, pick-up and effects, the bomb, the potion bonus and item drawing.
#include <cstdio>
#include <cstring>

#include "audio/audio.h"
#include "game/actors.h"
#include "game/game.h"
#include "game/game_state.h"
#include "game/random.h"
#include "gfx/gfx.h"
#include "shell/shell.h"

namespace {

constexpr int kind_cloud = 97;
constexpr int kind_vanishing = 98;
constexpr int kind_debris = 99;
constexpr int kind_points = 100;

bool stands_on(const Player& p, const ItemSlot& s) {
    return p.x % cell_size == 0 && p.y % cell_size == 0 && p.x / cell_size == s.col &&
           p.y / cell_size == s.row && p.x >= 0 && p.y >= 0;
}

void put_item(int col, int row, int kind, int age) {
    ItemSlot& s = item_slots[free_item_slot()];
    s.col = col;
    s.row = row;
    s.kind = kind;
    s.age = age;
}

// Repaints a cell whose block has just gone: its floor, the shadow falling on it from above, and
// the floor below (the block's own shadow is gone).
void repaint_opened_cell(int col, int row) {
    const int x = col * cell_size, y = row * cell_size;
    draw_sprite(236 + cell_at(col, row).floor, x, y);
    Cell above = cell_at(col, row - 1);
    if (row > 0 && above.solid > 0) draw_sprite(232 + above.solid, x, y);
    Cell below = cell_at(col, row + 1);
    if (row < grid_rows - 1 && below.solid == 0) draw_sprite(236 + below.floor, x, y + cell_size);
}

// Blows up every block within four cells of (c, r), inside the border; hidden items come out.
void explode_bomb(int c, int r) {
    for (int col = 1; col <= 18; ++col) {
        for (int row = 1; row <= 10; ++row) {
            if ((col - c) * (col - c) + (row - r) * (row - r) > 16) continue;
            Cell* cell = cell_ptr(col, row);
            if (!cell || cell->solid != 2) continue;
            int hidden = cell->item;
            cell->solid = 0;
            cell->item = 0;
            repaint_opened_cell(col, row);
            put_item(col, row, kind_debris, 0);
            if (hidden > 0) {
                put_item(col, row, hidden, 220);
                ++game.items_on_field;
            }
        }
    }
}

void start_potion_bonus() {
    play_sound(9);
    clock_running = 0;
    game.phase = -501;
    for (Enemy& e : enemies) {
        e.kind = 0;
        e.pending_kind = 0;
    }
    for (EnemyShot& s : enemy_shots) s.kind = 0;
    for (int col = 1; col <= 18; ++col) {
        for (int row = 1; row <= 10; ++row) {
            Cell* cell = cell_ptr(col, row);
            if (!cell || cell->solid != 2) continue;
            draw_sprite(236 + cell->floor, col * cell_size, row * cell_size);
            draw_sprite(235, col * cell_size, row * cell_size);
            cell->solid = 1;
            cell->floor = 1;
        }
    }
    const int kind = random_below(8) + 26;
    std::memset(item_slots, 0, sizeof(item_slots));
    int placed = 0;
    while (placed < 23 && place_marked_item(placed, kind)) ++placed;
    game.items_on_field = placed;
    stage_time = game.player_count == 2 ? 15 : 20;
    for (Player& p : players) p.bonus_items = 0;
    // A demonstration game stays one: the computer keeps playing through the bonus.
    if (game.mode != mode_demo) game.mode = mode_potion;
    clock_running = 1;
}

// Applies the effect of slot s taken by player i. Returns false when the pick-up ends the
// frame's item handling at once (the potion).
bool take_item(ItemSlot& s, int i) {
    Player& p = players[i];
    const int v = 500 + 10000 * i;
    int points = 0;
    int becomes = -1;  // new kind of the slot, -1 unchanged
    const int kind = s.kind;
    if (kind >= 1 && kind <= 5) {
        play_sound(10);
        p.letters[kind - 1] = "BONUS"[kind - 1];
        if (std::strncmp(p.letters, "BONUS", 5) == 0) {
            ++p.lives;
            std::snprintf(p.letters, sizeof(p.letters), "%s", "hhhhh");
            play_sound(7);
        }
        becomes = v - 400;
        points = 100;
    } else if (kind >= 18 && kind <= 33) {
        play_sound(8);
        points = (kind - 18) % 8 * 100 + 100;
        becomes = v + points - 500;
    } else {
        switch (kind) {
        case 6:
            play_sound(9);
            p.timer = -600;
            becomes = v;
            points = 500;
            break;
        case 7:
            play_sound(9);
            p.speed = 4;
            becomes = v;
            points = 500;
            break;
        case 8:
            game.phase = -1;
            clock_running = 0;
            becomes = v;
            points = 500;
            break;
        case 9:
            game.phase = -2;
            clock_running = 0;
            becomes = v;
            points = 500;
            break;
        case 10:
            play_sound(3);
            game.phase = -500;
            becomes = v;
            points = 500;
            break;
        case 11:
            play_sound(7);
            ++p.lives;
            becomes = v + 500;
            points = 1000;
            break;
        case 12:
            play_sound(9);
            game.phase = 500;
            break;
        case 13:
            explode_bomb(s.col, s.row);
            becomes = v - 400;
            points = 100;
            break;
        case 14:
            start_potion_bonus();
            return false;
        case 15:
            play_sound(9);
            game.rain_kind = random_below(16) + 18;
            becomes = v;
            points = 500;
            break;
        case 16:
            play_sound(8);
            becomes = v + 8500;
            points = 9000;
            break;
        case 17: {
            reseed_random_from_clock();
            switch (random_below(4)) {
            case 0:
                play_sound(8);
                points = 5000;
                break;
            case 1:
                play_sound(9);
                p.speed = 1;
                points = 100;
                break;
            case 2:
                play_sound(7);
                ++p.lives;
                points = 500;
                break;
            default: {
                play_sound(9);
                static const int turn_into[5] = {1, 2, 7, 4, 6};
                const int k = turn_into[random_below(5)];
                for (Enemy& e : enemies)
                    if (e.kind > 0) e.pending_kind = k;
                points = 500;
                break;
            }
            }
            becomes = v + points - 500;
            break;
        }
        default:
            break;  // effects, point numbers, freed slots: nothing to take
        }
    }
    if (becomes >= 0) {
        s.kind = becomes;
        s.age = 0;
    }
    if (game.mode != mode_potion) p.score += points;
    check_extra_life(i);
    --game.items_on_field;
    return true;
}

// Draws a text so that it ends at x = right.
void draw_text_right(const char* text, int right, int y, int colour) {
    draw_text(text, right - 8 * static_cast<int>(std::strlen(text)), y, colour);
}

void show_potion_result() {
    const int t = stage_time.load();
    const int perfect = t * 10000;
    const int half = perfect >> 1;
    clock_running = 0;
    const int c = game.area_colour;
    char text[32];
    draw_objects();
    draw_text("POTION BONUS", 112, 50, c);
    draw_line(110, 59, 208, 59, c);
    if (game.player_count != 2) {
        draw_text("PERFECT!", 128, 80, c);
        std::snprintf(text, sizeof(text), "%i PTS", perfect);
        draw_text(text, 124, 96, c);
        players[0].score += perfect;
    } else {
        for (int i = 0; i < 2; ++i) {
            Player& p = players[i];
            if (p.state != player_playing) continue;
            const int e = 76 + 96 * i;
            std::snprintf(text, sizeof(text), "PLAYER%i", i + 1);
            draw_text(text, e + 4, 72, c);
            const int share = potion_share(p.bonus_items);
            std::snprintf(text, sizeof(text), "%i", share);
            draw_text_right(text, e + 52, 80, c);
            if (share == 0) {
                draw_text("NO BONUS", e + 4, 88, c);
                draw_text("  0 PTS  ", e, 100, c);
            } else if (share < 50) {
                draw_text("HALF BONUS", e - 4, 88, c);
                std::snprintf(text, sizeof(text), "%i PTS", half);
                draw_text(text, e, 100, c);
                p.score += half;
            } else {
                draw_text("PERFECT!", e + 4, 88, c);
                std::snprintf(text, sizeof(text), "%i PTS", perfect);
                draw_text(text, e, 100, c);
                p.score += perfect;
            }
        }
    }
    draw_line(110, 115, 208, 115, c);
    for (int i = 0; i < game.player_count && i < max_players; ++i) check_extra_life(i);
    // Hold the result as long as the time-out's "NO BONUS!": the stage's closing pictures
    // redraw the whole playfield right after this frame.
    present_frame(200);
    game.phase = 501;
}

}  // namespace

int potion_share(int bonus_items) { return bonus_items * 100 / 24; }

void update_items() {
    for (ItemSlot& s : item_slots) {
        if (s.kind <= 0) continue;
        if (++s.age > 500) {
            s.kind = kind_vanishing;
            s.age = 0;
        }
        if (s.kind == kind_vanishing && s.age >= 12) {
            s.kind = 0;
            --game.items_on_field;
        } else if ((s.kind == kind_debris && s.age >= 9) || (s.kind == kind_cloud && s.age >= 12)) {
            s.kind = 0;
        } else if (s.kind >= kind_points && s.age >= 40) {
            s.kind = 0;
            --game.items_on_field;
        }
        for (int i = 0; i < game.player_count && i < max_players; ++i) {
            const Player& p = players[i];
            if (p.state != player_playing || !stands_on(p, s)) continue;
            if (!take_item(s, i)) return;
        }
    }
}

void update_potion_bonus() {
    for (ItemSlot& s : item_slots) {
        if (s.kind <= 0) continue;
        for (int i = 0; i < game.player_count && i < max_players; ++i) {
            if (s.kind <= 0 || !stands_on(players[i], s)) continue;
            play_sound(8);
            ++players[i].bonus_items;
            s = ItemSlot{};
            if (--game.items_on_field == 0) {
                show_potion_result();
                return;
            }
        }
    }
}

void draw_items() {
    for (const ItemSlot& s : item_slots) {
        const int x = s.col * cell_size, y = s.row * cell_size;
        if (s.kind <= 0) continue;
        if (s.kind <= 33) {
            draw_sprite(189 + s.kind, x, y);
        } else if (s.kind == kind_cloud) {
            draw_sprite(223 + s.age / 4, x, y);
        } else if (s.kind == kind_vanishing) {
            draw_sprite(187 + s.age / 4, x, y);
        } else if (s.kind == kind_debris) {
            draw_sprite(230 + s.age / 3, x, y);
        } else if (s.kind >= kind_points) {
            const int rise = s.age < 6 ? s.age : 6;
            const bool second = s.kind > 10000;
            draw_number(second ? s.kind - 10000 : s.kind, x, y - rise, second ? 44 : 12);
        }
    }
}
