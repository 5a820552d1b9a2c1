// The source folders are layers that point one way: every #include "folder/..." in src/ names the
// file's own layer or a lower one, the SDL-free layers include no SDL, and only the entry file
// sees everything.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

namespace fs = std::filesystem;

// Lowest first: a file may include its own layer and the layers before it.
const char* const layers[] = {"base", "fm", "midi", "audio", "world", "gfx", "shell", "game", "frontend"};
// Layers that never see SDL.
const char* const sdl_free[] = {"base", "fm", "midi", "world"};
// The entry file, which brings everything up.
const char* const entry_file = "shell/main.cpp";

int layer_rank(const std::string& name) {
    for (int i = 0; i < int(sizeof layers / sizeof layers[0]); ++i)
        if (name == layers[i]) return i;
    return -1;
}

bool is_sdl_free(const std::string& layer) {
    for (const char* l : sdl_free)
        if (layer == l) return true;
    return false;
}

// The text between the quotes or angle brackets of an include line, and which of them it used;
// false for any other line.
bool included_name(const std::string& line, std::string* name, bool* quoted) {
    size_t i = line.find_first_not_of(" \t");
    if (i == std::string::npos || line[i] != '#') return false;
    i = line.find_first_not_of(" \t", i + 1);
    if (i == std::string::npos || line.compare(i, 7, "include") != 0) return false;
    i = line.find_first_not_of(" \t", i + 7);
    if (i == std::string::npos || (line[i] != '"' && line[i] != '<')) return false;
    const char close = line[i] == '"' ? '"' : '>';
    const size_t end = line.find(close, i + 1);
    if (end == std::string::npos) return false;
    *name = line.substr(i + 1, end - i - 1);
    *quoted = close == '"';
    return true;
}

// Every include in SRC_ROOT that goes against the layers, as "file:line: what".
std::vector<std::string> layer_faults(const std::string& src_root) {
    std::vector<std::string> faults;
    std::vector<fs::path> files;
    std::error_code error;
    for (fs::recursive_directory_iterator it(src_root, error), end; !error && it != end; it.increment(error)) {
        if (!it->is_regular_file()) continue;
        const std::string ext = it->path().extension().string();
        if (ext == ".cpp" || ext == ".h") files.push_back(it->path());
    }
    if (error) faults.push_back(src_root + ": cannot be listed");
    std::sort(files.begin(), files.end());
    for (const fs::path& path : files) {
        const std::string relative = fs::relative(path, src_root).generic_string();
        const std::string layer = relative.substr(0, relative.find('/'));
        const int rank = layer_rank(layer);
        if (relative.find('/') == std::string::npos || rank < 0) {
            faults.push_back(relative + ": not in a known layer");
            continue;
        }
        if (relative == entry_file) continue;
        std::ifstream in(path);
        std::string line;
        for (int number = 1; std::getline(in, line); ++number) {
            std::string name;
            bool quoted = false;
            if (!included_name(line, &name, &quoted)) continue;
            const std::string where = relative + ":" + std::to_string(number) + ": ";
            if (!quoted) {
                if (is_sdl_free(layer) && name.compare(0, 3, "SDL") == 0)
                    faults.push_back(where + layer + " includes <" + name + ">, but it never sees SDL");
                continue;
            }
            const size_t slash = name.find('/');
            const std::string target = slash == std::string::npos ? "" : name.substr(0, slash);
            const int target_rank = layer_rank(target);
            if (target_rank < 0) {
                faults.push_back(where + "\"" + name + "\" is not in a layer");
            } else if (target_rank > rank) {
                faults.push_back(where + layer + " reaches up to " + target + " (\"" + name + "\")");
            }
        }
    }
    return faults;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string all;
    for (const std::string& l : lines) all += l + "\n";
    return all;
}

TEST(Layers, EveryIncludeOfTheSourcesPointsDown) {
    const std::vector<std::string> faults = layer_faults(std::string(G2_SOURCE_DIR) + "/src");
    EXPECT_TRUE(faults.empty()) << joined(faults);
}

TEST(Layers, ArrowsAgainstTheOrderAreNamedWithTheirFileAndLine) {
    test_support::TempDir dir("g2layers");
    ASSERT_TRUE(dir.ok());
    const std::string src = dir / "src";
    struct File {
        const char* path;
        const char* text;
    };
    const File files[] = {
        {"game/loop.cpp",
         "// loop\n#include \"game/game.h\"\n#include \"world/world_file.h\"\n"
         "#include \"frontend/frontend.h\"\n"},
        {"world/reader.cpp", "// reader\n#include <cstdio>\n  #  include <SDL.h>\n#include \"base/log.h\"\n"},
        {"fm/chip.h", "#include \"midi/midi.h\"\n"},
        {"audio/audio.h", "#include <SDL_mixer.h>\n#include \"midi/midi.h\"\n#include \"base/log.h\"\n"},
        {"shell/main.cpp", "#include \"frontend/frontend.h\"\n#include \"game/game.h\"\n"},
        {"frontend/menu.cpp", "#include \"helpers.h\"\n#include \"gizmo/thing.h\"\n"},
        {"tools/extra.cpp", "#include \"game/game.h\"\n"},
        {"top.cpp", "\n"},
    };
    for (const File& f : files) {
        fs::create_directories(fs::path(src + "/" + f.path).parent_path());
        std::ofstream(src + "/" + f.path) << f.text;
    }
    // The entry file may include everything, audio may see SDL and the layers below it.
    EXPECT_EQ(joined(layer_faults(src)),
              "fm/chip.h:1: fm reaches up to midi (\"midi/midi.h\")\n"
              "frontend/menu.cpp:1: \"helpers.h\" is not in a layer\n"
              "frontend/menu.cpp:2: \"gizmo/thing.h\" is not in a layer\n"
              "game/loop.cpp:4: game reaches up to frontend (\"frontend/frontend.h\")\n"
              "tools/extra.cpp: not in a known layer\n"
              "top.cpp: not in a known layer\n"
              "world/reader.cpp:3: world includes <SDL.h>, but it never sees SDL\n");
}

}  // namespace
