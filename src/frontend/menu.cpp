// Menus: drawing and driving a menu, the main menu, the quit menu and the attract cycle.
#include "frontend/frontend.h"

#include "frontend/options.h"

#include "audio/audio.h"
#include "game/game.h"
#include "game/random.h"
#include "gfx/gfx.h"
#include "shell/settings.h"
#include "shell/shell.h"
#include "frontend/world_screens.h"
#include "world/world_file.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

// Drives every menu through one shared loop: run_screen passes queued key-downs to a Screen's
// handler, draws, presents a frame and returns once screen_done is set. Menu actions and Escape
// set screen_done, and callers clear it after a nested screen returns. run_menu wraps a Menu in a
// MenuRun: menu_key moves the cursor and fires the selected item's action, menu_draw picks the
// main menu's own drawing, and menu_after_frame counts idle frames toward the attract cycle. The
// main menu also offers a HOW TO PLAY choice beside its OPTIONS row, tracked by main_menu_beside.
// The attract cycle and the process exit go through replaceable function pointers.
int32_t screen_done = 0;

// Texts for the quit row; show_quit_menu picks one of the six at random each time the quit menu
// opens.
const char* const quit_texts[6] = {
    "LET ME QUIT NOW!",          "LOOSERS CAN QUIT...", "THAT'S ENOUGH FOR NOW",
    "I'LL TRY THE NEXT TIME...", "FLEE AWAY",           "ARRGGGHHHH!!!",
};

namespace {

void quit_now();
// Ends the quit menu's loop; show_quit_menu then clears screen_done so the main menu keeps
// running.
void dont_quit() { screen_done = 1; }

// Rows sit 10 pixels apart, which draw_menu relies on to place its box. Rows 0 and 1 share
// start_game, which turns main_menu.selected + 1 into the player count.
MenuItem main_items[7] = {
    {"START ONE PLAYER GAME", 125, menu_entry_colour, start_game},
    {"START TWO PLAYERS GAME", 135, menu_entry_colour, start_game},
    {"ENTER PASSWORD", 145, menu_entry_colour, password_screen},
    {"LOAD EXTERNAL WORLD", 155, menu_entry_colour, world_browser},
    {"SHOW CREDITS", 165, menu_entry_colour, show_credits_page},
    {"OPTIONS", 175, menu_entry_colour, show_options},
    {"QUIT", 185, menu_entry_colour, show_quit_menu},
};

// Row 0's text is replaced on every show_quit_menu; it starts as the first quit text.
MenuItem quit_items[2] = {
    {quit_texts[0], 140, menu_entry_colour, quit_now},
    {"DON'T QUIT", 150, menu_entry_colour, dont_quit},
};

void exit_process(int status) { std::exit(status); }

// Both pointers start at the real behaviour; the setters below swap them, and a null argument puts
// the default back.
void (*attract_cycle)() = run_attract_cycle;
void (*quit_exit)(int) = exit_process;

// Goes through quit_exit with status 1, so a replaced handler receives the quit instead of the
// process ending.
void quit_now() { quit_exit(1); }

}  // namespace

// A global, so its selected row carries over from one showing of the menu to the next.
Menu main_menu = {"rr MAIN MENU ss", menu_heading_y, menu_heading_colour, main_items, 7, 0};
// 1 while HOW TO PLAY beside the OPTIONS row is chosen, 0 for OPTIONS itself; it only counts while
// the cursor is on that row.
int32_t main_menu_beside = 0;
// While true, draw_main_menu shows the newcomer hint line.
bool title_hint_pending = false;
Menu quit_menu = {"rr QUIT GAME ss", menu_heading_y, menu_heading_colour, quit_items, 2, 0};

// Arms the hint only until the shown flag is set; the flag is saved at once, so later runs skip
// the hint.
void arm_title_hint() {
    if (player_settings.how_to_play_hint_shown) return;
    title_hint_pending = true;
    player_settings.how_to_play_hint_shown = true;
    // A file the game could not read is never written over; the hint then comes again next time.
    if (!player_settings.file_unread) save_settings(settings_path, player_settings);
}

void set_attract_cycle(void (*cycle)()) { attract_cycle = cycle ? cycle : run_attract_cycle; }
void set_quit_exit(void (*quit)(int status)) { quit_exit = quit ? quit : exit_process; }

// Starts from a fresh copy of the title image, so each call repaints the whole screen. With no
// items only the title and note are drawn, and a selected index outside the items draws no box.
// The box reaches 8 pixels past each side of the text at 8 pixels per character: a 7-character
// item at x 100 gets a box from 92 to 163.
void draw_menu(const Menu* menu) {
    copy_image(title_image);
    draw_text_centred(menu->title, menu->title_y, menu->title_colour, menu_shadow_colour);
    if (menu->note) draw_text_centred(menu->note, menu_note_y, menu->title_colour, menu_shadow_colour);
    if (!menu->items || menu->item_count <= 0) return;
    for (int i = 0; i < menu->item_count; ++i)
        draw_text_centred(menu->items[i].text, menu->items[i].y, menu->items[i].colour, menu_shadow_colour);
    if (menu->selected < 0 || menu->selected >= menu->item_count) return;
    const char* text = menu->items[menu->selected].text;
    const int n = static_cast<int>(std::strlen(text));
    const int tx = centred_text_x(text);
    // The box row is the first item's y plus 10 per row, so it lines up with the text only while
    // rows are 10 apart.
    const int sy = menu->items[0].y + 10 * menu->selected;
    draw_box(tx - 8, sy - 1, tx + 8 * n + 7, sy + 7, menu_box_colour);
}

// Clears screen_done first, so a flag left by an earlier screen cannot end this one at once.
// Because the flag is checked only after drawing, the last state is always shown for one frame.
// With later_keys_stay, key events queued after the one that set screen_done stay in the queue for
// the screen beneath.
void run_screen(const Screen& screen) {
    screen_done = 0;
    for (;;) {
        SDL_Event event;
        while (!(screen.later_keys_stay && screen_done) && SDL_PollEvent(&event)) {
            if (event.type != SDL_KEYDOWN) continue;
            // key_event, when set, receives the whole keyboard event; otherwise key receives only
            // the key code.
            if (screen.key_event) screen.key_event(screen.context, event.key);
            else screen.key(screen.context, event.key.keysym.sym);
        }
        screen.draw(screen.context);
        present_frame(1);
        if (screen.after_frame) screen.after_frame(screen.context);
        if (screen_done) return;
    }
}

namespace {

// A running menu and the frames it has been shown without a cursor move.
struct MenuRun {
    Menu* menu;
    // Reset by every cursor move and after the attract cycle returns.
    int idle;
};

// Left and Right on the main menu's OPTIONS row choose between OPTIONS and HOW TO PLAY beside
// it; a move there is a cursor move like Up and Down. True when the key was used.
bool main_menu_side_key(MenuRun& run, int key) {
    // Only the main menu's OPTIONS row takes these keys; anywhere else Left and Right reach
    // menu_key's switch, which ignores them.
    if (run.menu != &main_menu || run.menu->selected != main_menu_options_row) return false;
    if (key == SDLK_LEFT || key == SDLK_RIGHT) {
        const int side = key == SDLK_RIGHT ? 1 : 0;
        if (side != main_menu_beside) {
            main_menu_beside = side;
            run.idle = 0;
            play_sound(sound_select_move);
        }
        return true;
    }
    // With HOW TO PLAY chosen, confirm opens it here instead of running the OPTIONS item's action.
    if ((key == SDLK_LCTRL || key == SDLK_RETURN) && main_menu_beside == 1) {
        play_sound(sound_confirm);
        show_how_to_play();
        return true;
    }
    return false;
}

// Cursor moves stop at the ends without wrapping, and only a real move resets the idle count.
// Confirm plays its sound even when the item has no action.
void menu_key(void* context, int key) {
    MenuRun& run = *static_cast<MenuRun*>(context);
    Menu* menu = run.menu;
    if (main_menu_side_key(run, key)) return;
    // Up and Down leave the row: OPTIONS is the one chosen when the cursor comes back.
    if (menu == &main_menu && (key == SDLK_UP || key == SDLK_DOWN)) main_menu_beside = 0;
    switch (key) {
    case SDLK_UP:
        if (menu->selected > 0) {
            --menu->selected;
            run.idle = 0;
            play_sound(sound_select_move);
        }
        break;
    case SDLK_DOWN:
        if (menu->selected < menu->item_count - 1) {
            ++menu->selected;
            run.idle = 0;
            play_sound(sound_select_move);
        }
        break;
    case SDLK_LCTRL:
    case SDLK_RETURN:
        play_sound(sound_confirm);
        if (menu->items && menu->selected >= 0 && menu->selected < menu->item_count &&
            menu->items[menu->selected].action)
            menu->items[menu->selected].action();
        break;
    case SDLK_ESCAPE: screen_done = 1; break;
    default: break;
    }
}

void menu_draw(void* context) {
    const Menu* menu = static_cast<MenuRun*>(context)->menu;
    if (menu == &main_menu) draw_main_menu();
    else draw_menu(menu);
}

// Counts the frame; the thousandth idle one starts the attract cycle.
void menu_after_frame(void* context) {
    MenuRun& run = *static_cast<MenuRun*>(context);
    // After the attract cycle returns, counting restarts from 0, so the next cycle needs another
    // full idle stretch.
    if (++run.idle == menu_idle_frames) {
        attract_cycle();
        run.idle = 0;
    }
}

}  // namespace

void draw_main_menu() {
    // The menu as any other, its box left out while HOW TO PLAY is chosen.
    Menu shown = main_menu;
    const bool beside = main_menu_beside == 1 && main_menu.selected == main_menu_options_row;
    // Selected -1 makes draw_menu skip its box, so only the box around HOW TO PLAY is drawn.
    if (beside) shown.selected = -1;
    draw_menu(&shown);
    const char* text = "HOW TO PLAY";
    const int n = static_cast<int>(std::strlen(text));
    const int row_y = main_menu.items[main_menu_options_row].y;
    // Shadow one pixel down, then one pixel right, then the text on top.
    draw_text_flat(text, main_menu_beside_x, row_y + 1, menu_shadow_colour);
    draw_text_flat(text, main_menu_beside_x + 1, row_y, menu_shadow_colour);
    draw_text_flat(text, main_menu_beside_x, row_y, menu_entry_colour);
    if (beside) draw_box(main_menu_beside_x - 8, row_y - 1, main_menu_beside_x + 8 * n + 7, row_y + 7, menu_box_colour);
    // The world being played, under the game's name.
    if (current_world) {
        // Room for the 7-character prefix plus at most 32 characters and the terminator.
        char name[41];
        if (current_world->title[0]) std::snprintf(name, sizeof name, "WORLD: %.31s", current_world->title);
        else std::snprintf(name, sizeof name, "WORLD: %.32s", current_world->file_name);
        draw_text_centred(name, main_menu_world_y, menu_entry_colour, menu_shadow_colour);
    }
    if (title_hint_pending)
        draw_text_centred("NEW HERE? HOW TO PLAY IS BESIDE OPTIONS", main_menu_hint_y, menu_heading_colour,
                          menu_shadow_colour);
}

void run_menu(Menu* menu) {
    MenuRun run = {menu, 0};
    run_screen(Screen{menu_key, menu_draw, menu_after_frame, &run});
}

// Reseeds from the clock, then takes three numbers: r3 picks the area, r2 the stage and r1 one or
// two players. With no world or no areas, no demo plays and only the high scores are shown.
void run_attract_cycle() {
    reseed_random_from_clock();
    const int r1 = random_int();
    const int r2 = random_int();
    const int r3 = random_int();
    const int areas = current_world ? current_world->area_count : 0;
    if (areas > 0) play_whole_game(mode_demo, r3 % areas, r2 % world_area_stages, r1 % 2 + 1);
    show_high_scores(-1, -1);
}

void show_main_menu() {
    install_palette(menu_palette, 0, 256);
    run_menu(&main_menu);
}

void start_game() {
    // Starts at area 0, stage 0; nothing happens without a world that has areas.
    if (!current_world || current_world->area_count <= 0) return;
    play_whole_game(mode_normal, 0, 0, main_menu.selected + 1);
    keep_game_replay();
    enter_high_scores();
}

void show_quit_menu() {
    quit_items[0].text = quit_texts[random_below(6)];
    quit_menu.selected = 0;
    run_menu(&quit_menu);
    // DON'T QUIT or Escape set screen_done, so it is cleared here, or the main menu's loop would
    // end as well.
    screen_done = 0;
}
