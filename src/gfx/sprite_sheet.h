// The sprite sheet's layout: its size and the number of the first sprite of each group (no SDL, so
// the art compiler that draws the sheet and the tools share it with the game).
#pragma once

constexpr int sprites_per_row = 20;
constexpr int sprite_size = 16;
constexpr int sprite_count = 240;            // 20 x 12 sprites on the sheet
constexpr int first_area_tile_sprite = 235;  // sprites 235..239 hold the current area's tiles

// The sprite sheet's layout: the first sprite of each group.
constexpr int sprite_player1 = 0;  // + 4 x direction + pose 0..3; player 2 is 20 further on
constexpr int sprite_player2 = 20;
constexpr int sprite_player_cheer = 16;       // + 0..3: the celebration and fall of player 1 (+20: 2)
constexpr int sprite_player_marker = 18;      // the score table's marker of player 1 (+20: player 2)
constexpr int sprite_walker = 40;             // + 3 x direction + frame
constexpr int sprite_roller_vertical = 52;    // + frame 0..7, rolling down or up
constexpr int sprite_roller_horizontal = 60;  // + frame 0..7, rolling left or right
constexpr int sprite_flyer = 68;              // + 3 x direction + frame / 3
constexpr int sprite_gunner = 80;             // + 3 x direction, + timer / 4 while aiming
constexpr int sprite_bouncer = 92;            // + 3 x direction + frame / 2
constexpr int sprite_bouncer_aiming = 104;    // + direction
constexpr int sprite_runner = 108;            // + 3 x direction + frame / 2
constexpr int sprite_bomber = 120;            // + 3 x direction + frame / 2
constexpr int sprite_bomber_aiming = 132;     // + direction
constexpr int sprite_enemy_dying = 136;       // + kind - 1 + 7 x phase of the flight
constexpr int sprite_fast_shot = 164;         // 164..170 a fast shot's flight
constexpr int sprite_stunned_player1 = 172;   // player 2 one before
constexpr int sprite_fast_burst = 173;        // + 0..2
constexpr int sprite_bouncing_shot = 176;     // + 0..3
constexpr int sprite_exploding_shot = 180;    // + 0..3
constexpr int sprite_explosion = 184;         // + 0..2
constexpr int sprite_vanishing = 187;         // + age / 4
constexpr int sprite_items = 189;             // + item kind 1..33
constexpr int sprite_cloud = 223;             // + age / 4: an enemy appearing
constexpr int sprite_chaser = 226;            // + frame 0..3
constexpr int sprite_debris = 230;            // + age / 3
constexpr int sprite_shadow = 232;            // + solid: the shadow a wall (233) or block (234) casts below
constexpr int sprite_tile = 234;              // + solid: the wall (235) or block (236) tile
constexpr int sprite_floor = 236;             // + floor 1..3: the floor tiles 237..239
constexpr int sprite_wall = 235;
constexpr int sprite_block = 236;
constexpr int sprite_block_shadow = 234;
