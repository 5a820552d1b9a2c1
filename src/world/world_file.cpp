// Reading, writing and releasing world files: header, area blocks, stages and cells.
#include "world/world_file.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/log.h"

// The world that find_password searches; set_current_world sets it, and free_world clears it when
// that world is released, so it never points at freed memory.
World* current_world = nullptr;

namespace {

// Little-endian: the first byte is the low one, so bytes 0x34 0x12 give 0x1234.
uint16_t read_u16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// Sign-extends through int16_t, so bytes 0xFF 0xFF give -1 rather than 65535.
int32_t read_s16(const uint8_t* p) { return static_cast<int16_t>(read_u16(p)); }

// Keeps only the low 16 bits; a negative value such as -1 becomes 0xFF 0xFF, which read_s16 turns
// back into -1.
void write_u16(uint8_t* p, uint32_t value) {
    p[0] = static_cast<uint8_t>(value & 0xFF);
    p[1] = static_cast<uint8_t>((value >> 8) & 0xFF);
}

// Copies a fixed-width text field into a terminated buffer (dest_size > width) and trims it.
void read_text(char* dest, size_t dest_size, const uint8_t* src, size_t width) {
    // At most dest_size - 1 bytes are copied, leaving room for the terminator: a 30-byte field
    // into a 32-byte buffer copies all 30. A zero byte inside the field ends the text early.
    size_t n = width < dest_size - 1 ? width : dest_size - 1;
    memcpy(dest, src, n);
    dest[n] = '\0';
    trim_trailing_spaces(dest);
}

// Writes a terminated text into a fixed-width field, padded with spaces.
void write_text(uint8_t* dest, size_t width, const char* text, size_t text_capacity) {
    // strnlen bounded by text_capacity stops the copy from running past a source that fills its
    // buffer without a terminator; "Forest" in a 30-byte field becomes 6 bytes and 24 spaces.
    size_t len = strnlen(text, text_capacity);
    if (len > width) len = width;
    memcpy(dest, text, len);
    memset(dest + len, ' ', width - len);
}

// Offsets inside the header, an area block and a stage block.
constexpr int off_count = 5;
constexpr int off_title = 7;
constexpr int off_author = 37;
constexpr int off_passwords = 57;
constexpr int off_ending = 137;
// Area fields: name 0..29, sixteen 3-byte colours 30..77, a 16 x 80 tile image 78..1357, music
// 1358..1365, text colour 1366..1367, then five 874-byte stages ending at 5738.
constexpr int area_off_palette = 30;
constexpr int area_off_tiles = 78;
constexpr int area_off_music = 1358;
constexpr int area_off_text_colour = 1366;
constexpr int area_off_stages = 1368;
// Stage fields: cells before 480, time 480..481, enemy slots from 482, four start coordinates
// 866..873, ending at world_stage_size 874.
constexpr int stage_off_time = 480;
constexpr int stage_off_enemies = 482;
constexpr int stage_off_starts = 866;

// The bytes a file must hold for its announced area count.
uint64_t needed_size(uint32_t area_count) {
    // Computed in 64 bits so a large count cannot overflow; 3 areas need 737 + 3 * 5738 = 17951
    // bytes.
    return world_header_size + static_cast<uint64_t>(area_count) * world_area_size;
}

// Fills file_name and directory from the path and prints the two diagnostic lines.
void set_location(World* world, const char* path) {
    // "worlds/a.wld" gives file name "a.wld" and folder "worlds"; "a.wld" gives folder ".";
    // "/a.wld" leaves the folder empty. Paths longer than 255 characters are cut first.
    char directory[256];
    snprintf(directory, sizeof directory, "%s", path);
    char* slash = strrchr(directory, '/');
    snprintf(world->file_name, sizeof world->file_name, "%.63s", slash ? slash + 1 : directory);
    log_line("World filename: %s\n", world->file_name);
    if (slash) {
        *slash = '\0';
    } else {
        snprintf(directory, sizeof directory, ".");
    }
    snprintf(world->directory, sizeof world->directory, "%s", directory);
    log_line("Full path to world: %s\n", world->directory);
}

}  // namespace

// Reads only the header bytes; the area count is taken as unsigned, and the passwords are copied
// raw, unterminated.
void decode_world_header(const uint8_t* h, World* world) {
    world->area_count = read_u16(h + off_count);
    read_text(world->title, sizeof world->title, h + off_title, 30);
    read_text(world->author, sizeof world->author, h + off_author, 20);
    memcpy(world->passwords, h + off_passwords, sizeof world->passwords);
    for (int i = 0; i < world_ending_lines; i++) {
        read_text(world->ending_lines[i], sizeof world->ending_lines[i], h + off_ending + 30 * i, 30);
    }
}

namespace {

// Cells and time are read unsigned, enemy values and start coordinates signed. The four starts are
// ordered player 1 x, player 1 y, player 2 x, player 2 y.
void decode_stage(const uint8_t* s, Stage* stage) {
    for (int c = 0; c < world_cells; c++) {
        stage->cells[c] = split_cell_value(read_u16(s + 2 * c));
    }
    stage->time = read_u16(s + stage_off_time);
    for (int e = 0; e < world_enemy_slots; e++) {
        int32_t values[enemy_entry_fields];
        for (int v = 0; v < enemy_entry_fields; v++) {
            values[v] = read_s16(s + stage_off_enemies + 2 * (e * enemy_entry_fields + v));
        }
        stage->enemies[e] = enemy_entry_from_values(values);
    }
    for (int i = 0; i < 4; i++) {
        stage->player_start[i / 2][i % 2] = read_s16(s + stage_off_starts + 2 * i);
    }
}

// Decodes one area block; returns false only when the tile image cannot be allocated.
bool decode_area(const uint8_t* a, Area* area) {
    read_text(area->name, sizeof area->name, a, 30);
    for (int c = 0; c < world_area_colours; c++) {
        const uint8_t* rgb = a + area_off_palette + 3 * c;
        // The file holds 6-bit components; multiplying by 4 maps 0..63 onto 0..252, and in uint8_t
        // a component of 64 wraps to 0.
        area->palette[c] = Colour{static_cast<uint8_t>(rgb[0] * 4), static_cast<uint8_t>(rgb[1] * 4),
                                  static_cast<uint8_t>(rgb[2] * 4), 0};
    }
    // calloc leaves every palette entry but the sixteen copied below black.
    area->tiles = static_cast<TileImage*>(calloc(1, sizeof(TileImage)));
    if (!area->tiles) return false;
    area->tiles->width = world_tile_width;
    area->tiles->height = world_tile_height;
    memcpy(area->tiles->pixels, a + area_off_tiles, sizeof area->tiles->pixels);
    // The area's colours fill tile palette entries 240..255.
    for (int c = 0; c < world_area_colours; c++) area->tiles->palette[240 + c] = area->palette[c];

    char music[9];
    read_text(music, sizeof music, a + area_off_music, 8);
    // "none" in the file means no music.
    if (strcmp(music, "none") == 0) music[0] = '\0';
    // The name is joined to the world's folder; one that could lead out of it is refused.
    if (strchr(music, '/') || strstr(music, "..")) {
        log_line("Music name %s refused: it leaves the world folder\n", music);
        music[0] = '\0';
    }
    if (music[0] != '\0') {
        // "FOREST" becomes "FOREST.MID"; encode_area strips this suffix again.
        snprintf(area->music, sizeof area->music, "%s.MID", music);
    } else {
        area->music[0] = '\0';
    }
    area->text_colour = read_u16(a + area_off_text_colour);
    for (int s = 0; s < world_area_stages; s++) {
        decode_stage(a + area_off_stages + s * world_stage_size, &area->stages[s]);
    }
    return true;
}

// Checks the announced area count against the bytes available; prints why a file is refused.
bool size_ok(const char* path, uint64_t size, uint32_t area_count) {
    // The header test comes first, so a file shorter than 737 bytes is refused before its area
    // count matters.
    if (size < world_header_size) {
        log_line("World file %s is too short: %llu bytes, its header needs %d\n", path,
                 static_cast<unsigned long long>(size), world_header_size);
        return false;
    }
    if (size < needed_size(area_count)) {
        log_line("World file %s is too short: %u areas need %llu bytes, it has %llu\n", path, area_count,
                 static_cast<unsigned long long>(needed_size(area_count)), static_cast<unsigned long long>(size));
        return false;
    }
    return true;
}

// Allocates the world record and its zero-filled area array.
World* new_world(uint32_t area_count) {
    // calloc zero-fills, so every area's tiles pointer starts null, which lets free_world release
    // a partly decoded world. A count of 0 leaves areas null.
    World* world = static_cast<World*>(calloc(1, sizeof(World)));
    if (!world) return nullptr;
    world->area_count = static_cast<int32_t>(area_count);
    if (area_count > 0) {
        world->areas = static_cast<Area*>(calloc(area_count, sizeof(Area)));
        if (!world->areas) {
            free(world);
            return nullptr;
        }
    }
    return world;
}

void encode_stage(const Stage& stage, uint8_t* s) {
    for (int c = 0; c < world_cells; c++) write_u16(s + 2 * c, pack_cell_value(stage.cells[c]));
    write_u16(s + stage_off_time, static_cast<uint32_t>(stage.time));
    for (int e = 0; e < world_enemy_slots; e++) {
        int32_t values[enemy_entry_fields];
        enemy_entry_values(stage.enemies[e], values);
        for (int v = 0; v < enemy_entry_fields; v++) {
            write_u16(s + stage_off_enemies + 2 * (e * enemy_entry_fields + v), static_cast<uint32_t>(values[v]));
        }
    }
    for (int i = 0; i < 4; i++) {
        write_u16(s + stage_off_starts + 2 * i, static_cast<uint32_t>(stage.player_start[i / 2][i % 2]));
    }
}

void encode_area(const Area& area, uint8_t* a) {
    write_text(a, 30, area.name, sizeof area.name);
    for (int c = 0; c < world_area_colours; c++) {
        uint8_t* rgb = a + area_off_palette + 3 * c;
        // Inverse of the decode's times 4: 252 and 255 both give 63.
        rgb[0] = area.palette[c].r / 4;
        rgb[1] = area.palette[c].g / 4;
        rgb[2] = area.palette[c].b / 4;
    }
    if (area.tiles) {
        memcpy(a + area_off_tiles, area.tiles->pixels, sizeof area.tiles->pixels);
    } else {
        // An area without a tile image is written with all-zero pixels.
        memset(a + area_off_tiles, 0, world_tile_width * world_tile_height);
    }
    // The file holds the music name without the ".MID" the loader adds; "none" for no music.
    char music[64];
    snprintf(music, sizeof music, "%s", area.music);
    size_t len = strlen(music);
    // "FOREST.MID" is written as "FOREST"; names longer than 8 characters are cut by write_text.
    if (len >= 4 && strcmp(music + len - 4, ".MID") == 0) music[len - 4] = '\0';
    if (music[0] == '\0') snprintf(music, sizeof music, "none");
    write_text(a + area_off_music, 8, music, sizeof music);
    write_u16(a + area_off_text_colour, static_cast<uint32_t>(area.text_colour));
    for (int s = 0; s < world_area_stages; s++) {
        encode_stage(area.stages[s], a + area_off_stages + s * world_stage_size);
    }
}

}  // namespace

void trim_trailing_spaces(char* text) {
    if (!text) return;
    // Only spaces are removed; other whitespace stays.
    size_t len = strlen(text);
    while (len > 0 && text[len - 1] == ' ') text[--len] = '\0';
}

Cell split_cell_value(uint16_t value) {
    Cell cell;
    // Decimal digits, not bits: 1203 gives item 3, floor 2, solid 1; 65535 gives item 35, floor 5,
    // solid 65.
    cell.item = static_cast<int8_t>(value % 100);
    cell.floor = static_cast<int8_t>((value / 100) % 10);
    cell.solid = static_cast<int8_t>(value / 1000);
    cell.unused = 0;
    return cell;
}

uint16_t pack_cell_value(const Cell& cell) {
    auto clamp = [](int v, int hi) { return v < 0 ? 0 : (v > hi ? hi : v); };
    // Each part is clamped to what its digits hold, but 65 * 1000 + 9 * 100 + 99 = 65999 still
    // exceeds 16 bits, hence the final cap at 65535.
    uint32_t value = clamp(cell.solid, 65) * 1000u + clamp(cell.floor, 9) * 100u + clamp(cell.item, 99);
    return static_cast<uint16_t>(value > 65535 ? 65535 : value);
}

World* decode_world(const uint8_t* bytes, size_t size, const char* path) {
    if (!has_world_magic(bytes, size)) {
        log_line("Unknown file format\n");
        return nullptr;
    }
    // A scratch record takes the names so the two location lines are printed before the size
    // checks, even for a refused file.
    World location{};
    set_location(&location, path);
    // The count occupies bytes 5 and 6, so it is read only when both exist; otherwise 0 areas are
    // assumed.
    uint32_t area_count = size >= 7 ? read_u16(bytes + off_count) : 0;
    if (!size_ok(path, size, area_count)) return nullptr;
    World* world = new_world(area_count);
    if (!world) return nullptr;
    memcpy(world->file_name, location.file_name, sizeof world->file_name);
    memcpy(world->directory, location.directory, sizeof world->directory);
    decode_world_header(bytes, world);
    for (uint32_t i = 0; i < area_count; i++) {
        // Areas sit back to back after the header: area i begins at 737 + i * 5738.
        if (!decode_area(bytes + world_header_size + static_cast<size_t>(i) * world_area_size, &world->areas[i])) {
            free_world(world);
            return nullptr;
        }
    }
    return world;
}

World* load_world(const char* path) {
    // The largest world there can be: the header and 65535 areas; a larger file is none.
    const size_t most = static_cast<size_t>(needed_size(0xFFFF));
    std::vector<uint8_t> bytes;
    const FileResult read = read_file_bytes(path, most, &bytes);
    switch (read.status) {
    case file_ok: return decode_world(bytes.data(), bytes.size(), path);
    case file_not_regular: log_line("World file %s is not a regular file\n", path); return nullptr;
    case file_too_large:
        log_line("World file %s is too large: a world has at most %llu bytes\n", path,
                 static_cast<unsigned long long>(most));
        return nullptr;
    case file_failed: log_line("World file %s could not be read\n", path); return nullptr;
    default: return nullptr;  // missing: nothing to say
    }
}

void set_current_world(World* world) { current_world = world; }

int find_password(const char* text) {
    // A world with no area array has no passwords to match.
    if (!text || !current_world || !current_world->areas) return -1;
    int count = current_world->area_count;
    // Only the first min(area_count, 20) passwords are searched; with duplicates the lowest index
    // wins.
    if (count > world_password_count) count = world_password_count;
    for (int i = 0; i < count; i++) {
        // strncmp stops at text's terminator, so a text shorter than four characters matches only
        // a password holding a zero byte at that place.
        if (strncmp(text, current_world->passwords[i], 4) == 0) return i;
    }
    return -1;
}

void free_world(World* world) {
    if (!world) return;
    if (world->areas) {
        for (int32_t i = 0; i < world->area_count; i++) free(world->areas[i].tiles);
        free(world->areas);
    }
    // Clearing here keeps current_world from pointing at the freed record.
    if (world == current_world) current_world = nullptr;
    free(world);
}

size_t world_file_size(const World& world) {
    // 0 signals an area count that the 16-bit count field cannot hold.
    if (world.area_count < 0 || world.area_count > 65535) return 0;
    return static_cast<size_t>(needed_size(static_cast<uint32_t>(world.area_count)));
}

size_t encode_world(const World& world, uint8_t* out, size_t capacity) {
    size_t size = world_file_size(world);
    // Refuses a null or too small buffer and a nonzero area count without areas.
    if (size == 0 || !out || capacity < size || (world.area_count > 0 && !world.areas)) return 0;
    // Zero-filling first makes every unwritten byte of the output deterministic.
    memset(out, 0, size);
    put_world_magic(out);
    write_u16(out + off_count, static_cast<uint32_t>(world.area_count));
    write_text(out + off_title, 30, world.title, sizeof world.title);
    write_text(out + off_author, 20, world.author, sizeof world.author);
    memcpy(out + off_passwords, world.passwords, sizeof world.passwords);
    for (int i = 0; i < world_ending_lines; i++) {
        write_text(out + off_ending + 30 * i, 30, world.ending_lines[i], sizeof world.ending_lines[i]);
    }
    for (int32_t i = 0; i < world.area_count; i++) {
        encode_area(world.areas[i], out + world_header_size + static_cast<size_t>(i) * world_area_size);
    }
    return size;
}

bool write_world(const World& world, const char* path, FileResult* result) {
    FileResult outcome = {file_failed, EINVAL};
    size_t size = world_file_size(world);
    // A size of 0 leaves bytes null, so the outcome stays file_failed with EINVAL.
    uint8_t* bytes = size ? static_cast<uint8_t*>(malloc(size)) : nullptr;
    if (size && !bytes) outcome = {file_failed, ENOMEM};
    // The old file stays whole until the new one is: written beside it, then renamed over it.
    if (bytes && encode_world(world, bytes, size) == size) outcome = replace_file(path, bytes, size);
    free(bytes);
    if (result) *result = outcome;
    return outcome.status == file_ok;
}
