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

// A player takes an item only when standing exactly on the cell grid, with x and y whole multiples
// of cell_size.
bool stands_on(const Player& p, const ItemSlot& s) {
    return p.x % cell_size == 0 && p.y % cell_size == 0 && p.x / cell_size == s.col && p.y / cell_size == s.row &&
        p.x >= 0 && p.y >= 0;
}

// Goes through free_item_slot, so with every slot taken the last one is overwritten.
// items_on_field is left for the caller to count.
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
    // The shadow comes from the cell above only when that cell is solid; the floor below is
    // repainted only if it is open, which removes the gone block's shadow.
    const int x = col * cell_size, y = row * cell_size;
    draw_sprite(sprite_floor + cell_at(col, row).floor, x, y);
    Cell above = cell_at(col, row - 1);
    if (row > 0 && above.solid > 0) draw_sprite(sprite_shadow + above.solid, x, y);
    Cell below = cell_at(col, row + 1);
    if (row < world_rows - 1 && below.solid == cell_open) draw_sprite(sprite_floor + below.floor, x, y + cell_size);
}

// Blows up every block within four cells of (c, r), inside the border; hidden items come out.
void explode_bomb(int c, int r) {
    for (int col = inner_col_first; col <= inner_col_last; ++col) {
        for (int row = inner_row_first; row <= inner_row_last; ++row) {
            // A disc of radius 4 cells: (c + 4, r) gives 16 and is hit, (c + 3, r + 3) gives 18
            // and is spared.
            if ((col - c) * (col - c) + (row - r) * (row - r) > 16) continue;
            Cell* cell = cell_ptr(col, row);
            if (!cell || cell->solid != cell_block) continue;
            // Read before the cell is cleared. The debris and the hidden item take two slots on
            // the same cell, and only the item is counted on the field.
            int hidden = cell->item;
            cell->solid = cell_open;
            cell->item = item_none;
            repaint_opened_cell(col, row);
            put_item(col, row, item_debris, 0);
            if (hidden > 0) {
                // Starting at age 220, the item lies about 280 frames before it begins to vanish.
                put_item(col, row, hidden, item_age_bombed_block);
                ++game.items_on_field;
            }
        }
    }
}

void start_potion_bonus() {
    play_sound(sound_bonus);
    // Ends the stage's play: the enemies and their shots go, and every inner block becomes a
    // painted wall.
    clock_running = 0;
    game.phase = phase_potion_bonus;
    for (Enemy& e : enemies) {
        e.kind = enemy_none;
        e.pending_kind = enemy_none;
    }
    for (EnemyShot& s : enemy_shots) s.kind = shot_free;
    for (int col = inner_col_first; col <= inner_col_last; ++col) {
        for (int row = inner_row_first; row <= inner_row_last; ++row) {
            Cell* cell = cell_ptr(col, row);
            if (!cell || cell->solid != cell_block) continue;
            draw_sprite(sprite_floor + cell->floor, col * cell_size, row * cell_size);
            draw_sprite(sprite_wall, col * cell_size, row * cell_size);
            cell->solid = cell_wall;
            cell->floor = 1;
        }
    }
    const int kind = random_below(8) + item_treasure_first;
    // Clears point numbers and effects too; items_on_field is then set from the number of items
    // actually placed.
    std::memset(item_slots, 0, sizeof(item_slots));
    int placed = 0;
    while (placed < 23 && place_marked_item(placed, kind)) ++placed;
    game.items_on_field = placed;
    // The bonus clock gives 15 seconds with two players and 20 with one.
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
    // The slot turns into a point number whose value shows the points given: 500 for player 0 and
    // 10500 for player 1. becomes = v + points - 500 therefore shows points, so a 300-point fruit
    // taken by player 1 becomes 10300, drawn as 300 in player 2's colour.
    const int v = 500 + item_points_player2 * i;
    int points = 0;
    int becomes = -1;  // new kind of the slot, -1 unchanged
    const int kind = s.kind;
    // Letter kind k fills position k - 1 with the same letter of "BONUS". Once all five are in, a
    // life is given and the letters reset to 'h', so they can be collected again.
    if (kind >= item_letter_b && kind <= item_letter_s) {
        play_sound(sound_letter);
        p.letters[kind - 1] = "BONUS"[kind - 1];
        if (std::strncmp(p.letters, "BONUS", 5) == 0) {
            ++p.lives;
            std::snprintf(p.letters, sizeof(p.letters), "%s", "hhhhh");
            play_sound(sound_extra_life);
        }
        becomes = v - 400;
        points = 100;
    } else if (kind >= item_fruit_first && kind <= item_last) {
        play_sound(sound_treasure);
        // Fruit values cycle every eight kinds from 100 to 800: offset 9 from item_fruit_first
        // gives 200.
        points = (kind - item_fruit_first) % 8 * 100 + 100;
        becomes = v + points - 500;
    } else {
        switch (kind) {
        case item_shield:
            play_sound(sound_bonus);
            p.timer = timer_shield;
            becomes = v;
            points = 500;
            break;
        case item_speed:
            play_sound(sound_bonus);
            p.speed = 4;
            becomes = v;
            points = 500;
            break;
        case item_killer:
            game.phase = phase_killer;
            clock_running = 0;
            becomes = v;
            points = 500;
            break;
        case item_lightning:
            game.phase = phase_lightning;
            clock_running = 0;
            becomes = v;
            points = 500;
            break;
        case item_freeze:
            play_sound(sound_freeze);
            game.phase = phase_freeze;
            becomes = v;
            points = 500;
            break;
        case item_life:
            play_sound(sound_extra_life);
            ++p.lives;
            becomes = v + 500;
            points = 1000;
            break;
        case item_skip:
            play_sound(sound_bonus);
            // Ends the stage at the end of this frame; it gives no points and leaves the slot's
            // kind unchanged.
            game.phase = phase_stage_over;
            break;
        case item_bomb:
            explode_bomb(s.col, s.row);
            becomes = v - 400;
            points = 100;
            break;
        // Returns at once: the bonus has wiped the slots and set items_on_field, so the usual
        // score and decrement below must not run.
        case item_potion: start_potion_bonus(); return false;
        case item_rain:
            play_sound(sound_bonus);
            game.rain_kind = random_below(16) + item_fruit_first;
            becomes = v;
            points = 500;
            break;
        case item_points9000:
            play_sound(sound_treasure);
            becomes = v + 8500;
            points = 9000;
            break;
        case item_surprise: {
            reseed_random_from_clock();
            switch (random_below(4)) {
            case 0:
                play_sound(sound_treasure);
                points = 5000;
                break;
            case 1:
                play_sound(sound_bonus);
                p.speed = 1;
                points = 100;
                break;
            case 2:
                play_sound(sound_extra_life);
                ++p.lives;
                points = 500;
                break;
            default: {
                play_sound(sound_bonus);
                static const int turn_into[5] = {enemy_walker, enemy_roller, enemy_bomber, enemy_gunner, enemy_runner};
                const int k = turn_into[random_below(5)];
                // Only living enemies (kind above 0) take the new kind, and they take it as
                // pending_kind.
                for (Enemy& e : enemies)
                    if (e.kind > 0) e.pending_kind = k;
                points = 500;
                break;
            }
            }
            becomes = v + points - 500;
            break;
        }
        default: break;  // effects, point numbers, freed slots: nothing to take
        }
    }
    if (becomes >= 0) {
        s.kind = becomes;
        // The age is reset, so the point number starts rising from the cell and lasts
        // item_points_frames.
        s.age = 0;
    }
    // No points during the potion bonus; show_potion_result adds its own.
    if (game.mode != mode_potion) p.score += points;
    check_extra_life(i);
    --game.items_on_field;
    return true;
}

// Draws a text so that it ends at x = right.
void draw_text_right(const char* text, int right, int y, int colour) {
    // Assumes glyphs 8 pixels wide: "12345" ending at 128 starts at x 88.
    draw_text(text, right - 8 * static_cast<int>(std::strlen(text)), y, colour);
}

void show_potion_result() {
    // Seconds left times 10000: 7 seconds gives 70000 for perfect and 35000 for half.
    const int t = stage_time;
    const int perfect = t * 10000;
    const int half = perfect >> 1;
    clock_running = 0;
    const int c = game.area_colour;
    char text[32];
    draw_objects();
    draw_text("POTION BONUS", 112, 50, c);
    draw_line(110, 59, 208, 59, c);
    // A single player always gets the perfect bonus.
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
            // Two players are graded by share: 12 items give 50 and a perfect bonus, 11 give 45
            // and half, 0 gives none.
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
    // Extra lives are checked only after every share has been added.
    for (int i = 0; i < game.player_count && i < max_players; ++i) check_extra_life(i);
    // Hold the result as long as the time-out's "NO BONUS!": the stage's closing pictures
    // redraw the whole playfield right after this frame.
    present_game_frame(200);
    // Set after the hold, so the stage's closing steps find the result already shown.
    game.phase = phase_potion_over;
}

}  // namespace

// Counts only real items (kinds 1..item_last), not effects or point numbers. `except` lets a
// caller skip its own slot.
bool item_lies_at(int col, int row, int except) {
    for (int i = 0; i < item_slot_count; ++i) {
        const ItemSlot& s = item_slots[i];
        if (i != except && s.kind >= 1 && s.kind <= item_last && s.col == col && s.row == row) return true;
    }
    return false;
}

// Integer percentage of 24 items: 6 gives 25 and 24 gives 100.
int potion_share(int bonus_items) { return bonus_items * 100 / 24; }

// Each slot in turn is aged, expired, ended if it is a finished effect, then offered to the
// players. An item expires at age 501 and vanishes over the next 12 updates. Debris and clouds end
// without touching items_on_field.
void update_items() {
    for (ItemSlot& s : item_slots) {
        if (s.kind <= 0) continue;
        if (++s.age > item_lifetime) {
            s.kind = item_vanishing;
            s.age = 0;
        }
        if (s.kind == item_vanishing && s.age >= 12) {
            s.kind = 0;
            --game.items_on_field;
        } else if ((s.kind == item_debris && s.age >= 9) || (s.kind == item_cloud && s.age >= 12)) {
            s.kind = 0;
        } else if (s.kind >= item_points && s.age >= item_points_frames) {
            s.kind = 0;
            --game.items_on_field;
        }
        for (int i = 0; i < game.player_count && i < max_players; ++i) {
            const Player& p = players[i];
            if (p.state != player_playing || !stands_on(p, s)) continue;
            // A potion rebuilt every slot, so the loop must stop here.
            if (!take_item(s, i)) return;
        }
    }
}

// During the bonus, items neither age nor give points; each one taken adds to the player's
// bonus_items.
void update_potion_bonus() {
    for (ItemSlot& s : item_slots) {
        if (s.kind <= 0) continue;
        for (int i = 0; i < game.player_count && i < max_players; ++i) {
            // The kind is tested again because player 0, tested first, may already have cleared
            // this slot.
            if (s.kind <= 0 || !stands_on(players[i], s)) continue;
            play_sound(sound_treasure);
            ++players[i].bonus_items;
            s = ItemSlot{};
            // The last item taken shows the result at once.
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
        if (s.kind <= item_last) {
            draw_sprite(sprite_items + s.kind, x, y);
        } else if (s.kind == item_cloud) {
            // Cloud and vanishing frames run age / 4 (pictures 0..2 over 12 frames), and debris
            // runs age / 3 over 9 frames.
            draw_sprite(sprite_cloud + s.age / 4, x, y);
        } else if (s.kind == item_vanishing) {
            draw_sprite(sprite_vanishing + s.age / 4, x, y);
        } else if (s.kind == item_debris) {
            draw_sprite(sprite_debris + s.age / 3, x, y);
        } else if (s.kind >= item_points) {
            // A point number rises one pixel per frame up to 6 and then holds: at age 10 it is
            // drawn 6 pixels up.
            const int rise = s.age < 6 ? s.age : 6;
            const bool second = s.kind > item_points_player2;
            draw_number(second ? s.kind - item_points_player2 : s.kind, x, y - rise,
                        second ? colour_points2 : colour_points1);
        }
    }
}
