// World editor: placing and clearing, areas and stages, undo and redo, opening and the safe save.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "edit.h"
#include "file_faults.h"
#include "gfx/gfx.h"
#include "panel.h"
#include "playtest_key.h"
#include "autoplay.h"
#include "world/world_check.h"
#include "world/world_file.h"
#include "test_support.h"

namespace {

using test_support::read_file;

std::vector<uint8_t> bytes_of(const World& w) {
    std::vector<uint8_t> b(world_file_size(w));
    EXPECT_EQ(encode_world(w, b.data(), b.size()), b.size());
    return b;
}

int errors_of(const World& w) {
    WorldProblem p[64];
    const int n = check_world(w, nullptr, p, 64);
    for (int i = 0; i < n && i < 64; i++) {
        if (p[i].severity == problem_error) {
            char line[200];
            format_world_problem(p[i], line, sizeof line);
            ADD_FAILURE() << line;
        }
    }
    return count_world_errors(p, n < 64 ? n : 64);
}

Cell at(const Stage& s, int col, int row) { return s.cells[row * world_cols + col]; }

}  // namespace

TEST(WorldEditNew, NewWorldIsPlayableWithAndWithoutALook) {
    World* plain = new_world(nullptr);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->area_count, 1);
    EXPECT_STRNE(plain->title, "");
    EXPECT_STRNE(plain->author, "");
    EXPECT_EQ(std::memcmp(plain->passwords[0], "PLAY", 4), 0);
    EXPECT_EQ(errors_of(*plain), 0);

    World* looked = new_world(&plain->areas[0]);
    ASSERT_NE(looked, nullptr);
    EXPECT_NE(looked->areas[0].tiles, plain->areas[0].tiles);  // its own copy
    EXPECT_EQ(std::memcmp(looked->areas[0].tiles->pixels, plain->areas[0].tiles->pixels, 1280), 0);
    EXPECT_EQ(errors_of(*looked), 0);
    free_world(plain);
    free_world(looked);
}

TEST(WorldEditPlace, ToolsChangeCellsAndEnemiesAsAPlayerExpects) {
    struct Case {
        const char* what;
        Tool tool;
        int col, row;
        bool changes;
        uint16_t cell;  // packed value afterwards
        int enemies;    // enemies on the cell afterwards
    };
    // Starter stage: border walls, enemy kind 1 at 10,2, players at 2,9 and 17,9.
    const Case cases[] = {
        {"wall on open floor", {tool_wall, 0, 0}, 4, 2, true, 1100, 0},
        {"block hiding letter B", {tool_hidden_item, 1, 0}, 4, 2, true, 2101, 0},
        {"block hiding fruit 33", {tool_hidden_item, 33, 0}, 4, 2, true, 2133, 0},
        {"floor variant 3", {tool_floor, 3, 0}, 4, 2, true, 300, 0},
        {"wall over the enemy removes it", {tool_wall, 0, 0}, 10, 2, true, 1100, 0},
        {"enemy kind 7 on open floor", {tool_enemy, 7, 0}, 4, 2, true, 100, 1},
        {"enemy on a border wall opens it", {tool_enemy, 2, 0}, 0, 5, true, 100, 1},
        {"wall on a player start refused", {tool_wall, 0, 0}, 2, 9, false, 100, 0},
        {"the same wall again", {tool_wall, 0, 0}, 0, 0, false, 1100, 0},
        {"outside the grid", {tool_wall, 0, 0}, 20, 3, false, 0, 0},
        {"outside above", {tool_block, 0, 0}, 3, -1, false, 0, 0},
        {"no such enemy kind", {tool_enemy, 8, 0}, 4, 2, false, 100, 0},
        {"no such floor", {tool_floor, 4, 0}, 4, 2, false, 100, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Stage s;
        starter_stage(&s, 0);
        const Stage before = s;
        const bool changed = place_tool(&s, c.tool, c.col, c.row);
        EXPECT_EQ(changed, c.changes);
        if (c.col >= 0 && c.col < world_cols && c.row >= 0 && c.row < world_rows) {
            EXPECT_EQ(pack_cell_value(at(s, c.col, c.row)), c.cell);
            EXPECT_EQ(enemy_at(s, c.col, c.row) >= 0 ? 1 : 0, c.enemies);
        } else {
            EXPECT_EQ(std::memcmp(&s, &before, sizeof s), 0);
        }
    }
}

TEST(WorldEditPlace, DiagonalFlyerPlayerStartsAndFullSlots) {
    Stage s;
    starter_stage(&s, 0);
    // Kind 3 keeps the diagonal it was placed with; the checks accept every one of the four.
    for (int dir = 0; dir < 4; dir++) {
        ASSERT_TRUE(place_tool(&s, Tool{tool_enemy, 3, dir}, 3 + dir, 6));
        const int e = enemy_at(s, 3 + dir, 6);
        ASSERT_GE(e, 0);
        EXPECT_EQ(s.enemies[e].kind, 3);
        EXPECT_EQ(s.enemies[e].dir, dir);
        EXPECT_EQ(s.enemies[e].vx, dir < 2 ? -2 : 2);
        EXPECT_EQ(s.enemies[e].vy, dir == 1 || dir == 2 ? -2 : 2);
    }
    // Replacing an enemy keeps one entry on the cell.
    ASSERT_TRUE(place_tool(&s, Tool{tool_enemy, 5, 0}, 3, 6));
    EXPECT_EQ(s.enemies[enemy_at(s, 3, 6)].kind, 5);

    // Player 1 moves; it cannot share a cell with player 2.
    EXPECT_TRUE(place_tool(&s, Tool{tool_player, 0, 0}, 5, 5));
    EXPECT_EQ(s.player_start[0][0], 80);
    EXPECT_EQ(s.player_start[0][1], 80);
    EXPECT_FALSE(place_tool(&s, Tool{tool_player, 0, 0}, 17, 9));
    EXPECT_FALSE(place_tool(&s, Tool{tool_player, 1, 0}, 5, 5));

    // Sixteen enemy slots: the seventeenth enemy finds none.
    int placed = 0;
    for (int c = 1; c < 19 && placed < 20; c++) {
        if (place_tool(&s, Tool{tool_enemy, 2, 0}, c, 1)) placed++;
    }
    int used = 0;
    for (int e = 0; e < world_enemy_slots; e++) used += s.enemies[e].kind != 0;
    EXPECT_EQ(used, 16);

    // Clearing removes the enemy and a hidden item; player starts stay.
    ASSERT_TRUE(place_tool(&s, Tool{tool_hidden_item, 9, 0}, 8, 8));
    EXPECT_TRUE(clear_cell(&s, 8, 8));
    EXPECT_EQ(pack_cell_value(at(s, 8, 8)), 100);
    EXPECT_TRUE(clear_cell(&s, 1, 1));
    EXPECT_LT(enemy_at(s, 1, 1), 0);
    EXPECT_FALSE(clear_cell(&s, 8, 8));
    EXPECT_FALSE(clear_cell(&s, -1, 0));
}

TEST(WorldEditHistory, UndoAndRedoRestoreEveryState) {
    World* w = new_world(nullptr);
    ASSERT_NE(w, nullptr);
    EditHistory h = {};
    std::vector<std::vector<uint8_t>> states;
    states.push_back(bytes_of(*w));
    for (int k = 0; k < 5; k++) {
        remember(&h, *w);
        ASSERT_TRUE(place_tool(&w->areas[0].stages[0], Tool{tool_block, 0, 0}, 3 + k, 3));
        states.push_back(bytes_of(*w));
    }
    remember(&h, *w);
    ASSERT_TRUE(add_area(w, 0, nullptr));
    states.push_back(bytes_of(*w));
    for (int k = int(states.size()) - 2; k >= 0; k--) {
        ASSERT_TRUE(undo_edit(&h, &w));
        EXPECT_EQ(bytes_of(*w), states[k]) << "undo to state " << k;
    }
    EXPECT_FALSE(undo_edit(&h, &w));
    for (size_t k = 1; k < states.size(); k++) {
        ASSERT_TRUE(redo_edit(&h, &w));
        EXPECT_EQ(bytes_of(*w), states[k]) << "redo to state " << k;
    }
    EXPECT_FALSE(redo_edit(&h, &w));
    // A new edit after an undo forgets what was undone.
    ASSERT_TRUE(undo_edit(&h, &w));
    remember(&h, *w);
    clear_cell(&w->areas[0].stages[1], 5, 5);
    EXPECT_FALSE(redo_edit(&h, &w));
    clear_history(&h);
    free_world(w);
}

TEST(WorldEditAreas, AddRemoveMoveKeepPasswordsWithTheirAreas) {
    World* w = new_world(nullptr);
    ASSERT_NE(w, nullptr);
    std::snprintf(w->areas[0].name, sizeof w->areas[0].name, "ONE");
    ASSERT_TRUE(add_area(w, 0, nullptr));       // [ONE, NEW]
    ASSERT_TRUE(add_area(w, 0, &w->areas[0]));  // [ONE, ONE copy, NEW]
    EXPECT_STREQ(w->areas[1].name, "ONE");
    EXPECT_NE(w->areas[1].tiles, w->areas[0].tiles);
    EXPECT_STREQ(w->areas[2].name, "NEW AREA");
    char pw[3][5] = {};
    for (int i = 0; i < 3; i++) std::memcpy(pw[i], w->passwords[i], 4);
    EXPECT_STRNE(pw[0], pw[1]);
    ASSERT_TRUE(move_area(w, 2, -2));  // [NEW, ONE, ONE copy]
    EXPECT_STREQ(w->areas[0].name, "NEW AREA");
    EXPECT_EQ(std::memcmp(w->passwords[0], pw[2], 4), 0);
    EXPECT_FALSE(move_area(w, 0, -1));
    ASSERT_TRUE(remove_area(w, 0));
    EXPECT_EQ(w->area_count, 2);
    EXPECT_EQ(std::memcmp(w->passwords[0], pw[0], 4), 0);
    EXPECT_EQ(errors_of(*w), 0);
    while (add_area(w, w->area_count - 1, nullptr)) {}
    EXPECT_EQ(w->area_count, edit_max_areas);
    EXPECT_EQ(errors_of(*w), 0);  // twenty different passwords
    while (remove_area(w, 0)) {}
    EXPECT_EQ(w->area_count, 1);  // the last area stays

    Area& a = w->areas[0];
    place_tool(&a.stages[0], Tool{tool_wall, 0, 0}, 5, 5);
    ASSERT_TRUE(copy_stage(&a, 0, 4));
    EXPECT_EQ(at(a.stages[4], 5, 5).solid, 1);
    ASSERT_TRUE(swap_stages(&a, 4, 3));
    EXPECT_EQ(at(a.stages[3], 5, 5).solid, 1);
    EXPECT_NE(at(a.stages[4], 5, 5).solid, 1);
    EXPECT_FALSE(swap_stages(&a, 4, 5));
    EXPECT_FALSE(copy_stage(&a, -1, 0));
    free_world(w);
}

TEST(WorldEditSave, SavedWorldLoadsWithThePlacedCells) {
    test_support::TempDir scratch("g2edit");
    const std::string dir = scratch.path;
    const std::string path = dir + "/MINE.GLD";
    World* w = new_world(nullptr);
    ASSERT_NE(w, nullptr);
    Stage& s = w->areas[0].stages[2];
    place_tool(&s, Tool{tool_wall, 0, 0}, 3, 3);
    place_tool(&s, Tool{tool_hidden_item, 11, 0}, 4, 3);
    place_tool(&s, Tool{tool_enemy, 6, 0}, 5, 5);
    ASSERT_TRUE(save_world_safely(*w, path.c_str()));
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ((st.st_mode & 0777), 0644u);

    World* back = load_world(path.c_str());
    ASSERT_NE(back, nullptr);
    const Stage& b = back->areas[0].stages[2];
    EXPECT_EQ(pack_cell_value(at(b, 3, 3)), 1100);
    EXPECT_EQ(pack_cell_value(at(b, 4, 3)), 2111);
    ASSERT_GE(enemy_at(b, 5, 5), 0);
    EXPECT_EQ(b.enemies[enemy_at(b, 5, 5)].kind, 6);
    free_world(back);

    // Nothing but the world is left in the folder (no temporary files).
    EXPECT_EQ(std::system(("test $(ls " + dir + " | wc -l) -eq 1").c_str()), 0);
    free_world(w);
}

TEST(WorldEditSave, AFailedSaveLeavesTheOldFileWhole) {
    test_support::TempDir scratch("g2edit");
    const std::string dir = scratch.path;
    const std::string path = dir + "/OLD.GLD";
    World* w = new_world(nullptr);
    ASSERT_TRUE(save_world_safely(*w, path.c_str()));
    const std::vector<uint8_t> old = read_file(path);
    // A folder that refuses new files (the temporary one cannot be made).
    chmod(dir.c_str(), 0555);
    place_tool(&w->areas[0].stages[0], Tool{tool_block, 0, 0}, 6, 6);
    if (geteuid() != 0) {
        EXPECT_FALSE(save_world_safely(*w, path.c_str()));
        EXPECT_EQ(read_file(path), old);
    }
    chmod(dir.c_str(), 0755);
    // A world that cannot be encoded is never written.
    World broken = *w;
    broken.area_count = -1;
    EXPECT_FALSE(save_world_safely(broken, path.c_str()));
    EXPECT_EQ(read_file(path), old);
    // Into a folder that does not exist.
    EXPECT_FALSE(save_world_safely(*w, (dir + "/none/X.GLD").c_str()));
    free_world(w);
}

TEST(WorldEditSave, TheSavedFileKeepsItsModeAndLinksAreSavedThrough) {
    test_support::TempDir scratch("g2edit");
    const std::string dir = scratch.path;
    World* w = new_world(nullptr);
    // A private world stays private.
    const std::string mine = dir + "/MINE.GLD";
    ASSERT_TRUE(save_world_safely(*w, mine.c_str()));
    ASSERT_EQ(chmod(mine.c_str(), 0600), 0);
    place_tool(&w->areas[0].stages[0], Tool{tool_wall, 0, 0}, 3, 3);
    ASSERT_TRUE(save_world_safely(*w, mine.c_str()));
    struct stat st;
    ASSERT_EQ(stat(mine.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(read_file(mine), bytes_of(*w));

    // A world opened through a link is saved into the linked file; the link stays.
    ASSERT_EQ(mkdir((dir + "/real").c_str(), 0700), 0);
    const std::string real = dir + "/real/LINKED.GLD";
    ASSERT_TRUE(save_world_safely(*w, real.c_str()));
    const std::string link = dir + "/LINKED.GLD";
    ASSERT_EQ(symlink("real/LINKED.GLD", link.c_str()), 0);
    place_tool(&w->areas[0].stages[0], Tool{tool_block, 0, 0}, 4, 4);
    ASSERT_TRUE(save_world_safely(*w, link.c_str()));
    ASSERT_EQ(lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(read_file(real), bytes_of(*w));

    // A link to nothing is not replaced by a file.
    const std::string dangling = dir + "/GONE.GLD";
    ASSERT_EQ(symlink("real/GONE.GLD", dangling.c_str()), 0);
    FileResult result{};
    EXPECT_FALSE(save_world_safely(*w, dangling.c_str(), &result));
    EXPECT_EQ(result.status, file_bad_link);
    ASSERT_EQ(lstat(dangling.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));

    // A pipe is neither opened (it would wait for a writer) nor replaced.
    const std::string pipe = dir + "/PIPE.GLD";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    EXPECT_EQ(exit_status_within(5,
                                 [&] {
                                     bool missing = true;
                                     char why[256];
                                     if (open_world_file(pipe.c_str(), &missing, why, sizeof why) || missing) return 1;
                                     return std::string(why) == pipe + ": not a regular file" ? 0 : 2;
                                 }),
              0);
    EXPECT_FALSE(save_world_safely(*w, pipe.c_str(), &result));
    EXPECT_EQ(result.status, file_not_regular);
    ASSERT_EQ(lstat(pipe.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    free_world(w);
}

TEST(WorldEditOpen, BadFilesAreRefusedAndLeftUntouched) {
    test_support::TempDir scratch("g2edit");
    const std::string dir = scratch.path;
    World* w = new_world(nullptr);
    std::vector<uint8_t> good(world_file_size(*w));
    encode_world(*w, good.data(), good.size());
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        bool opens;
    };
    std::vector<uint8_t> foreign = {'P', 'K', 3, 4, 0, 0, 0, 0};
    std::vector<uint8_t> cut(good.begin(), good.begin() + world_header_size + 100);
    std::vector<uint8_t> header_only(good.begin(), good.begin() + 40);
    std::vector<uint8_t> no_areas(good.begin(), good.begin() + world_header_size);
    no_areas[5] = 0;
    no_areas[6] = 0;
    std::vector<uint8_t> many = good;
    many[5] = 0xFF;
    many[6] = 0xFF;
    // 200 areas (1.1 MB) the game and worldc load, and the same with bytes after the last area.
    std::vector<uint8_t> large(good.begin(), good.begin() + world_header_size);
    large[5] = 200;
    large[6] = 0;
    for (int i = 0; i < 200; i++) large.insert(large.end(), good.begin() + world_header_size, good.end());
    std::vector<uint8_t> large_tail = large;
    large_tail.resize(large.size() + 5000, 0xAB);
    std::vector<uint8_t> bad_cells = good;
    for (int i = 0; i < 480; i++) bad_cells[world_header_size + 1368 + i] = 0xFF;  // solid 65 everywhere
    const Case cases[] = {
        {"a world", good, true},
        {"empty file", {}, false},
        {"foreign file", foreign, false},
        {"cut in the area", cut, false},
        {"cut in the header", header_only, false},
        {"no areas", no_areas, false},
        {"65535 areas announced", many, false},
        {"200 areas", large, true},
        {"200 areas and more bytes", large_tail, true},
        {"cells the checks reject still open for repair", bad_cells, true},
    };
    int k = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir + "/W" + std::to_string(k++) + ".GLD";
        test_support::write_file(path, c.bytes);
        bool missing = true;
        char why[256];
        World* opened = open_world_file(path.c_str(), &missing, why, sizeof why);
        EXPECT_FALSE(missing);
        EXPECT_EQ(opened != nullptr, c.opens);
        if (!opened) {
            EXPECT_NE(std::strstr(why, path.c_str()), nullptr) << why;
        }
        free_world(opened);
        EXPECT_EQ(read_file(path), c.bytes);
    }
    bool missing = false;
    char why[256];
    EXPECT_EQ(open_world_file((dir + "/NOT_THERE.GLD").c_str(), &missing, why, sizeof why), nullptr);
    EXPECT_TRUE(missing);
    free_world(w);
}

TEST(WorldEditNew, NewWorldChecksCleanWhereverItIsSaved) {
    // The new world takes the game's first area, song name and all; saved in a folder without
    // that song it would start with an error, so the name goes unless the song lies there.
    World* model = new_world(nullptr);
    ASSERT_NE(model, nullptr);
    std::snprintf(model->areas[0].music, sizeof model->areas[0].music, "AREA1.MID");
    struct Case {
        const char* what;
        const char* beside;  // a file made beside the world ("" for none), "/" at the end: a folder
        const char* music;   // the music name afterwards
    };
    const Case cases[] = {
        {"a folder without songs", "", ""},
        {"the song beside it", "AREA1.MID", "AREA1.MID"},
        {"the song under another extension the game tries", "AREA1.ogg", "AREA1.MID"},
        {"another song only", "AREA2.MID", ""},
        {"a folder of the song's name", "AREA1.mid/", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test_support::TempDir dir("g2edit");
        ASSERT_TRUE(dir.ok());
        const std::string beside = c.beside;
        if (!beside.empty() && beside.back() == '/') mkdir((dir / beside.substr(0, beside.size() - 1)).c_str(), 0755);
        else if (!beside.empty()) test_support::write_file(dir / beside, std::vector<uint8_t>{'M', 'T', 'h', 'd'});
        World* w = new_world(&model->areas[0]);
        ASSERT_NE(w, nullptr);
        drop_missing_songs(w, dir.path.c_str());
        EXPECT_STREQ(w->areas[0].music, c.music);
        WorldProblem p[64];
        const int n = check_world(*w, dir.path.c_str(), p, 64);
        EXPECT_EQ(count_world_errors(p, n < 64 ? n : 64), 0);
        EXPECT_EQ(n, 0);
        free_world(w);
    }
    free_world(model);
}

namespace {

// One step of a player choosing tools, and the tool it leaves chosen.
struct ToolStep {
    char how;  // 'k' a key (kind, value), 'p' picked on the Tab page, 's' [ or ] (value -1, +1)
    int kind, value;
    Tool expect;
};

}  // namespace

TEST(WorldEditTools, KeysGoOnFromTheLastChoiceOfTheirKind) {
    const ToolStep steps[] = {
        {'k', tool_hidden_item, 0, {tool_hidden_item, 1, 3}},  // I from a wall: the letter B
        {'k', tool_hidden_item, 0, {tool_hidden_item, 2, 3}},  // again: the next item
        {'p', tool_hidden_item, 14, {tool_hidden_item, 14, 3}},
        {'k', tool_hidden_item, 0, {tool_hidden_item, 15, 3}},  // I goes on from the picked item
        {'k', tool_wall, 0, {tool_wall, 0, 3}},
        {'k', tool_hidden_item, 0, {tool_hidden_item, 15, 3}},  // back to the item left, not to B
        {'s', 0, -1, {tool_hidden_item, 14, 3}},
        {'p', tool_hidden_item, 33, {tool_hidden_item, 33, 3}},
        {'s', 0, 1, {tool_hidden_item, 1, 3}},  // ] wraps round
        {'s', 0, -1, {tool_hidden_item, 33, 3}},
        {'k', tool_hidden_item, 0, {tool_hidden_item, 1, 3}},
        {'p', tool_hidden_item, 34, {tool_hidden_item, 1, 3}},  // no such item: nothing changes
        {'k', tool_floor, 0, {tool_floor, 1, 3}},
        {'k', tool_floor, 0, {tool_floor, 2, 3}},
        {'p', tool_floor, 3, {tool_floor, 3, 3}},
        {'k', tool_block, 0, {tool_block, 0, 3}},
        {'s', 0, 1, {tool_block, 0, 3}},  // ] means nothing to a block
        {'k', tool_floor, 0, {tool_floor, 3, 3}},
        {'k', tool_floor, 0, {tool_floor, 1, 3}},
        {'k', tool_enemy, 3, {tool_enemy, 3, 3}},
        {'k', tool_enemy, 3, {tool_enemy, 3, 0}},  // the flyer's key again turns it
        {'k', tool_enemy, 2, {tool_enemy, 2, 0}},
        {'k', tool_enemy, 3, {tool_enemy, 3, 0}},  // from another enemy: the flyer as it was left
        {'p', tool_enemy, 3, {tool_enemy, 3, 1}},  // picked again on the Tab page: turned too
        {'k', tool_enemy, 8, {tool_enemy, 3, 1}},
        {'p', tool_enemy, 5, {tool_enemy, 5, 1}},
        {'p', tool_enemy, 3, {tool_enemy, 3, 1}},
        {'k', tool_player, 1, {tool_player, 1, 1}},
        {'k', tool_player, 0, {tool_player, 0, 1}},
        {'k', tool_hidden_item, 0, {tool_hidden_item, 1, 1}},
    };
    ToolBox box = starting_tools();
    EXPECT_EQ(box.tool.kind, tool_wall);
    int i = 0;
    for (const ToolStep& s : steps) {
        SCOPED_TRACE("step " + std::to_string(i++));
        if (s.how == 'k') press_tool_key(&box, s.kind, s.value);
        else if (s.how == 'p') pick_tool(&box, s.kind, s.value);
        else step_item(&box, s.value);
        EXPECT_EQ(box.tool.kind, s.expect.kind);
        EXPECT_EQ(box.tool.value, s.expect.value);
        if (s.expect.kind == tool_enemy) {
            EXPECT_EQ(box.tool.dir, s.expect.dir);
        }
    }
}

TEST(WorldEditHelp, EveryPageFitsTheScreenInLettersTheFontHas) {
    int lines = 0;
    for (int page = 0; page < help_page_count; page++) {
        SCOPED_TRACE("page " + std::to_string(page + 1));
        int count = 0;
        const HelpLine* help = help_page(page, &count);
        ASSERT_NE(help, nullptr);
        EXPECT_GT(count, 0);
        EXPECT_LE(count, help_page_rows);
        char heading[64];
        help_heading(page, heading, sizeof heading);
        EXPECT_LE(std::strlen(heading), size_t(panel_columns)) << heading;
        for (int i = 0; i < count; i++) {
            const std::string keys = help[i].keys, text = help[i].text;
            EXPECT_LE(keys.size(), size_t(help_key_columns)) << keys;
            EXPECT_LE(text.size(), size_t(help_text_columns)) << text;
            // Small letters are pictures in the game's font.
            for (char ch : keys + text) EXPECT_TRUE(ch >= ' ' && ch <= '_') << keys << " " << text;
        }
        lines += count;
    }
    int count = -1;
    EXPECT_EQ(help_page(help_page_count, &count), nullptr);
    EXPECT_EQ(count, 0);
    EXPECT_GT(lines, 25);
}

TEST(WorldEditStatus, LongTextsScrollToTheirEndWhileTheCountsStay) {
    // The counts keep their place at the right; the text beside them has the rest of the line.
    char counts[32];
    status_counts(12, 305, counts, sizeof counts);
    EXPECT_STREQ(counts, "E12 W305");
    const int room = status_text_room(int(std::strlen(counts)));
    EXPECT_EQ(room + 1 + int(std::strlen(counts)), panel_columns);
    EXPECT_EQ(status_text_room(panel_columns + 5), 0);

    // A text that fits never moves.
    for (uint32_t ms : {0u, 1500u, 100000u}) EXPECT_EQ(status_scroll_px(room, room, ms), 0);
    EXPECT_EQ(status_message_ms(room, room), 2500u);

    // A long problem: it rests at its start, then runs until its last character shows, rests,
    // and starts again; every character is shown before a message of that length goes away.
    char text[200];
    status_problem_text("the outer border is open here (1 open border cell in all); the players may walk out", text,
                        sizeof text);
    EXPECT_EQ(std::strncmp(text, "THE OUTER BORDER IS OPEN HERE (1 OPEN BORDER CELL", 49), 0);
    const int n = int(std::strlen(text));
    ASSERT_GT(n, room);
    const int travel = 8 * (n - room);
    const uint32_t shown_for = status_message_ms(n, room);
    EXPECT_EQ(status_scroll_px(n, room, 0), 0);
    int last = 0, first_full = -1;
    for (uint32_t ms = 0; ms < shown_for; ms += 5) {
        const int px = status_scroll_px(n, room, ms);
        EXPECT_GE(px, last) << ms;
        EXPECT_LE(px, travel) << ms;
        if (px == travel && first_full < 0) first_full = int(ms);
        last = px;
    }
    EXPECT_EQ(last, travel);
    EXPECT_GE(first_full, 1000);                         // time to read the start
    EXPECT_LE(first_full + 1000, int(shown_for));        // and the end
    EXPECT_EQ(status_scroll_px(n, room, shown_for), 0);  // round again

    // A text as long as a problem's whole buffer is kept whole; a short buffer stays terminated.
    char long_message[160];
    std::memset(long_message, 'x', sizeof long_message - 1);
    long_message[sizeof long_message - 1] = '\0';
    char upper[160];
    status_problem_text(long_message, upper, sizeof upper);
    EXPECT_EQ(std::strlen(upper), sizeof long_message - 1);
    EXPECT_EQ(upper[0], 'X');
    char small[4];
    status_problem_text("abcdef", small, sizeof small);
    EXPECT_STREQ(small, "ABC");
}

TEST(WorldEditPlaytest, ResultLine) {
    struct Case {
        PlaytestFigures figures;
        const char* line;
    };
    const Case cases[] = {
        {{8, 7, 3, -1}, "CLEARED 7/8  0.4 LIVES"},
        {{8, 8, 0, 12.5}, "CLEARED 8/8  0.0 LIVES"},
        {{8, 0, 32, 2.46}, "CLEARED 0/8  4.0 LIVES  IDLE LOST 2.5 S"},
        {{8, 6, 5, 5.0}, "CLEARED 6/8  0.6 LIVES"},  // five seconds is not too soon
        {{8, 6, 5, 4.99}, "CLEARED 6/8  0.6 LIVES  IDLE LOST 5.0 S"},
        {{0, 0, 0, -1}, "CLEARED 0/0  0.0 LIVES"},
        {{8, 7, 3, -1, 4}, "CLEARED 7/8  0.4 LIVES  NOVICE 4/8"},  // the novice's clears beside
        {{8, 2, 20, 1.5, 0}, "CLEARED 2/8  2.5 LIVES  NOVICE 0/8  IDLE LOST 1.5 S"},
    };
    for (const Case& c : cases) {
        char line[64];
        format_playtest(c.figures, line, sizeof line);
        EXPECT_STREQ(line, c.line);
    }
    char small[12];
    format_playtest(PlaytestFigures{8, 0, 32, 1.0}, small, sizeof small);
    EXPECT_STREQ(small, "CLEARED 0/8");
}

TEST(WorldEditPlaytest, TheKeyPlaysTheStageShownAndLeavesTheWorldAlone) {
    ASSERT_TRUE(create_screen_surface());
    World* w = new_world(nullptr);
    ASSERT_NE(w, nullptr);
    // Stage 1-2 made all but hopeless with the editor's own tools: no block to push, six runners.
    Stage& hopeless = w->areas[0].stages[1];
    for (int row = 1; row < world_rows - 1; row++)
        for (int col = 1; col < world_cols - 1; col++) clear_cell(&hopeless, col, row);
    for (int k = 0; k < 6; k++) ASSERT_TRUE(place_tool(&hopeless, Tool{tool_enemy, 6, 0}, 5 + 2 * k, 3 + k % 3 * 3));
    ASSERT_EQ(errors_of(*w), 0);
    const std::vector<uint8_t> before = bytes_of(*w);
    current_world = nullptr;

    const PlaytestFigures starter = playtest_stage(w, 0, 0);
    EXPECT_EQ(current_world, w);
    EXPECT_EQ(starter.runs, playtest_seeds);
    EXPECT_GE(starter.cleared, 6) << "the new world's first stage is an easy one";
    // The same figures as the computer players' library gives, played one run after the other.
    const StageTrial alone = try_stage(0, 0, playtest_seeds);
    EXPECT_EQ(starter.runs, alone.runs);
    EXPECT_EQ(starter.cleared, alone.cleared);
    EXPECT_EQ(starter.lives_lost, alone.lives_lost);
    EXPECT_EQ(starter.idle_seconds, alone.idle_first_death);
    EXPECT_EQ(starter.novice_cleared, alone.novice_cleared);
    EXPECT_GE(starter.novice_cleared, 0);

    // The runners win most runs (a bomb or lightning that drops may still clear one).
    const PlaytestFigures lost = playtest_stage(w, 0, 1);
    EXPECT_EQ(lost.runs, playtest_seeds);
    EXPECT_LE(lost.cleared, playtest_seeds / 2);
    EXPECT_LT(lost.cleared, starter.cleared);
    EXPECT_GE(lost.lives_lost, 2 * playtest_seeds);
    EXPECT_GT(lost.lives_lost, starter.lives_lost);
    EXPECT_GE(lost.idle_seconds, 0.0);
    const StageTrial lost_alone = try_stage(0, 1, playtest_seeds);
    EXPECT_EQ(lost.cleared, lost_alone.cleared);
    EXPECT_EQ(lost.lives_lost, lost_alone.lives_lost);
    EXPECT_EQ(lost.idle_seconds, lost_alone.idle_first_death);
    EXPECT_EQ(lost.novice_cleared, lost_alone.novice_cleared);
    EXPECT_LE(lost.novice_cleared, playtest_seeds / 2) << "no block to push: the runners win";
    // No stage there: nothing is played. No worker is left behind.
    EXPECT_EQ(playtest_stage(w, 1, 0).runs, 0);
    EXPECT_EQ(playtest_stage(w, 0, world_area_stages).runs, 0);
    errno = 0;
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);

    EXPECT_EQ(bytes_of(*w), before) << "playing a stage leaves the world as it was";
    current_world = nullptr;
    free_world(w);
}
