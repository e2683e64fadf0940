// Model files of any content: loading must neither crash nor read or write
// outside its buffers, what loads must save and load back the same, and the
// loaded batches must survive computing normals and feeding a small BSP tree.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>

#include "geometry/batch_triangles.h"
#include "geometry/bsp_tree.h"
#include "geometry/model.h"

namespace {

std::string scratchPath(const char *suffix) {
    const char *dir = std::getenv("TMPDIR");
    return std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/model_fuzz_" + std::to_string(getpid()) +
           suffix;
}

bool sameBatch(const Batch &a, const Batch &b) {
    if (a.nVertices != b.nVertices || a.nIndices != b.nIndices || a.vertexSize != b.vertexSize ||
        a.indexSize != b.indexSize || a.primitiveType != b.primitiveType ||
        a.formats.getCount() != b.formats.getCount()) {
        return false;
    }
    for (unsigned int i = 0; i < a.formats.getCount(); i++) {
        if (std::memcmp(&a.formats[i], &b.formats[i], sizeof(AttributeFormat)) != 0) return false;
    }
    if (std::memcmp(a.vertices, b.vertices, size_t(a.nVertices) * a.vertexSize) != 0) return false;
    if ((a.indices == nullptr) != (b.indices == nullptr)) return false;
    return a.indices == nullptr || std::memcmp(a.indices, b.indices, size_t(a.nIndices) * a.indexSize) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const std::string input = scratchPath(".kgeo");
    static const std::string output = scratchPath("_saved.kgeo");

    FILE *f = std::fopen(input.c_str(), "wb");
    if (f == nullptr) return 0;
    if (size > 0) std::fwrite(data, 1, size, f);
    std::fclose(f);

    Model model;
    if (!model.loadFromFile(input.c_str())) std::abort();

    // Whatever loads is storable and comes back unchanged.
    if (!model.saveToFile(output.c_str())) std::abort();
    Model again;
    if (!again.loadFromFile(output.c_str()) || again.getBatchCount() != model.getBatchCount()) std::abort();
    for (unsigned int i = 0; i < model.getBatchCount(); i++) {
        if (!sameBatch(*model.getBatch(i), *again.getBatch(i))) std::abort();
    }

    BspTree tree;
    unsigned int triangles = 0;
    for (unsigned int i = 0; i < model.getBatchCount(); i++) {
        Batch &batch = *model.getBatch(i);
        batch.computeNormals();
        // A handful of triangles keeps the build quick whatever their shape.
        if (triangles < 12 && batch.nIndices / 3 <= 12 - triangles) triangles += addBatchTriangles(tree, batch, int(i));
    }
    tree.build(3, 1, 2);
    vec3 hit;
    int tag;
    tree.intersects(vec3(-100, -50, -100), vec3(100, 50, 100), &hit, false, &tag);
    tree.intersects(vec3(0, 1000, 0), vec3(0, -1000, 0), nullptr, true, nullptr);
    vec3 centre(0, 0, 0);
    tree.pushSphere(centre, 42);

    std::remove(input.c_str());
    std::remove(output.c_str());
    return 0;
}
