// Computer players that measure stages (skilled, demonstration, idle) and stage runs played by them headless.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

// Who plays a run.
enum class Autoplayer {
    skilled,  // plans pushes on snapshots of the game, keeps out of reach, takes items
    demo,     // the game's own demonstration player (a demonstration game)
    idle,     // stands still at the start and presses nothing
    novice,   // a first hour's play: sees late, pushes only at what it sees, runs, takes items near
};

// The skilled player's own state between frames: what it is heading for and what it gave up on.
// One per player index; zero-initialised by reset_skilled_player.
struct SkilledPlayer {
    int goal_col, goal_row;  // the cell it is heading for, -1 for none
    int goal_dir;            // the push direction at the goal, -1 for an item or a safe cell
    int goal_score;          // how good the goal looked when it was chosen (lower is better)
    bool goal_setup;         // the push at the goal only lines a block up with a standing enemy
    int waited;              // frames spent waiting at the goal
    int hold;                // frames left in which it presses nothing without planning again
    int banned_col[4], banned_row[4], banned_until[4];  // spots that gave nothing, for a while
    int frames;                                         // frames of this attempt
    int enemies_seen;                                   // enemies left when it last looked
    int last_kill_frame;                                // the frame of this attempt when an enemy last fell
    int refused;                                        // decisions in a row that refused the move toward the goal
    int stand_col, stand_row, stood;                    // the cell of the last decision; decisions on it short of the goal
};

void reset_skilled_player(SkilledPlayer* sp);

// The key mask (the bits read_controls returns) the skilled player presses for player `p` in the
// coming frame of the running headless game. It looks at the game only through snapshots that it
// restores before returning: the game state is the same before and after the call.
int skilled_controls(SkilledPlayer* sp, int p);

// The novice player's own state: what it saw in the last frames (it acts on the picture of
// novice_delay_frames ago, about a quarter of a second), where it is heading, the push spots it
// has tried, and its own generator (the game's is left alone).
constexpr int novice_delay_frames = 7;
constexpr int novice_memory_frames = 8;
struct NovicePlayer {
    struct Seen {
        int enemy_count, shot_count;
        int enemy_x[16], enemy_y[16], enemy_kind[16];
        int shot_x[16], shot_y[16];
    };
    Seen memory[novice_memory_frames];
    int seen_frames;  // frames remembered this attempt
    int frames;
    int goal;  // the cell it is heading for, -1 for none
    int rest_cell[4], rest_until[4];
    uint32_t random_state;
};

void reset_novice_player(NovicePlayer* np, uint32_t seed);

// The key mask the novice player presses for player `p` in the coming frame; call it every frame
// (it remembers what it sees). It only reads the game.
int novice_controls(NovicePlayer* np, int p);

// What one run of a stage gave: attempts follow each other as in a game (three spare lives) until
// the stage is cleared, every life is lost, or the frame budget is used.
struct StageRun {
    bool cleared = false;
    double clear_seconds = 0;  // game seconds from the start of the run to the stage's clearing moment
    int kills = 0;
    int lives_lost = 0;
    int items = 0;
    bool clock_out = false;           // the stage clock reached 0
    bool frame_limit = false;         // stopped by the frame budget
    double seconds = 0;               // game seconds played
    double first_death_seconds = -1;  // game seconds from the start to the first life lost, -1 for none
    int wall_frames = 0;              // longest stay of a live enemy inside a wall or off the grid, in frames
    int wall_col = -1, wall_row = -1;  // the cell of that stay
};

struct RunOptions {
    Autoplayer who = Autoplayer::skilled;
    int players = 1;
    int frames = 20000;              // at most this many game frames (34 ms) a run
    bool until_first_death = false;  // stop the run when the first life is lost
};

// The controls of every frame of a run, for replaying it through the plain engine.
struct RunRecord {
    std::vector<uint8_t> masks;      // two per frame: player 1, player 2
    std::vector<uint64_t> hashes;    // game_state_hash after every frame
    std::vector<int> attempt_start;  // frame index at which each attempt began
};

// The simulated wall clock and generator seed of a run: the same seed gives the same game.
int64_t run_base_seconds(int seed);
uint32_t run_generator_seed(int seed);

// Plays `area`, `stage` (0-based) of the current world once under `seed`. Needs the screen
// surface (stage set-up draws) and starts and stops headless play itself.
StageRun play_stage_run(int area, int stage, int seed, const RunOptions& options, RunRecord* record = nullptr);

// One run to play: a stage of the current world (0-based), a seed, the player and its limits.
struct RunTask {
    int area = 0, stage = 0, seed = 0;
    RunOptions options;
};

// Appends the runs a designer's trial of one stage needs, seed by seed (0..seeds-1): the skilled
// player's run, an idle player's run until its first lost life, then the novice player's run.
constexpr int trial_runs_per_seed = 3;
void add_trial_tasks(std::vector<RunTask>* tasks, int area, int stage, int seeds);

// Plays every task, spread over `jobs` threads of this process that take the tasks one after
// another and write each result in its place (a thread has the game's records to itself, and
// draws into copies of the caller's screen and sprite sheet); one job plays them here, in this
// thread's game. The runs do not depend on each other, so the results, in task order, are the
// same for any number of jobs. Should a thread not start, this thread plays the runs left as well,
// so every task is played and the result is true.
bool play_runs(const std::vector<RunTask>& tasks, int jobs, std::vector<StageRun>* results);

// The number of processors online (at least 1): the default number of jobs.
int processor_count();

// The skilled player on one stage for `seeds` seeds (0..seeds-1), one player, the idle player and
// the novice player once each per seed, as a designer asks: how often it is cleared by the skilled
// and by the novice player, lives lost, and how soon an idle player dies.
// A stage the current world does not have gives no runs.
struct StageTrial {
    int runs = 0;
    int cleared = 0;
    int lives_lost = 0;            // over all runs
    double idle_first_death = -1;  // earliest seconds over the seeds until an idle player loses a life, -1 for never
    int novice_cleared = 0;        // runs of the novice player that cleared the stage (one per seed)
};
StageTrial try_stage(int area, int stage, int seeds = 8);

// Spearman's rank correlation of `values` against their order 1..n (ties share their mean
// rank); 0 when fewer than two values or all equal.
double rank_correlation(const std::vector<double>& values);

// The largest distance between a value's place in the order 1..n and its rank among the values
// (ties share their mean rank), and the index of the value that is furthest out of place.
double places_out_of_order(const std::vector<double>& values, int* worst_index);

// A source of resampling draws: pick(n) is a uniform index below n. Starts the same every time.
struct Resample {
    uint64_t state = 0x243F6A8885A308D3ull;
    size_t pick(size_t n);
};

// The 90 % interval of a figure by the bootstrap: `figure` computes it once from a resampling of
// its runs (drawing each run's index with pick, with replacement), `resamples` times over; the
// 5th and 95th percentiles of the results. The same figure gives the same interval every time.
struct Interval {
    double low, high;
};
Interval interval_90(const std::function<double(Resample*)>& figure, int resamples = 1000);
