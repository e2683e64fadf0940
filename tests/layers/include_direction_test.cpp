// The folders of src/ form a stack (TARVO_LAYERS, bottom first, taken from
// the order the libraries are declared in CMakeLists.txt, with tools/ on
// top). A file may include only from its own layer and the layers below it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::vector<std::string> splitWords(const std::string &text) {
    std::istringstream in(text);
    return {std::istream_iterator<std::string>(in), std::istream_iterator<std::string>()};
}

class Stack {
public:
    explicit Stack(std::vector<std::string> layers) : layers(std::move(layers)) {}

    // The position of a layer's name, -1 when it is not in the stack.
    int rankOf(const std::string &layer) const {
        auto it = std::find(layers.begin(), layers.end(), layer);
        return it == layers.end() ? -1 : int(it - layers.begin());
    }

    // The layer a path relative to the source root lies in: src/<layer>/...
    // or tools/...; empty outside the stack.
    std::string layerOf(const fs::path &path) const {
        auto part = path.begin();
        if (part == path.end()) return "";
        const std::string top = part->string();
        if (top == "tools") return rankOf("tools") >= 0 ? "tools" : "";
        if (top != "src" || ++part == path.end()) return "";
        const std::string layer = part->string();
        if (++part == path.end()) return "";  // a file directly in src/
        return rankOf(layer) >= 0 ? layer : "";
    }

    // One line "file:line: ..." for each include of `text` (the contents of
    // `file`, relative to the source root) that points up the stack or out
    // of it, and one for a file that lies in no layer.
    std::vector<std::string> upwardIncludes(const std::string &file, const std::string &text) const {
        std::vector<std::string> faults;
        const std::string own = layerOf(file);
        if (own.empty()) {
            faults.push_back(file + ":1: lies in no layer of the stack");
            return faults;
        }
        static const std::regex includeLine(R"(^\s*#\s*include\s*([<"])([^>"]+)[>"])");
        std::istringstream in(text);
        std::string line;
        for (int number = 1; std::getline(in, line); ++number) {
            std::smatch m;
            if (!std::regex_search(line, m, includeLine)) continue;
            const bool quoted = m[1] == "\"";
            const std::string target = m[2];
            const std::string first = fs::path(target).begin()->string();
            std::string layer;
            if (rankOf(first) >= 0) {
                layer = first;  // a layer's folder
            } else if (quoted) {
                // Relative to the including file's folder.
                layer = layerOf((fs::path(file).parent_path() / target).lexically_normal());
                if (layer.empty()) {
                    faults.push_back(file + ":" + std::to_string(number) + ": includes " + target +
                                     ", which is outside the stack");
                    continue;
                }
            } else {
                continue;  // a system or third-party header
            }
            if (rankOf(layer) > rankOf(own)) {
                faults.push_back(file + ":" + std::to_string(number) + ": includes " + target + " (" + layer +
                                 " is above " + own + ")");
            }
        }
        return faults;
    }

private:
    std::vector<std::string> layers;
};

const Stack &projectStack() {
    static const Stack stack(splitWords(TARVO_LAYERS));
    return stack;
}

std::string joinLines(const std::vector<std::string> &lines) {
    std::string all;
    for (const std::string &l : lines) all += l + "\n";
    return all;
}

TEST(IncludeDirection, FindsIncludesThatPointUpOrOutOfTheStack) {
    const Stack stack({"utilities", "platform", "gl", "renderer", "geometry", "geometry_gl", "framework", "demo", "tools"});
    const struct {
        const char *file;
        const char *text;
        std::vector<std::string> want;
    } cases[] = {
        {"src/renderer/renderer.h", "#pragma once\n#include \"utilities/array.h\"\n#include \"framework/x.h\"\n",
         {"src/renderer/renderer.h:3: includes framework/x.h (framework is above renderer)"}},
        {"src/renderer/a.cpp", "#include \"renderer/renderer.h\"\n#include \"gl/gl_extensions.h\"\n", {}},
        {"src/renderer/a.cpp", "#include \"renderer.h\"\n", {}},  // beside it
        {"src/renderer/a.cpp", "#include \"../framework/x.h\"\n",
         {"src/renderer/a.cpp:1: includes ../framework/x.h (framework is above renderer)"}},
        {"src/utilities/a.cpp", "#include \"../../tests/support/x.h\"\n",
         {"src/utilities/a.cpp:1: includes ../../tests/support/x.h, which is outside the stack"}},
        {"src/gl/a.cpp", "  #  include <renderer/renderer.h>\n",
         {"src/gl/a.cpp:1: includes renderer/renderer.h (renderer is above gl)"}},
        {"src/gl/a.cpp", "#include <GL/gl.h>\n#include <cstring>\n// #include \"framework/x.h\"\n", {}},
        // A folder whose name begins with a lower one's is a layer of its own.
        {"src/geometry/bsp_tree.h", "#include \"geometry_gl/opengl_batch.h\"\n",
         {"src/geometry/bsp_tree.h:1: includes geometry_gl/opengl_batch.h (geometry_gl is above geometry)"}},
        {"src/platform/sdl/sdl_platform.cpp", "#include \"platform/platform.h\"\n", {}},
        {"src/framework/base_app.cpp", "#include \"platform/sdl/sdl_platform.h\"\n", {}},
        {"tools/imgconv/main.cpp", "#include \"options.h\"\n#include \"framework/x.h\"\n", {}},
        {"src/demo/a.cpp", "#include \"tools/imgconv/options.h\"\n",
         {"src/demo/a.cpp:1: includes tools/imgconv/options.h (tools is above demo)"}},
        {"src/shiny/a.cpp", "#include \"utilities/array.h\"\n", {"src/shiny/a.cpp:1: lies in no layer of the stack"}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(stack.upwardIncludes(c.file, c.text), c.want) << c.file << "\n" << c.text;
}

TEST(IncludeDirection, StackNamesEveryFolderOfSrc) {
    const Stack &stack = projectStack();
    ASSERT_GE(stack.rankOf("tools"), 0) << TARVO_LAYERS;
    for (const auto &entry : fs::directory_iterator(fs::path(TARVO_SOURCE_DIR) / "src")) {
        if (!entry.is_directory()) continue;
        EXPECT_GE(stack.rankOf(entry.path().filename().string()), 0) << entry.path() << " is not in the stack";
    }
}

TEST(IncludeDirection, NoIncludeOfSrcOrToolsPointsUp) {
    const fs::path root(TARVO_SOURCE_DIR);
    std::vector<std::string> faults;
    int files = 0;
    for (const char *top : {"src", "tools"}) {
        for (const auto &entry : fs::recursive_directory_iterator(root / top)) {
            const std::string ext = entry.path().extension().string();
            if (!entry.is_regular_file() || (ext != ".h" && ext != ".cpp")) continue;
            std::ifstream in(entry.path(), std::ios::binary);
            const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            const auto found =
                projectStack().upwardIncludes(entry.path().lexically_relative(root).generic_string(), text);
            faults.insert(faults.end(), found.begin(), found.end());
            ++files;
        }
    }
    EXPECT_GT(files, 0) << "no source files under " << root;
    EXPECT_TRUE(faults.empty()) << joinLines(faults);
}

}  // namespace
