// The replays of the score table's entries: a copy of the game's replay per new entry, listed row by
// row in replays/TABLE.links, removed once its entry falls off the table.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "base/file_io.h"
#include "base/log.h"
#include "frontend/frontend.h"
#include "game/replay_store.h"
#include "shell/shell.h"

namespace {

// The links file is read up to this many bytes; anything larger fails to load and gives no links.
constexpr size_t links_read_limit = 65536;

// Names are compared only up to the field's size, so a name that fills it without a terminator
// still compares.
bool same_entry(const HighScoreEntry& a, const HighScoreEntry& b) {
    return std::strncmp(a.name, b.name, sizeof a.name) == 0 && a.score == b.score && a.area == b.area &&
        a.stage == b.stage;
}

// The table's file name without its folder ("GLIMBER2.GLD.REC"); false with no table.
bool table_base_name(char* out, size_t size) {
    // False also when the name would be cut short in out.
    char path[256];
    if (!high_score_file_name(path, sizeof path)) return false;
    const char* slash = std::strrchr(path, '/');
    const int n = std::snprintf(out, size, "%s", slash ? slash + 1 : path);
    return n > 0 && static_cast<size_t>(n) < size;
}

}  // namespace

// Ours means table_base, '-', at least one digit or dash, then replay_extension, with no '/'
// anywhere. Example with base "T": "T-12-3" plus the extension is ours; "T-" plus the extension
// and "T-a" plus the extension are not. These are the names update_score_replays makes.
bool score_replay_file_is_ours(const char* table_base, const char* file) {
    const size_t base = std::strlen(table_base);
    const size_t length = std::strlen(file);
    const size_t ext = std::strlen(replay_extension);
    if (length <= base + 1 + ext || std::strncmp(file, table_base, base) != 0 || file[base] != '-') return false;
    if (std::strcmp(file + length - ext, replay_extension) != 0) return false;
    for (size_t i = base + 1; i < length - ext; ++i)
        if (!((file[i] >= '0' && file[i] <= '9') || file[i] == '-')) return false;
    return std::strchr(file, '/') == nullptr;
}

// All rows start empty, and a missing or unreadable file leaves them so. Line n fills row n, and
// the row counter advances past a line too long, or one that is not five fields (such as the "-"
// save_score_links writes), so later rows keep their places.
void load_score_links(const char* path, ScoreReplayLink* links) {
    for (int i = 0; i < high_score_rows; ++i) links[i] = ScoreReplayLink{};
    FileBytes bytes{};
    if (read_file_bytes(path, links_read_limit, &bytes).status != file_ok) return;
    const char* text = reinterpret_cast<const char*>(bytes.data);
    size_t pos = 0;
    for (int row = 0; row < high_score_rows && pos < bytes.size; ++row) {
        const char* start = text + pos;
        const void* newline = std::memchr(start, '\n', bytes.size - pos);
        const size_t length = newline ? static_cast<size_t>(static_cast<const char*>(newline) - start) : bytes.size - pos;
        pos += length + (newline ? 1 : 0);
        char line[400];
        if (length >= sizeof line) continue;
        std::memcpy(line, start, length);
        line[length] = 0;
        ScoreReplayLink link{};
        char name[64];
        char file[sizeof link.file + 1];
        int score = 0, area = 0, stage = 0;
        // Field widths fit the buffers; the length checks then refuse values too long for the
        // link's own fields.
        if (std::sscanf(line, "%63s %d %d %d %128s", name, &score, &area, &stage, file) != 5) continue;
        if (std::strlen(name) >= sizeof link.entry.name || std::strlen(file) >= sizeof link.file) continue;
        std::snprintf(link.entry.name, sizeof link.entry.name, "%s", name);
        link.entry.score = score;
        link.entry.area = area;
        link.entry.stage = stage;
        std::snprintf(link.file, sizeof link.file, "%s", file);
        links[row] = link;
    }
    std::free(bytes.data);
}

// Writes one line per row, "-" for a row with no replay, so rows keep their positions on reading.
// True only when the replacement finishes.
bool save_score_links(const char* path, const ScoreReplayLink* links) {
    FileReplacement r{};
    if (begin_file_replacement(&r, path).status != file_ok) return false;
    for (int i = 0; i < high_score_rows; ++i) {
        const ScoreReplayLink& l = links[i];
        if (l.file[0]) std::fprintf(r.file, "%s %d %d %d %s\n", l.entry.name, l.entry.score, l.entry.area, l.entry.stage, l.file);
        else std::fprintf(r.file, "-\n");
    }
    return finish_file_replacement(&r).status == file_ok;
}

// Marker rows get the new entry and the file, which may be empty. Every other row takes the next
// old row, so old row k lands k plus the markers above it. A link is kept only while it matched
// its old row and that row equals the new one. Example: marker1 2, marker2 -1: rows 0 and 1 keep
// old 0 and 1, row 2 is new, row 3 takes old 2, and the last old row falls off.
void shift_score_links(const ScoreReplayLink* old_links, const HighScoreEntry* old_table,
                       const HighScoreEntry* new_table, int marker1, int marker2, const char* file,
                       ScoreReplayLink* out) {
    int from = 0;
    for (int i = 0; i < high_score_rows; ++i) {
        out[i] = ScoreReplayLink{};
        if (i == marker1 || i == marker2) {
            out[i].entry = new_table[i];
            if (file && file[0]) std::snprintf(out[i].file, sizeof out[i].file, "%s", file);
            continue;
        }
        // Every other row is the next old row, moved down past the new entries above it.
        if (from < high_score_rows && old_links[from].file[0] && same_entry(old_links[from].entry, old_table[from]) &&
            same_entry(old_table[from], new_table[i]))
            out[i] = old_links[from];
        ++from;
    }
}

void update_score_replays(const char* folder, const char* table_base, const HighScoreEntry* old_table,
                          const HighScoreEntry* new_table, int marker1, int marker2,
                          const std::vector<uint8_t>& replay) {
    char links_path[512];
    int n = std::snprintf(links_path, sizeof links_path, "%s/%s.links", folder, table_base);
    if (n <= 0 || static_cast<size_t>(n) >= sizeof links_path) return;
    ScoreReplayLink old_links[high_score_rows];
    load_score_links(links_path, old_links);
    // A link to a file of another name was not made here: it is neither followed, kept nor removed.
    bool foreign = false;
    // Foreign links are dropped but remembered, so the links file is rewritten without them even
    // when nothing else is linked.
    for (ScoreReplayLink& l : old_links) {
        if (!l.file[0] || score_replay_file_is_ours(table_base, l.file)) continue;
        l = ScoreReplayLink{};
        foreign = true;
    }

    // The game's replay is written once for its entries (both players of a game share it).
    char file[sizeof ScoreReplayLink{}.file] = "";
    // Only for a game that made an entry and has replay bytes, and only once the folder exists.
    if ((marker1 >= 0 || marker2 >= 0) && !replay.empty() && make_replay_folder(folder)) {
        const time_t now = time(nullptr);
        struct tm local {};
        localtime_r(&now, &local);
        // Named from local time to the second; numbers 2 to 99 add a suffix while a file of that
        // name exists, so two entries in one second do not overwrite each other. A name too long
        // or a failed write ends the search with file empty, and the entries get no replay.
        for (int number = 1; number < 100 && !file[0]; ++number) {
            char name[sizeof file];
            char path[768];
            n = number == 1 ? std::snprintf(name, sizeof name, "%s-%04d%02d%02d-%02d%02d%02d%s", table_base,
                                            local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                                            local.tm_min, local.tm_sec, replay_extension)
                            : std::snprintf(name, sizeof name, "%s-%04d%02d%02d-%02d%02d%02d-%d%s", table_base,
                                            local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                                            local.tm_min, local.tm_sec, number, replay_extension);
            if (n <= 0 || static_cast<size_t>(n) >= sizeof name) break;
            std::snprintf(path, sizeof path, "%s/%s", folder, name);
            struct stat st {};
            if (lstat(path, &st) == 0) continue;
            if (replace_file(path, replay.data(), replay.size()).status != file_ok) {
                log_line("Replay of the new score entry not kept: cannot write %s\n", path);
                break;
            }
            keep_written_file(path);
            std::snprintf(file, sizeof file, "%s", name);
        }
    }

    ScoreReplayLink links[high_score_rows];
    shift_score_links(old_links, old_table, new_table, marker1, marker2, file, links);
    bool any_old = false;
    for (const ScoreReplayLink& l : old_links) any_old = any_old || l.file[0];
    // No links file is made when nothing was or is linked.
    if (!file[0] && !any_old && !foreign) return;  // nothing linked before or now: no file to write
    // The links are saved before any replay is removed, so a failed save leaves every replay file
    // in place.
    if (!make_replay_folder(folder) || !save_score_links(links_path, links)) {
        log_line("Replay links %s could not be saved\n", links_path);
        return;
    }
    keep_written_file(links_path);
    // Replays whose entries fell off (or no longer match their row) go.
    for (const ScoreReplayLink& old : old_links) {
        if (!old.file[0] || !score_replay_file_is_ours(table_base, old.file)) continue;
        bool still = false;
        for (const ScoreReplayLink& l : links) still = still || std::strcmp(l.file, old.file) == 0;
        if (still) continue;
        char path[768];
        std::snprintf(path, sizeof path, "%s/%s", folder, old.file);
        if (std::remove(path) == 0) forget_written_file(path);
    }
}

// out is emptied first, so a false result leaves an empty string whenever out has room. A row is
// given only when its link matches the current table row, has our name and is a regular file.
bool score_replay_path(int row, char* out, size_t size) {
    if (out && size) out[0] = 0;
    if (row < 0 || row >= high_score_rows || !out || size == 0) return false;
    char base[256];
    if (!table_base_name(base, sizeof base)) return false;
    char links_path[512];
    const int n = std::snprintf(links_path, sizeof links_path, "%s/%s.links", replay_folder, base);
    if (n <= 0 || static_cast<size_t>(n) >= sizeof links_path) return false;
    ScoreReplayLink links[high_score_rows];
    load_score_links(links_path, links);
    const ScoreReplayLink& l = links[row];
    if (!l.file[0] || !same_entry(l.entry, high_scores[row]) || !score_replay_file_is_ours(base, l.file)) return false;
    const int m = std::snprintf(out, size, "%s/%s", replay_folder, l.file);
    struct stat st {};
    if (m <= 0 || static_cast<size_t>(m) >= size || stat(out, &st) != 0 || !S_ISREG(st.st_mode)) {
        out[0] = 0;
        return false;
    }
    return true;
}

void enter_score_replays(const HighScoreEntry* old_table, int marker1, int marker2) {
    char base[256];
    if (!table_base_name(base, sizeof base)) return;
    // high_scores is the new table, so this runs after the table takes the new entries, with
    // old_table a copy made before.
    update_score_replays(replay_folder, base, old_table, high_scores, marker1, marker2, finished_game_replay);
}

void keep_game_replay() {
    // Without a finished replay nothing is kept; otherwise it joins the recent replays, up to
    // recent_replay_count.
    if (finished_game_replay.empty()) return;
    char written[512];
    keep_recent_replay(replay_folder, finished_game_replay, std::time(nullptr), recent_replay_count, written,
                       sizeof written);
}
