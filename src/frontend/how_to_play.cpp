// HOW TO PLAY: two pages drawn with the game's own sprites, a push played out, the items, the keys as set.
#include "frontend/options.h"

#include "audio/audio.h"
#include "frontend/frontend.h"
#include "gfx/gfx.h"
#include "shell/controllers.h"
#include "shell/settings.h"
#include "shell/shell.h"
#include "world/world_file.h"

#include <SDL.h>

#include <cstdio>
#include <cstring>

namespace {

// The little stage of the first page: a corridor of 16 cells between walls, from x 32.
constexpr int cell_px = cell_size;
constexpr int scene_x = 32;
constexpr int scene_y = 16;  // the wall row above the corridor
constexpr int scene_cols = 16;
constexpr int corridor_y = scene_y + cell_px;

// One pass of the push, in game frames (two frame slots each).
constexpr int push_at = 20;   // the hero leans on the block
constexpr int slide_at = 24;  // the block starts to slide from cell 2
constexpr int block_start_col = 2;
constexpr int block_end_col = 14;  // it stops against the wall
constexpr int scene_frames = 110;  // then it all starts again

struct SceneEnemy {
    int col;
    int kind;  // walker or flyer: their dying and fruit pictures follow the kind
    int points;
};
const SceneEnemy scene_enemies[2] = {{6, enemy_walker, 200}, {10, enemy_flyer, 400}};

int block_col(int t) {
    if (t < slide_at) return block_start_col;
    const int col = block_start_col + (t - slide_at);
    return col < block_end_col ? col : block_end_col;
}

// The frame the block reaches an enemy's cell.
int hit_time(const SceneEnemy& e) { return slide_at + (e.col - block_start_col); }

void draw_scene(int frame) {
    const int t = (frame / 2) % scene_frames;
    for (int col = 0; col < scene_cols; ++col) {
        const int x = scene_x + cell_px * col;
        const bool wall_here = col == 0 || col == scene_cols - 1;
        draw_sprite(sprite_floor + 1, x, scene_y);
        draw_sprite(sprite_wall, x, scene_y);
        draw_sprite(sprite_floor + 1 + (col % 3 == 1), x, corridor_y);
        if (wall_here) draw_sprite(sprite_wall, x, corridor_y);
        else draw_sprite(sprite_shadow + 1, x, corridor_y);  // the wall above casts its shadow
        draw_sprite(sprite_floor + 1, x, corridor_y + cell_px);
        draw_sprite(sprite_wall, x, corridor_y + cell_px);
    }
    // The hero, facing right, leans on the block and pushes it.
    int pose = 0;
    if (t >= push_at && t < push_at + 2) pose = 1;
    else if (t >= push_at + 2 && t < push_at + 6) pose = 3;
    else if (t >= push_at + 6 && t < push_at + 8) pose = 1;
    draw_sprite(sprite_player1 + 4 * 3 + pose, scene_x + cell_px, corridor_y);
    // The enemies walk in place until the block reaches them, fly up, and land as fruit.
    for (const SceneEnemy& e : scene_enemies) {
        const int x = scene_x + cell_px * e.col;
        const int hit = hit_time(e);
        if (t < hit) {
            const int sprite =
                e.kind == enemy_walker ? sprite_walker + 3 * 1 + (t / 2) % 3 : sprite_flyer + 3 * 1 + (t % 9) / 3;
            draw_sprite(sprite, x, corridor_y);
            continue;
        }
        const int k = t - hit;
        if (k < 14) {
            // Flung up at 7 pixels a frame, falling back under gravity.
            const int y = corridor_y - 7 * k + k * (k - 1) / 2;
            draw_sprite(sprite_enemy_dying + e.kind - enemy_walker + 7 * ((k / 3) % 2), x, y);
        } else {
            draw_sprite(sprite_items + item_fruit_first + e.kind - enemy_walker, x, corridor_y);
        }
        if (k < 40) draw_number(e.points, x, corridor_y - (k < 6 ? k : 6), colour_points1);
    }
    const int col = block_col(t);
    draw_sprite(sprite_block, scene_x + cell_px * col, corridor_y);
}

void draw_heading(const char* text, int page) {
    draw_text(text, centred_text_x(text), 3, colour_wave);
    char number[8];
    std::snprintf(number, sizeof number, "%d/%d", page + 1, how_to_play_pages);
    draw_text(number, 288, 3, colour_white);
}

void draw_centred(const char* text, int y, int colour) { draw_text(text, centred_text_x(text), y, colour); }

// One player's keys as set now: a heading, then action and key, one a line.
void draw_player_keys(int player, int x, int y) {
    char text[48];
    std::snprintf(text, sizeof text, "PLAYER %d", player + 1);
    const int colour = colour_player1 + colour_player_step * player;
    draw_text(text, x, y, colour);
    const int actions[6] = {binding_up, binding_down, binding_left, binding_right, binding_action, binding_pause};
    for (int i = 0; i < 6; ++i) {
        char name[32];
        key_display_name(player_keys[player][actions[i]], name, sizeof name);
        if (player == 0 && actions[i] == binding_action && two_player_push_key(player_keys) != player_keys[0][0]) {
            char shorter[16];
            std::snprintf(shorter, sizeof shorter, "%.9s", name);
            std::snprintf(name, sizeof name, "%s/TAB", shorter);
        }
        std::snprintf(text, sizeof text, "%-6s%.13s", key_action_name(actions[i]), name);
        draw_text(text, x, y + 10 + 9 * i, colour_white);
    }
}

// Player 1 on the touch controls of the browser page, once they have been used.
void draw_touch_controls(int x, int y) {
    draw_text("PLAYER 1: TOUCH", x, y, colour_player1);
    const char* const lines[4] = {"MOVE  SLIDE ON PAD", "PUSH  PUSH BUTTON", "PAUSE PAUSE BUTTON", "BACK  BACK BUTTON"};
    for (int i = 0; i < 4; ++i) draw_text(lines[i], x, y + 10 + 9 * i, colour_white);
}

void draw_goal_page(int frame) {
    draw_heading("rr HOW TO PLAY ss", 0);
    draw_scene(frame);
    draw_centred("PUSH A BLOCK: IT SLIDES AND CRUSHES", 69, colour_white);
    draw_centred("EVERY ENEMY IN ITS WAY.", 78, colour_white);
    draw_centred("CLEAR THE STAGE BEFORE TIME RUNS OUT.", 87, colour_white);
    draw_centred("AN ENEMY'S TOUCH COSTS A LIFE.", 96, colour_white);
    const bool touch = touch_controls_used();
    if (touch) draw_touch_controls(4, 108);
    else draw_player_keys(0, 4, 108);
    draw_player_keys(1, 164, 108);
    if (!touch && two_player_push_key(player_keys) != player_keys[0][0])
        draw_centred("PLAYER 1 PUSHES WITH TAB WHEN TWO PLAY", 178, colour_table_heading);
}

// What the rules mean for a player, a heading and its lines.
struct RuleLine {
    bool heading;
    const char* text;
};
const RuleLine rule_lines[] = {
    {true, "BLOCKS"},
    {false, "A PUSHED BLOCK SLIDES UNTIL IT MEETS"},
    {false, "SOMETHING, CRUSHING ENEMIES ON ITS WAY."},
    {false, "A BLOCK PUSHED AGAINST SOMETHING BREAKS"},
    {false, "AND MAY SHOW AN ITEM HIDDEN INSIDE."},
    {true, "ITEMS"},
    {false, "WALK ONTO AN ITEM TO TAKE IT. CRUSHED"},
    {false, "ENEMIES FALL AS FRUIT: TAKE THAT TOO."},
    {false, "COLLECT B O N U S FOR AN EXTRA LIFE."},
    {true, "THE CLOCK"},
    {false, "HURRY UP!! AT 15 SECONDS. AT 0 A CHASER"},
    {false, "COMES FOR EACH PLAYER: ITS TOUCH KILLS."},
    {true, "LIVES"},
    {false, "A LIFE LOST STARTS THE STAGE AGAIN WITH"},
    {false, "ITS ENEMIES AND ITEMS BACK (WHEN TWO"},
    {false, "PLAY: ONCE BOTH ARE DOWN). EXTRA LIVES"},
    {false, "AT 30000, 100000, THEN EVERY 100000."},
};

void draw_rules_page() {
    draw_heading("rr THE RULES ss", 1);
    int y = 15;
    for (const RuleLine& line : rule_lines) {
        if (line.heading) {
            y += 2;
            draw_text(line.text, 4, y, colour_table_heading);
        } else {
            draw_text(line.text, 4, y, colour_white);
        }
        y += 9;
    }
    // Turns are taken only where a cell is reached; the buffer keeps a quick tap until then.
    draw_centred(player_settings.turn_buffer ? "TURN BUFFER ON: QUICK TAPS ARE KEPT" : "QUICK TAPS LOST? OPTIONS: TURN BUFFER",
                 y + 2, colour_table_heading);
}

struct ItemLine {
    int sprite;
    const char* text;
};
const ItemLine single_items[12] = {
    {sprite_items + item_shield, "SAFE FOR A TIME"}, {sprite_items + item_speed, "RUN FASTER"},
    {sprite_items + item_killer, "KILLS THEM ALL"},  {sprite_items + item_lightning, "ZAPS THEM ALL"},
    {sprite_items + item_freeze, "FREEZES ENEMIES"}, {sprite_items + item_life, "EXTRA LIFE"},
    {sprite_items + item_skip, "SKIPS THE STAGE"},   {sprite_items + item_bomb, "BLOWS UP BLOCKS"},
    {sprite_items + item_potion, "BONUS ROUND"},     {sprite_items + item_rain, "ITEMS RAIN DOWN"},
    {sprite_items + item_points9000, "9000 POINTS"}, {sprite_items + item_surprise, "A SURPRISE"},
};

void draw_items_page() {
    draw_heading("rr THE ITEMS ss", 2);
    for (int letter = 0; letter < 5; ++letter) draw_sprite(sprite_items + item_letter_b + letter, 8 + 16 * letter, 17);
    draw_text("ALL FIVE: EXTRA LIFE", 96, 21, colour_white);
    for (int i = 0; i < 12; ++i) {
        const int x = i % 2 == 0 ? 8 : 164;
        const int y = 35 + 18 * (i / 2);
        draw_sprite(single_items[i].sprite, x, y);
        draw_text(single_items[i].text, x + 20, y + 4, colour_white);
    }
    for (int i = 0; i < 8; ++i) {
        draw_sprite(sprite_items + item_fruit_first + i, 8 + 16 * i, 143);
        draw_sprite(sprite_items + item_treasure_first + i, 8 + 16 * i, 161);
    }
    draw_text("FRUIT AND TREASURE", 144, 147, colour_white);
    draw_text("100 TO 800 POINTS", 144, 165, colour_white);
    draw_centred("BLOCKS HIDE ITEMS: BREAK THEM!", 180, colour_table_heading);
}

}  // namespace

void draw_how_to_play(int page, int frame) {
    clear_screen();
    if (page == 0) draw_goal_page(frame);
    else if (page == 1) draw_rules_page();
    else draw_items_page();
    draw_centred(touch_controls_used() ? "LEFT/RIGHT: PAGE  BACK: BACK" : "LEFT/RIGHT: PAGE  ESC: BACK", 191,
                 colour_points1 + 4);
}

namespace {

// The page shown and the frames drawn so far (the push scene's clock).
struct HowToPlayRun {
    int page;
    int frame;
};

void how_to_play_key(void* context, int key) {
    int& page = static_cast<HowToPlayRun*>(context)->page;
    switch (key) {
    case SDLK_LEFT:
        if (page > 0) {
            --page;
            play_sound(sound_select_move);
        }
        break;
    case SDLK_RIGHT:
        if (page < how_to_play_pages - 1) {
            ++page;
            play_sound(sound_select_move);
        }
        break;
    case SDLK_LCTRL:
    case SDLK_RETURN:
        play_sound(sound_confirm);
        if (page < how_to_play_pages - 1) ++page;
        else screen_done = 1;
        break;
    case SDLK_ESCAPE: screen_done = 1; break;
    default: break;
    }
}

void how_to_play_draw(void* context) {
    HowToPlayRun& run = *static_cast<HowToPlayRun*>(context);
    draw_how_to_play(run.page, run.frame++);
}

}  // namespace

void show_how_to_play() {
    // Found: the first start's hint has done its job.
    title_hint_pending = false;
    // The game's colours and the first area's walls, blocks and floors.
    install_palette(game_palette, 0, 256);
    if (current_world && current_world->area_count > 0 && current_world->areas)
        install_area_graphics(current_world->areas[0]);
    // Keys after the one that leaves are the menu's: they stay in the queue.
    HowToPlayRun run = {0, 0};
    Screen screen{how_to_play_key, how_to_play_draw, nullptr, &run};
    screen.later_keys_stay = true;
    run_screen(screen);
    screen_done = 0;
    install_palette(menu_palette, 0, 256);
}
