// Playfield and status display: shadows, sliding blocks, player pictures and the status line texts.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "game/actors.h"
#include "gfx/gfx.h"
#include "test_engine_fixture.h"

using namespace fixture;

namespace {

// A screen and a sprite sheet whose sprite n is filled with colour n (sprite 0 is the colour
// key), on identical palettes, so a pixel tells which sprite was drawn there last; and a font
// whose glyphs differ from one another.
class Display : public ::testing::Test {
  protected:
    // The palette is filled before the screen and the sheet take it, and the grid is zeroed only
    // after reset_engine, so each test starts with every cell field 0 whatever the reset leaves in
    // the grid.
    void SetUp() override {
        // Red is i and green is 255 - i, so no two entries share a colour; for example, entry 3 is
        // (3, 252, 1, 255).
        for (int i = 0; i < 256; ++i) game_palette[i] = SDL_Color{Uint8(i), Uint8(255 - i), Uint8(i / 2), 255};
        ASSERT_TRUE(create_screen_surface());
        // 320 by 256 pixels holds 20 columns by 16 rows of 16-pixel sprites, 320 places, which is
        // enough for all 256 indices.
        sheet = SDL_CreateRGBSurface(0, 320, 256, 8, 0, 0, 0, 0);
        ASSERT_NE(sheet, nullptr);
        SDL_SetPaletteColors(sheet->format->palette, game_palette, 0, 256);
        for (int n = 0; n < 256; ++n) {
            // Sprite n sits at column n % 20 and row n / 20; for example, n = 237 gives the
            // rectangle at x 272, y 176.
            SDL_Rect r{16 * (n % 20), 16 * (n / 20), 16, 16};
            // On an 8-bit surface the fill value is the palette index itself, so every pixel of
            // sprite n holds n.
            SDL_FillRect(sheet, &r, static_cast<Uint32>(n));
        }
        // The sheet in use is kept so TearDown can put it back before the test sheet is freed.
        saved_sheet = sprite_sheet;
        set_sprite_sheet(sheet);
        // Byte i of the font is i * 37 + 11 cut to 8 bits, so neighbouring bytes differ; bytes 0,
        // 1 and 7 are 11, 48 and 14.
        for (int i = 0; i < font_file_size; ++i) font_glyphs[i] = static_cast<uint8_t>(i * 37 + 11);
        reset_engine();
        for (Cell& c : grid) c = Cell{0, 0, 0, 0};
    }
    void TearDown() override {
        // The old sheet is restored before SDL_FreeSurface, so the engine is not left holding the
        // freed test sheet.
        set_sprite_sheet(saved_sheet);
        SDL_FreeSurface(sheet);
    }
    // Sprite shown in the middle of cell (col, row).
    static int cell_sprite(int col, int row) { return get_pixel(16 * col + 8, 16 * row + 8); }

    // The status band as drawn by draw_objects.
    static std::string status_band() {
        // Rows 192 to 199 lie just below the 12 rows of 16-pixel cells; each pixel's index becomes
        // one char, 2560 in all, so two bands can be compared whole.
        std::string band;
        for (int y = 192; y < 200; ++y)
            for (int x = 0; x < 320; ++x) band.push_back(static_cast<char>(get_pixel(x, y)));
        return band;
    }

    // Created in each SetUp and freed in each TearDown.
    SDL_Surface* sheet = nullptr;
    SDL_Surface* saved_sheet = nullptr;
};

}  // namespace

// A shadow is drawn in the cell below a wall or block only when that cell is open; cell (0, 0),
// left untouched, shows plain floor 0.
TEST_F(Display, PlayfieldDrawsFloorsWallsBlocksAndShadows) {
    grid[cell_index(3, 2)].solid = cell_wall;  // wall over an open cell: its shadow
    grid[cell_index(5, 2)].solid = cell_wall;  // wall over a wall: no shadow
    grid[cell_index(5, 3)].solid = cell_wall;
    grid[cell_index(7, 2)].solid = cell_block;  // block over an open cell: its shadow
    grid[cell_index(9, 11)].solid = cell_wall;  // bottom row: no shadow anywhere
    // The floor value is added to sprite_floor, so floor 2 shows sprite_floor + 2.
    grid[cell_index(11, 4)].floor = 2;
    draw_playfield();
    struct Case {
        int col, row, sprite;
    };
    const Case cases[] = {
        {3, 2, sprite_wall},
        {3, 3, sprite_shadow + cell_wall},
        {5, 2, sprite_wall},
        {5, 3, sprite_wall},
        {5, 4, sprite_shadow + cell_wall},
        {7, 2, sprite_block},
        {7, 3, sprite_block_shadow},
        {9, 11, sprite_wall},
        {11, 4, sprite_floor + 2},
        {0, 0, sprite_floor},
    };
    // The streamed column and row name the case that failed.
    for (const Case& c : cases) EXPECT_EQ(cell_sprite(c.col, c.row), c.sprite) << c.col << "," << c.row;
}

TEST_F(Display, SlidingBlockCastsAShadowExceptInTheBottomRow) {
    // The floor is drawn first; draw_objects then paints the sliding blocks and their shadows over
    // it.
    draw_playfield();
    sliding_blocks[0] = SlidingBlock{4, 5, 1, 0, 0, 200, 0};
    // Row 11 is the bottom row, where a shadow would fall on y 192 and below, into the status
    // band.
    sliding_blocks[1] = SlidingBlock{8, 11, 1, 0, 0, 200, 0};
    draw_objects();
    EXPECT_EQ(cell_sprite(4, 5), sprite_block);
    EXPECT_EQ(cell_sprite(4, 6), sprite_block_shadow);
    EXPECT_EQ(cell_sprite(8, 11), sprite_block);
    // y 191 is the last pixel row of cell (8, 11), so the block's own picture ends there and no
    // shadow is painted over it.
    EXPECT_EQ(get_pixel(8 * 16 + 8, 191), sprite_block);  // nothing drawn below the bottom row
}

// player_picture returns whether the player is drawn and writes the sprite and the pixel row; the
// cases cover standing, walking, pushing, the celebration phases 500 and up, blinking at negative
// timers and the stunned, recovering and falling timer ranges.
TEST_F(Display, PlayerPictureByTimerActionAndPhase) {
    struct Case {
        int player, timer, action, anim, dir, phase;
        int sprite, dy;  // -1: nothing drawn
    };
    const Case cases[] = {
        {0, 0, 0, 2, dir_down, 0, sprite_player1 + 1, 0},    // standing: 4 * dir + anim / 2
        {0, 0, 1, 5, dir_right, 0, sprite_player1 + 14, 0},  // walking phase 5: pose 2
        {1, 0, 1, 0, dir_left, 0, sprite_player2 + 4, 0},    // second player
        {0, 0, 3, 2, dir_up, 0, sprite_player1 + 9, 0},      // push sequence 3 and 11: pose 1
        {0, 0, 6, 2, dir_up, 0, sprite_player1 + 11, 0},     // the push: pose 3
        {0, 0, 2, 2, dir_up, 0, sprite_player1 + 11, 0},
        {0, 0, 0, 2, dir_down, 508, sprite_player_cheer + 1, 0},  // celebration: + (phase - 500) / 8
        {1, 0, 0, 2, dir_down, 515, sprite_player2 + sprite_player_cheer + 1, 0},
        {0, -1, 0, 2, dir_down, 0, sprite_player1 + 1, 0},  // blinking: -(-1)/3 = 0 even, drawn
        {0, -3, 0, 2, dir_down, 0, -1, 0},                  // 1 odd: hidden
        {0, -6, 0, 2, dir_down, 0, sprite_player1 + 1, 0},
        {0, -5, 0, 2, dir_down, 508, -1, 0},                          // blinking wins over the celebration
        {0, 120, 0, 2, dir_down, 0, sprite_stunned_player1, 0},       // stunned: 120 / 8 = 15 odd: at y
        {1, 128, 0, 2, dir_down, 0, sprite_stunned_player1 - 1, -1},  // 16 even: one pixel higher
        {0, 190, 0, 2, dir_down, 0, sprite_player_cheer + 2, 0},      // recovering
        {0, 196, 0, 2, dir_down, 0, sprite_player_cheer + 1, 0},
        {1, 199, 0, 2, dir_down, 0, sprite_player2 + sprite_player_cheer, 0},
        {0, 200, 0, 2, dir_down, 0, -1, 0},
        {0, 201, 0, 2, dir_down, 0, sprite_player_cheer + 3, 0},  // falling
    };
    for (const Case& c : cases) {
        // Each case resets the engine with two players, so timers and the phase never carry over
        // and player 1 is playing too.
        reset_engine(2);
        place_player(c.player, 4, 4, c.dir);
        Player& pl = players[c.player];
        pl.timer = c.timer;
        pl.action = c.action;
        pl.anim = c.anim;
        game.phase = c.phase;
        // Known starting values; sprite and y are compared only when the call reports a picture.
        int sprite = -1, y = 0;
        const bool drawn = player_picture(c.player, &sprite, &y);
        EXPECT_EQ(drawn, c.sprite >= 0) << "timer " << c.timer << " action " << c.action;
        if (drawn) {
            EXPECT_EQ(sprite, c.sprite) << "timer " << c.timer << " action " << c.action;
            // place_player at row 4 puts y at 4 * 16 = 64, and dy adds the stunned one-pixel lift.
            EXPECT_EQ(y, 64 + c.dy) << "timer " << c.timer;
        }
    }
}

// A killed or out player gives no picture, while a dead one still does.
TEST_F(Display, OnlyPlayingAndDeadPlayersAreDrawn) {
    struct Case {
        int state;
        bool drawn;
    };
    for (const Case& c :
         {Case{player_playing, true}, Case{player_killed, false}, Case{player_dead, true}, Case{player_out, false}}) {
        reset_engine();
        place_player(0, 4, 4);
        players[0].state = c.state;
        // Only the returned flag is tested here.
        int sprite, y;
        EXPECT_EQ(player_picture(0, &sprite, &y), c.drawn) << c.state;
    }
}

// The band painted by draw_objects must equal, pixel for pixel, the band made by drawing the
// expected texts with draw_text on a cleared screen. At 8 pixels a char, a player's 16 chars fill
// x 0 to 127, the clock gets 128 to 191 and player 2 starts at 192. Lives above 9 show 9, negative
// lives show '-', a negative time shows 0 and a score shows at most 9999999.
TEST_F(Display, StatusLineTexts) {
    struct Text {
        const char* text;
        int x, colour;
    };
    struct Case {
        int players, mode, phase, time, lives, score;
        std::vector<Text> texts;
        int score_after;
    };
    const Case cases[] = {
        {1, mode_normal, 0, 57, 3, 1234, {{"e3 0001234 hhhhh", 0, 8}, {"TIME: 57", 128, 56}}, 1234},
        {1, mode_normal, 0, -4, 12, 0, {{"e9 0000000 hhhhh", 0, 8}, {"TIME: 0", 128, 56}}, 0},
        {1, mode_normal, 0, 5, -1, 12345678, {{"e- 9999999 hhhhh", 0, 8}, {"TIME: 5", 128, 56}}, 9999999},
        {2,
         mode_normal,
         0,
         9,
         0,
         50,
         {{"e0 0000050 hhhhh", 0, 8}, {"e0 0000050 hhhhh", 192, 40}, {"TIME: 9", 128, 56}},
         50},
        // Two players leave the clock the eight characters between their texts.
        {2,
         mode_normal,
         0,
         99,
         12,
         12345678,
         {{"e9 9999999 hhhhh", 0, 8}, {"e9 9999999 hhhhh", 192, 40}, {"TIME: 99", 128, 56}},
         9999999},
        {2,
         mode_normal,
         0,
         118,
         12,
         12345678,
         {{"e9 9999999 hhhhh", 0, 8}, {"e9 9999999 hhhhh", 192, 40}, {"TIME:118", 128, 56}},
         9999999},
        {2,
         mode_normal,
         0,
         65535,
         -1,
         9999999,
         {{"e- 9999999 hhhhh", 0, 8}, {"e- 9999999 hhhhh", 192, 40}, {"T: 65535", 128, 56}},
         9999999},
        {1, mode_normal, 0, 65535, 3, 0, {{"e3 0000000 hhhhh", 0, 8}, {"TIME: 65535", 128, 56}}, 0},
        {1, mode_demo, 0, 50, 3, 100, {{"rr DEMO MODE ss", 100, 56}}, 100},
        {2, mode_potion, -501, 14, 3, 100, {{"COLLECT ALL ITEMS! - TIME: 14", 28, 56}}, 100},
    };
    for (const Case& c : cases) {
        // The player count and mode choose which texts the band carries.
        reset_engine(c.players, c.mode);
        game.phase = c.phase;
        stage_time = c.time;
        for (int p = 0; p < c.players; ++p) {
            place_player(p, 3, 3);
            players[p].lives = c.lives;
            players[p].score = c.score;
        }
        // Both bands are drawn on a freshly cleared screen, so only the drawn pixels can differ.
        clear_screen();
        draw_objects();
        const std::string drawn = status_band();
        clear_screen();
        for (const Text& t : c.texts) draw_text(t.text, t.x, 192, t.colour);
        // The first expected text is enough to tell the failing case.
        EXPECT_TRUE(drawn == status_band()) << c.texts[0].text;
        // Drawing shows 12345678 as 9999999 but leaves the stored score alone; only clamp_scores
        // changes it.
        EXPECT_EQ(players[0].score, c.score) << "drawing changes nothing";
        clamp_scores();  // the step's part
        EXPECT_EQ(players[0].score, c.score_after);
    }
}

// enemy_sprite picks a sprite from kind, direction, frame and timer, and a negative kind selects
// the dying pictures; the rows are the expected mapping case by case.
TEST_F(Display, EnemySpriteTable) {
    struct Case {
        int kind, dir, frame, timer, sprite;
    } cases[] = {
        {enemy_walker, dir_down, 2, 0, sprite_walker + 2},
        {enemy_walker, dir_right, 1, 0, sprite_walker + 10},
        {enemy_walker, dir_none, 2, 0, sprite_walker + 2},
        {enemy_roller, dir_down, 5, 0, sprite_roller_vertical + 5},
        {enemy_roller, dir_up, 7, 0, sprite_roller_vertical + 7},
        {enemy_roller, dir_left, 3, 0, sprite_roller_horizontal + 3},
        {enemy_roller, dir_right, 0, 0, sprite_roller_horizontal},
        {enemy_roller, dir_none, 6, 0, sprite_roller_horizontal},
        {enemy_flyer, 1, 7, 0, sprite_flyer + 5},
        {enemy_flyer, dir_none, 8, 0, sprite_flyer + 2},
        {enemy_gunner, dir_up, 0, 0, sprite_gunner + 6},
        {enemy_gunner, dir_up, 0, 9, sprite_gunner + 8},
        {enemy_gunner, dir_none, 0, 0, sprite_gunner},
        {enemy_bouncer, dir_left, 4, 0, sprite_bouncer + 5},
        {enemy_bouncer, dir_left, 4, 3, sprite_bouncer_aiming + 1},
        {enemy_bouncer, dir_none, 5, 0, sprite_bouncer + 2},
        {enemy_runner, dir_right, 5, 0, sprite_runner + 11},
        {enemy_runner, dir_none, 5, 0, sprite_runner + 1},
        {enemy_bomber, dir_down, 3, 0, sprite_bomber + 1},
        {enemy_bomber, dir_up, 0, 5, sprite_bomber_aiming + 2},
        {enemy_bomber, dir_none, 4, 0, sprite_bomber + 1},
        {-enemy_walker, dir_none, 5, 0, sprite_enemy_dying + (enemy_walker - 1) + 7 * 1},
        {-enemy_bomber, dir_down, 7, 1, sprite_enemy_dying + (enemy_bomber - 1) + 7 * 3},
        {-enemy_gunner, dir_down, 3, 1, sprite_enemy_dying + (enemy_gunner - 1) + 7 * 1},
    };
    for (const Case& c : cases) {
        // The slot is reset to a default Enemy before each case, so no field from the previous
        // case leaks in.
        enemies[0] = Enemy{};
        enemies[0].kind = c.kind;
        enemies[0].dir = c.dir;
        enemies[0].frame = c.frame;
        enemies[0].timer = c.timer;
        EXPECT_EQ(enemy_sprite(0), c.sprite) << c.kind << " " << c.dir << " " << c.frame << " " << c.timer;
    }
    enemies[0] = Enemy{};
    // An empty slot, kind 0, yields -1.
    EXPECT_EQ(enemy_sprite(0), -1);
}

// The fast shot's frames do not map one to one: frames 0 and 1 share a picture, frame 5 skips to +
// 5, frame 8 stays at + 6 and frame 9 goes back to + 4.
TEST_F(Display, ShotSpriteTable) {
    struct Case {
        int kind, frame, sprite;
    } cases[] = {
        {shot_fast, 0, sprite_fast_shot},
        {shot_fast, 1, sprite_fast_shot},
        {shot_fast, 2, sprite_fast_shot + 1},
        {shot_fast, 3, sprite_fast_shot + 2},
        {shot_fast, 4, sprite_fast_shot + 3},
        {shot_fast, 5, sprite_fast_shot + 5},
        {shot_fast, 6, sprite_fast_shot + 6},
        {shot_fast, 8, sprite_fast_shot + 6},
        {shot_fast, 9, sprite_fast_shot + 4},
        {shot_bouncing, 0, sprite_bouncing_shot},
        {shot_bouncing, 7, sprite_bouncing_shot + 3},
        {shot_exploding, 5, sprite_exploding_shot + 1},
        {shot_fast_burst, 1, sprite_fast_burst},
        {shot_fast_burst, 5, sprite_fast_burst + 2},
        {shot_exploding_burst, 2, sprite_explosion + 1},
        {shot_exploding_burst, 4, sprite_explosion + 2},
    };
    for (const Case& c : cases) {
        // The position 64, 64 is fixed; only the kind and frame, the last two fields, vary.
        enemy_shots[0] = EnemyShot{64, 64, 0, 0, c.kind, c.frame};
        EXPECT_EQ(shot_sprite(0), c.sprite) << c.kind << " " << c.frame;
    }
    enemy_shots[0] = EnemyShot{};
    // A default shot yields -1.
    EXPECT_EQ(shot_sprite(0), -1);
}

// Items are checked through draw_items on a cleared screen, so 0 in the middle of cell (5, 5)
// means no item was drawn there.
TEST_F(Display, ItemSpriteTable) {
    struct Case {
        int kind, age, sprite;  // 0: nothing drawn
    } cases[] = {
        {item_letter_b, 0, sprite_items + item_letter_b},
        {item_potion, 300, sprite_items + item_potion},
        {item_last, 0, sprite_items + item_last},
        {item_cloud, 0, sprite_cloud},
        {item_cloud, 11, sprite_cloud + 2},
        {item_vanishing, 5, sprite_vanishing + 1},
        {item_vanishing, 11, sprite_vanishing + 2},
        {item_debris, 0, sprite_debris},
        {item_debris, 8, sprite_debris + 2},
        {item_last + 1, 0, 0},
        {item_cloud - 1, 0, 0},
    };
    for (const Case& c : cases) {
        // The whole slot array is zeroed, so slot 0 is the only item drawn.
        std::memset(item_slots, 0, sizeof item_slots);
        item_slots[0] = ItemSlot{5, 5, c.kind, c.age};
        clear_screen();
        draw_items();
        EXPECT_EQ(cell_sprite(5, 5), c.sprite) << c.kind << " " << c.age;
    }
}

// Objects are never cleared between cases: each pass keeps every earlier object and adds one more,
// so the centre of (5, 5) must show the newest, highest layer.
TEST_F(Display, ObjectsAreDrawnInLayers) {
    // Everything on cell (5, 5); each case adds the next layer up, which then shows on top:
    // shots, items, enemies, sliding blocks, players, chasers.
    struct Case {
        const char* layer;
        int sprite;
    } cases[] = {
        {"shot", sprite_bouncing_shot}, {"item", sprite_items + item_fruit_first + 2},
        {"enemy", sprite_runner + 1},   {"sliding block", sprite_block},
        {"player", sprite_player1 + 1}, {"chaser", sprite_chaser + 1},
    };
    game.phase = 0;
    stage_time = 50;
    // A killed player gives no picture, so player 0 stays hidden until its own case makes it
    // playing.
    players[0].state = player_killed;
    for (const Case& c : cases) {
        const std::string layer = c.layer;
        // Pixel 80 is cell 5 times 16, so the shot and the chaser sit on the same cell as the
        // others.
        if (layer == "shot") enemy_shots[0] = EnemyShot{80, 80, 0, 0, shot_bouncing, 0};
        if (layer == "item") item_slots[0] = ItemSlot{5, 5, item_fruit_first + 2, 0};
        if (layer == "enemy") {
            add_enemy(0, 5, 5, enemy_runner, dir_none);
            // add_enemy is followed by setting count to 1.
            enemies[0].count = 1;
        }
        if (layer == "sliding block") sliding_blocks[0] = SlidingBlock{5, 5, 1, 0, 0, 0, 0};
        if (layer == "player") {
            place_player(0, 5, 5, dir_down);
            players[0].state = player_playing;
            players[0].timer = 0;
            players[0].action = 0;
            players[0].anim = 2;
        }
        if (layer == "chaser") {
            stage_time = 0;
            chasers[0] = Chaser{80.0f, 80.0f, 1, 0.5f};
        }
        // The playfield is redrawn on each pass, so the cell starts as floor before the objects
        // are painted over it.
        draw_playfield();
        draw_objects();
        EXPECT_EQ(cell_sprite(5, 5), c.sprite) << c.layer;
    }
}
