// Shader files, compiling, samplers and uniforms on a real driver.
#include "gl_fixture.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "image/image.h"
#include "support/scratch_dir.h"

namespace {

// The folder the test shader files are written to, removed when the
// program ends.
const ScratchDir &scratch() {
    // A local static is built on the first call, so the tests in this program share one folder and
    // a file name used twice overwrites the earlier file.
    static const ScratchDir dir;
    return dir;
}

// Binary mode keeps each newline a single byte on every platform. The stream closes as the
// function returns, so the content is on disk before the caller passes the path to addShader.
std::string writeFile(const std::string &name, const std::string &content) {
    std::string path = scratch().path(name);
    std::ofstream out(path, std::ios::binary);
    out << content;
    return path;
}

// True when at least one log line contains the part. Compiler lines are searched this way because
// their full wording belongs to the driver.
bool logHas(const std::vector<std::string> &lines, const std::string &part) {
    for (const std::string &l : lines)
        if (l.find(part) != std::string::npos) return true;
    return false;
}

const char *passThroughVertex =
    "void main() {\n"
    "    gl_TexCoord[0] = gl_MultiTexCoord0;\n"
    "    gl_Position = ftransform();\n"
    "}\n";

// Makes a 1x1 opaque texture, so every texture coordinate samples the same colour. The pixels are
// on the heap because the image keeps using them after this function returns, and the image itself
// belongs to the renderer once addTexture is called.
TextureID solidTexture(Renderer *r, unsigned char red, unsigned char green, unsigned char blue) {
    unsigned char *p = (unsigned char *) std::malloc(4);
    p[0] = red;
    p[1] = green;
    p[2] = blue;
    p[3] = 255;
    Image *image = new Image();
    image->loadFromMemory(p, 1, 1, FORMAT_RGBA8, true, false);
    return r->addTexture(image, TEX_NEAREST);
}

}  // namespace

class Shaders : public GLTest {};

TEST_F(Shaders, CompilerMessagesNameLinesOfTheFile) {
    // Line 1: the vertex marker; line 6: the fragment marker; line 8: an
    // undeclared name.
    std::string file = std::string("[Vertex shader]\n") + passThroughVertex +
                       "[Fragment shader]\n"
                       "void main() {\n"
                       "    gl_FragColor = undeclaredName;\n"
                       "}\n";
    // Only the fragment stage is wrong here, so the first log line has to be the fragment heading.
    // The failed shader must not take up a table slot either, which the count at the end confirms.
    EXPECT_EQ(SHADER_NONE, renderer->addShader(writeFile("lines.shd", file).c_str(), nullptr));
    std::vector<std::string> log = logLines();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ("Fragment shader error:", log[0]);
    EXPECT_TRUE(logHas(log, "0:8(")) << "Mesa names source 0, line 8";
    EXPECT_EQ(0u, renderer->getShaderCount());
}

TEST_F(Shaders, MarkerLinesGiveTheLineDirectives) {
    // The markers at lines 1 and 20: #line 0 and #line 19. An error on the
    // marker's own line after the marker reports that line; the header text
    // stands before the directive in both stages.
    std::string file = "[Vertex shader]";
    file += " this is not GLSL\n";
    for (int line = 2; line < 20; line++) file += "\n";
    file += "[Fragment shader] neither is this\n";
    // The header adds a line of its own in front of each stage. The expected 0:1 and 0:20 hold
    // only if the line directive comes after it and restarts the count.
    EXPECT_EQ(SHADER_NONE, renderer->addShader(writeFile("markers.shd", file).c_str(), "#define X 1\n"));
    std::vector<std::string> log = logLines();
    EXPECT_EQ("Vertex shader error:", log.at(0));
    EXPECT_TRUE(logHas(log, "0:1(")) << log.at(1);
    EXPECT_TRUE(logHas(log, "Fragment shader error:"));
    EXPECT_TRUE(logHas(log, "0:20("));
}

TEST_F(Shaders, FailedVertexStageStillCompilesAndLogsTheFragmentStage) {
    std::string file =
        "remarks before the first marker are not compiled {{{\n"
        "[Vertex shader]\nvoid main() { gl_Position = nothing; }\n"
        "[Fragment shader]\nvoid main() { gl_FragColor = vec4(1.0) }\n";
    EXPECT_EQ(SHADER_NONE, renderer->addShader(writeFile("bothbad.shd", file).c_str(), nullptr));
    std::vector<std::string> log = logLines();
    // Two headings and at least one compiler line under each make four.
    ASSERT_GE(log.size(), 4u);
    EXPECT_EQ("Vertex shader error:", log[0]);
    // Finds the fragment heading. An index above 1 means that at least one compiler line stands
    // between it and the vertex heading at index 0.
    size_t fragment = 0;
    while (fragment < log.size() && log[fragment] != "Fragment shader error:") fragment++;
    ASSERT_LT(fragment, log.size());
    EXPECT_GT(fragment, 1u) << "the vertex compiler's lines come first";
    EXPECT_TRUE(logHas(log, "0:3(")) << "the vertex error is on line 3";
    EXPECT_TRUE(logHas(log, "0:5(")) << "the fragment error is on line 5";
}

TEST_F(Shaders, PrefixMacrosAndFragmentFirstFiles) {
    // GLSL has no saturate or lerp, so this compiles only if the renderer puts definitions in
    // front of the source. Clamping 2.0 gives 1.0, read back as 255, and halfway from 0 to 1 gives
    // 127.5, hence the tolerance around 128.
    std::string file =
        "[Fragment shader]\n"
        "uniform float t;\n"
        "void main() {\n"
        "    gl_FragColor = vec4(saturate(2.0), lerp(0.0, 1.0, t), 0.0, 1.0);\n"
        "}\n"
        "[Vertex shader]\n" +
        std::string(passThroughVertex);
    ShaderID s = renderer->addShader(writeFile("prefix.shd", file).c_str(), nullptr);
    ASSERT_NE(SHADER_NONE, s) << getLogString();
    renderer->setShader(s);
    renderer->setDepthFunc(DEPTH_NONE);
    renderer->apply();
    // Uniforms go to the applied shader, so this has to follow apply; set before it, t would keep
    // its initial 0 and green would read 0.
    renderer->setShaderConstant1f("t", 0.5f);
    glClear(GL_COLOR_BUFFER_BIT);
    drawQuad();
    std::vector<unsigned char> p = pixelAt(TEST_WINDOW_SIZE / 2, TEST_WINDOW_SIZE / 2);
    EXPECT_EQ(255, p[0]);
    EXPECT_NEAR(128, p[1], 2);
    EXPECT_EQ(0, p[2]);
}

TEST_F(Shaders, NamedSamplersReachUnitsInSelectionOrder) {
    // The shader uses both samplers, because a linker may drop an unused uniform and its location
    // would then be -1. Bump supplies the visible colour, while Base only reaches alpha.
    std::string file = std::string("[Vertex shader]\n") + passThroughVertex +
                       "[Fragment shader]\n"
                       "uniform sampler2D Base;\n"
                       "uniform sampler2D Bump;\n"
                       "void main() {\n"
                       "    vec4 bump = texture2D(Bump, gl_TexCoord[0].xy);\n"
                       "    gl_FragColor = vec4(bump.rgb, texture2D(Base, gl_TexCoord[0].xy).r);\n"
                       "}\n";
    ShaderID s = renderer->addShader(writeFile("samplers.shd", file).c_str(), nullptr);
    ASSERT_NE(SHADER_NONE, s) << getLogString();
    TextureID red = solidTexture(renderer, 255, 0, 0);
    TextureID green = solidTexture(renderer, 0, 255, 0);
    const GLhandleARB program = renderer->getShader(s).program;

    struct Case {
        const char *first, *second;
        GLint base, bump;
    };
    // Units are handed out in the order of the setTexture calls, not in the order the shader
    // declares its samplers. The second row swaps the calls, so Base must move to unit 1 and Bump
    // to unit 0.
    const Case cases[] = {{"Base", "Bump", 0, 1}, {"Bump", "Base", 1, 0}};
    // Ties each texture to its sampler name, so that swapping the order changes the units but not
    // the picture.
    auto textureFor = [&](const char *name) { return std::strcmp(name, "Bump") == 0 ? green : red; };
    for (const Case &c : cases) {
        // apply puts the selection back to its defaults, so each round has to name the shader and
        // both textures again.
        renderer->setShader(s);
        renderer->setTexture(c.first, textureFor(c.first));
        renderer->setTexture(c.second, textureFor(c.second));
        renderer->setDepthFunc(DEPTH_NONE);
        renderer->apply();
        // Starting from -1, a query that writes nothing cannot pass for unit 0 or 1.
        GLint base = -1, bump = -1;
        glGetUniformivARB(program, glGetUniformLocationARB(program, "Base"), &base);
        glGetUniformivARB(program, glGetUniformLocationARB(program, "Bump"), &bump);
        EXPECT_EQ(c.base, base) << c.first;
        EXPECT_EQ(c.bump, bump) << c.first;
        drawQuad();
        EXPECT_EQ(255, pixelAt(8, 8)[1]) << "Bump is always the green texture";
    }
    // Named last with "Bump" first: unit 0 holds green.
    EXPECT_EQ(green, renderer->getCurrentTexture(0));
    // The units still hold the last row's textures, since apply resets only the selection and not
    // what is current.
    EXPECT_EQ(red, renderer->getCurrentTexture(1));
}

TEST_F(Shaders, UniformsActOnTheAppliedShaderOnly) {
    // Every uniform feeds the output colour, so the linker keeps them all. Of the array only
    // element 1 is used, and that is the one read back at the end.
    std::string file = std::string("[Vertex shader]\n") + passThroughVertex +
                       "[Fragment shader]\n"
                       "uniform vec3 v;\n"
                       "uniform mat4 m;\n"
                       "uniform mat3 n;\n"
                       "uniform vec4 list[2];\n"
                       "void main() { gl_FragColor = vec4(v, 1.0) + m[0] + vec4(n[0], 0.0) + list[1]; }\n";
    ShaderID s = renderer->addShader(writeFile("uniforms.shd", file).c_str(), nullptr);
    ASSERT_NE(SHADER_NONE, s) << getLogString();
    const GLhandleARB program = renderer->getShader(s).program;
    // Reads from the program object itself, so it works whether or not the shader is current. n
    // must cover every component of the uniform, 16 for a mat4, because GL writes them all into
    // the vector.
    auto read = [&](const char *name, int n) {
        std::vector<float> v(n);
        glGetUniformfvARB(program, glGetUniformLocationARB(program, name), v.data());
        return v;
    };

    // Selected but not applied: no shader is current, nothing is set.
    renderer->setShader(s);
    renderer->setShaderConstant3f("v", vec3{1, 2, 3});
    EXPECT_EQ(std::vector<float>({0, 0, 0}), read("v", 3));
    renderer->apply();

    // The shader is selected a second time because the apply above reset the selection. Another
    // apply without this line would leave no shader current, and the constants below would go
    // nowhere.
    renderer->setShader(s);
    renderer->apply();
    renderer->setShaderConstant3f("v", vec3{1, 2, 3});
    // An unknown name must be ignored: v still reads 1, 2, 3 afterwards.
    renderer->setShaderConstant3f("no such uniform", vec3{1, 2, 3});
    EXPECT_EQ(std::vector<float>({1, 2, 3}), read("v", 3));

    // Matrices are row by row: element (row 1, column 0) is m[4]; GL reads
    // back column by column, so it comes second.
    mat4 m;
    // Each element holds its own index, so the value read back tells where it came from. Row 1,
    // column 0 is 4 and must come second; row 0, column 1 is 1 and must come fifth.
    for (int i = 0; i < 16; i++) m.m[i] = (float) i;
    renderer->setShaderConstant4x4f("m", m);
    std::vector<float> got = read("m", 16);
    EXPECT_EQ(4.0f, got[1]);
    EXPECT_EQ(1.0f, got[4]);
    const float n[9] = {0, 1, 2, 3, 4, 5, 6, 7, 8};
    renderer->setShaderConstant3x3f("n", n);
    got = read("n", 9);
    // With three columns, row 1, column 0 is n[3], so 3 comes second.
    EXPECT_EQ(3.0f, got[1]);
    const vec4 list[2] = {{1, 2, 3, 4}, {5, 6, 7, 8}};
    renderer->setShaderConstantArray4f("list", list, 2);
    // An array element has a location under its own name. Reading the second one shows that the
    // count of 2 covers whole vectors, not single floats.
    GLint second = glGetUniformLocationARB(program, "list[1]");
    std::vector<float> v(4);
    glGetUniformfvARB(program, second, v.data());
    EXPECT_EQ(std::vector<float>({5, 6, 7, 8}), v);
}

TEST_F(Shaders, FilesThatDoNotMakeAShader) {
    struct Case {
        const char *name;
        std::string content;
        const char *logLine;
    };
    // The lower-case row shows that markers are matched exactly; such a file counts as having no
    // sections at all.
    const Case cases[] = {
        {"empty.shd", "", "No \"[Vertex shader]\" or \"[Fragment shader]\" section in \""},
        {"nomarkers.shd", "void main() {}\n", "No \"[Vertex shader]\" or \"[Fragment shader]\" section in \""},
        {"lowercase.shd", "[vertex shader]\nvoid main() {}\n", "No \"[Vertex shader]\""},
    };
    for (const Case &c : cases) {
        clearLog();
        std::string path = writeFile(c.name, c.content);
        EXPECT_EQ(SHADER_NONE, renderer->addShader(path.c_str(), nullptr)) << c.name;
        std::vector<std::string> log = logLines();
        ASSERT_EQ(1u, log.size()) << c.name;
        // Position 0 means the line starts with the expected text; the path behind it changes from
        // run to run and is not compared.
        EXPECT_EQ(0u, log[0].find(c.logLine)) << log[0];
        EXPECT_EQ(renderer->getLastShaderFailure(), Renderer::SHADER_FILE_FAILED);
    }
    clearLog();
    EXPECT_EQ(SHADER_NONE, renderer->addShader("/nonexistent/lighting.shd", nullptr));
    EXPECT_EQ(std::vector<std::string>({"Couldn't load \"/nonexistent/lighting.shd\""}), logLines());

    // A file above the size limit is refused before it is read.
    clearLog();
    std::string huge = scratch().path("huge.shd");
    {
        std::FILE *f = std::fopen(huge.c_str(), "wb");
        ASSERT_NE(nullptr, f);
        // Seeking to 17 MiB and writing one byte gives a file of 17 MiB plus 1 byte, above the 16
        // MiB limit, without writing all the bytes in between.
        std::fseek(f, 17l * 1024 * 1024, SEEK_SET);
        std::fputc('x', f);
        std::fclose(f);
    }
    EXPECT_EQ(SHADER_NONE, renderer->addShader(huge.c_str(), nullptr));
    EXPECT_EQ(std::vector<std::string>(
                  {"Couldn't load \"" + huge + "\": it is larger than a shader file can be (16 MiB)"}),
              logLines());
    EXPECT_EQ(renderer->getLastShaderFailure(), Renderer::SHADER_FILE_FAILED);
    EXPECT_EQ(0u, renderer->getShaderCount());
}

TEST_F(Shaders, OneStageFilesRunWithTheFixedFunctionForTheOther) {
    ShaderID fragmentOnly = renderer->addShader(
        writeFile("fragonly.shd", "[Fragment shader]\nvoid main() { gl_FragColor = vec4(0.0, 0.0, 1.0, 1.0); }\n")
            .c_str(),
        nullptr);
    ASSERT_NE(SHADER_NONE, fragmentOnly) << getLogString();
    // A stage without a section gets no shader object, so its handle stays 0 and GL's fixed
    // function does that part of the work.
    EXPECT_EQ(0u, renderer->getShader(fragmentOnly).vertexShader);
    renderer->setShader(fragmentOnly);
    renderer->setDepthFunc(DEPTH_NONE);
    renderer->apply();
    drawQuad();
    EXPECT_EQ(255, pixelAt(4, 4)[2]);
}

TEST_F(Shaders, RemovedShaderHandleIsReused) {
    std::string file = std::string("[Vertex shader]\n") + passThroughVertex +
                       "[Fragment shader]\nvoid main() { gl_FragColor = vec4(1.0); }\n";
    std::string path = writeFile("reuse.shd", file);
    ShaderID a = renderer->addShader(path.c_str(), nullptr);
    ShaderID b = renderer->addShader(path.c_str(), nullptr);
    ASSERT_NE(SHADER_NONE, b);
    // Removing a frees its slot without shrinking the table. The next shader gets the same handle,
    // and the count stays at 2.
    renderer->removeShader(a);
    EXPECT_EQ(a, renderer->addShader(path.c_str(), nullptr));
    EXPECT_EQ(2u, renderer->getShaderCount());
}

TEST_F(Shaders, ARemovedCurrentShaderDoesNotShadowItsSlotsNextShader) {
    std::string file = std::string("[Vertex shader]\n") + passThroughVertex +
                       "[Fragment shader]\nvoid main() { gl_FragColor = vec4(1.0); }\n";
    std::string path = writeFile("current.shd", file);
    ShaderID a = renderer->addShader(path.c_str(), nullptr);
    renderer->setShader(a);
    renderer->apply();
    renderer->removeShader(a);
    // GL keeps a deleted program alive while it is in use, so reading 0 here shows that removal
    // also took it out of use.
    EXPECT_EQ(0, getInt(GL_CURRENT_PROGRAM));
    ShaderID b = renderer->addShader(path.c_str(), nullptr);
    // The new shader has the old handle but another program. If the renderer still took that
    // handle for current, the apply below would see no change and never bind the new program.
    ASSERT_EQ(a, b);
    renderer->setShader(b);
    renderer->apply();
    EXPECT_EQ((GLint) renderer->getShader(b).program, getInt(GL_CURRENT_PROGRAM));
}
