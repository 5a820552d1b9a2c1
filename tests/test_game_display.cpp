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
    void SetUp() override {
        for (int i = 0; i < 256; ++i) game_palette[i] = SDL_Color{Uint8(i), Uint8(255 - i), Uint8(i / 2), 255};
        ASSERT_TRUE(create_screen_surface());
        sheet = SDL_CreateRGBSurface(0, 320, 256, 8, 0, 0, 0, 0);
        ASSERT_NE(sheet, nullptr);
        SDL_SetPaletteColors(sheet->format->palette, game_palette, 0, 256);
        for (int n = 0; n < 256; ++n) {
            SDL_Rect r{16 * (n % 20), 16 * (n / 20), 16, 16};
            SDL_FillRect(sheet, &r, static_cast<Uint32>(n));
        }
        saved_sheet = sprite_sheet;
        set_sprite_sheet(sheet);
        for (int i = 0; i < font_file_size; ++i) font_glyphs[i] = static_cast<uint8_t>(i * 37 + 11);
        reset_engine();
        for (Cell& c : grid) c = Cell{0, 0, 0, 0};
    }
    void TearDown() override {
        set_sprite_sheet(saved_sheet);
        SDL_FreeSurface(sheet);
    }
    // Sprite shown in the middle of cell (col, row).
    static int cell_sprite(int col, int row) { return get_pixel(16 * col + 8, 16 * row + 8); }

    // The status band as drawn by draw_objects.
    static std::string status_band() {
        std::string band;
        for (int y = 192; y < 200; ++y)
            for (int x = 0; x < 320; ++x) band.push_back(static_cast<char>(get_pixel(x, y)));
        return band;
    }

    SDL_Surface* sheet = nullptr;
    SDL_Surface* saved_sheet = nullptr;
};

}  // namespace

TEST_F(Display, PlayfieldDrawsFloorsWallsBlocksAndShadows) {
    grid[cell_index(3, 2)].solid = cell_wall;  // wall over an open cell: shadow 233
    grid[cell_index(5, 2)].solid = cell_wall;  // wall over a wall: no shadow
    grid[cell_index(5, 3)].solid = cell_wall;
    grid[cell_index(7, 2)].solid = cell_block;  // block over an open cell: shadow 234
    grid[cell_index(9, 11)].solid = cell_wall;  // bottom row: no shadow anywhere
    grid[cell_index(11, 4)].floor = 2;
    draw_playfield();
    struct Case {
        int col, row, sprite;
    };
    const Case cases[] = {{3, 2, 235}, {3, 3, 233}, {5, 2, 235},  {5, 3, 235},  {5, 4, 233},
                          {7, 2, 236}, {7, 3, 234}, {9, 11, 235}, {11, 4, 238}, {0, 0, 236}};
    for (const Case& c : cases) EXPECT_EQ(cell_sprite(c.col, c.row), c.sprite) << c.col << "," << c.row;
}

TEST_F(Display, SlidingBlockCastsAShadowExceptInTheBottomRow) {
    draw_playfield();
    sliding_blocks[0] = SlidingBlock{4, 5, 1, 0, 0, 200, 0};
    sliding_blocks[1] = SlidingBlock{8, 11, 1, 0, 0, 200, 0};
    draw_objects();
    EXPECT_EQ(cell_sprite(4, 5), 236);
    EXPECT_EQ(cell_sprite(4, 6), 234);
    EXPECT_EQ(cell_sprite(8, 11), 236);
    EXPECT_EQ(get_pixel(8 * 16 + 8, 191), 236);  // nothing drawn below the bottom row
}

TEST_F(Display, PlayerPictureByTimerActionAndPhase) {
    struct Case {
        int player, timer, action, anim, dir, phase;
        int sprite, dy;  // -1: nothing drawn
    };
    const Case cases[] =
        {
            {0, 0, 0, 2, dir_down, 0, 1, 0},    // standing: 4 * dir + anim / 2
            {0, 0, 1, 5, dir_right, 0, 14, 0},  // walking phase 5: pose 2
            {1, 0, 1, 0, dir_left, 0, 24, 0},   // second player
            {0, 0, 3, 2, dir_up, 0, 9, 0},      // push sequence 3 and 11: pose 1
            {0, 0, 6, 2, dir_up, 0, 11, 0},     // the push: pose 3
            {0, 0, 2, 2, dir_up, 0, 11, 0},
            {0, 0, 0, 2, dir_down, 508, 17, 0},  // celebration: 16 + (phase - 500) / 8
            {1, 0, 0, 2, dir_down, 515, 37, 0},
            {0, -1, 0, 2, dir_down, 0, 1, 0},   // blinking: -(-1)/3 = 0 even, drawn
            {0, -3, 0, 2, dir_down, 0, -1, 0},  // 1 odd: hidden
            {0, -6, 0, 2, dir_down, 0, 1, 0},
            {0, -5, 0, 2, dir_down, 508, -1, 0},   // blinking wins over the celebration
            {0, 120, 0, 2, dir_down, 0, 172, 0},   // stunned: 120 / 8 = 15 odd: at y
            {1, 128, 0, 2, dir_down, 0, 171, -1},  // 16 even: one pixel higher
            {0, 190, 0, 2, dir_down, 0, 18, 0},    // recovering
            {0, 196, 0, 2, dir_down, 0, 17, 0},
            {1, 199, 0, 2, dir_down, 0, 36, 0},
            {0, 200, 0, 2, dir_down, 0, -1, 0},
            {0, 201, 0, 2, dir_down, 0, 19, 0},  // falling
        };
    for (const Case& c : cases) {
        reset_engine(2);
        place_player(c.player, 4, 4, c.dir);
        Player& pl = players[c.player];
        pl.timer = c.timer;
        pl.action = c.action;
        pl.anim = c.anim;
        game.phase = c.phase;
        int sprite = -1, y = 0;
        const bool drawn = player_picture(c.player, &sprite, &y);
        EXPECT_EQ(drawn, c.sprite >= 0) << "timer " << c.timer << " action " << c.action;
        if (drawn) {
            EXPECT_EQ(sprite, c.sprite) << "timer " << c.timer << " action " << c.action;
            EXPECT_EQ(y, 64 + c.dy) << "timer " << c.timer;
        }
    }
}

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
        int sprite, y;
        EXPECT_EQ(player_picture(0, &sprite, &y), c.drawn) << c.state;
    }
}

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
        reset_engine(c.players, c.mode);
        game.phase = c.phase;
        stage_time.store(c.time);
        for (int p = 0; p < c.players; ++p) {
            place_player(p, 3, 3);
            players[p].lives = c.lives;
            players[p].score = c.score;
        }
        clear_screen();
        draw_objects();
        const std::string drawn = status_band();
        clear_screen();
        for (const Text& t : c.texts) draw_text(t.text, t.x, 192, t.colour);
        EXPECT_TRUE(drawn == status_band()) << c.texts[0].text;
        EXPECT_EQ(players[0].score, c.score_after);
    }
}

TEST_F(Display, EnemySpriteTable) {
    struct Case {
        int kind, dir, frame, timer, sprite;
    } cases[] = {
        {1, 0, 2, 0, 42},  {1, 3, 1, 0, 50},   {1, 4, 2, 0, 42},   {2, 0, 5, 0, 57},   {2, 2, 7, 0, 59},
        {2, 1, 3, 0, 63},  {2, 3, 0, 0, 60},   {2, 4, 6, 0, 60},   {3, 1, 7, 0, 73},   {3, 4, 8, 0, 70},
        {4, 2, 0, 0, 86},  {4, 2, 0, 9, 88},   {4, 4, 0, 0, 80},   {5, 1, 4, 0, 97},   {5, 1, 4, 3, 105},
        {5, 4, 5, 0, 94},  {6, 3, 5, 0, 119},  {6, 4, 5, 0, 109},  {7, 0, 3, 0, 121},  {7, 2, 0, 5, 134},
        {7, 4, 4, 0, 121}, {-1, 4, 5, 0, 143}, {-7, 0, 7, 1, 163}, {-4, 0, 3, 1, 146},
    };
    for (const Case& c : cases) {
        enemies[0] = Enemy{};
        enemies[0].kind = c.kind;
        enemies[0].dir = c.dir;
        enemies[0].frame = c.frame;
        enemies[0].timer = c.timer;
        EXPECT_EQ(enemy_sprite(0), c.sprite) << c.kind << " " << c.dir << " " << c.frame << " " << c.timer;
    }
    enemies[0] = Enemy{};
    EXPECT_EQ(enemy_sprite(0), -1);
}

TEST_F(Display, ShotSpriteTable) {
    struct Case {
        int kind, frame, sprite;
    } cases[] = {
        {1, 0, 164}, {1, 1, 164}, {1, 2, 165}, {1, 3, 166}, {1, 4, 167}, {1, 5, 169}, {1, 6, 170}, {1, 8, 170},
        {1, 9, 168}, {2, 0, 176}, {2, 7, 179}, {3, 5, 181}, {4, 1, 173}, {4, 5, 175}, {5, 2, 185}, {5, 4, 186},
    };
    for (const Case& c : cases) {
        enemy_shots[0] = EnemyShot{64, 64, 0, 0, c.kind, c.frame};
        EXPECT_EQ(shot_sprite(0), c.sprite) << c.kind << " " << c.frame;
    }
    enemy_shots[0] = EnemyShot{};
    EXPECT_EQ(shot_sprite(0), -1);
}

TEST_F(Display, ItemSpriteTable) {
    struct Case {
        int kind, age, sprite;  // 0: nothing drawn
    } cases[] = {
        {1, 0, 190},   {14, 300, 203}, {33, 0, 222}, {97, 0, 223}, {97, 11, 225}, {98, 5, 188},
        {98, 11, 189}, {99, 0, 230},   {99, 8, 232}, {34, 0, 0},   {96, 0, 0},
    };
    for (const Case& c : cases) {
        std::memset(item_slots, 0, sizeof item_slots);
        item_slots[0] = ItemSlot{5, 5, c.kind, c.age};
        clear_screen();
        draw_items();
        EXPECT_EQ(cell_sprite(5, 5), c.sprite) << c.kind << " " << c.age;
    }
}

TEST_F(Display, ObjectsAreDrawnInLayers) {
    // Everything on cell (5, 5); each case adds the next layer up, which then shows on top:
    // shots, items, enemies, sliding blocks, players, chasers.
    struct Case {
        const char* layer;
        int sprite;
    } cases[] = {
        {"shot", 176}, {"item", 209}, {"enemy", 109}, {"sliding block", 236}, {"player", 1}, {"chaser", 227},
    };
    game.phase = 0;
    stage_time.store(50);
    players[0].state = player_killed;
    for (const Case& c : cases) {
        const std::string layer = c.layer;
        if (layer == "shot") enemy_shots[0] = EnemyShot{80, 80, 0, 0, 2, 0};
        if (layer == "item") item_slots[0] = ItemSlot{5, 5, 20, 0};
        if (layer == "enemy") {
            add_enemy(0, 5, 5, 6, dir_none);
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
            stage_time.store(0);
            chasers[0] = Chaser{80.0f, 80.0f, 1, 0.5f};
        }
        draw_playfield();
        draw_objects();
        EXPECT_EQ(cell_sprite(5, 5), c.sprite) << c.layer;
    }
}
