// Blocks: the push (break or slide) and sliding blocks crushing what lies in their way.
#include "audio/audio.h"
#include "game/actors.h"
#include "game/game.h"
#include "game/random.h"
#include "gfx/gfx.h"

// Repaints, within the current frame, a cell that a block has just left (the playfield of this
// frame was drawn before the players moved): its floor, the shadow of the cell above, and the
// floor of the cell below, which loses the block's shadow.
static void repaint_vacated_cell(int col, int row, const Cell& cell) {
    // The cell's pixel origin, used for this cell and, shifted down by one cell, for the cell
    // below.
    const int x = cell_size * col;
    const int y = cell_size * row;
    draw_sprite(sprite_floor + cell.floor, x, y);
    if (cell_inside(col, row - 1)) {
        const Cell above = cell_at(col, row - 1);
        // A solid cell above casts its shadow onto this cell; the shadow sprite is picked by that
        // cell's solid kind.
        if (above.solid > 0) draw_sprite(sprite_shadow + above.solid, x, y);
    }
    if (cell_inside(col, row + 1)) {
        const Cell below = cell_at(col, row + 1);
        // Only an open cell below is repainted, which covers the block's shadow with that cell's
        // floor; a solid cell below keeps its tile.
        if (below.solid == cell_open) draw_sprite(sprite_floor + below.floor, x, y + cell_size);
    }
}

void push_block(int p) {
    if (p < 0 || p >= max_players) return;
    Player& pl = players[p];
    if (pl.dir < 0 || pl.dir > 3) return;
    // The cell in front is the player's own cell plus one step in the facing direction. For
    // example, a player in cell (5,3) facing a direction with dx 1 and dy 0 pushes the block in
    // (6,3), and (7,3) is the cell behind it.
    const int fc = pl.x / cell_size + direction_dx[pl.dir];
    const int fr = pl.y / cell_size + direction_dy[pl.dir];
    Cell* b = cell_ptr(fc, fr);
    // Nothing happens unless the cell in front exists and holds a block.
    if (!b || b->solid != cell_block) return;
    const int nc = fc + direction_dx[pl.dir];
    const int nr = fr + direction_dy[pl.dir];

    // Any cell behind the block that is not open makes the block break instead of slide.
    if (cell_solid(nc, nr) != cell_open) {
        // Something solid behind the block: it breaks.
        play_sound(sound_block_breaks);
        // The hidden item is read before the cell is cleared, because clearing sets it to
        // item_none.
        const int item = b->item;
        b->solid = cell_open;
        b->item = item_none;
        repaint_vacated_cell(fc, fr, *b);
        // A hidden item drops only up to phase_play. One draw in five (random_int() % 5 == 0)
        // loses it, and demo mode never drops a potion. The slot is taken even when the kind ends
        // as none, but only a positive kind counts in items_on_field.
        if (item > 0 && game.phase <= phase_play) {
            ItemSlot& slot = item_slots[free_item_slot()];
            slot.col = fc;
            slot.row = fr;
            slot.kind = item;
            slot.age = item_age_broken_block;
            if (random_int() % 5 == 0) slot.kind = item_none;
            if (game.mode == mode_demo && slot.kind == item_potion) slot.kind = item_none;
            if (slot.kind > 0) game.items_on_field += 1;
        }
        // Debris takes its own slot on the same cell, even when an item dropped there.
        ItemSlot& debris = item_slots[free_item_slot()];
        debris.kind = item_debris;
        debris.age = 0;
        debris.col = fc;
        debris.row = fr;
        // Only normal mode scores, but check_extra_life runs in every mode.
        if (game.mode == mode_normal) pl.score += 10;
        check_extra_life(p);
        return;
    }

    // Open space behind it: the block starts to slide, if a slot is free.
    for (SlidingBlock& s : sliding_blocks) {
        if (s.col != -1) continue;
        s.col = fc;
        s.row = fr;
        s.dx = direction_dx[pl.dir];
        s.dy = direction_dy[pl.dir];
        s.pusher = p;
        // A slide starts at 200 points, which hit_at doubles for each enemy it crushes.
        s.points = 200;
        s.item = b->item;
        // The grid cell still holds the block; only its picture is replaced, and draw_objects
        // draws the sliding block over it.
        repaint_vacated_cell(fc, fr, *b);
        play_sound(sound_block_slides);
        return;
    }
}

// Crushes enemies, stops shots and runs over players at the pixel position (bx, by).
static void hit_at(SlidingBlock& s, int c, int r, int bx, int by, bool ahead) {
    for (int i = 0; i < enemy_slots; ++i) {
        Enemy& e = enemies[i];
        if (e.kind <= 0) continue;
        // A direction outside 0..4 counts as dir_none.
        const int d = e.dir >= 0 && e.dir <= 4 ? e.dir : dir_none;
        // The test uses where the enemy will be after one more step, not where it stands now.
        const int ex = e.x + direction_dx[d];
        const int ey = e.y + direction_dy[d];
        // The box half-width is 15 for the cell ahead of the block, otherwise 16, or 18 for a
        // flyer. For example, with m 16 and ex 48, any bx from 33 to 63 hits.
        const int m = ahead ? 15 : (e.kind == enemy_flyer ? 18 : 16);
        if (!(ex - m < bx && bx < ex + m && ey - m < by && by < ey + m)) continue;
        // A pusher index out of range scores for player 0.
        const int pusher = s.pusher >= 0 && s.pusher < max_players ? s.pusher : 0;
        if (game.mode == mode_normal) players[pusher].score += s.points;
        check_extra_life(pusher);
        for (ItemSlot& slot : item_slots) {
            if (slot.kind != item_none) continue;
            // The kind encodes both the pusher and the points shown. If no slot is empty, no
            // points item appears, but the score is still added.
            slot.kind = pusher * item_points_player2 + s.points;
            slot.age = 0;
            slot.col = c;
            slot.row = r;
            break;
        }
        kill_enemy(i);
        // The points double after each crush and are capped: 200, 400, 800, 1600, 3200, 6400,
        // 6400.
        s.points = s.points * 2 > 6400 ? 6400 : s.points * 2;
    }
    for (EnemyShot& shot : enemy_shots) {
        if (shot.kind < shot_fast || shot.kind > shot_exploding) continue;
        const int ddx = shot.x - bx;
        const int ddy = shot.y - by;
        // A shot is stopped when it lies within 11 pixels on both axes.
        if (ddx < -11 || ddx > 11 || ddy < -11 || ddy > 11) continue;
        if (shot.kind == shot_bouncing) {
            shot.kind = shot_free;
        } else if (shot.kind == shot_exploding) {
            shot.kind = shot_exploding_burst;
            shot.frame = 0;
            play_sound(sound_shot_explodes);
        } else {
            shot.kind = shot_fast_burst;
            shot.frame = 0;
        }
    }
    const int hit = player_at(bx, by);
    // Any player at the position is run over, the pusher included.
    if (hit >= 0) kill_player(hit);
}

void update_sliding_blocks() {
    for (SlidingBlock& s : sliding_blocks) {
        if (s.col < 0) continue;
        const int c = s.col;
        const int r = s.row;
        // Whether the cell ahead is open is read before the hit tests run.
        const bool ahead_open = cell_solid(c + s.dx, r + s.dy) == cell_open;
        // The block's own cell (k 0) and the cell ahead (k 1, with the narrower margin) are both
        // tested.
        for (int k = 0; k < 2; ++k) hit_at(s, c, r, cell_size * (c + k * s.dx), cell_size * (r + k * s.dy), k == 1);
        Cell* here = cell_ptr(c, r);
        Cell* next = cell_ptr(c + s.dx, r + s.dy);
        // The block moves a whole cell per call, carrying its item into the new cell.
        if (ahead_open && here && next) {
            here->solid = cell_open;
            here->item = item_none;
            s.col = c + s.dx;
            s.row = r + s.dy;
            next->solid = cell_block;
            next->item = static_cast<int8_t>(s.item);
        } else {
            // Once stopped, the block is drawn into the frame and any item lying on its cell is
            // removed. Setting col to -1 frees the slot, and the grid cell keeps the block.
            draw_sprite(sprite_block, cell_size * c, cell_size * r);
            for (ItemSlot& slot : item_slots)
                if (slot.kind > 0 && slot.col == c && slot.row == r) slot.kind = item_none;
            s.col = -1;
        }
    }
}
