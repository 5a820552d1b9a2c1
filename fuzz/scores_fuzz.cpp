// Fuzz entry for the score file reader: any bytes are read as a score file; a table that was read is
// written, read again and must come back the same, and every row formats into a line of the screen.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "frontend/frontend.h"
#include "fuzz_file.h"

namespace {

bool same_row(const HighScoreEntry& a, const HighScoreEntry& b) {
    return std::strncmp(a.name, b.name, sizeof a.name) == 0 && a.score == b.score && a.area == b.area &&
        a.stage == b.stage;
}

// A row as the table may hold it: a terminated name of 1..15 bytes without blanks, sane numbers.
bool row_is_sane(const HighScoreEntry& row) {
    const void* zero = std::memchr(row.name, 0, sizeof row.name);
    if (!zero || zero == row.name) return false;
    for (const char* c = row.name; c != zero; ++c)
        if (static_cast<unsigned char>(*c) <= ' ' || *c == 127) return false;
    return row.score >= 0 && row.area >= 1 && row.stage >= 1 && row.stage <= 5;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = fuzz_write_file("FUZZ.REC", data, size);
    HighScoreEntry table[high_score_rows];
    std::memset(table, 0x5a, sizeof table);
    const ScoreFileStatus status = load_high_score_file(path.c_str(), table);
    if (status != score_file_read) std::abort();  // the file is there and readable
    for (const HighScoreEntry& row : table) {
        if (!row_is_sane(row)) std::abort();
        char line[64];
        for (int areas : {1, 3, 1000000}) format_high_score_line(row, areas, line, sizeof line);
    }
    const std::string again = fuzz_folder() + "/AGAIN.REC";
    if (!save_high_score_file(again.c_str(), table)) std::abort();
    HighScoreEntry second[high_score_rows];
    if (load_high_score_file(again.c_str(), second) != score_file_read) std::abort();
    for (int i = 0; i < high_score_rows; ++i)
        if (!same_row(table[i], second[i])) std::abort();
    return 0;
}
