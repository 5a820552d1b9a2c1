// Rules a playable world keeps, checked on a world in memory or on a world file's bytes (no SDL).
//
// Use: fill an array of WorldProblem and read back how many problems there were.
//
//     WorldProblem found[64];
//     int n = check_world(*world, world->directory, found, 64);
//     for (int i = 0; i < n && i < 64; i++) {
//         char line[160];
//         format_world_problem(found[i], line, sizeof line);
//         puts(line);   // "area 3 stage 2 cell 7,4: enemy on a wall"
//     }
//
// Areas and stages are counted from 0 in the records and printed from 1; cells are column and
// row from 0 at the top-left corner of the grid (the border). Errors make a world unfit to
// ship; warnings point at what is legal but probably not meant.
#pragma once

#include <cstddef>
#include <cstdint>

#include "world/world_file.h"

enum WorldProblemSeverity { problem_error = 0, problem_warning = 1 };

// The start rule: an enemy starts at least this many steps of open floor from each player's start
// (the fast kinds, flyer, bouncer and runner, further), and not in a straight open lane to one;
// an enemy nearer is a warning.
constexpr int start_steps_slow = 6;
constexpr int start_steps_fast = 8;
struct WorldProblem;
// True for a warning of the start rule.
bool is_start_rule_problem(const WorldProblem& problem);

struct WorldProblem {
    int severity;  // problem_error or problem_warning
    int area;      // 0-based area, -1 for the world as a whole
    int stage;     // 0-based stage, -1 for the area as a whole
    int col, row;  // the cell the problem is about, -1, -1 for none
    char message[160];
};

// Checks every rule on a world in memory. `music_dir` is the folder where the areas' songs must
// be found (normally the world's own folder); null skips that one rule. Stores the first
// `capacity` problems in `out` (which may be null when capacity is 0) and returns the number
// of problems found in all, which may be larger than capacity.
int check_world(const World& world, const char* music_dir, WorldProblem* out, int capacity);

// Checks a world file's bytes: first what only the bytes show (magic, the area count against
// the size, colour components above 63, texts cut by a zero byte), then, when the file can be
// read as a world, every rule of check_world. The loader prints its usual "World filename"
// lines while decoding.
int check_world_bytes(const uint8_t* bytes, size_t size, const char* music_dir, WorldProblem* out, int capacity);

// One line for a problem: "area 3 stage 2 cell 7,4: enemy on a wall", warnings with "warning: "
// before the message, "world: ..." and "area 3: ..." for problems of the world or an area.
void format_world_problem(const WorldProblem& problem, char* text, size_t size);

// The number of errors (not warnings) among the first `count` problems of `problems`.
int count_world_errors(const WorldProblem* problems, int count);
