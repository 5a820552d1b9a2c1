// Leaks on purpose, through the game's own file reader, for the sanitizer build's check that the
// suppressions of the system's libraries leave a leak in our code reported.
#include <cstdio>

#include "base/file_io.h"

int main(int argc, char** argv) {
    FileBytes bytes{};
    // The bytes of this program, never freed.
    if (read_file_bytes(argc > 0 ? argv[0] : "", file_size_limit, &bytes).status != file_ok) return 2;
    std::printf("read %zu bytes and kept them\n", bytes.size);
    bytes = FileBytes{};
    return 0;
}
