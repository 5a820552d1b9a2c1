// Fuzz helper: the input bytes as a real file in a private temporary folder, for readers that take a path.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

// A private folder under /dev/shm (memory, no disk traffic) or /tmp, made once per process.
inline const std::string& fuzz_folder() {
    static std::string folder;
    if (folder.empty()) {
        char pattern[64];
        std::snprintf(pattern, sizeof pattern, "%s/g2fuzz.XXXXXX", access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp");
        if (!mkdtemp(pattern)) std::abort();
        folder = pattern;
        // The folder goes when the fuzzer ends normally; a crash leaves it for inspection.
        std::atexit([] {
            std::string command = "rm -rf '" + fuzz_folder() + "'";
            if (std::system(command.c_str()) != 0) return;
        });
    }
    return folder;
}

// Writes bytes to NAME inside the fuzz folder and returns the full path.
inline std::string fuzz_write_file(const char* name, const uint8_t* data, size_t size) {
    std::string path = fuzz_folder() + "/" + name;
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) std::abort();
    if (size && std::fwrite(data, 1, size, file) != size) std::abort();
    if (std::fclose(file) != 0) std::abort();
    return path;
}
