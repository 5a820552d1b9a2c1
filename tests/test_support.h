// Test support: unique scratch folders, whole-file reads and writes, a fake frame clock, a small world.
#pragma once

#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "base/file_io.h"
#include "world/world_file.h"

namespace test_support {

// A folder of the calling test's own, made fresh under BASE (default $TMPDIR, else /tmp) with a unique name and
// removed with everything in it when the object goes out of scope. Nothing outside it is touched:
// removal never follows a symbolic link, and a folder that could not be made is never removed.
struct TempDir {
    std::string path;

    explicit TempDir(const char* prefix = "g2test", const char* base = nullptr) {
        if (!base || !*base) base = std::getenv("TMPDIR");
        if (!base || !*base) base = "/tmp";
        std::string pattern = std::string(base) + "/" + prefix + "XXXXXX";
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        if (mkdtemp(buffer.data())) path = buffer.data();
    }
    ~TempDir() {
        if (!path.empty()) remove_tree(path);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    bool ok() const { return !path.empty(); }
    // The path of NAME inside the folder.
    std::string operator/(const std::string& name) const { return path + "/" + name; }

    // Removes a file or a folder with its contents, depth first, links themselves and not their targets.
    static void remove_tree(const std::string& root) {
        nftw(
            root.c_str(),
            [](const char* p, const struct stat*, int, struct FTW*) { return std::remove(p) == 0 ? 0 : 0; }, 16,
            FTW_DEPTH | FTW_PHYS);
    }
};

// Changes the working folder for the life of the object and goes back to the previous one.
struct ScopedChdir {
    std::string previous;
    bool ok = false;
    explicit ScopedChdir(const std::string& folder) {
        char here[4096];
        if (getcwd(here, sizeof here)) previous = here;
        ok = !previous.empty() && chdir(folder.c_str()) == 0;
    }
    ~ScopedChdir() {
        if (ok && chdir(previous.c_str()) != 0) std::perror("chdir back");
    }
};

// The whole contents of a regular file, read by the game's own reader (tests read what they made, so
// the bound is wide); empty when it cannot be read.
inline std::vector<uint8_t> read_file(const std::string& path) {
    std::vector<uint8_t> bytes;
    read_file_bytes(path.c_str(), size_t(1) << 30, &bytes);
    return bytes;
}

inline std::string read_text(const std::string& path) {
    const std::vector<uint8_t> bytes = read_file(path);
    return std::string(bytes.begin(), bytes.end());
}

// Writes a file whole; false when it could not be written completely.
inline bool write_file(const std::string& path, const void* data, size_t size) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool written = size == 0 || std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && written;
}
inline bool write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
    return write_file(path, bytes.data(), bytes.size());
}
inline bool write_file(const std::string& path, const std::string& text) {
    return write_file(path, text.data(), text.size());
}

// A frame clock for screens under test: nothing really waits. Every wait counts one frame slot
// and advances the clock by the time asked for; a test may run a script at every slot (push a
// key, end a screen). Install it with set_pacing_clock(FakeClock::ticks, FakeClock::delay).
struct FakeClock {
    static inline uint32_t now_ms = 0;
    static inline int slots = 0;
    static inline std::function<void(int slot)> on_slot;

    static void reset() {
        now_ms = 0;
        slots = 0;
        on_slot = nullptr;
    }
    static uint32_t ticks() { return now_ms; }
    static uint32_t no_ticks() { return 0; }
    static void delay(uint32_t ms) {
        now_ms += ms;
        ++slots;
        if (on_slot) on_slot(slots);
    }
};

// A small world of one area in memory: every stage a walled room of open floor with the two
// players' starts near the top left and the time given; tests add blocks, enemies and items.
struct RoomWorld {
    World world{};
    Area area{};
    TileImage tiles{};

    explicit RoomWorld(int time = 99) {
        world.area_count = 1;
        world.areas = &area;
        std::snprintf(world.title, sizeof world.title, "TEST WORLD");
        std::snprintf(world.author, sizeof world.author, "TESTER");
        std::snprintf(world.directory, sizeof world.directory, ".");
        std::memset(world.passwords, ' ', sizeof world.passwords);
        std::memcpy(world.passwords[0], "ABCD", 4);
        std::snprintf(area.name, sizeof area.name, "ROOM");
        area.text_colour = 100;
        tiles.width = 16;
        tiles.height = 80;
        for (int p = 0; p < 1280; p++) tiles.pixels[p] = static_cast<uint8_t>(240 + p % 16);
        area.tiles = &tiles;
        for (Stage& s : area.stages) {
            for (int row = 0; row < world_rows; ++row)
                for (int col = 0; col < world_cols; ++col) {
                    const bool border = row == 0 || col == 0 || row == world_rows - 1 || col == world_cols - 1;
                    s.cells[row * world_cols + col] = Cell{0, 0, static_cast<int8_t>(border ? 1 : 0), 0};
                }
            s.time = time;
            s.player_start[0][0] = 32;
            s.player_start[0][1] = 32;
            s.player_start[1][0] = 64;
            s.player_start[1][1] = 32;
        }
    }
    RoomWorld(const RoomWorld&) = delete;
    RoomWorld& operator=(const RoomWorld&) = delete;

    Stage& stage(int s) { return area.stages[s]; }
    Cell& cell(int s, int col, int row) { return area.stages[s].cells[row * world_cols + col]; }
};

}  // namespace test_support
