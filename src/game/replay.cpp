// Replays of games: the header of a recorded game and the checks that a replay fits this game and world.
#include "game/replay.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/file_io.h"
#include "base/log.h"
#include "shell/command_line.h"
#include "world/world_folder.h"

// The world is encoded into a buffer of exactly world_file_size bytes and those bytes are hashed.
// The result is 0 when there is no world, when the size is zero, or when encode_world writes a
// different count than that size.
uint64_t world_replay_hash(const World* world) {
    if (!world) return 0;
    const size_t size = world_file_size(*world);
    if (size == 0) return 0;
    std::vector<uint8_t> bytes(size);
    if (encode_world(*world, bytes.data(), bytes.size()) != size) return 0;
    return replay_hash_bytes(bytes.data(), bytes.size());
}

// The header is value-initialized first, so every field and string byte not written below is zero,
// including world_name when there is no world.
void make_replay_header(ReplayHeader* h, const World* world, int mode, int area, int stage, int player_count,
                        uint32_t flags, uint32_t seed, int64_t start_seconds, int field_count) {
    *h = ReplayHeader{};
    std::snprintf(h->game_version, sizeof h->game_version, "%s", game_version);
    // The name is read through %.*s bounded by the size of file_name, so a name that fills its
    // array without a terminator is still read no further. snprintf cuts it to the header's field
    // and always terminates it.
    if (world)
        std::snprintf(h->world_name, sizeof h->world_name, "%.*s", static_cast<int>(sizeof world->file_name),
                      world->file_name);
    h->world_hash = world_replay_hash(world);
    h->mode = mode;
    h->player_count = player_count;
    h->area = area;
    h->stage = stage;
    h->flags = flags;
    h->seed = seed;
    h->start_seconds = start_seconds;
    h->field_count = field_count;
}

// The checks run in a fixed order and the first one that fails writes its message and returns. The
// start check reads world->area_count, so it must stay after the check that returns on a null
// world. For example, player_count 3 or mode 2 fails the last check as "damaged".
bool replay_fits(const Replay& replay, const char* path, const World* world, int field_count, char* message,
                 size_t size) {
    const ReplayHeader& h = replay.header;
    if (std::strcmp(h.game_version, game_version) != 0) {
        std::snprintf(message, size, "Replay %s was recorded by version %s of the game; this is version %s", path,
                      h.game_version, game_version);
        return false;
    }
    if (h.field_count != field_count) {
        std::snprintf(message, size, "Replay %s records frames this game does not know", path);
        return false;
    }
    // The name comparison is bounded the same way as the copy in make_replay_header, so an
    // unterminated full-length file_name compares the same on both sides.
    if (!world || std::strncmp(h.world_name, world->file_name, sizeof world->file_name) != 0 ||
        h.world_hash != world_replay_hash(world)) {
        std::snprintf(message, size, "Replay %s was recorded on another world file (%s)", path, h.world_name);
        return false;
    }
    if (h.player_count < 1 || h.player_count > 2 || h.area < 0 || h.area >= world->area_count || h.stage < 0 ||
        h.stage >= world_area_stages || h.mode < 0 || h.mode > 1) {
        std::snprintf(message, size, "Replay %s is damaged (a start this world does not have)", path);
        return false;
    }
    // Only the success path empties the buffer. The failure paths pass message straight to
    // snprintf, which writes nothing when size is 0.
    if (message && size) message[0] = 0;
    return true;
}

namespace {

// The world at `path` when it is the replay's: its name and hash match.
bool is_replay_world(const ReplayHeader& h, const char* path) {
    std::vector<uint8_t> bytes;
    if (read_file_bytes(path, file_size_limit, &bytes).status != file_ok) return false;
    const LogHook shown = set_log_hook(nullptr);  // the loader's lines say nothing here
    World* world = decode_world(bytes.data(), bytes.size(), path);
    // The hook is put back before the null check, so a world that fails to decode still leaves
    // logging as it was.
    set_log_hook(shown);
    if (!world) return false;
    const bool same = std::strncmp(h.world_name, world->file_name, sizeof world->file_name) == 0 &&
        world_replay_hash(world) == h.world_hash;
    free_world(world);
    return same;
}

}  // namespace

// Both outputs are emptied first, so every failure leaves empty strings behind. A given path is
// either accepted or rejected, and the folder is never scanned in that case.
bool find_replay_world(const ReplayHeader& h, const char* replay_path, const char* given, const char* folder,
                       char* path_out, size_t path_size, char* message, size_t message_size) {
    if (path_out && path_size) path_out[0] = 0;
    if (message && message_size) message[0] = 0;
    if (given) {
        if (!is_replay_world(h, given)) {
            std::snprintf(message, message_size, "Replay %s was recorded on another world file (%s), not on %s",
                          replay_path, h.world_name, given);
            return false;
        }
        std::snprintf(path_out, path_size, "%s", given);
        return true;
    }
    // The scan fills the shared world_entries list. Each return below clears that list again, so
    // no entries outlive this call.
    clear_world_entries();
    scan_world_folder(folder);
    // The loop is bounded by both the count and the slots. The cheap name test filters entries
    // before any file is decoded and hashed. When two files qualify, the first one in scan order
    // wins.
    for (int i = 0; i < world_entry_count && i < world_entry_slots; ++i) {
        if (std::strcmp(world_entries[i].file_name, h.world_name) != 0) continue;
        if (!is_replay_world(h, world_entries[i].path)) continue;
        std::snprintf(path_out, path_size, "%s", world_entries[i].path);
        clear_world_entries();
        return true;
    }
    clear_world_entries();
    std::snprintf(message, message_size, "Replay %s was recorded on a world file %s that is not in %s", replay_path,
                  h.world_name, folder);
    return false;
}
