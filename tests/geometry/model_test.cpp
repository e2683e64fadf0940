/*
 * Tests saving and loading of model files from two sides: batches built in memory go out and come
 * back unchanged, and files composed byte by byte show how much a damaged file still yields.
 * makeBatch and fillSample supply the batches, expectSameBatch compares them, and FileBuilder
 * writes records whose counts need not match the data behind them. A damaged file still loads with
 * true; what was lost shows in the batch count and in ModelFileDamage.
 */
#include "geometry/model.h"
#include "support/scratch_dir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>


namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<unsigned char>;

class ModelFile : public ::testing::Test {
protected:
    ScratchDir scratch;
    // Members are initialised in the order they are declared, so scratch has to stay above dir,
    // whose initialiser calls it.
    const fs::path dir = scratch.path();

    std::string path(const char *name) const { return (dir / name).string(); }

    // Opening the stream empties an existing file, so a loop can reuse one name without bytes of a
    // longer earlier case remaining. The stream closes on return, which completes the file before
    // the caller loads it.
    std::string write(const char *name, const Bytes &bytes) const {
        const std::string p = path(name);
        std::ofstream out(p, std::ios::binary);
        out.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
        return p;
    }

    // A file that cannot be opened reads as empty, so two absent files would compare equal. Tests
    // that read back a saved file assert first that the save succeeded.
    static Bytes read(const std::string &p) {
        std::ifstream in(p, std::ios::binary);
        return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
};

// Builds a batch on the heap for a Model to take over. With a non-empty indexList, indexSize must
// be 2 or 4: anything but 2 takes the branch that copies four bytes per index, while the array is
// sized by indexSize.
Batch *makeBatch(uint32_t nVertices, uint32_t vertexSize, const std::vector<AttributeFormat> &attributes,
                 const std::vector<uint32_t> &indexList, uint32_t indexSize, uint32_t primitive) {
    Batch *b = new Batch();
    b->nVertices = nVertices;
    b->vertexSize = vertexSize;
    b->vertices = new unsigned char[nVertices * vertexSize];
    // The values 3, 10, 17 and so on repeat only after 256 bytes, because 7 and 256 share no
    // factor. The sample's largest vertex block has 96 bytes, so no value occurs twice in a block
    // and a shifted copy shows up.
    for (uint32_t i = 0; i < nVertices * vertexSize; i++) b->vertices[i] = static_cast<unsigned char>(i * 7 + 3);
    for (const AttributeFormat &f : attributes) b->formats.add(f);
    b->primitiveType = primitive;
    b->indexSize = indexSize;
    b->nIndices = uint32_t(indexList.size());
    if (!indexList.empty()) {
        b->indices = new unsigned char[indexList.size() * indexSize];
        for (size_t i = 0; i < indexList.size(); i++) {
            const uint32_t v = indexList[i];
            if (indexSize == 2) {
                const uint16_t s = uint16_t(v);
                std::memcpy(b->indices + 2 * i, &s, 2);
            } else {
                std::memcpy(b->indices + 4 * i, &v, 4);
            }
        }
    }
    return b;
}

// Three batches: indexed 16-bit triangles with position, texture
// coordinates and a colour; a strip without indices; 32-bit quads.
void fillSample(Model &model) {
    model.addBatch(makeBatch(4, 24,
                             {{ATTRIB_VERTEX, ATTRIB_FLOAT, 3, 0, 0},
                              {ATTRIB_TEXCOORD, ATTRIB_FLOAT, 2, 12, 0},
                              {ATTRIB_COLOR, ATTRIB_UBYTE, 4, 20, 0}},
                             {0, 1, 2, 2, 1, 3}, 2, PRIM_TRIANGLES));
    model.addBatch(makeBatch(3, 12, {{ATTRIB_VERTEX, ATTRIB_FLOAT, 3, 0, 0}}, {}, 0, PRIM_TRIANGLE_STRIP));
    // 70000 needs more than 16 bits and lies far beyond the 4 vertices. It has to survive the
    // round trip, so saving and loading do not hold index values against the vertex count.
    model.addBatch(makeBatch(4, 12, {{ATTRIB_VERTEX, ATTRIB_FLOAT, 3, 0, 0}}, {0, 1, 70000, 3}, 4, PRIM_QUADS));
}

void expectSameBatch(const Batch &a, const Batch &b) {
    EXPECT_EQ(a.nVertices, b.nVertices);
    EXPECT_EQ(a.nIndices, b.nIndices);
    EXPECT_EQ(a.vertexSize, b.vertexSize);
    EXPECT_EQ(a.indexSize, b.indexSize);
    EXPECT_EQ(a.primitiveType, b.primitiveType);
    // The loop below indexes both lists with the count of a, so unequal counts must stop here. An
    // ASSERT leaves only this function; the calling test goes on.
    ASSERT_EQ(a.formats.getCount(), b.formats.getCount());
    for (unsigned int i = 0; i < a.formats.getCount(); i++) {
        EXPECT_EQ(std::memcmp(&a.formats[i], &b.formats[i], sizeof(AttributeFormat)), 0) << "attribute " << i;
    }
    ASSERT_EQ(std::memcmp(a.vertices, b.vertices, size_t(a.nVertices) * a.vertexSize), 0);
    if (a.nIndices == 0) {
        EXPECT_EQ(b.indices, nullptr);
    } else {
        ASSERT_EQ(std::memcmp(a.indices, b.indices, size_t(a.nIndices) * a.indexSize), 0);
    }
}

TEST_F(ModelFile, RoundTripLoadsBackIdentical) {
    Model original;
    fillSample(original);
    ASSERT_TRUE(original.saveToFile(path("a.kgeo").c_str()));

    Model loaded;
    ASSERT_TRUE(loaded.loadFromFile(path("a.kgeo").c_str()));
    ASSERT_EQ(loaded.getBatchCount(), 3u);
    for (unsigned int i = 0; i < 3; i++) {
        SCOPED_TRACE(i);
        expectSameBatch(*original.getBatch(i), *loaded.getBatch(i));
    }
    EXPECT_EQ(loaded.getBatch(1)->indices, nullptr);
    // An index cut to 16 bits would read 70000 - 65536 = 4464 here.
    EXPECT_EQ(loaded.getBatch(2)->getIndex(2), 70000u);

    // Saving what was loaded gives the same bytes.
    ASSERT_TRUE(loaded.saveToFile(path("b.kgeo").c_str()));
    EXPECT_EQ(read(path("a.kgeo")), read(path("b.kgeo")));
}

TEST_F(ModelFile, WritesTheLayoutOfTheFormat) {
    Model model;
    model.addBatch(makeBatch(1, 12, {{ATTRIB_VERTEX, ATTRIB_FLOAT, 3, 0, 0}}, {0, 0, 0}, 2, PRIM_TRIANGLES));
    ASSERT_TRUE(model.saveToFile(path("m.kgeo").c_str()));
    const Bytes bytes = read(path("m.kgeo"));
    // 8 header bytes, 24 of sizes, 20 of one attribute, 12 vertex, 6 index.
    ASSERT_EQ(bytes.size(), 8u + 24 + 20 + 12 + 6);
    // Builds the value from its lowest byte up, so the check holds on a host of either byte order:
    // 0C 00 00 00 gives 12.
    auto u32 = [&](size_t at) {
        return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
               uint32_t(bytes[at + 3]) << 24;
    };
    EXPECT_EQ(u32(0), MODEL_FILE_VERSION);
    EXPECT_EQ(u32(4), 1u);   // batches
    EXPECT_EQ(u32(8), 1u);   // nVertices
    EXPECT_EQ(u32(12), 3u);  // nIndices
    EXPECT_EQ(u32(16), 12u); // vertexSize
    EXPECT_EQ(u32(20), 2u);  // indexSize
    EXPECT_EQ(u32(24), 0u);  // primitiveType
    EXPECT_EQ(u32(28), 1u);  // attributes
    // The attribute starts at 8 + 24 = 32, and its type and format take four bytes each before the
    // size.
    EXPECT_EQ(u32(32 + 8), 3u);  // the attribute's size
}

TEST_F(ModelFile, LoadingAppendsToTheBatchesPresent) {
    Model source;
    fillSample(source);
    ASSERT_TRUE(source.saveToFile(path("a.kgeo").c_str()));
    Model model;
    ASSERT_TRUE(model.loadFromFile(path("a.kgeo").c_str()));
    ASSERT_TRUE(model.loadFromFile(path("a.kgeo").c_str()));
    ASSERT_EQ(model.getBatchCount(), 6u);
    expectSameBatch(*source.getBatch(0), *model.getBatch(3));
}

// These inputs cannot be read at all and return false. An empty file is different: it loads with
// true and no batches.
TEST_F(ModelFile, MissingFileFails) {
    Model model;
    EXPECT_FALSE(model.loadFromFile(path("absent.kgeo").c_str()));
    EXPECT_FALSE(model.loadFromFile(dir.string().c_str()));  // a folder
    EXPECT_EQ(model.getBatchCount(), 0u);
}

// Cut at every byte, the file yields exactly the batches that lie wholly
// before the cut, each intact, and loading still reports success.
TEST_F(ModelFile, TruncatedFileKeepsTheWholeBatches) {
    Model source;
    fillSample(source);
    ASSERT_TRUE(source.saveToFile(path("full.kgeo").c_str()));
    const Bytes full = read(path("full.kgeo"));
    // Record ends: 8 + (24 + 20*A + vertex bytes + index bytes) each.
    const size_t ends[3] = {8 + 24 + 60 + 96 + 12, 8 + 24 + 60 + 96 + 12 + 24 + 20 + 36,
                            8 + 24 + 60 + 96 + 12 + 24 + 20 + 36 + 24 + 20 + 48 + 16};
    // Ties the sums, 200, 280 and 388, to the real file; a change to fillSample or to the format
    // has to be repeated in them.
    ASSERT_EQ(full.size(), ends[2]);
    for (size_t length = 0; length <= full.size(); length++) {
        SCOPED_TRACE(length);
        const std::string p = write("cut.kgeo", Bytes(full.begin(), full.begin() + long(length)));
        Model model;
        ASSERT_TRUE(model.loadFromFile(p.c_str()));
        // Each comparison adds 1 once its batch is complete: 279 bytes give 1 + 0 + 0, and 280
        // give 1 + 1 + 0.
        const unsigned int whole = (length >= ends[0]) + (length >= ends[1]) + (length >= ends[2]);
        ASSERT_EQ(model.getBatchCount(), whole);
        for (unsigned int i = 0; i < whole; i++) expectSameBatch(*source.getBatch(i), *model.getBatch(i));
    }
}

// Builds model files by hand, including ones the writer refuses to make.
struct FileBuilder {
    Bytes bytes;
    // Appends the lowest byte first, as the format stores it. Returning the builder lets calls be
    // chained, and the closing .bytes is copied before the temporary builder goes away.
    FileBuilder &u32(uint32_t v) {
        for (int i = 0; i < 4; i++) bytes.push_back(static_cast<unsigned char>(v >> (8 * i)));
        return *this;
    }
    // Serves as vertex and index data. Read as a 16-bit index it is 0x1111 = 4369, past the 3
    // vertices of good(), and that batch still counts as usable.
    FileBuilder &fill(size_t n) {
        bytes.insert(bytes.end(), n, 0x11);
        return *this;
    }
    // The arguments are in the opposite order to the file, where the first word precedes the batch
    // count.
    FileBuilder &header(uint32_t nBatches, uint32_t first = MODEL_FILE_VERSION) { return u32(first).u32(nBatches); }
    // Writes the fixed fields and the attributes with the numbers as given. The caller adds the
    // data with fill, so promised and present sizes can disagree.
    FileBuilder &record(uint32_t nV, uint32_t nI, uint32_t vS, uint32_t iS, uint32_t prim,
                        const std::vector<AttributeFormat> &attributes) {
        u32(nV).u32(nI).u32(vS).u32(iS).u32(prim).u32(uint32_t(attributes.size()));
        for (const AttributeFormat &f : attributes) u32(f.type).u32(f.format).u32(f.size).u32(f.offset).u32(f.index);
        return *this;
    }
    // A small well-formed batch: 3 vertices of 12 bytes, 3 16-bit indices.
    FileBuilder &good() { return record(3, 3, 12, 2, PRIM_TRIANGLES, {{ATTRIB_VERTEX, ATTRIB_FLOAT, 3, 0, 0}}).fill(36 + 6); }
};

const AttributeFormat kPos = {ATTRIB_VERTEX, ATTRIB_FLOAT, 3, 0, 0};

TEST_F(ModelFile, LyingFilesAreReadAsFarAsTheyHold) {
    // Two kinds of damage are told apart. A record that is fully present but breaks a rule is
    // stepped over and counted in unusable, and the batch after it still loads. A record that
    // promises more than the file holds ends the reading and sets cut.
    struct Case {
        const char *name;
        Bytes bytes;
        unsigned int batches;
        // The damage reported: cut short, unusable batches, bytes left over.
        bool cut;
        unsigned int unusable;
        uint64_t leftOver;
    };
    // A good() batch takes 24 + 20 + 36 + 6 = 86 bytes, the amount left over when one is not
    // counted. Some sizes come to 0 in 32-bit arithmetic: 0x40000000 floats are 2^32 bytes, so
    // with offset 4 the attribute would seem to end at 4, inside the 12-byte vertex. The same
    // happens with 0x10000 vertices of 0x10000 bytes and 0x40000000 indices of 4. Vertices of 0
    // bytes need no data, yet 0xFFFFFFFF of them must end as a cut.
    const Case cases[] = {
        {"empty file", {}, 0, true, 0, 0},
        {"no batch count", FileBuilder().u32(1).bytes, 0, true, 0, 0},
        {"no batches", FileBuilder().header(0).bytes, 0, false, 0, 0},
        {"any first value", FileBuilder().header(1, 0xDEADBEEF).good().bytes, 1, false, 0, 0},
        {"more batches counted than present", FileBuilder().header(1000).good().good().bytes, 2, true, 0, 0},
        {"fewer batches counted than present", FileBuilder().header(1).good().good().bytes, 1, false, 0, 86},
        {"batch without indices", FileBuilder().header(1).record(2, 0, 12, 0, PRIM_TRIANGLES, {kPos}).fill(24).bytes, 1, false, 0, 0},
        {"attribute reaching past the vertex",
         FileBuilder().header(3).good().record(3, 0, 12, 2, 0, {{ATTRIB_VERTEX, ATTRIB_FLOAT, 3, 4, 0}}).fill(36).good().bytes,
         2, false, 1, 0},
        {"attribute size wrapping 32 bits",
         FileBuilder().header(3).good().record(1, 0, 12, 2, 0, {{ATTRIB_VERTEX, ATTRIB_FLOAT, 0x40000000, 4, 0}}).fill(12).good().bytes,
         2, false, 1, 0},
        {"8-bit indices", FileBuilder().header(3).good().record(3, 3, 12, 1, 0, {kPos}).fill(36 + 3).good().bytes, 2, false, 1, 0},
        {"zero-byte indices", FileBuilder().header(3).good().record(3, 5, 12, 0, 0, {kPos}).fill(36).good().bytes, 2, false, 1, 0},
        {"vertex count past the end", FileBuilder().header(2).good().record(0x10000000, 0, 12, 2, 0, {kPos}).fill(100).bytes, 1, true, 0, 0},
        {"vertices without bytes", FileBuilder().header(2).good().record(0xFFFFFFFF, 0, 0, 2, 0, {}).fill(100).bytes, 1, true, 0, 0},
        {"vertex bytes wrapping 32 bits", FileBuilder().header(1).record(0x10000, 0, 0x10000, 2, 0, {}).fill(64).bytes, 0, true, 0, 0},
        {"attribute count past the end",
         FileBuilder().header(2).good().u32(1).u32(0).u32(12).u32(2).u32(0).u32(0x0FFFFFFF).fill(40).bytes, 1, true, 0, 0},
        {"index count past the end", FileBuilder().header(2).good().record(1, 0x40000000, 12, 4, 0, {kPos}).fill(12 + 64).bytes, 1, true, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string p = write("lying.kgeo", c.bytes);
        Model model;
        ModelFileDamage damage;
        EXPECT_TRUE(model.loadFromFile(p.c_str(), &damage));
        ASSERT_EQ(model.getBatchCount(), c.batches);
        EXPECT_EQ(damage.cutShort, c.cut);
        EXPECT_EQ(damage.unusableBatches, c.unusable);
        EXPECT_EQ(damage.bytesAfterLastBatch, c.leftOver);
        EXPECT_EQ(damage.any(), c.cut || c.unusable > 0 || c.leftOver > 0);
        for (unsigned int i = 0; i < model.getBatchCount(); i++) {
            EXPECT_TRUE(Model::isStorable(*model.getBatch(i)));
        }
    }
}

// loadFromFile makes its batches through the virtual createBatch and deletes
// a partial one through the virtual destructor.
int liveBatches = 0;
// The override on the destructor compiles only while the one in Batch is virtual, which deleting
// through a Batch pointer depends on.
struct CountedBatch : Batch {
    CountedBatch() { liveBatches++; }
    ~CountedBatch() override { liveBatches--; }
};
struct CountingModel : Model {
    Batch *createBatch() override {
        created++;
        return new CountedBatch();
    }
    int created = 0;
};

// The second record promises 36 + 6 bytes and gets 10. Its batch is created before the shortage
// ends the load, hence two created but one kept and alive.
TEST_F(ModelFile, BatchesComeFromCreateBatch) {
    const std::string p = write("two.kgeo", FileBuilder().header(2).good().record(3, 3, 12, 2, 0, {kPos}).fill(10).bytes);
    {
        // The inner block ends the model's life before the last check, which expects its
        // destructor to have deleted the batch it kept.
        CountingModel model;
        ASSERT_TRUE(model.loadFromFile(p.c_str()));
        EXPECT_EQ(model.created, 2);
        EXPECT_EQ(model.getBatchCount(), 1u);
        EXPECT_NE(dynamic_cast<CountedBatch *>(model.getBatch(0)), nullptr);
        EXPECT_EQ(liveBatches, 1);
    }
    EXPECT_EQ(liveBatches, 0);
}

TEST_F(ModelFile, SavingReplacesTheFileWhole) {
    const std::string target = write("room.kgeo", Bytes(1000, 0xEE));
    Model model;
    fillSample(model);
    ASSERT_TRUE(model.saveToFile(target.c_str()));
    Model loaded;
    ASSERT_TRUE(loaded.loadFromFile(target.c_str()));
    EXPECT_EQ(loaded.getBatchCount(), 3u);
    // Nothing but the target is left in the folder.
    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"room.kgeo"});
}

TEST_F(ModelFile, SavingFailsWithoutTouchingTheOldFile) {
    const Bytes old(100, 0xEE);
    const std::string target = write("room.kgeo", old);

    // A batch the reader would skip is not written.
    Model bad;
    bad.addBatch(makeBatch(2, 8, {{ATTRIB_VERTEX, ATTRIB_FLOAT, 3, 0, 0}}, {}, 0, PRIM_TRIANGLES));
    EXPECT_FALSE(bad.saveToFile(target.c_str()));
    Model badIndices;
    badIndices.addBatch(makeBatch(2, 12, {{ATTRIB_VERTEX, ATTRIB_FLOAT, 3, 0, 0}}, {0, 1, 1}, 4, PRIM_TRIANGLES));
    // Changed only after building, because makeBatch lays out indices of 2 or 4 bytes. The width
    // of 3 alone makes this batch unfit for saving.
    badIndices.getBatch(0)->indexSize = 3;
    EXPECT_FALSE(badIndices.saveToFile(target.c_str()));
    EXPECT_EQ(read(target), old);

    // A folder that does not exist.
    Model good;
    fillSample(good);
    EXPECT_FALSE(good.saveToFile(path("missing/room.kgeo").c_str()));
    // A target that is a folder: the temporary file is removed again.
    fs::create_directories(dir / "folder.kgeo");
    EXPECT_FALSE(good.saveToFile(path("folder.kgeo").c_str()));
    unsigned int entries = 0;
    for (const auto &entry : fs::directory_iterator(dir)) {
        (void)entry;
        entries++;
    }
    // The listing does not descend, so it would count a temporary file left beside the targets,
    // and also a folder named missing had the save created one.
    EXPECT_EQ(entries, 2u);  // room.kgeo and folder.kgeo
}

}  // namespace
