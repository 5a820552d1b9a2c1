// Where replays are kept: writing a finished game's replay beside the last ones and dropping the oldest.
#include "game/replay_store.h"

#include <dirent.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/file_io.h"
#include "base/log.h"
#include "shell/shell.h"

std::vector<uint8_t> finished_game_replay;

namespace {

constexpr int stamp_length = 15;  // YYYYMMDD-HHMMSS
constexpr int names_looked_at = 100000;

// "game-YYYYMMDD-HHMMSS.g2r" or "game-YYYYMMDD-HHMMSS-N.g2r": its stamp and number (1 without one).
bool parse_recent_name(const char* name, char* stamp, long* number) {
    // `stamp` must hold stamp_length + 1 bytes. The terminator fails the digit-or-dash test, so a
    // name too short for a full stamp is rejected at its end and never read past it.
    if (std::strncmp(name, "game-", 5) != 0) return false;
    const char* s = name + 5;
    for (int i = 0; i < stamp_length; ++i) {
        const bool dash = i == 8;
        if (dash ? s[i] != '-' : (s[i] < '0' || s[i] > '9')) return false;
    }
    std::memcpy(stamp, s, stamp_length);
    stamp[stamp_length] = 0;
    const char* rest = s + stamp_length;
    *number = 1;
    // A suffix must be a plain number from 2 to 1000000. The isdigit test rejects the sign or
    // spaces that strtol would accept. So a name ending in -3.g2r gives 3, while -1.g2r and
    // -+3.g2r are refused.
    if (*rest == '-') {
        char* end = nullptr;
        errno = 0;
        const long n = std::strtol(rest + 1, &end, 10);
        if (errno != 0 || end == rest + 1 || n < 2 || n > 1000000 || !std::isdigit(static_cast<unsigned char>(rest[1])))
            return false;
        *number = n;
        rest = end;
    }
    // Only the extension may follow the stamp or number, so names with any extra text are not
    // listed and never pruned.
    return std::strcmp(rest, replay_extension) == 0;
}

// A listed file with the two keys it is ordered by and its full folder/name path.
struct RecentName {
    char stamp[stamp_length + 1];
    long number;
    ReplayPath path;
};

}  // namespace

// True only when the path ends up a folder. The EEXIST branch covers the folder appearing between
// stat and mkdir; a regular file of that name gives false.
bool make_replay_folder(const char* folder) {
    struct stat st {};
    if (stat(folder, &st) == 0) return S_ISDIR(st.st_mode);
    if (mkdir(folder, 0755) == 0) return true;
    return errno == EEXIST && stat(folder, &st) == 0 && S_ISDIR(st.st_mode);
}

std::vector<ReplayPath> list_recent_replays(const char* folder) {
    std::vector<RecentName> found;
    DIR* dir = opendir(folder);
    if (dir) {
        int looked = 0;
        while (struct dirent* item = readdir(dir)) {
            // Every entry counts toward the cap, dot entries and unrelated files included. Files
            // past the cap are neither listed nor pruned.
            if (++looked > names_looked_at) break;
            RecentName entry{};
            if (!parse_recent_name(item->d_name, entry.stamp, &entry.number)) continue;
            const int n = std::snprintf(entry.path.path, sizeof entry.path.path, "%s/%s", folder, item->d_name);
            // A path that would not fit ReplayPath is skipped rather than truncated, so each
            // listed path names the real file.
            if (n < 0 || n >= static_cast<int>(sizeof entry.path.path)) continue;
            struct stat st {};
            // lstat does not follow links, so links or folders with a matching name are never
            // listed or removed.
            if (lstat(entry.path.path, &st) != 0 || !S_ISREG(st.st_mode)) continue;
            found.push_back(entry);
        }
        closedir(dir);
    }
    // Every stamp field is fixed-width digits, so text order is time order; equal stamps go by
    // number, putting game-S.g2r (number 1) before game-S-2.g2r.
    std::sort(found.begin(), found.end(), [](const RecentName& a, const RecentName& b) {
        const int c = std::strcmp(a.stamp, b.stamp);
        return c != 0 ? c < 0 : a.number < b.number;
    });
    std::vector<ReplayPath> paths;
    paths.reserve(found.size());
    for (const RecentName& entry : found) paths.push_back(entry.path);
    return paths;
}

int prune_recent_replays(const char* folder, int keep) {
    const std::vector<ReplayPath> paths = list_recent_replays(folder);
    if (keep < 0) keep = 0;
    int removed = 0;
    // Removes the first size - keep entries of the oldest-first list: with 23 files and keep 20, i
    // runs 0 to 2. Adding keep on the left avoids unsigned underflow when fewer than keep files
    // exist.
    for (size_t i = 0; i + static_cast<size_t>(keep) < paths.size(); ++i) {
        // A failed removal is neither counted nor retried, and forget_written_file hears only of
        // files really removed.
        if (std::remove(paths[i].path) == 0) {
            forget_written_file(paths[i].path);
            ++removed;
        }
    }
    return removed;
}

bool keep_recent_replay(const char* folder, const std::vector<uint8_t>& bytes, time_t when, int keep,
                        char* name_out, size_t name_size) {
    // Cleared first so that every failure leaves an empty name.
    if (name_out && name_size) name_out[0] = 0;
    if (!make_replay_folder(folder)) {
        log_line("Replay not kept: the folder %s cannot be made\n", folder);
        return false;
    }
    struct tm local {};
    // If the local time cannot be found, the zeroed fields still give a stamp of the right shape.
    if (!localtime_r(&when, &local)) local = tm{};
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%04d%02d%02d-%02d%02d%02d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    char path[512];
    bool free_name = false;
    // Tries the plain name, then -2 up to -999, stopping at the first name lstat reports as
    // missing; any other lstat error counts as taken. If game-S.g2r exists, the loop ends with
    // path holding game-S-2.g2r.
    for (int number = 1; number < 1000 && !free_name; ++number) {
        const int n = number == 1 ? std::snprintf(path, sizeof path, "%s/game-%s%s", folder, stamp, replay_extension)
                                  : std::snprintf(path, sizeof path, "%s/game-%s-%d%s", folder, stamp, number,
                                                  replay_extension);
        if (n < 0 || n >= static_cast<int>(sizeof path)) {
            log_line("Replay not kept: the folder name %s is too long\n", folder);
            return false;
        }
        struct stat st {};
        free_name = lstat(path, &st) != 0 && errno == ENOENT;
    }
    if (!free_name) {
        log_line("Replay not kept: no free name in %s\n", folder);
        return false;
    }
    // Nothing is pruned when the write fails, so a failed save never costs an older replay.
    const FileResult written = replace_file(path, bytes.data(), bytes.size());
    if (written.status != file_ok) {
        char problem[128];
        file_problem(written, bytes.size(), problem, sizeof problem);
        log_line("Replay not kept: cannot write %s: %s\n", path, problem);
        return false;
    }
    keep_written_file(path);
    if (name_out && name_size) std::snprintf(name_out, name_size, "%s", path);
    // The new file is already on disk, so it counts among the `keep` files. The number removed is
    // ignored, and a failed removal does not fail the save.
    prune_recent_replays(folder, keep);
    return true;
}
