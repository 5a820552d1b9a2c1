// Area set-up, the area page's pictures, stage set-up and the stage intro's pictures.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "audio/audio.h"
#include "game/actors.h"
#include "game/game.h"
#include "game/random.h"
#include "gfx/gfx.h"
#include "shell/shell.h"

// The area record for an index of the current world, or nullptr when there is none.
static const Area* world_area(int area) {
    const World* w = current_world;
    if (!w || !w->areas || area < 0 || area >= w->area_count) return nullptr;
    return &w->areas[area];
}

void setup_area(int area) {
    setup_area_graphics(area);
    load_area_music(area);
}

void setup_area_graphics(int area) {
    const Area* a = world_area(area);
    if (!a) return;
    install_area_graphics(*a);
    game.area_colour = a->text_colour;
}

void load_area_music(int area) {
    const Area* a = world_area(area);
    if (!a) return;
    if (a->music[0] != 0) {
        char path[sizeof current_world->directory + sizeof a->music + 2];
        std::snprintf(path, sizeof path, "%s/%s", current_world->directory, a->music);
        load_music(path);
    }
}

// The page's still parts: the heading, the world's title, the players still in the game and the
// password of the area.
static void draw_area_page_still() {
    const World* w = current_world;
    char title[sizeof w->title + 1] = "";
    if (w) std::snprintf(title, sizeof title, "%s", w->title);
    char password[8] = "?????";
    if (game.mode != mode_demo) {
        if (w && game.area >= 0 && game.area < world_password_count) {
            std::memcpy(password, w->passwords[game.area], 4);
            for (int i = 0; i < 4; ++i)
                if (password[i] == 0) password[i] = ' ';
        } else {
            std::memcpy(password, "    ", 4);
        }
        password[4] = game.player_count == 2 ? '2' : '1';
        password[5] = 0;
    }
    clear_screen();
    char heading[48];
    std::snprintf(heading, sizeof heading, "ENTERING AREA %i ...", static_cast<int>(game.area + 1));
    draw_text(heading, centred_text_x(heading), 60, colour_white);
    // Each player who is still in the game faces the viewer (pose 1 looking down).
    const int hero1 = sprite_player1 + 1, hero2 = sprite_player2 + 1;
    if (game.player_count < 2) draw_sprite(hero1, 152, 110);
    else if (players[0].lives == -1) draw_sprite(hero2, 152, 110);
    else if (players[1].lives == -1) draw_sprite(hero1, 152, 110);
    else {
        draw_sprite(hero1, 132, 110);
        draw_sprite(hero2, 172, 110);
    }
    draw_text(title, centred_text_x(title), 50, colour_white);
    draw_text(password, 140, 140, colour_white);
}

void draw_area_page(int frame) {
    if (frame == 0) draw_area_page_still();
    const Area* a = world_area(game.area);
    char name[sizeof a->name + 1] = "";
    if (a) std::snprintf(name, sizeof name, "%s", a->name);
    // The wave's phase steps on by 0.3 a picture and starts again past 6.28, summed as it always was.
    double p = 0.0;
    for (int i = 0; i < frame; ++i) {
        p += 0.3;
        if (p > 6.28) p = 0.0;
    }
    const int n = static_cast<int>(std::strlen(name));
    for (int y = 80; y <= 97; ++y) draw_line(0, y, 319, y, 0);
    for (int i = 0; i < n; ++i) {
        const char one[2] = {name[i], 0};
        const int x = (320 - 8 * n) / 2 + 8 * i - 8;
        const int y = static_cast<int>(86 + 6 * std::sin(0.5 * i + p));
        draw_text(one, x, y, colour_wave);
    }
}

static int32_t snap_to_cell(int32_t v) {
    int32_t r = v % cell_size;
    if (r < 0) r += cell_size;
    return v - r;
}

void setup_stage(int area, int stage) {
    const Area* a = world_area(area);
    if (!a || stage < 0 || stage >= world_area_stages) return;
    const Stage& s = a->stages[stage];

    std::memcpy(grid, s.cells, sizeof grid);
    stage_time = s.time;
    game.enemies_left = 0;
    for (int i = 0; i < enemy_slots; ++i) {
        enemies[i] = s.enemies[i];
        if (enemies[i].kind > 0) game.enemies_left += 1;
    }
    // A player stands on a cell whenever it is ready for a command, so a start position that is
    // not on a cell boundary is moved to the top-left corner of its cell.
    for (int p = 0; p < max_players; ++p) {
        players[p].x = snap_to_cell(s.player_start[p][0]);
        players[p].y = snap_to_cell(s.player_start[p][1]);
    }
    draw_playfield();

    for (SlidingBlock& b : sliding_blocks) {
        b = SlidingBlock{};
        b.col = -1;
    }
    for (ItemSlot& i : item_slots) i = ItemSlot{};
    game.items_on_field = 0;
    game.phase = phase_play;
    game.rain_kind = item_none;
    reset_clock_events();
    for (EnemyShot& shot : enemy_shots) shot = EnemyShot{};
    if (game.mode == mode_potion) game.mode = mode_normal;

    for (Enemy& e : enemies) {
        if (e.kind > 0 && e.kind != enemy_flyer) {
            e.dir = dir_none;
            e.vx = e.x / cell_size;
            e.vy = e.y / cell_size;
        }
        if (e.kind == enemy_walker) {
            e.count_step = 1;
            e.count = random_int() % 7;
        } else if (e.kind == enemy_gunner) {
            e.count_step = 1;
            e.count = random_int() % 10;
        } else {
            e.count = 1;
            e.count_step = 0;
        }
    }

    for (Player& pl : players) pl.state = player_killed;
    const int count = game.player_count < max_players ? game.player_count : max_players;
    for (int p = 0; p < count; ++p) {
        Player& pl = players[p];
        pl.state = pl.lives == -1 ? player_out : player_playing;
        pl.timer = timer_stage_start;
        pl.dir = dir_down;
        if (pl.speed == 1) pl.speed = 2;
        pl.anim = 2;
        pl.action = action_ready;
        pl.bonus_items = 0;
        pl.stage_reached = area * 5 + stage;
    }
}

void draw_stage_intro(int frame) {
    if (frame % 2 == 0) {
        char text[32];
        std::snprintf(text, sizeof text, "AREA %i-%i", static_cast<int>(game.area + 1),
                      static_cast<int>(game.stage + 1));
        draw_objects();
        draw_text(text, centred_text_x(text), 88, game.area_colour);
        draw_text("GET READY!", 120, 96, game.area_colour);
    } else {
        draw_playfield();
        draw_objects();
    }
}
