// Tests of the world file reader and writer: fields, diagnostics, hostile files, round trips.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "log_capture.h"
#include "world/world_file.h"
#include "test_support.h"

#include "file_faults.h"

namespace {

using test_support::write_file;

// One scratch folder for the whole program, memory-backed where the machine has /dev/shm: the
// hostile-file tests write thousands of files.
std::string temp_dir() {
    // Built on the first call and kept until the program ends, so every test shares one folder.
    // When /dev/shm cannot be written, nullptr leaves the choice of base folder to TempDir.
    static test_support::TempDir dir("g2world", access("/dev/shm", W_OK) == 0 ? "/dev/shm" : nullptr);
    return dir.path;
}

// Stores v little-endian, low byte first: 0xFFF1 becomes F1 then FF. Both offset and offset + 1
// must already lie inside b.
void put_u16(std::vector<uint8_t>& b, size_t offset, uint16_t v) {
    b[offset] = v & 0xFF;
    b[offset + 1] = v >> 8;
}

// A one-area world with something in every kind of field.
struct SmallWorld {
    // world.areas points at area, and area.tiles at tiles. Both are members of this same object,
    // so a copy of a SmallWorld would still point into the original.
    World world{};
    Area area{};
    TileImage tiles{};
    SmallWorld() {
        snprintf(world.title, sizeof world.title, "TEST WORLD");
        snprintf(world.author, sizeof world.author, "ME");
        // Spaces mark unused password slots. Only slot 0 gets a real password, and the load test
        // reads slot 1 back as four spaces.
        memset(world.passwords, ' ', sizeof world.passwords);
        memcpy(world.passwords[0], "AB1C", 4);
        snprintf(world.ending_lines[0], sizeof world.ending_lines[0], "THE END");
        world.area_count = 1;
        world.areas = &area;
        snprintf(area.name, sizeof area.name, "FIRST AREA");
        // Every channel is a multiple of 4; colour 5, for example, is red 80, green 232, blue 8.
        // The load test shows the file keeps 0..63 and the loader multiplies by 4, so only such
        // values come back unchanged.
        for (int c = 0; c < 16; c++) area.palette[c] = Colour{uint8_t(c * 16), uint8_t(252 - c * 4), 8, 0};
        // 16 wide by 80 high is 1280 pixels, which is five 16 x 16 squares stacked.
        tiles.width = 16;
        tiles.height = 80;
        // Values 240..255 pick the area's sixteen colours, which the loader places at those tile
        // palette slots. Pixel 17 gets 240 + 1 = 241.
        for (int p = 0; p < 1280; p++) tiles.pixels[p] = uint8_t(240 + p % 16);
        area.tiles = &tiles;
        snprintf(area.music, sizeof area.music, "AREA1.MID");
        area.text_colour = 22;
        for (int s = 0; s < 5; s++) {
            Stage& st = area.stages[s];
            // A spread of cell values that differs per stage. For stage 4, cell 239: (239 * 277 +
            // 4) % 65536 = 671, which splits into solid 0, floor 6, item 71.
            for (int c = 0; c < 240; c++) st.cells[c] = split_cell_value(uint16_t((c * 277 + s) % 65536));
            st.time = 100 + s;
            st.enemies[0].x = 32;
            st.enemies[0].y = 48;
            // This negative value, together with pending_kind and player 2's start, checks that
            // signed fields survive the round trip.
            st.enemies[0].vx = -2;
            st.enemies[0].kind = enemy_flyer;
            st.enemies[15].pending_kind = -15;
            st.player_start[0][0] = 16;
            st.player_start[0][1] = 16;
            st.player_start[1][0] = -32;
            st.player_start[1][1] = 160;
        }
    }
    // Sizes the buffer with world_file_size and expects encode_world to fill it exactly. A
    // mismatch fails the calling test, but the buffer is still returned.
    std::vector<uint8_t> bytes() const {
        std::vector<uint8_t> out(world_file_size(world));
        EXPECT_EQ(encode_world(world, out.data(), out.size()), out.size());
        return out;
    }
};

// Offset of the first area. The header ends at 737, where twenty 30-byte ending lines starting at
// 137 finish (137 + 20 * 30), and a world with no areas encodes to exactly these 737 bytes.
constexpr size_t area0 = 737;
// First stage of area 0, after the area's 1368 bytes: a 30-byte name, colour bytes from 30, 1280
// tile pixels and the 8-byte music name at 1358. A stage holds 240 two-byte cells, then time at
// 480 and enemy fields from 482. One area with its five stages is 5738 bytes.
constexpr size_t stage0 = area0 + 1368;

}  // namespace

TEST(WorldFile, CellValuesSplitIntoSolidFloorItem) {
    struct Case {
        uint16_t value;
        int solid, floor, item;
    } cases[] = {
        {0, 0, 0, 0}, {1000, 1, 0, 0}, {2000, 2, 0, 0}, {2105, 2, 1, 5}, {65535, 65, 5, 35}, {199, 0, 1, 99},
    };
    // Cell values are decimal: solid is value / 1000, floor the hundreds digit and item the last
    // two digits. So 2105 gives 2, 1, 5 and 65535 gives 65, 5, 35, and packing must give the value
    // back.
    for (const Case& c : cases) {
        Cell cell = split_cell_value(c.value);
        EXPECT_EQ(cell.solid, c.solid) << c.value;
        EXPECT_EQ(cell.floor, c.floor) << c.value;
        EXPECT_EQ(cell.item, c.item) << c.value;
        EXPECT_EQ(cell.unused, 0);
        EXPECT_EQ(pack_cell_value(cell), c.value);
    }
}

TEST(WorldFile, TrimRemovesOnlyTrailingSpaces) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"ABC  ", "ABC"}, {"     ", ""}, {"A B C ", "A B C"}, {"", ""}, {"X\t ", "X\t"}, {"  LEAD", "  LEAD"},
    };
    // Only spaces are trimmed, and only at the end: a tab before the final space stays, and so do
    // leading spaces.
    for (const Case& c : cases) {
        char buffer[32];
        snprintf(buffer, sizeof buffer, "%s", c.in);
        trim_trailing_spaces(buffer);
        EXPECT_STREQ(buffer, c.out) << '"' << c.in << '"';
    }
}

TEST(WorldFile, LoadsEveryFieldAndPrintsWhereItCameFrom) {
    SmallWorld small;
    std::vector<uint8_t> b = small.bytes();
    // Hand-made bytes the writer would never produce.
    b[area0 + 30] = 63;                        // red of colour 0 at full scale
    // 64 * 4 = 256, which wraps to 0 in a byte.
    b[area0 + 31] = 64;                        // green out of range: wraps
    // Enemy fields are two bytes each from 482, so index 3 is vy; 0xFFF1 reads back as -15.
    put_u16(b, stage0 + 482 + 2 * 3, 0xFFF1);  // vy of enemy 0
    put_u16(b, stage0 + 480, 0xFFFF);          // time stays unsigned
    const std::string dir = temp_dir();
    const std::string path = dir + "/SMALL.GLD";
    ASSERT_TRUE(write_file(path, b));

    // Loading must leave current_world alone; only set_current_world changes it.
    World* const before = current_world;
    capture_log();
    World* world = load_world(path.c_str());
    std::string out = captured_log();
    ASSERT_NE(world, nullptr);
    // The loader logs the file name and the folder it came from, each on its own line.
    EXPECT_EQ(out, "World filename: SMALL.GLD\nFull path to world: " + dir + "\n");
    EXPECT_EQ(current_world, before) << "loading leaves the current world as it was";
    set_current_world(world);
    EXPECT_EQ(current_world, world);
    EXPECT_STREQ(world->file_name, "SMALL.GLD");
    EXPECT_EQ(world->directory, dir);
    EXPECT_EQ(world->area_count, 1);
    EXPECT_STREQ(world->title, "TEST WORLD");
    EXPECT_STREQ(world->author, "ME");
    EXPECT_EQ(memcmp(world->passwords[0], "AB1C", 4), 0);
    EXPECT_EQ(memcmp(world->passwords[1], "    ", 4), 0);
    EXPECT_STREQ(world->ending_lines[0], "THE END");
    EXPECT_STREQ(world->ending_lines[19], "");
    const Area& area = world->areas[0];
    EXPECT_STREQ(area.name, "FIRST AREA");
    EXPECT_EQ(area.palette[0].r, 252);
    EXPECT_EQ(area.palette[0].g, 0);
    EXPECT_EQ(area.palette[0].unused, 0);
    EXPECT_EQ(area.palette[5].r, 80);
    ASSERT_NE(area.tiles, nullptr);
    EXPECT_EQ(area.tiles->width, 16);
    EXPECT_EQ(area.tiles->height, 80);
    EXPECT_EQ(area.tiles->pixels[17], 241);
    // Tile palette slot 240 + c holds area colour c, so slot 240 shows colour 0's red of 252 set
    // above.
    EXPECT_EQ(area.tiles->palette[240].r, 252);
    EXPECT_EQ(area.tiles->palette[245].r, area.palette[5].r);
    EXPECT_STREQ(area.music, "AREA1.MID");
    EXPECT_EQ(area.text_colour, 22);
    const Stage& st = area.stages[0];
    EXPECT_EQ(st.time, 65535);
    EXPECT_EQ(st.enemies[0].vx, -2);
    EXPECT_EQ(st.enemies[0].vy, -15);
    EXPECT_EQ(st.enemies[15].pending_kind, -15);
    EXPECT_EQ(st.player_start[1][0], -32);
    EXPECT_EQ(st.player_start[1][1], 160);
    // The worked value from SmallWorld: stage 4, cell 239 packs back to 671.
    EXPECT_EQ(pack_cell_value(area.stages[4].cells[239]), (239 * 277 + 4) % 65536);
    free_world(world);
    // Freeing the world that is current also clears current_world.
    EXPECT_EQ(current_world, nullptr);
}

TEST(WorldFile, TextFieldsAreTrimmedAndAlwaysTerminated) {
    struct Case {
        size_t offset, width;
        std::string bytes;
        std::string expect;  // what the field reads as
        int field;           // 0 title, 1 author, 2 ending line 3, 3 area name, 4 music
    } cases[] = {
        {7, 30, std::string(30, ' '), "", 0},
        {7, 30, "A  B" + std::string(26, ' '), "A  B", 0},
        {7, 30, std::string(30, 'X'), std::string(30, 'X'), 0},
        {37, 20, std::string(20, 'Y'), std::string(20, 'Y'), 1},
        {137 + 90, 30, std::string(30, 'Z'), std::string(30, 'Z'), 2},
        {area0, 30, std::string(30, 'N'), std::string(30, 'N'), 3},
        {area0 + 1358, 8, "none    ", "", 4},
        {area0 + 1358, 8, "NONE    ", "NONE.MID", 4},
        {area0 + 1358, 8, "ABCDEFGH", "ABCDEFGH.MID", 4},
        {area0 + 1358, 8, "        ", "", 4},
    };
    SmallWorld small;
    // Lower-case "none" means no music, but "NONE" is taken as a name and gets .MID. An all-space
    // field is empty too.
    for (const Case& c : cases) {
        std::vector<uint8_t> b = small.bytes();
        // Overwrites one field in a fresh copy. A field filled to its full width with no spaces
        // must still come back whole and terminated.
        memcpy(&b[c.offset], c.bytes.data(), c.width);
        capture_log();
        // decode_world reads from memory; the path only supplies the directory and file name.
        World* world = decode_world(b.data(), b.size(), "./world/X.GLD");
        captured_log();
        ASSERT_NE(world, nullptr);
        const char* fields[] = {world->title, world->author, world->ending_lines[3], world->areas[0].name,
                                world->areas[0].music};
        EXPECT_EQ(std::string(fields[c.field]), c.expect) << c.field;
        free_world(world);
    }
}

TEST(WorldFile, MusicNamesThatLeaveTheWorldFolderAreRefused) {
    struct Case {
        std::string bytes;
        std::string music;
        bool refused;
    } cases[] = {
        {"../../x ", "", true},         {"/etc/pw ", "", true}, {"a/b     ", "", true},
        {"..      ", "", true},         {"A..B    ", "", true}, {"AREA1   ", "AREA1.MID", false},
        {"A.B     ", "A.B.MID", false},
    };
    SmallWorld small;
    for (const Case& c : cases) {
        std::vector<uint8_t> b = small.bytes();
        // A name with a slash, or with ".." anywhere in it, is refused with a log line containing
        // "refused", and the area gets no music, yet the world still loads. A single dot is an
        // ordinary name.
        memcpy(&b[area0 + 1358], c.bytes.data(), 8);
        capture_log();
        World* world = decode_world(b.data(), b.size(), "./world/X.GLD");
        const std::string out = captured_log();
        ASSERT_NE(world, nullptr) << c.bytes;
        EXPECT_EQ(std::string(world->areas[0].music), c.music) << c.bytes;
        EXPECT_EQ(out.find("refused") != std::string::npos, c.refused) << c.bytes << ": " << out;
        free_world(world);
    }
}

TEST(WorldFile, PathSplitsIntoDirectoryAndFileName) {
    struct Case {
        const char* path;
        const char* directory;
        const char* file_name;
    } cases[] = {
        {"./world/GLIMBER2.GLD", "./world", "GLIMBER2.GLD"},
        {"./world/sub/deep/x.gld", "./world/sub/deep", "x.gld"},
        {"NOSLASH.GLD", ".", "NOSLASH.GLD"},
    };
    SmallWorld small;
    std::vector<uint8_t> b = small.bytes();
    for (const Case& c : cases) {
        capture_log();
        // Without a slash the directory is "."; otherwise the split is at the last slash, and the
        // log line shows both parts.
        World* world = decode_world(b.data(), b.size(), c.path);
        std::string out = captured_log();
        ASSERT_NE(world, nullptr);
        EXPECT_STREQ(world->directory, c.directory);
        EXPECT_STREQ(world->file_name, c.file_name);
        EXPECT_EQ(out, std::string("World filename: ") + c.file_name + "\nFull path to world: " + c.directory + "\n");
        free_world(world);
    }
}

TEST(WorldFile, WrongMagicOrMissingFileGivesNoWorld) {
    SmallWorld small;
    const std::string path = temp_dir() + "/BAD.GLD";
    struct Case {
        size_t offset;
        uint8_t byte;
    } cases[] = {{0, 'g'}, {3, 'X'}, {4, 0xFF}, {4, 0x00}};
    for (const Case& c : cases) {
        std::vector<uint8_t> b = small.bytes();
        b[c.offset] = c.byte;
        ASSERT_TRUE(write_file(path, b));
        capture_log();
        EXPECT_EQ(load_world(path.c_str()), nullptr);
        EXPECT_EQ(captured_log(), "Unknown file format\n");
    }
    capture_log();
    // A missing file gives no world and logs nothing at all.
    EXPECT_EQ(load_world((temp_dir() + "/MISSING.GLD").c_str()), nullptr);
    EXPECT_EQ(captured_log(), "");
}

TEST(WorldFile, OnlyARegularFileIsAWorld) {
    // A pipe would never open (no one writes it) and a folder holds no world: each is named and
    // given no world, as a missing file is.
    const std::string pipe = temp_dir() + "/PIPE.GLD";
    const std::string folder = temp_dir() + "/FOLDER.GLD";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    for (const std::string& path : {pipe, folder}) {
        // The lambda returns 0 only when no world is made and the exact line is logged; 1 means a
        // world came back, 2 another message. Opening the pipe for reading could wait forever,
        // hence the time limit.
        EXPECT_EQ(exit_status_within(5,
                                     [&] {
                                         capture_log();
                                         World* w = load_world(path.c_str());
                                         const std::string out = captured_log();
                                         if (w) return 1;
                                         return out == "World file " + path + " is not a regular file\n" ? 0 : 2;
                                     }),
                  0)
            << path;
    }
    // Removes both paths, since mkfifo and mkdir fail when the path already exists.
    unlink(pipe.c_str());
    rmdir(folder.c_str());
}

TEST(WorldFile, WritingKeepsTheOldFileUntilTheNewOneIsWhole) {
    SmallWorld small;
    const std::string path = temp_dir() + "/KEPT.GLD";
    ASSERT_TRUE(write_world(small.world, path.c_str()));
    const std::vector<uint8_t> old = test_support::read_file(path);
    // The mode is set to 0600 so the last check can show that a new write keeps it.
    ASSERT_EQ(chmod(path.c_str(), 0600), 0);
    // The disk fills before the new world is written: the old one is still there, whole.
    snprintf(small.world.title, sizeof small.world.title, "CHANGED");
    EXPECT_EQ(exit_status_within(10,
                                 [&] {
                                     // 4096 bytes is below the 6475 bytes this world encodes to,
                                     // so the write must fail part way, with status file_failed
                                     // and error EFBIG.
                                     limit_file_size(4096);
                                     FileResult result{};
                                     const bool written = write_world(small.world, path.c_str(), &result);
                                     return !written && result.status == file_failed && result.error == EFBIG ? 0 : 1;
                                 }),
              0);
    // Still byte for byte the first write.
    EXPECT_EQ(test_support::read_file(path), old);
    // Written for good, it keeps the old file's mode.
    ASSERT_TRUE(write_world(small.world, path.c_str()));
    EXPECT_NE(test_support::read_file(path), old);
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    unlink(path.c_str());
}

TEST(WorldFile, ZeroAreasGivesAWorldWithoutAreas) {
    SmallWorld small;
    small.world.area_count = 0;
    std::vector<uint8_t> b = small.bytes();
    // With no areas, only the 737-byte header is written.
    ASSERT_EQ(b.size(), 737u);
    const std::string path = temp_dir() + "/EMPTY.GLD";
    ASSERT_TRUE(write_file(path, b));
    capture_log();
    World* world = load_world(path.c_str());
    captured_log();
    ASSERT_NE(world, nullptr);
    EXPECT_EQ(world->area_count, 0);
    EXPECT_STREQ(world->title, "TEST WORLD");
    free_world(world);
}

// Every prefix of a valid file is refused with a line, both from disk and from memory.
TEST(WorldFile, TruncatedFilesAreRefusedAtEveryLength) {
    SmallWorld small;
    std::vector<uint8_t> b = small.bytes();
    ASSERT_EQ(b.size(), 737u + 5738u);
    const std::string path = temp_dir() + "/CUT.GLD";
    int refused_file = 0, refused_memory = 0;
    capture_log();
    // Sizes 0 to 6474: every proper prefix, none of which may load.
    for (size_t size = 0; size < b.size(); size++) {
        ASSERT_TRUE(write_file(path, b.data(), size));
        World* from_file = load_world(path.c_str());
        EXPECT_EQ(from_file, nullptr) << size;
        refused_file += from_file == nullptr;
        // From memory, with the bytes copied to an exactly sized buffer so any over-read shows.
        std::vector<uint8_t> exact(b.begin(), b.begin() + size);
        World* from_memory = decode_world(exact.data(), exact.size(), "./world/CUT.GLD");
        EXPECT_EQ(from_memory, nullptr) << size;
        refused_memory += from_memory == nullptr;
    }
    std::string out = captured_log();
    EXPECT_EQ(refused_file, static_cast<int>(b.size()));
    EXPECT_EQ(refused_memory, static_cast<int>(b.size()));
    // Each refusal says why: the first five lengths lack the magic, all others are too short.
    auto count = [&](const std::string& needle) {
        int n = 0;
        for (size_t at = out.find(needle); at != std::string::npos; at = out.find(needle, at + 1)) n++;
        return n;
    };
    // Each length is tried from disk and from memory, hence the factor 2: 10 lines for lengths 0
    // to 4, and 12940 "too short" lines for the 6470 others.
    EXPECT_EQ(count("Unknown file format\n"), 2 * 5);
    EXPECT_EQ(count("too short"), 2 * static_cast<int>(b.size() - 5));
    // The whole file must still load, so the refusals come from the cut and not from the bytes
    // themselves.
    ASSERT_TRUE(write_file(path, b));
    capture_log();
    World* whole = load_world(path.c_str());
    captured_log();
    ASSERT_NE(whole, nullptr);
    free_world(whole);
}

TEST(WorldFile, AreaCountBeyondTheFileIsRefusedBeforeAllocating) {
    SmallWorld small;
    const std::string path = temp_dir() + "/HUGE.GLD";
    // The bytes hold one area, so even a count of 2 overruns. 65535 areas would need 737 + 65535 *
    // 5738 = 376040567 bytes, and the log must say too short and name the count.
    for (uint16_t count : {2, 1000, 65535}) {
        std::vector<uint8_t> b = small.bytes();
        // The area count is the two bytes at offset 5.
        put_u16(b, 5, count);
        ASSERT_TRUE(write_file(path, b));
        capture_log();
        EXPECT_EQ(load_world(path.c_str()), nullptr);
        std::string out = captured_log();
        EXPECT_NE(out.find("too short"), std::string::npos) << out;
        EXPECT_NE(out.find(std::to_string(count) + " areas"), std::string::npos) << out;
    }
    // Extra bytes after the last area are harmless.
    std::vector<uint8_t> b = small.bytes();
    // A hundred trailing bytes are ignored: the count, not the file length, decides how many areas
    // are read.
    b.resize(b.size() + 100, 0xAA);
    ASSERT_TRUE(write_file(path, b));
    capture_log();
    World* world = load_world(path.c_str());
    captured_log();
    ASSERT_NE(world, nullptr);
    EXPECT_EQ(world->area_count, 1);
    free_world(world);
}

TEST(WorldFile, WriteLoadWriteGivesIdenticalBytes) {
    SmallWorld small;
    const std::string first = temp_dir() + "/FIRST.GLD";
    const std::string second = temp_dir() + "/SECOND.GLD";
    ASSERT_TRUE(write_world(small.world, first.c_str()));
    capture_log();
    World* world = load_world(first.c_str());
    captured_log();
    ASSERT_NE(world, nullptr);
    // Writing the loaded world again must reproduce the first file exactly, so the loader keeps
    // every field the writer stores.
    ASSERT_TRUE(write_world(*world, second.c_str()));
    free_world(world);
    std::vector<uint8_t> a = test_support::read_file(first), b = test_support::read_file(second);
    EXPECT_EQ(a.size(), 737u + 5738u);
    EXPECT_EQ(a, b);
    // Empty music is stored as "none", the way the loader reads it back.
    small.area.music[0] = '\0';
    std::vector<uint8_t> bytes = small.bytes();
    // The 8-byte music field at area offset 1358, padded with spaces.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bytes[area0 + 1358]), 8), "none    ");
}

TEST(WorldFile, WriterRefusesWhatTheLayoutCannotHold) {
    SmallWorld small;
    // 70000 does not fit the two-byte area count, so world_file_size gives 0 and write_world
    // refuses.
    small.world.area_count = 70000;
    EXPECT_EQ(world_file_size(small.world), 0u);
    EXPECT_FALSE(write_world(small.world, (temp_dir() + "/NO.GLD").c_str()));
    small.world.area_count = 1;
    uint8_t tiny[10];
    // Ten bytes cannot hold even the header, so encode_world returns 0.
    EXPECT_EQ(encode_world(small.world, tiny, sizeof tiny), 0u);
    // free_world must accept nullptr without harm.
    free_world(nullptr);
}
