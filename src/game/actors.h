// Enemies, items and bonuses, enemy shots, stage clock events and chasers: updates and drawing.
#pragma once

#include <cstdint>

// One frame of all sixteen enemy slots, in slot order (appearing, deciding, moving, touching,
// the dying flight and the landing as fruit).
void update_enemies();

// Starts the death of the live enemy in slot i (the caller makes sure it is alive). Handles the
// last enemy: stops the clock, starts vanishing the items, the item rain and the phase count.
void kill_enemy(int i);

// One frame of ageing and pick-up for all 48 item slots (every frame but the potion bonus).
void update_items();

// One frame of pick-up while the potion bonus runs (phase -501); shows the result when the
// last item is taken.
void update_potion_bonus();

// Reactions to the stage clock: "HURRY UP!!", the end of a potion bonus, placing the chasers.
void update_clock_events();

// Forgets the warnings of the previous stage; called at every stage start.
void reset_clock_events();

// Movement and touch test of the time-out chasers, while they are active.
void update_chasers();

// Puts a new shot of enemy slot `enemy`'s kind into the first free shot slot, if any.
void fire_shot(int enemy);

// One frame of all sixteen shot slots, in slot order.
void update_shots();

// Drawing helpers for draw_objects, each drawing into the screen surface in its own place of the
// drawing order: shots first, then items, the lightning (only while phase is -2), the enemies
// (shaking while phase is -2), and after the players the chasers (only while they are active).
void draw_shots();
void draw_items();
void draw_lightning();
// The random numbers the lightning's picture draws (re-seeded from the clock, the bolts, the
// enemies shaking), drawn without a picture: the step leaves the generator where it is left.
void lightning_random_draws();
void draw_enemies();
void draw_chasers();

// The sprite that shows enemy slot i now (live or dying); -1 for an empty slot.
int enemy_sprite(int i);

// The sprite that shows shot slot i now; -1 for a free slot or an unknown kind.
int shot_sprite(int i);

// Places an item of `kind` in item slot `slot` (age 0) on a random open cell without a hidden
// item in columns 1..18, rows 1..10, and marks that cell (floor 1, item 1) so that no other
// placement takes it. Re-seeds the generator first. False when no such cell is left.
bool place_marked_item(int slot, int kind);

// True when an item slot other than `except` holds a collectable item (kinds 1..33) on the cell;
// the random drops, the rain and landing fruit choose cells without one.
bool item_lies_at(int col, int row, int except = -1);

// A player's share of the potion bonus in percent: items taken × 100 / 24.
int potion_share(int bonus_items);

// How many "HURRY UP!!" warnings this game has shown (for tests); GameState's field.
extern thread_local int32_t& hurry_up_warnings;
// Set once the warning has been shown for the present pass of the clock through 15 seconds.
extern thread_local int32_t& hurry_up_shown;
