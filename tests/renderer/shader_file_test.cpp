// Splitting .shd files into stage sources, without a compiler.
#include <gtest/gtest.h>

#include <string>

#include "renderer/shader_file.h"

namespace {

// One row of the table: file and header go into splitShaderFile, the rest is what must come out. A
// stage's text is compared only when its flag is true, so the empty strings beside a false flag
// are placeholders.
struct Case {
    const char *what;
    std::string file;
    const char *header;
    bool hasVertex, hasFragment;
    std::string vertex, fragment;
};

std::string lines(int n) { return std::string((size_t) n, '\n'); }

}  // namespace

TEST(ShaderFile, StagesLineDirectivesAndHeaders) {
    const Case cases[] = {
        {"markers on lines 1 and 20", "[Vertex shader]\nV\n" + lines(17) + "[Fragment shader]\nF\n", nullptr, true, true,
         "#line 0\n\nV\n" + lines(17), "#line 19\n\nF\n"},
        {"fragment first", "[Fragment shader]F[Vertex shader]V", nullptr, true, true, "#line 0\nV", "#line 0\nF"},
        {"remarks before the first marker", "notes\nmore\n[Vertex shader]V\n[Fragment shader]F", nullptr, true, true,
         "#line 2\nV\n", "#line 3\nF"},
        {"fragment only", "x\n[Fragment shader]\nF", nullptr, false, true, "", "#line 1\n\nF"},
        {"header before the directive", "[Vertex shader]V[Fragment shader]F", "#define A 1\n", true, true,
         "#define A 1\n#line 0\nV", "#define A 1\n#line 0\nF"},
        {"first occurrence counts", "[Vertex shader]A[Vertex shader]B[Fragment shader]C", nullptr, true, true,
         "#line 0\nA[Vertex shader]B", "#line 0\nC"},
        {"spelling matters", "[vertex shader]V[Fragment  shader]F", nullptr, false, false, "", ""},
        {"empty", "", nullptr, false, false, "", ""},
        {"marker at the very end", "abc[Vertex shader]", nullptr, true, false, "#line 0\n", ""},
        {"a zero byte ends the stage text", std::string("[Vertex shader]V1\0V2[Fragment shader]F", 38), nullptr, true,
         true, "#line 0\nV1", "#line 0\nF"},
    };
    for (const Case &c : cases) {
        ShaderFileStages stages;
        // The length is passed on its own, so the row with the zero byte arrives whole: 15 + 2 + 1
        // + 2 + 17 + 1 = 38 characters.
        splitShaderFile(c.file.data(), c.file.size(), c.header, stages);
        EXPECT_EQ(c.hasVertex, stages.hasVertex) << c.what;
        EXPECT_EQ(c.hasFragment, stages.hasFragment) << c.what;
        if (c.hasVertex) {
            EXPECT_EQ(c.vertex, stages.vertexSource.getString()) << c.what;
        }
        if (c.hasFragment) {
            EXPECT_EQ(c.fragment, stages.fragmentSource.getString()) << c.what;
        }
    }
}

TEST(ShaderFile, TextWithoutAZeroTerminatorIsReadOnlyToItsSize) {
    // The bytes after `size` are not part of the file.
    const char text[] = "[Vertex shader]abc[Fragment shader]def";
    ShaderFileStages stages;
    // 17 is the 15 characters of the vertex marker plus "ab". The "c" and the whole fragment
    // marker lie behind the limit, so finding a fragment stage would mean the splitter had read
    // too far.
    splitShaderFile(text, 17, nullptr, stages);
    EXPECT_TRUE(stages.hasVertex);
    EXPECT_FALSE(stages.hasFragment);
    EXPECT_STREQ("#line 0\nab", stages.vertexSource.getString());
}
