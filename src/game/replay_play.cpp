// Recording and playing replays of whole games run headless, and the check that prints what a replay holds.
#include "game/replay_play.h"

#include <cstdio>
#include <cstring>

#include "base/log.h"
#include "game/actors.h"
#include "game/headless.h"
#include "game/random.h"
#include "game/replay.h"
#include "game/turn_buffer.h"
#include "world/world_file.h"

namespace {

// The headless game's own progress between frames.
struct HeadlessGame {
    bool over;
};
HeadlessGame running_game = {true};

}  // namespace

bool start_headless_game(int mode, int area, int stage, int player_count, int64_t start_seconds, uint32_t seed) {
    start_headless(start_seconds, seed);
    headless_drawing = false;  // the records come out the same without the pictures
    hurry_up_warnings = 0;     // counts over the process; a game's count starts at 0
    running_game.over = !headless_new_game(mode, area, stage, player_count);
    return !running_game.over;
}

GameFrameResult headless_game_frame(int keys_player1, int keys_player2) {
    GameFrameResult r = {false, stage_cleared, game.area, game.stage, running_game.over, false};
    if (running_game.over) return r;
    const StepResult step = headless_step(keys_player1, keys_player2);
    if (!step.stage_over) return r;
    r.stage_over = true;
    r.outcome = step.outcome;
    // The stage flow of the game loop, without its pages and waits.
    bool next = true;
    if (step.outcome == stage_game_over) {
        next = false;
    } else if (step.outcome == stage_lost) {
        next = game.mode != mode_demo;
    } else {
        game.stage += 1;
        if (game.stage < world_area_stages) {
            next = game.mode != mode_demo;
        } else {
            game.stage = 0;
            game.area += 1;
            if (game.area >= game.area_count) {
                for (int p = 0; p < game.player_count && p < max_players; ++p)
                    if (players[p].lives >= 0) players[p].stage_reached = game.area * world_area_stages;
                next = false;
                r.world_finished = true;
            }
        }
    }
    if (next) next = headless_setup_stage(game.area, game.stage);
    running_game.over = !next;
    r.game_over = running_game.over;
    return r;
}

void begin_game_recording(GameRecording* g, int mode, int area, int stage, int player_count, int64_t start_seconds,
                          uint32_t seed, uint32_t flags) {
    ReplayHeader header;
    make_replay_header(&header, current_world, mode, area, stage, player_count, flags, seed, start_seconds,
                       replay_columns);
    replay_begin(&g->recorder, header);
    g->start_seconds = start_seconds;
    g->last_ms = 0;
    replay_add_checkpoint(&g->recorder, game_state_hash());
}

void record_game_frame(GameRecording* g, int keys_player1, int keys_player2, int command_keys) {
    const uint32_t ms = headless_clock.ms;
    const int32_t row[replay_columns] = {
        keys_player1,
        keys_player2,
        command_keys,
        static_cast<int32_t>(ms / 1000 - g->last_ms / 1000),
        static_cast<int32_t>(headless_clock.base_seconds + ms / 1000 - g->start_seconds),
    };
    g->last_ms = ms;
    if (!replay_add_frame(&g->recorder, row)) return;
    if (g->recorder.header.frame_count % replay_hash_every == 0) replay_add_checkpoint(&g->recorder, game_state_hash());
}

bool finish_game_recording(const GameRecording& g, std::vector<uint8_t>* bytes) {
    ReplayRecorder last = g.recorder;
    replay_add_checkpoint(&last, game_state_hash());  // the end of the game, unless just hashed
    return replay_encode(last, bytes);
}

ReplayCheck play_replay_headless(const Replay& replay, std::vector<uint64_t>* frame_hashes) {
    ReplayCheck check{};
    check.hashes_match = true;
    const ReplayHeader& h = replay.header;
    if (frame_hashes) frame_hashes->clear();
    // The frames hold the keys as pressed: the turn buffer plays them as it did when recorded.
    turn_buffer_on = (h.flags & replay_flag_turn_buffer) != 0;
    clear_turn_buffer(&turn_buffer);
    if (!start_headless_game(h.mode, h.area, h.stage, h.player_count, h.start_seconds, h.seed)) {
        turn_buffer_on = false;
        check.hashes_match = false;
        stop_headless();
        return check;
    }
    size_t next_hash = 0;
    auto check_hash = [&](uint32_t frame) {
        while (next_hash < replay.checkpoints.size() && replay.checkpoints[next_hash].frame == frame) {
            if (replay.checkpoints[next_hash].hash != game_state_hash() && check.hashes_match) {
                check.hashes_match = false;
                check.first_mismatch = frame;
            }
            ++check.hashes_checked;
            ++next_hash;
        }
    };
    check_hash(0);
    ReplayCursor cursor;
    replay_start(replay, &cursor);
    int32_t row[replay_max_fields];
    uint32_t attempt_start = 0;
    GameFrameResult last{};
    while (replay_next_frame(replay, &cursor, row)) {
        const int area = game.area;
        const int stage = game.stage;
        last = headless_game_frame(row[replay_keys_player1], row[replay_keys_player2]);
        check.frames += 1;
        if (frame_hashes) frame_hashes->push_back(game_state_hash());
        if (last.stage_over) {
            check.stages.push_back(ReplayStage{area, stage, last.outcome, check.frames - attempt_start});
            attempt_start = check.frames;
        }
        check_hash(check.frames);
    }
    // Hashes beyond the frames played (a replay that was cut) cannot be met.
    if (next_hash < replay.checkpoints.size() && check.hashes_match) {
        check.hashes_match = false;
        check.first_mismatch = replay.checkpoints[next_hash].frame;
    }
    check.game_over = last.game_over;
    check.scores[0] = players[0].score;
    check.scores[1] = players[1].score;
    stop_headless();
    turn_buffer_on = false;
    return check;
}

int verify_replay(const char* path, const Replay& replay, const char* world_path, const char* world_folder) {
    char message[1024];
    char found[512];
    if (!find_replay_world(replay.header, path, world_path, world_folder, found, sizeof found, message,
                           sizeof message)) {
        std::printf("%s\n", message);
        return 2;
    }
    const LogHook shown = set_log_hook(nullptr);
    World* world = load_world(found);
    set_log_hook(shown);
    if (!world) {
        std::printf("Replay %s: its world %s cannot be loaded\n", path, found);
        return 2;
    }
    set_current_world(world);
    if (!replay_fits(replay, path, world, replay_columns, message, sizeof message)) {
        std::printf("%s\n", message);
        return 2;
    }
    const ReplayCheck check = play_replay_headless(replay);
    const char* words[] = {"cleared", "lost", "game over"};
    for (const ReplayStage& s : check.stages) {
        const double seconds = s.frames * 0.034;
        std::printf("%d-%d %s in %.1f s\n", s.area + 1, s.stage + 1, words[s.outcome], seconds);
    }
    const double total = check.frames * 0.034;
    std::printf("%u frames (%d:%04.1f)%s\n", check.frames, static_cast<int>(total / 60),
                total - 60 * static_cast<int>(total / 60), check.game_over ? ", the game ended" : "");
    std::printf("score %d", check.scores[0]);
    if (replay.header.player_count == 2) std::printf(" and %d", check.scores[1]);
    std::printf("\n");
    if (!check.hashes_match) {
        const double at = check.first_mismatch * 0.034;
        std::printf("The game differs from the recorded one at frame %u (%.1f s): this replay does not check\n",
                    check.first_mismatch, at);
        return 1;
    }
    std::printf("%u state hashes match\n", check.hashes_checked);
    return 0;
}
