// Fuzz entry for worldc's text sources: the input is a bundle of source files, which worldc builds;
// a world it writes must load, and dumping and rebuilding it must give the same bytes.
//
// Bundle: parts separated by lines "===", in this order: world.txt, a/area.txt, a/tiles.txt,
// a/s1.txt .. a/s5.txt. A part that is not there is a file that is not there.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <dirent.h>

#include "fuzz_file.h"

// The tool itself, its own entry point renamed so that this file can call its steps.
#define main worldc_main
#include "../tools/worldc/worldc.cpp"
#undef main

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The tool's lines would drown the fuzzer's own output.
    if (freopen("/dev/null", "w", stdout) == nullptr) return 0;
    const std::string a = fuzz_folder() + "/src/a";
    if (system(("mkdir -p '" + a + "'").c_str()) != 0) abort();
    return 0;
}

namespace {

const char* const part_names[] = {"src/world.txt", "src/a/area.txt", "src/a/tiles.txt", "src/a/s1.txt",
                                  "src/a/s2.txt",  "src/a/s3.txt",   "src/a/s4.txt",    "src/a/s5.txt"};
constexpr int part_count = sizeof part_names / sizeof part_names[0];

std::vector<uint8_t> read_bytes(const std::string& path) {
    std::vector<uint8_t> out;
    read_file_bytes(path.c_str(), file_size_limit, &out);
    return out;
}

// Removes a folder and everything in it (the dump of the previous input).
void remove_tree(const std::string& path) {
    if (DIR* dir = opendir(path.c_str())) {
        while (dirent* entry = readdir(dir)) {
            if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0) continue;
            remove_tree(path + "/" + entry->d_name);
        }
        closedir(dir);
        rmdir(path.c_str());
    } else {
        remove(path.c_str());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& folder = fuzz_folder();
    for (const char* name : part_names) remove((folder + "/" + name).c_str());
    // Cut the bundle at its separator lines.
    size_t start = 0;
    for (int part = 0; part < part_count && start <= size; ++part) {
        size_t end = start;
        while (end < size &&
               !(end + 4 <= size && memcmp(data + end, "===\n", 4) == 0 && (end == 0 || data[end - 1] == '\n')))
            ++end;
        fuzz_write_file(part_names[part], data + start, end - start);
        if (end == size) break;
        start = end + 4;
    }
    const std::string src = folder + "/src";
    const std::string out = folder + "/out.GLD";
    remove(out.c_str());
    had_error = false;
    if (build(src.c_str(), out.c_str()) != 0) return 0;

    // What worldc wrote, the game must load.
    World* world = load_world(out.c_str());
    if (!world) abort();
    free_world(world);
    // And dumping and building it again gives the same bytes.
    const std::string dumped = folder + "/dumped";
    const std::string again = folder + "/again.GLD";
    remove_tree(dumped);
    had_error = false;
    if (dump(out.c_str(), dumped.c_str()) != 0) abort();
    had_error = false;
    if (build(dumped.c_str(), again.c_str()) != 0) abort();
    if (read_bytes(out) != read_bytes(again)) abort();
    return 0;
}
