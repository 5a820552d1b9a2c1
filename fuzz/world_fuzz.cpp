// Fuzz entry for the world file reader and writer: any bytes are read; a world that loads is
// written, read and written again, and the two writes must agree byte for byte.
// Build and run (from the repository root):
//   clang++ -std=c++17 -O1 -g -fsanitize=fuzzer,address,undefined -Isrc fuzz/world_fuzz.cpp \
//     src/world/world_file*.cpp src/world/vocabulary.cpp src/base/*.cpp -o /tmp/world_fuzz && /tmp/world_fuzz -max_total_time=60
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "world/world_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A copy of exactly the input's size, so any read past the end is caught.
    uint8_t* bytes = static_cast<uint8_t*>(malloc(size ? size : 1));
    if (size) memcpy(bytes, data, size);
    World* world = decode_world(bytes, size, "./world/FUZZ.GLD");
    if (world) {
        std::vector<uint8_t> first(world_file_size(*world));
        if (encode_world(*world, first.data(), first.size()) != first.size()) abort();
        World* again = decode_world(first.data(), first.size(), "./world/FUZZ.GLD");
        if (!again) abort();
        std::vector<uint8_t> second(world_file_size(*again));
        if (encode_world(*again, second.data(), second.size()) != second.size()) abort();
        if (first != second) abort();
        free_world(again);
        free_world(world);
    }
    free(bytes);
    return 0;
}
