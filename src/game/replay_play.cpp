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
#include "game/replay_store.h"
#include "world/world_file.h"

namespace {

// The headless game's own progress between frames.
struct HeadlessGame {
    // This is true while no game is running, so the frame functions return at once before a start
    // and after an end.
    bool over;
};
// It starts as over, so a frame played before any start does nothing.
HeadlessGame running_game = {true};

}  // namespace

bool start_headless_game(int mode, int area, int stage, int player_count, int64_t start_seconds, uint32_t seed) {
    start_headless(start_seconds, seed);
    headless_drawing = false;  // the records come out the same without the pictures
    hurry_up_warnings = 0;     // counts over the process; a game's count starts at 0
    // A failed start leaves the game over, so later frames return without stepping.
    running_game.over = !headless_new_game(mode, area, stage, player_count);
    return !running_game.over;
}

namespace {
// This is declared ahead of its use because its definition comes after headless_game_frame.
GameFrameResult move_on(GameFrameResult r, StageOutcome outcome);
}

// The result is filled with the area and stage from before the step, so a frame that ends no stage
// reports where it played. The outcome field counts only when stage_over is set.
GameFrameResult headless_game_frame(int keys_player1, int keys_player2) {
    GameFrameResult r = {false, stage_cleared, game.area, game.stage, running_game.over, false};
    if (running_game.over) return r;
    const StepResult step = headless_step(keys_player1, keys_player2);
    if (!step.stage_over) return r;
    return move_on(r, step.outcome);
}

namespace {

// The stage flow of the game loop after a stage ended, without its pages, celebrations and waits.
GameFrameResult move_on(GameFrameResult r, StageOutcome outcome) {
    r.stage_over = true;
    r.outcome = outcome;
    bool next = true;
    if (outcome == stage_game_over) {
        next = false;
    } else if (outcome == stage_lost) {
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
    // A stage that cannot be set up also ends the game.
    if (next) next = headless_setup_stage(game.area, game.stage);
    running_game.over = !next;
    r.game_over = running_game.over;
    return r;
}

}  // namespace

// This starts the game through the game loop's own start_game rather than headless_new_game.
// Replays flagged as loop replays then step the same state that the loop recorded.
bool start_loop_replay_game(int mode, int area, int stage, int player_count, int64_t start_seconds, uint32_t seed) {
    start_headless(start_seconds, seed);
    headless_slot_ms = 0;  // the stage clock's seconds come with the recorded frames
    running_game.over = !start_game(mode, area, stage, player_count);
    return !running_game.over;
}

// The stage that ended in the frame just played, judged as the next frame will judge it.
static bool stage_ended(StageOutcome* outcome) {
    if (game_state.flow != flow_play || game.phase < phase_stage_over) return false;
    const GameState kept = game_state;
    *outcome = judge_stage();
    game_state = kept;
    return true;
}

// The game ends when the loop's flow reaches flow_finished. The world counts as finished only for
// the outcome_world_finished outcome.
GameFrameResult loop_game_frame(const FrameInput& input) {
    GameFrameResult r = {false, stage_cleared, game.area, game.stage, running_game.over, false};
    if (running_game.over) return r;
    step_game(game_state, input);
    r.stage_over = stage_ended(&r.outcome);
    if (game_state.flow == flow_finished) {
        running_game.over = true;
        r.game_over = true;
        r.world_finished = game_state.outcome == outcome_world_finished;
    }
    return r;
}

// The header records replay_columns as its field count. A checkpoint of the starting state is
// taken before any frame is recorded.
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

// The fourth column holds the whole seconds that began during this frame. For example, last_ms
// 1990 and ms 2010 give 2 - 1 = 1. The fifth column holds the wall seconds since the recording's
// start. A state hash follows every replay_hash_every frames, but only when the frame was stored.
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
    // The recording is copied, so the closing checkpoint leaves the caller's recording unchanged.
    ReplayRecorder last = g.recorder;
    replay_add_checkpoint(&last, game_state_hash());  // the end of the game, unless just hashed
    return replay_encode(last, bytes);
}

// The flag for the turn buffer is set before the game starts. Both exits turn the buffer off
// again.
ReplayCheck play_replay_headless(const Replay& replay, std::vector<uint64_t>* frame_hashes) {
    ReplayCheck check{};
    check.hashes_match = true;
    const ReplayHeader& h = replay.header;
    if (frame_hashes) frame_hashes->clear();
    // The frames hold the keys as pressed: the turn buffer plays them as it did when recorded.
    turn_buffer_on = (h.flags & replay_flag_turn_buffer) != 0;
    clear_turn_buffer(&turn_buffer);
    const bool loop = (h.flags & replay_flag_loop) != 0;
    const bool started = loop ? start_loop_replay_game(h.mode, h.area, h.stage, h.player_count, h.start_seconds, h.seed)
                              : start_headless_game(h.mode, h.area, h.stage, h.player_count, h.start_seconds, h.seed);
    if (!started) {
        turn_buffer_on = false;
        check.hashes_match = false;
        stop_headless();
        return check;
    }
    // Checkpoints are consumed in order: the one at frame 0 before any step, then those due after
    // each frame. Several at one frame are all compared with the same state, and only the first
    // mismatch is kept.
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
    uint32_t attempt_frames = 0;
    GameFrameResult last{};
    while (replay_next_frame(replay, &cursor, row)) {
        // The area and stage are read before the frame because move_on advances them when a stage
        // ends.
        const int area = game.area;
        const int stage = game.stage;
        // A frame counts toward the attempt when the state before it plays.
        if (step_plays(game_state)) ++attempt_frames;
        last = loop ? loop_game_frame(replay_row_input(h, row))
                    : headless_game_frame(row[replay_keys_player1], row[replay_keys_player2]);
        check.frames += 1;
        if (frame_hashes) frame_hashes->push_back(game_state_hash());
        if (last.stage_over) {
            check.stages.push_back(ReplayStage{area, stage, last.outcome, attempt_frames});
            attempt_frames = 0;
        }
        check_hash(check.frames);
    }
    // Hashes beyond the frames played (a replay that was cut) cannot be met.
    if (next_hash < replay.checkpoints.size() && check.hashes_match) {
        check.hashes_match = false;
        check.first_mismatch = replay.checkpoints[next_hash].frame;
    }
    // The scores are read before stop_headless ends the headless game.
    check.game_over = last.game_over;
    check.scores[0] = players[0].score;
    check.scores[1] = players[1].score;
    stop_headless();
    turn_buffer_on = false;
    return check;
}

// This returns 2 when the replay cannot run here, 1 when a state hash differs, and 0 when every
// hash matches.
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
    // The loaded world becomes current before the check, and it stays current for the headless
    // play below.
    set_current_world(world);
    if (!replay_fits(replay, path, world, replay_columns, message, sizeof message)) {
        std::printf("%s\n", message);
        return 2;
    }
    const ReplayCheck check = play_replay_headless(replay);
    const char* words[] = {"cleared", "lost", "game over"};
    for (const ReplayStage& s : check.stages) {
        // A frame is taken as 0.034 s. For example, 1765 frames print as 1:00.0, since 1765 *
        // 0.034 = 60.01.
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

// When this is set, begin_loop_recording records games in mode_normal.
bool record_games = false;

// The wall time is rebuilt as the header's start plus the recorded offset, the reverse of the
// column that game_frame_played writes.
FrameInput replay_row_input(const ReplayHeader& header, const int32_t* row) {
    FrameInput in{};
    in.controls[0] = row[replay_keys_player1];
    in.controls[1] = row[replay_keys_player2];
    in.keys = row[replay_command_keys];
    in.clock_seconds = row[replay_clock_seconds];
    in.wall_seconds = header.start_seconds + row[replay_wall_second];
    return in;
}
// When this is not null, it receives a state hash for each frame the loop records.
std::vector<uint64_t>* loop_recording_hashes = nullptr;

namespace {

// The game being recorded through the loop.
struct LoopRecording {
    // This is set by begin_loop_recording and cleared by end_loop_recording. While it is false,
    // frames are not recorded.
    bool on;
    ReplayRecorder recorder;
    int64_t start_seconds;
};
LoopRecording loop_recording;

// The replay being played back through the loop, and what it found.
struct LoopCheck {
    // This is not null only during play_loop_replay. The loop hooks below check it to choose
    // playback over recording.
    const Replay* replay;
    ReplayCursor cursor;
    ReplayCheck* check;
    std::vector<uint64_t>* frame_hashes;
    // This is the index of the next checkpoint to meet. Checkpoints are met in frame order.
    size_t next_hash;
    // These are the area and stage before the current frame, saved by next_loop_input for the
    // stage record.
    int area, stage;
    uint32_t attempt_frames;  // frames of play in the attempt so far
};
LoopCheck loop_check;

// This follows the same rule as play_replay_headless: checkpoints due at this frame are compared
// in order, and only the first mismatch is kept.
void check_loop_hash(uint32_t frame) {
    LoopCheck& c = loop_check;
    const std::vector<ReplayCheckpoint>& points = c.replay->checkpoints;
    while (c.next_hash < points.size() && points[c.next_hash].frame == frame) {
        if (points[c.next_hash].hash != game_state_hash() && c.check->hashes_match) {
            c.check->hashes_match = false;
            c.check->first_mismatch = frame;
        }
        ++c.check->hashes_checked;
        ++c.next_hash;
    }
}

// The next recorded frame; past the last one, the keys that end a game from where it stands
// (a pause ended, Escape, YES selected, answered), so that a cut replay ends.
FrameInput next_loop_input() {
    LoopCheck& c = loop_check;
    FrameInput in{};
    int32_t row[replay_max_fields];
    // These are saved before the frame is played because the frame may move the game on to the
    // next stage.
    c.area = game.area;
    c.stage = game.stage;
    if (step_plays(game_state)) ++c.attempt_frames;
    if (!replay_next_frame(*c.replay, &c.cursor, row)) {
        if (game_state.flow == flow_paused) in.keys = frame_key_pause;
        else if (game_state.flow == flow_asking) in.keys = game_state.abort_yes ? frame_key_answer : frame_key_yes;
        else if (step_takes_any_key(game_state)) in.keys = frame_key_any;
        else if (step_plays(game_state)) in.keys = frame_key_escape | frame_key_yes;
        // Past the recorded frames, the wall clock stays at the replay's start.
        in.wall_seconds = c.replay->header.start_seconds;
        return in;
    }
    return replay_row_input(c.replay->header, row);
}

}  // namespace

// No recording starts while a replay plays, so a played replay is never recorded over. The
// previous finished replay is dropped at every start. The header's seed is the generator's current
// state.
void begin_loop_recording(int mode, int area, int stage, int player_count) {
    loop_recording.on = false;
    if (loop_check.replay) return;
    finished_game_replay.clear();
    if (!record_games || mode != mode_normal) return;
    ReplayHeader header;
    const uint32_t flags = replay_flag_loop | (turn_buffer_on ? replay_flag_turn_buffer : 0);
    make_replay_header(&header, current_world, mode, area, stage, player_count, flags,
                       random_generator_state(), wall_clock_seconds(), replay_columns);
    replay_begin(&loop_recording.recorder, header);
    loop_recording.start_seconds = header.start_seconds;
    loop_recording.on = true;
}

// During playback the frame-0 hash is checked only before any frame. During recording the starting
// checkpoint is added only while no frame is stored.
void loop_frames_begin() {
    if (loop_check.replay) {
        if (loop_check.check->frames == 0) check_loop_hash(0);
        return;
    }
    if (loop_recording.on && loop_recording.recorder.header.frame_count == 0)
        replay_add_checkpoint(&loop_recording.recorder, game_state_hash());
}

// The command-keys column takes result.keys, the keys as the frame used them, rather than in.keys.
void game_frame_played(const FrameInput& in, const FrameResult& result) {
    if (loop_check.replay) {
        LoopCheck& c = loop_check;
        ReplayCheck& check = *c.check;
        check.frames += 1;
        if (c.frame_hashes) c.frame_hashes->push_back(game_state_hash());
        StageOutcome outcome;
        if (stage_ended(&outcome)) {
            check.stages.push_back(ReplayStage{c.area, c.stage, outcome, c.attempt_frames});
            c.attempt_frames = 0;
        }
        check_loop_hash(check.frames);
        return;
    }
    if (!loop_recording.on) return;
    ReplayRecorder& r = loop_recording.recorder;
    const int32_t row[replay_columns] = {
        in.controls[0], in.controls[1], result.keys, in.clock_seconds,
        static_cast<int32_t>(in.wall_seconds - loop_recording.start_seconds),
    };
    if (!replay_add_frame(&r, row)) return;
    if (loop_recording_hashes) loop_recording_hashes->push_back(game_state_hash());
    if (r.header.frame_count % replay_hash_every == 0) replay_add_checkpoint(&r, game_state_hash());
}

// This is the closing checkpoint. If encoding fails, the finished replay is left empty.
void end_loop_recording() {
    if (loop_check.replay) {
        // The end of the game, hashed after its last stage's judgement.
        check_loop_hash(loop_check.check->frames);
        return;
    }
    if (!loop_recording.on) return;
    loop_recording.on = false;
    ReplayRecorder& r = loop_recording.recorder;
    replay_add_checkpoint(&r, game_state_hash());
    if (!replay_encode(r, &finished_game_replay)) finished_game_replay.clear();
}

// The ordinary play_game loop runs with next_loop_input as its input source. The loop's hooks
// above then check the replay through loop_check. The previous source is restored afterwards.
ReplayCheck play_loop_replay(const Replay& replay, std::vector<uint64_t>* frame_hashes) {
    ReplayCheck check{};
    check.hashes_match = true;
    if (frame_hashes) frame_hashes->clear();
    const ReplayHeader& h = replay.header;
    start_headless(h.start_seconds, h.seed);
    headless_slot_ms = 0;  // the stage clock's seconds come with the recorded frames
    loop_check = LoopCheck{&replay, {}, &check, frame_hashes, 0, h.area, h.stage, 0};
    replay_start(replay, &loop_check.cursor);
    FrameInput (*const source_before)() = frame_input_source;
    frame_input_source = next_loop_input;
    turn_buffer_on = (h.flags & replay_flag_turn_buffer) != 0;
    clear_turn_buffer(&turn_buffer);
    const GameOutcome outcome = play_game(h.mode, h.area, h.stage, h.player_count);
    turn_buffer_on = false;
    frame_input_source = source_before;
    // A hash recorded at a frame beyond the last one played cannot be met.
    if (loop_check.next_hash < replay.checkpoints.size() && check.hashes_match) {
        check.hashes_match = false;
        check.first_mismatch = replay.checkpoints[loop_check.next_hash].frame;
    }
    // An aborted game counts as over only when every recorded frame was used, since a cut replay
    // is ended by the keys that next_loop_input makes up.
    check.game_over = outcome != outcome_aborted || loop_check.cursor.frame >= h.frame_count;
    check.scores[0] = players[0].score;
    check.scores[1] = players[1].score;
    // The playback state is reset, so the next begin_loop_recording can record again.
    loop_check = LoopCheck{};
    stop_headless();
    return check;
}
