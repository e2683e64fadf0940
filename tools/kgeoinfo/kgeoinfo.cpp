// kgeoinfo: prints what a .kgeo model file holds (batches, attributes,
// counts, bounds) and, with --bsp, the figures of the BSP tree the scene
// would build from its triangles.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "geometry/batch_triangles.h"
#include "geometry/bsp_tree.h"
#include "geometry/model.h"
#include "utilities/folders.h"

namespace {

// The stream is a parameter because requested help goes to standard output with status 0, while a
// usage mistake prints the same text to standard error with status 2.
void usage(FILE *out) {
    std::fprintf(out,
                 "Usage: kgeoinfo [--bsp] [--costs SPLIT,BALANCE,PLANAR] FILE...\n"
                 "Prints the batches, attributes, counts and bounds of each model file.\n"
                 "  --bsp     also build the BSP tree of the file's indexed triangles and print\n"
                 "            its figures (triangles in, nodes, copies made for spanning\n"
                 "            triangles, depth, build time, and any nodes left unsplit because\n"
                 "            the copies reached their limit)\n"
                 "  --costs   the plane choice costs for --bsp (default 3,1,2, as the demo uses)\n");
}

// The number comes from the model, so a value outside the list still gets a printable name. The
// next two functions do the same.
const char *primitiveName(uint32_t type) {
    switch (type) {
        case PRIM_TRIANGLES: return "triangles";
        case PRIM_QUADS: return "quads";
        case PRIM_TRIANGLE_STRIP: return "triangle strip";
        default: return "unknown primitive";
    }
}

const char *typeName(uint32_t type) {
    switch (type) {
        case ATTRIB_VERTEX: return "position";
        case ATTRIB_NORMAL: return "normal";
        case ATTRIB_TEXCOORD: return "texcoord";
        case ATTRIB_COLOR: return "color";
        default: return "unknown";
    }
}

const char *formatName(uint32_t format) {
    switch (format) {
        case ATTRIB_FLOAT: return "float";
        case ATTRIB_UBYTE: return "ubyte";
        default: return "unknown";
    }
}

// Prints one batch; false when its positions hold values that are not
// finite numbers.
bool printBatch(unsigned int number, const Batch &batch) {
    std::printf("batch %u: %s, %u vertices of %u bytes", number, primitiveName(batch.primitiveType), batch.nVertices,
                batch.vertexSize);
    // indexSize is in bytes, so a size of 2 is printed as 16 bits.
    if (batch.nIndices > 0) {
        std::printf(", %u indices of %u bits\n", batch.nIndices, batch.indexSize * 8);
    } else {
        std::printf(", no indices\n");
    }
    for (unsigned int i = 0; i < batch.formats.getCount(); i++) {
        const AttributeFormat &f = batch.formats[i];
        std::printf("  %s %u: %s x %u at offset %u\n", typeName(f.type), f.index, formatName(f.format), f.size,
                    f.offset);
    }

    unsigned int outside = 0;
    // Each comparison adds 0 or 1. With 4 vertices the valid indices are 0 to 3, so an index of 4
    // is counted. The indices are only compared here, never used to reach a vertex.
    for (uint32_t i = 0; i < batch.nIndices; i++) outside += batch.getIndex(i) >= batch.nVertices;
    if (outside > 0) std::printf("  %u indices point past the vertices\n", outside);

    unsigned int at;
    // findAttribute stores the place of the position attribute in at, which is used only after it
    // succeeds. Having no positions is not an error, hence the true.
    if (!batch.findAttribute(ATTRIB_VERTEX, 0, &at) || batch.nVertices == 0) {
        std::printf("  bounds: none\n");
        return true;
    }
    const AttributeFormat &position = batch.formats[at];
    // At most three components are read, and those a position lacks count as 0. A batch with
    // two-component positions therefore gets bounds from 0 to 0 in z.
    const unsigned int components = position.size < 3 ? position.size : 3;
    // Starting from inverted infinities lets the first finite position set both ends without a
    // special case.
    float lo[3] = {INFINITY, INFINITY, INFINITY}, hi[3] = {-INFINITY, -INFINITY, -INFINITY};
    uint32_t notFinite = 0;
    for (uint32_t v = 0; v < batch.nVertices; v++) {
        // The cast makes the product a size_t; both factors are otherwise 32-bit and could wrap
        // for a large batch.
        const unsigned char *data = batch.vertices + size_t(v) * batch.vertexSize + position.offset;
        float p[3];
        bool finite = true;
        for (unsigned int c = 0; c < 3; c++) {
            p[c] = c < components ? readComponent(data, c, position.format) : 0.0f;
            finite = finite && std::isfinite(p[c]);
        }
        // A NaN or infinite position has no place in the bounds; it is
        // counted and reported instead.
        if (!finite) {
            notFinite++;
            continue;
        }
        for (unsigned int c = 0; c < 3; c++) {
            lo[c] = std::fmin(lo[c], p[c]);
            hi[c] = std::fmax(hi[c], p[c]);
        }
    }
    if (notFinite > 0) std::printf("  %u positions are not finite numbers (NaN or infinite)\n", notFinite);
    // When no position was finite, lo and hi still hold their inverted starting values, which must
    // not be printed as bounds.
    if (notFinite == batch.nVertices)
        std::printf("  bounds: none\n");
    else
        std::printf("  bounds: (%g, %g, %g) to (%g, %g, %g)\n", lo[0], lo[1], lo[2], hi[0], hi[1], hi[2]);
    // main turns false into exit status 1. Indices past the vertices are printed above but do not
    // affect this result.
    return notFinite == 0;
}

// One line on standard error for what is wrong with a file; false when
// nothing is.
bool reportDamage(const char *file, const ModelFileDamage &damage) {
    // An undamaged file prints nothing. Otherwise the findings that apply are joined with "; "
    // into one line, so a file can show several at once, such as "it ends inside a batch or its
    // header; 2 batches describe data that cannot be used".
    if (!damage.any()) return false;
    std::string what;
    if (damage.cutShort) what = "it ends inside a batch or its header";
    if (damage.unusableBatches > 0) {
        if (!what.empty()) what += "; ";
        what += std::to_string(damage.unusableBatches) + " batches describe data that cannot be used";
    }
    if (damage.bytesAfterLastBatch > 0) {
        if (!what.empty()) what += "; ";
        what += std::to_string(damage.bytesAfterLastBatch) + " bytes follow the last batch";
    }
    std::fprintf(stderr, "kgeoinfo: %s is damaged: %s\n", file, what.c_str());
    return true;
}

void printTree(const Model &model, const int costs[3]) {
    BspTree tree;
    unsigned int added = 0;
    // All batches go into one tree, and the sum of what addBatchTriangles returns is printed as
    // the triangles in.
    for (unsigned int i = 0; i < model.getBatchCount(); i++) added += addBatchTriangles(tree, *model.getBatch(i));
    // The clock starts after the triangles have been added, so the printed time covers build
    // alone. A steady clock is not disturbed when the system time is changed.
    const auto start = std::chrono::steady_clock::now();
    tree.build(costs[0], costs[1], costs[2]);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    const BspStatistics &s = tree.getStatistics();
    std::printf("bsp (costs %d, %d, %d): %u triangles in, %u nodes, %u copies made by spanning, depth %u, built in %.1f ms\n",
                costs[0], costs[1], costs[2], added, s.nodes, s.copies, s.depth, ms);
    // Triangles that span each other's planes past the copy limit.
    if (s.leaves > 0) std::printf("bsp: %u nodes kept as unsplit leaf lists at the copy limit\n", s.leaves);
}

bool parseCosts(const char *text, int costs[3]) {
    char tail;
    // The extra %c detects trailing text: "3,1,2" converts three items, "3,1,2x" four and "3,1"
    // two, and only exactly three is accepted. A failed parse may already have overwritten some
    // costs, so the caller must not go on with them.
    return std::sscanf(text, "%d,%d,%d%c", &costs[0], &costs[1], &costs[2], &tail) == 3;
}

}  // namespace

int main(int argc, char **argv) {
    // The arguments as UTF-8 (on Windows from the wide command line, so any
    // file name arrives whole).
    files::CommandLine line(argc, argv);
    argc = line.count();
    argv = line.values();
    bool bsp = false;
    int costs[3] = {3, 1, 2};
    // Holds the argument pointers themselves, not copies, so the strings must stay alive until the
    // last file is done.
    std::vector<const char *> files;
    for (int i = 1; i < argc; i++) {
        const char *arg = argv[i];
        if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
            usage(stdout);
            return 0;
        } else if (std::strcmp(arg, "--bsp") == 0) {
            bsp = true;
        } else if (std::strcmp(arg, "--costs") == 0) {
            // The bounds test comes first, so ++i runs only when a value exists. The costs are
            // read even without --bsp but are then not used.
            if (i + 1 >= argc || !parseCosts(argv[++i], costs)) {
                std::fprintf(stderr, "kgeoinfo: --costs takes three integers, such as 3,1,2\n");
                return 2;
            }
        } else if (arg[0] == '-' && arg[1] != '\0') {
            std::fprintf(stderr, "kgeoinfo: unknown option %s\n", arg);
            usage(stderr);
            return 2;
        } else {
            // A lone "-" also arrives here and is treated as a file name.
            files.push_back(arg);
        }
    }
    if (files.empty()) {
        usage(stderr);
        return 2;
    }

    // Becomes 1 as soon as one file cannot be opened, is damaged or holds positions that are not
    // finite, and is never set back. The remaining files are still processed. Status 2 is kept for
    // wrong arguments.
    int status = 0;
    for (const char *file : files) {
        // Model and damage record are made anew for each file, so nothing carries over from the
        // one before.
        Model model;
        ModelFileDamage damage;
        if (!model.loadFromFile(file, &damage)) {
            std::fprintf(stderr, "kgeoinfo: cannot open %s\n", file);
            status = 1;
            continue;
        }
        // What could be read is still shown; the exit status tells.
        if (reportDamage(file, damage)) status = 1;
        std::printf("%s: %u batches\n", file, model.getBatchCount());
        for (unsigned int i = 0; i < model.getBatchCount(); i++) {
            if (!printBatch(i, *model.getBatch(i))) status = 1;
        }
        if (bsp) printTree(model, costs);
    }
    return status;
}
