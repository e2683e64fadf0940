/*
 * Draws small batches with OpenGL and compares the pixels read back, because a batch must look the
 * same from client memory and from buffer objects. fill gives a batch its vertices and layout, the
 * fixture sets a known GL state, and render clears, draws and returns the frame. The frame from
 * client memory is taken first and is the reference for the later ones. Further tests switch the
 * buffer extension off, spoil batches that must then stay undrawn, and pass two batches through a
 * model file.
 */
#include "support/gl_test_context.h"

#include <cstring>
#include <vector>

#include "geometry_gl/opengl_batch.h"
#include "geometry_gl/opengl_model.h"
#include "support/batch_indices.h"

namespace {

// Side of the viewport and of the frame read back. A coordinate c lands at (c + 1) / 2 * 64, so
// -0.9 is at 3.2 and -0.1 at 28.8.
constexpr int kSize = 64;

// Vertex: position (3 floats), colour (4 bytes), texture coordinates of unit
// 1 (2 floats): 24 bytes.
struct Vertex {
    float x, y, z;
    unsigned char r, g, b, a;
    float s, t;
};
// fill states the offsets 12 and 16 as plain numbers, which fit only while the struct has no
// padding.
static_assert(sizeof(Vertex) == 24, "packed vertex");

// Expects a new batch: the vertices pointer is overwritten, and the formats are added to whatever
// the list holds.
void fill(OpenGLBatch &batch, const std::vector<Vertex> &vertexList, const std::vector<uint32_t> &indexList,
          uint32_t indexSize, uint32_t primitive) {
    batch.vertexSize = sizeof(Vertex);
    batch.nVertices = uint32_t(vertexList.size());
    batch.vertices = new unsigned char[vertexList.size() * sizeof(Vertex)];
    std::memcpy(batch.vertices, vertexList.data(), vertexList.size() * sizeof(Vertex));
    batch.formats.add({ATTRIB_VERTEX, ATTRIB_FLOAT, 3, 0, 0});
    batch.formats.add({ATTRIB_COLOR, ATTRIB_UBYTE, 4, 12, 0});
    batch.formats.add({ATTRIB_TEXCOORD, ATTRIB_FLOAT, 2, 16, 1});
    batch.primitiveType = primitive;
    setBatchIndices(batch, indexList, indexSize);
}

// A red-to-blue quad over the left half and a green triangle at the top right.
const std::vector<Vertex> kQuad = {
    {-0.9f, -0.9f, 0, 255, 0, 0, 255, 0, 0},
    {-0.1f, -0.9f, 0, 255, 0, 0, 255, 1, 0},
    {-0.1f, 0.9f, 0, 0, 0, 255, 255, 1, 1},
    {-0.9f, 0.9f, 0, 0, 0, 255, 255, 0, 1},
    {0.2f, 0.2f, 0, 0, 255, 0, 255, 0, 0},
    {0.9f, 0.2f, 0, 0, 255, 0, 255, 0, 0},
    {0.5f, 0.9f, 0, 0, 255, 0, 255, 0, 0},
};

class OpenGLBatchTest : public GLContextTest {
protected:
    void SetUp() override {
        GLContextTest::SetUp();
        glViewport(0, 0, kSize, kSize);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glDisable(GL_CULL_FACE);
        // render clears colour only and the vertices all lie at z = 0, so with the default depth
        // comparison a second frame would fail against the depth left by the first.
        glDisable(GL_DEPTH_TEST);
        glShadeModel(GL_SMOOTH);
    }

    std::vector<unsigned char> render(OpenGLBatch &batch) {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        batch.draw();
        glFinish();
        std::vector<unsigned char> pixels(kSize * kSize * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        return pixels;
    }

    // Alpha is left out because the background is cleared to alpha 1 and would count as lit.
    static unsigned int litPixels(const std::vector<unsigned char> &pixels) {
        unsigned int lit = 0;
        for (size_t i = 0; i < pixels.size(); i += 4) lit += (pixels[i] | pixels[i + 1] | pixels[i + 2]) != 0;
        return lit;
    }

    void expectClientArraysOff() {
        EXPECT_FALSE(glIsEnabled(GL_VERTEX_ARRAY));
        EXPECT_FALSE(glIsEnabled(GL_COLOR_ARRAY));
        GLint unit = 0;
        glGetIntegerv(GL_CLIENT_ACTIVE_TEXTURE_ARB, &unit);
        // Left at the unit of the last texture-coordinate attribute.
        EXPECT_EQ(unit, GLint(GL_TEXTURE1_ARB));
        // This query answers for the active client texture unit, so here it speaks for unit 1,
        // checked just above.
        EXPECT_FALSE(glIsEnabled(GL_TEXTURE_COORD_ARRAY));
        // A buffer left bound would turn later client pointers into offsets within it.
        GLint binding = -1;
        glGetIntegerv(GL_ARRAY_BUFFER_BINDING_ARB, &binding);
        EXPECT_EQ(binding, 0);
        glGetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING_ARB, &binding);
        EXPECT_EQ(binding, 0);
    }
};

struct DrawCase {
    const char *name;
    std::vector<uint32_t> indices;
    uint32_t indexSize;
    uint32_t primitive;
    unsigned int verticesUsed;  // a prefix of kQuad when there are no indices
};

void PrintTo(const DrawCase &c, std::ostream *os) { *os << c.name; }

class OpenGLBatchDraws : public OpenGLBatchTest, public ::testing::WithParamInterface<DrawCase> {};

TEST_P(OpenGLBatchDraws, TheSamePixelsWithAndWithoutBuffers) {
    ASSERT_TRUE(GL_ARB_vertex_buffer_object);
    const DrawCase &c = GetParam();
    OpenGLBatch batch;
    fill(batch, std::vector<Vertex>(kQuad.begin(), kQuad.begin() + c.verticesUsed), c.indices, c.indexSize,
         c.primitive);

    const std::vector<unsigned char> fromClient = render(batch);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    expectClientArraysOff();
    // Keeps two black frames from passing as equal. The limit is 512 pixels; the smallest shape,
    // the strip's single triangle, covers about 25.6 * 57.6 / 2 = 737.
    EXPECT_GT(litPixels(fromClient), unsigned(kSize * kSize / 8));

    ASSERT_TRUE(batch.createBuffers());
    EXPECT_NE(batch.vertexBuffer, 0u);
    EXPECT_EQ(batch.indexBuffer != 0, c.indexSize != 0);
    EXPECT_TRUE(glIsBufferARB(batch.vertexBuffer));
    const std::vector<unsigned char> fromBuffers = render(batch);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    expectClientArraysOff();
    EXPECT_EQ(fromBuffers, fromClient);

    // After the buffers are gone the batch draws from client memory again.
    const GLuint name = batch.vertexBuffer;
    ASSERT_TRUE(batch.deleteBuffers());
    EXPECT_FALSE(glIsBufferARB(name));
    EXPECT_EQ(batch.vertexBuffer, 0u);
    // createBuffers must have left the client arrays in place, or this frame could not match.
    EXPECT_EQ(render(batch), fromClient);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// The case name becomes part of the test name, so it must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(
    Geometry, OpenGLBatchDraws,
    ::testing::Values(DrawCase{"Triangles16", {0, 1, 2, 0, 2, 3, 4, 5, 6}, 2, PRIM_TRIANGLES, 7},
                      DrawCase{"Triangles32", {0, 1, 2, 0, 2, 3, 4, 5, 6}, 4, PRIM_TRIANGLES, 7},
                      DrawCase{"Quads16", {0, 1, 2, 3}, 2, PRIM_QUADS, 4},
                      DrawCase{"StripWithoutIndices", {}, 0, PRIM_TRIANGLE_STRIP, 3},
                      DrawCase{"TrianglesWithoutIndices", {}, 0, PRIM_TRIANGLES, 6}),
    [](const ::testing::TestParamInfo<DrawCase> &info) { return std::string(info.param.name); });

TEST_F(OpenGLBatchTest, WithoutTheExtensionNoBuffersAreMade) {
    OpenGLBatch batch;
    fill(batch, kQuad, {0, 1, 2, 0, 2, 3}, 2, PRIM_TRIANGLES);
    const std::vector<unsigned char> expected = render(batch);

    // The flag outlives this test, so it is put back below. Only EXPECT checks stand in between,
    // since a failing ASSERT would return with it still false.
    const bool had = GL_ARB_vertex_buffer_object;
    GL_ARB_vertex_buffer_object = false;
    EXPECT_TRUE(batch.createBuffers());
    EXPECT_EQ(batch.vertexBuffer, 0u);
    EXPECT_EQ(batch.indexBuffer, 0u);
    EXPECT_EQ(render(batch), expected);
    EXPECT_TRUE(batch.deleteBuffers());
    GL_ARB_vertex_buffer_object = had;
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// Batches the driver would read out of bounds for are left undrawn.
TEST_F(OpenGLBatchTest, UnsafeBatchesAreNotDrawn) {
    struct Case {
        const char *name;
        void (*spoil)(OpenGLBatch &);
    };
    // Byte 4 belongs to the third 16-bit index, which goes past the 7 vertices. The colour would
    // end at 22 + 4 = 26 of 24 bytes. GL takes no unsigned-byte positions and at most four texture
    // components. The normal seems to fit, 20 + 4 = 24, but glNormalPointer has no size argument
    // and reads three floats, up to byte 32.
    const Case cases[] = {
        {"index past the vertices", [](OpenGLBatch &b) { b.indices[4] = 200; }},
        {"colour reaching past the vertex", [](OpenGLBatch &b) { b.formats[1].offset = 22; }},
        {"byte positions", [](OpenGLBatch &b) { b.formats[0].format = ATTRIB_UBYTE; }},
        {"unknown format", [](OpenGLBatch &b) { b.formats[2].format = 9; }},
        {"five texture components", [](OpenGLBatch &b) { b.formats[2].size = 5; }},
        {"normal of one float at the end", [](OpenGLBatch &b) { b.formats.add({ATTRIB_NORMAL, ATTRIB_FLOAT, 1, 20, 0}); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (bool buffers : {false, true}) {
            OpenGLBatch batch;
            fill(batch, kQuad, {0, 1, 2, 0, 2, 3}, 2, PRIM_TRIANGLES);
            // Spoiling comes before createBuffers, so the second round meets the bad batch there
            // too.
            c.spoil(batch);
            if (buffers) batch.createBuffers();
            EXPECT_EQ(litPixels(render(batch)), 0u);
            batch.deleteBuffers();
        }
    }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(OpenGLBatchTest, ModelLoadsDrawsAndBuffersEveryBatch) {
    OpenGLModel source;
    for (int half = 0; half < 2; half++) {
        OpenGLBatch *b = new OpenGLBatch();
        fill(*b, kQuad, half == 0 ? std::vector<uint32_t>{0, 1, 2, 0, 2, 3} : std::vector<uint32_t>{4, 5, 6}, 2,
             PRIM_TRIANGLES);
        source.addBatch(b);
    }
    // The process number keeps test processes running at the same time from sharing the file.
    const std::string file = ::testing::TempDir() + "opengl_model_" + std::to_string(getpid()) + ".kgeo";
    ASSERT_TRUE(source.saveToFile(file.c_str()));
    OpenGLModel model;
    ASSERT_TRUE(model.loadFromFile(file.c_str()));
    std::remove(file.c_str());
    ASSERT_EQ(model.getBatchCount(), 2u);
    ASSERT_NE(model.getBatch(1), nullptr);

    glClear(GL_COLOR_BUFFER_BIT);
    model.draw();
    std::vector<unsigned char> client(kSize * kSize * 4), buffered(kSize * kSize * 4);
    glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, client.data());
    EXPECT_TRUE(model.createBuffers());
    EXPECT_NE(model.getBatch(0)->vertexBuffer, 0u);
    EXPECT_NE(model.getBatch(1)->vertexBuffer, 0u);
    glClear(GL_COLOR_BUFFER_BIT);
    model.draw();
    glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, buffered.data());
    EXPECT_EQ(client, buffered);
    // The green triangle of the second batch is there.
    const unsigned char *top = &buffered[(54 * kSize + 45) * 4];
    // Row 54 from the bottom, column 45, is about x = 0.42, y = 0.70, just inside the triangle's
    // left edge; byte 1 is green.
    EXPECT_GT(top[1], 200);
    EXPECT_TRUE(model.deleteBuffers());
    // A model without batches has nothing to buffer and must still report success.
    EXPECT_TRUE(OpenGLModel().createBuffers());
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

}  // namespace
