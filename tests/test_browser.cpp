// Tests of the world browser: the folder search, header lines, stepping and choosing a world.
#include <SDL.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "log_capture.h"
#include "frontend/frontend.h"
#include "gfx/gfx.h"
#include "shell/shell.h"
#include "world/world_file.h"
#include "frontend/world_screens.h"
#include "test_support.h"

namespace {

using test_support::write_file;

// A header of a world file: magic, area count, title and author padded with spaces.
std::vector<uint8_t> header(uint16_t areas, const char* title, const char* author) {
    // Every byte not written below stays a space, so the title and author come out padded with
    // spaces inside a buffer of 737 bytes, whatever the lengths of the strings.
    std::vector<uint8_t> b(737, ' ');
    put_world_magic(b.data());
    // The area count goes in low byte first at index 5 and high byte at index 6; 0xFFFF gives two
    // 0xFF bytes, which the first test expects to be shown as -1.
    b[5] = areas & 0xFF;
    b[6] = areas >> 8;
    // Title and author are copied without their terminators at indexes 7 and 37, so only the space
    // padding follows them; the titles passed here are shorter than the 30 bytes between those
    // offsets.
    memcpy(&b[7], title, strlen(title));
    memcpy(&b[37], author, strlen(author));
    return b;
}

// A complete world file with one empty area.
void write_world_file(const std::string& path, const char* title) {
    // The world is built from locals only, and write_world writes it out before they go out of
    // scope, so no pointer to them outlives the call.
    World world{};
    Area area{};
    TileImage tiles{};
    area.tiles = &tiles;
    world.area_count = 1;
    world.areas = &area;
    snprintf(world.title, sizeof world.title, "%s", title);
    memset(world.passwords, ' ', sizeof world.passwords);
    // ASSERT_TRUE inside a void helper returns from this helper only, so a failed write ends the
    // helper while the calling test carries on.
    ASSERT_TRUE(write_world(world, path.c_str()));
}

class Browser : public testing::Test {
  protected:
    // Each test gets a fresh temporary directory; root is its path and folder is the world folder
    // the browser searches.
    test_support::TempDir scratch{"g2browse"};
    std::string root;
    std::string folder;

    // The browser draws text and reads keys, so the event subsystem, a screen surface and the font
    // must all be ready before any test opens it.
    void SetUp() override {
        ASSERT_TRUE(scratch.ok());
        root = scratch.path;
        folder = root + "/world";
        mkdir(folder.c_str(), 0777);
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0);
        ASSERT_TRUE(create_screen_surface());
        ASSERT_GT(read_font_file(G2_RUN_DIR "/data/font.dat"), 0);
        // The fake clock is reset first and then used for pacing, so each test starts from the
        // same clock state.
        test_support::FakeClock::reset();
        set_pacing_clock(test_support::FakeClock::no_ticks, test_support::FakeClock::delay);
    }
    // Frees any world a test left in play and clears the global, then unhooks the fake clock and
    // drops queued events so the next test starts with nothing pending.
    void TearDown() override {
        if (current_world) free_world(current_world);
        current_world = nullptr;
        set_pacing_clock(nullptr, nullptr);
        flush_events();
        SDL_QuitSubSystem(SDL_INIT_EVENTS);
    }

    // Searches the global entry table by bare file name and returns the first match or nullptr, so
    // tests give every file a distinct name.
    const WorldEntry* entry_named(const char* name) {
        for (int i = 0; i < world_entry_count; i++) {
            if (strcmp(world_entries[i].file_name, name) == 0) return &world_entries[i];
        }
        return nullptr;
    }
};

}  // namespace

// Only names ending in .gld, in any letter case, are listed from the folder and its subfolders;
// b.GL, c.GLDX, .hidden.GLD and everything under .secret are skipped, leaving A.GLD, extra/a.gld,
// bad.Gld and tiny.GLD.
TEST_F(Browser, FindsWorldFilesInTheTreeWithTheirHeaderLines) {
    ASSERT_TRUE(write_file(folder + "/A.GLD", header(3, "FIRST WORLD", "SOMEONE")));
    mkdir((folder + "/extra").c_str(), 0777);
    ASSERT_TRUE(write_file(folder + "/extra/a.gld", header(0xFFFF, "  SPACED  TITLE", "")));
    ASSERT_TRUE(write_file(folder + "/b.GL", header(1, "NO", "NO")));
    ASSERT_TRUE(write_file(folder + "/c.GLDX", header(1, "NO", "NO")));
    ASSERT_TRUE(write_file(folder + "/.hidden.GLD", header(1, "NO", "NO")));
    // bad.Gld has a listed name but no world magic: it still gets an entry, with empty lines, and
    // it is the only file that logs anything.
    ASSERT_TRUE(write_file(folder + "/bad.Gld", std::vector<uint8_t>{'N', 'O', 'P', 'E', 0xFE, 1, 0}));
    // tiny.GLD is six bytes long; the test expects an empty title and author and an area count of
    // 2, taken from the byte at index 5.
    ASSERT_TRUE(write_file(folder + "/tiny.GLD", std::vector<uint8_t>{'G', '2', 'L', 'D', 0xFE, 2}));
    mkdir((folder + "/.secret").c_str(), 0777);
    ASSERT_TRUE(write_file(folder + "/.secret/s.GLD", header(1, "NO", "NO")));

    capture_log();
    browser_open(folder.c_str());
    std::string out = captured_log();
    // The whole log must be this one line, so reading the other headers logs nothing.
    EXPECT_EQ(out, "Unknown file format\n");
    ASSERT_EQ(world_entry_count, 4);
    EXPECT_EQ(browser_menu.item_count, 4);
    EXPECT_EQ(browser_menu.selected, 0);

    struct Case {
        const char* name;
        const char* title;
        const char* author;
        const char* areas;
    } cases[] = {
        {"A.GLD", "TITLE: FIRST WORLD", "AUTHOR: SOMEONE", "NUMBER OF AREAS: 3"},
        {"a.gld", "TITLE:   SPACED  TITLE", "AUTHOR:", "NUMBER OF AREAS: -1"},
        {"bad.Gld", "", "", ""},
        {"tiny.GLD", "TITLE:", "AUTHOR:", "NUMBER OF AREAS: 2"},
    };
    // Entries are looked up by name rather than by position, so the test does not depend on the
    // order in which the folder walk finds files.
    for (const Case& c : cases) {
        const WorldEntry* e = entry_named(c.name);
        ASSERT_NE(e, nullptr) << c.name;
        EXPECT_STREQ(e->title_line, c.title) << c.name;
        EXPECT_STREQ(e->author_line, c.author) << c.name;
        EXPECT_STREQ(e->areas_line, c.areas) << c.name;
    }
    // The stored path keeps the subfolder, so files with the same name in different folders can
    // still be told apart by path.
    EXPECT_EQ(std::string(entry_named("a.gld")->path), folder + "/extra/a.gld");
}

// Three hundred identical files are written; the table keeps 256, all with distinct names, so no
// file takes two slots.
TEST_F(Browser, KeepsTheFirst256Files) {
    std::vector<uint8_t> h = header(1, "MANY", "ME");
    for (int i = 0; i < 300; i++) ASSERT_TRUE(write_file(folder + "/w" + std::to_string(i) + ".GLD", h));
    browser_open(folder.c_str());
    EXPECT_EQ(world_entry_count, 256);
    std::set<std::string> names;
    for (int i = 0; i < world_entry_count; i++) names.insert(world_entries[i].file_name);
    EXPECT_EQ(names.size(), 256u);
    // A second visit starts from an empty table.
    browser_open(folder.c_str());
    EXPECT_EQ(world_entry_count, 256);
}

// Left and right move the selection by one and stop at both ends, and neither key sets
// screen_done.
TEST_F(Browser, StepsStopAtTheEndsAndEmptyFolderShowsOnlyPrompts) {
    ASSERT_TRUE(write_file(folder + "/A.GLD", header(1, "ONE", "X")));
    ASSERT_TRUE(write_file(folder + "/B.GLD", header(2, "TWO", "Y")));
    browser_open(folder.c_str());
    ASSERT_EQ(world_entry_count, 2);
    browser_key(SDLK_LEFT);
    EXPECT_EQ(browser_menu.selected, 0);
    browser_key(SDLK_RIGHT);
    EXPECT_EQ(browser_menu.selected, 1);
    browser_key(SDLK_RIGHT);
    EXPECT_EQ(browser_menu.selected, 1);
    EXPECT_EQ(screen_done, 0);

    // The shell glob removes only names ending in upper-case .GLD, which here covers every world
    // file.
    system(("rm -f " + folder + "/*.GLD").c_str());
    browser_open(folder.c_str());
    EXPECT_EQ(world_entry_count, 0);
    // With zero entries the last index would be -1, yet the selection must stay at 0 after both
    // keys.
    browser_key(SDLK_RIGHT);
    browser_key(SDLK_LEFT);
    EXPECT_EQ(browser_menu.selected, 0);
    clear_screen();
    draw_browser_screen();
    // Heading and the two prompts only: nothing lit on the rows of the three world lines.
    int lines = 0, prompts = 0;
    // Counts pixels of colour 254 across the full width of 320 in rows 130 to 157, and pixels of
    // colour 255 in rows 170 to 187.
    for (int x = 0; x < 320; x++) {
        for (int y = 130; y < 158; y++) lines += get_pixel(x, y) == 254;
        for (int y = 170; y < 188; y++) prompts += get_pixel(x, y) == 255;
    }
    EXPECT_EQ(lines, 0);
    EXPECT_GT(prompts, 0);
}

// Confirming loads the selected file, replaces the world in play and records the folder it came
// from as the world's directory.
TEST_F(Browser, ConfirmReplacesTheWorldButKeepsItWhenTheChoiceIsUnreadable) {
    write_world_file(folder + "/NEW.GLD", "NEW WORLD");
    write_world_file(root + "/OLD.GLD", "OLD WORLD");
    capture_log();
    // The world in play comes from outside the folder, so the browser opens on entry 0, the only
    // file found.
    World* old_world = load_world((root + "/OLD.GLD").c_str());
    ASSERT_NE(old_world, nullptr);
    set_current_world(old_world);
    browser_open(folder.c_str());
    browser_key(SDLK_RETURN);
    std::string out = captured_log();
    EXPECT_EQ(screen_done, 1);
    ASSERT_NE(current_world, nullptr);
    EXPECT_STREQ(current_world->title, "NEW WORLD");
    EXPECT_EQ(std::string(current_world->directory), folder);
    EXPECT_NE(out.find("World filename: NEW.GLD\n"), std::string::npos);

    // The file is cut short before it is chosen: the world in play stays.
    ASSERT_TRUE(write_file(folder + "/NEW.GLD", header(1, "CUT", "X")));
    // The log is captured again so the search below sees only this attempt's output.
    capture_log();
    browser_open(folder.c_str());
    // Left Control confirms as well, as the loader's too-short message shows.
    browser_key(SDLK_LCTRL);
    out = captured_log();
    ASSERT_NE(current_world, nullptr);
    EXPECT_STREQ(current_world->title, "NEW WORLD");
    EXPECT_NE(out.find("too short"), std::string::npos) << out;

    // Confirming with nothing found leaves the world as it is.
    system(("rm -f " + folder + "/*.GLD").c_str());
    // With no entries, Return still ends the screen with screen_done 1 but loads nothing.
    browser_open(folder.c_str());
    browser_key(SDLK_RETURN);
    EXPECT_EQ(screen_done, 1);
    ASSERT_NE(current_world, nullptr);
    EXPECT_STREQ(current_world->title, "NEW WORLD");
}

// When the world in play came from a file in the tree, browser_open selects that file's entry;
// entries are checked by title because their order is not fixed.
TEST_F(Browser, OpensOnTheWorldBeingPlayed) {
    write_world_file(folder + "/A.GLD", "ONE");
    mkdir((folder + "/sub").c_str(), 0777);
    write_world_file(folder + "/sub/B.GLD", "TWO");
    write_world_file(folder + "/C.GLD", "THREE");
    write_world_file(root + "/ELSEWHERE.GLD", "FOUR");
    browser_open(folder.c_str());
    ASSERT_EQ(world_entry_count, 3);
    struct Case {
        std::string loaded;  // the path the world was loaded by
        const char* title;   // of the entry selected
    } cases[] = {
        {folder + "/sub/B.GLD", "TITLE: TWO"},
        {folder + "/C.GLD", "TITLE: THREE"},
        {folder + "/../world/./C.GLD", "TITLE: THREE"},  // another spelling of the same file
        {root + "/ELSEWHERE.GLD", nullptr},             // not in the folder: the first entry
    };
    // Each case frees the previous world before loading the next, so only one world is held at a
    // time, and TearDown frees the last.
    for (const Case& c : cases) {
        if (current_world) free_world(current_world);
        current_world = load_world(c.loaded.c_str());
        ASSERT_NE(current_world, nullptr) << c.loaded;
        browser_open(folder.c_str());
        // The third case loads C.GLD through a path spelled with '..' and '.', and the same entry
        // must still be selected.
        if (c.title) {
            EXPECT_STREQ(world_entries[browser_menu.selected].title_line, c.title) << c.loaded;
        } else {
            EXPECT_EQ(browser_menu.selected, 0) << c.loaded;
        }
    }
}

// A header that declares zero areas is refused: the world in play stays, screen_done stays 0, and
// the reason is both logged and put in browser_problem.
TEST_F(Browser, AWorldWithoutAreasIsRefusedInOneLine) {
    write_world_file(root + "/OLD.GLD", "OLD WORLD");
    write_file(folder + "/EMPTY.GLD", header(0, "NOTHING", "X"));
    capture_log();
    World* old_world = load_world((root + "/OLD.GLD").c_str());
    ASSERT_NE(old_world, nullptr);
    set_current_world(old_world);
    // Chosen in the browser: one line after the loader's, said on the screen too, and the world in
    // play stays.
    browser_open(folder.c_str());
    // Reading the log here throws away what browser_open wrote, and capturing again makes out hold
    // only what Return produces.
    captured_log();
    capture_log();
    // screen_done is cleared so the check below shows that Return did not set it.
    screen_done = 0;
    browser_key(SDLK_RETURN);
    const std::string out = captured_log();
    EXPECT_EQ(screen_done, 0);
    EXPECT_STREQ(browser_problem, "WORLD FILE EMPTY.GLD HAS NO AREAS");
    ASSERT_NE(current_world, nullptr);
    EXPECT_STREQ(current_world->title, "OLD WORLD");
    // The exact log fixes three lines in order: the loader's two lines, then the refusal that
    // names the full path.
    EXPECT_EQ(out, "World filename: EMPTY.GLD\nFull path to world: " + folder + "\nWorld file " + folder +
                  "/EMPTY.GLD has no areas\n");
    // The same as the command line's --world does it.
    capture_log();
    // choose_world reports its outcome as a code and leaves the world in play unchanged on either
    // failure.
    EXPECT_EQ(choose_world((folder + "/EMPTY.GLD").c_str()), world_without_areas);
    EXPECT_EQ(choose_world((folder + "/MISSING.GLD").c_str()), world_unreadable);
    captured_log();
    EXPECT_STREQ(current_world->title, "OLD WORLD");
    // A loadable file is accepted; OLD.GLD is loaded again, so the title stays the same while
    // area_count shows it is a real world.
    EXPECT_EQ(choose_world((root + "/OLD.GLD").c_str()), world_chosen);
    EXPECT_STREQ(current_world->title, "OLD WORLD");
    EXPECT_GT(current_world->area_count, 0);
}

// Escape is queued before world_browser runs, so the screen reads it at once and returns without
// choosing a world.
TEST_F(Browser, ScreenRunsFromTheWorldFolderUntilEscape) {
    ASSERT_TRUE(write_file(folder + "/A.GLD", header(1, "ONE", "X")));
    char cwd[512];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    // The working directory is moved to root so the browser's relative search gives the path
    // ./world/A.GLD.
    ASSERT_EQ(chdir(root.c_str()), 0);
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.keysym.sym = SDLK_ESCAPE;
    ASSERT_EQ(SDL_PushEvent(&event), 1);
    world_browser();
    // The directory is restored before the checks, so a failing EXPECT cannot leave later tests
    // running in root.
    ASSERT_EQ(chdir(cwd), 0);
    EXPECT_EQ(world_entry_count, 1);
    EXPECT_STREQ(world_entries[0].path, "./world/A.GLD");
    EXPECT_EQ(screen_done, 0);
    EXPECT_EQ(current_world, nullptr);
}

// Symbolic links that lead back into the tree, or give A.GLD another name, must add no entry, so
// each case still lists A.GLD once.
TEST_F(Browser, LinksNeitherRepeatNorEndlesslyWidenTheSearch) {
    ASSERT_TRUE(write_file(folder + "/A.GLD", header(1, "ONE", "X")));
    mkdir((folder + "/sub").c_str(), 0777);
    struct Case {
        const char* what;
        std::vector<std::pair<const char*, const char*>> links;  // name in the world folder, target
    } cases[] = {
        {"a link to the folder itself", {{"self", "."}}},
        {"two links to the folder itself", {{"self", "."}, {"again", "."}}},
        {"a link to the parent and one from a subfolder back up", {{"up", ".."}, {"sub/back", ".."}}},
        {"a second name for the world file", {{"COPY.GLD", "A.GLD"}, {"sub/OTHER.GLD", "../A.GLD"}}},
    };
    for (const Case& c : cases) {
        // Link targets are relative to the link's own folder, so sub/back to .. points at the
        // world folder and sub/OTHER.GLD to ../A.GLD points at the world file.
        for (const auto& link : c.links) ASSERT_EQ(symlink(link.second, (folder + "/" + link.first).c_str()), 0);
        browser_open(folder.c_str());
        EXPECT_EQ(world_entry_count, 1) << c.what;
        EXPECT_STREQ(world_entries[0].title_line, "TITLE: ONE") << c.what;
        // Each case removes its links afterwards so the cases do not build on each other.
        for (const auto& link : c.links) unlink((folder + "/" + link.first).c_str());
    }
}

// A link to / makes the whole file system reachable; the search must still end, stay within
// world_entry_slots and list no file twice, where files are compared by device and inode.
TEST_F(Browser, ALinkToTheRootEndsAndListsEveryFileOnce) {
    ASSERT_TRUE(write_file(folder + "/A.GLD", header(1, "ONE", "X")));
    ASSERT_EQ(symlink("/", (folder + "/root").c_str()), 0);
    capture_log();
    browser_open(folder.c_str());
    // Whatever the walk logs about other files on the system is read and thrown away.
    captured_log();
    ASSERT_GE(world_entry_count, 1);
    ASSERT_LE(world_entry_count, world_entry_slots);
    std::set<std::pair<dev_t, ino_t>> files;
    for (int i = 0; i < world_entry_count; i++) {
        struct stat st;
        ASSERT_EQ(stat(world_entries[i].path, &st), 0) << world_entries[i].path;
        EXPECT_TRUE(files.insert({st.st_dev, st.st_ino}).second) << world_entries[i].path;
    }
}

// Twenty nested folders named d are made; a world at depth 3 must be found and one at depth 20
// must not, so the depth limit lies between the two.
TEST_F(Browser, DeepFoldersAreSearchedToALimitedDepth) {
    std::string path = folder;
    for (int depth = 1; depth <= 20; depth++) {
        path += "/d";
        mkdir(path.c_str(), 0777);
        if (depth == 3 || depth == 20) {
            ASSERT_TRUE(write_file(path + "/W" + std::to_string(depth) + ".GLD", header(1, "DEEP", "X")));
        }
    }
    browser_open(folder.c_str());
    EXPECT_NE(entry_named("W3.GLD"), nullptr);
    EXPECT_EQ(entry_named("W20.GLD"), nullptr);
}

TEST_F(Browser, EntriesNameTheirFileAndAWorldThatWillNotLoadSaysWhyAndStays) {
    write_world_file(folder + "/GOOD.GLD", "SAME TITLE");
    ASSERT_TRUE(write_file(folder + "/junk.gld", std::string("not a world")));
    ASSERT_TRUE(write_file(folder + "/CUT.GLD", header(3, "SAME TITLE", "X")));
    // Lit pixels of the menu's colours on the rows from y to y + 7.
    auto row_ink = [](int y) {
        int n = 0;
        for (int x = 0; x < 320; ++x)
            for (int dy = 0; dy < 8; ++dy) {
                const int c = get_pixel(x, y + dy);
                n += c == menu_heading_colour || c == menu_entry_colour;
            }
        return n;
    };
    struct Case {
        const char* file;
        bool header_read;  // the title line comes from the header
        bool loads;
        const char* problem;  // part of the line that says why it did not load
    };
    // GOOD.GLD comes first, so it is the world in play for the two failing cases, and CUT.GLD
    // shares its title, so only the file-name row tells them apart.
    const Case cases[] = {
        {"GOOD.GLD", true, true, ""},
        {"junk.gld", false, false, "UNKNOWN FILE FORMAT"},
        {"CUT.GLD", true, false, "CUT.GLD IS TOO SHORT"},
    };
    for (const Case& c : cases) {
        capture_log();
        browser_open(folder.c_str());
        // The browser opens on the world being played: from the first entry, on to the case's.
        while (browser_menu.selected > 0) browser_key(SDLK_LEFT);
        while (browser_menu.selected < world_entry_count - 1 &&
               std::strcmp(world_entries[browser_menu.selected].file_name, c.file) != 0)
            browser_key(SDLK_RIGHT);
        ASSERT_STREQ(world_entries[browser_menu.selected].file_name, c.file);
        clear_screen();
        draw_browser_screen();
        // Title (or that the file cannot be read) and the file name, always; no problem yet.
        EXPECT_GT(row_ink(130), 0) << c.file;
        EXPECT_GT(row_ink(160), 0) << c.file;
        EXPECT_EQ(row_ink(120), 0) << c.file;
        // title_line is empty only for junk.gld, whose header cannot be read.
        EXPECT_EQ(world_entries[browser_menu.selected].title_line[0] != 0, c.header_read) << c.file;
        browser_key(SDLK_RETURN);
        captured_log();
        EXPECT_EQ(screen_done, c.loads ? 1 : 0) << c.file;
        // For GOOD.GLD the expected text is empty, and strstr always finds the empty string, so
        // that case checks only that browser_problem is set.
        EXPECT_NE(std::strstr(browser_problem, c.problem), nullptr) << c.file << ": " << browser_problem;
        clear_screen();
        draw_browser_screen();
        // Rows 120 and 190 get ink only after a failed confirm, when the problem is drawn.
        EXPECT_EQ(row_ink(120) > 0, !c.loads) << c.file;
        EXPECT_EQ(row_ink(190) > 0, !c.loads) << c.file;
        // Stepping on clears the problem.
        browser_key(SDLK_LEFT);
        EXPECT_STREQ(browser_problem, "");
    }
    // Only GOOD.GLD loaded and both failures kept it, so the world in play still has its title.
    ASSERT_NE(current_world, nullptr);
    EXPECT_STREQ(current_world->title, "SAME TITLE");
}
