#include "scene/light_volume.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "utilities/job_pool.h"
#include "geometry/bsp_query.h"
#include "utilities/file_system.h"
#include "utilities/random.h"

namespace {

constexpr size_t kVoxels = size_t(LIGHT_VOLUME_WIDTH) * LIGHT_VOLUME_HEIGHT * LIGHT_VOLUME_DEPTH;

// The grid is shared out in blocks of kBlock^3 voxels.
constexpr int kBlock = 4;
constexpr int kBlocksX = LIGHT_VOLUME_WIDTH / kBlock, kBlocksY = LIGHT_VOLUME_HEIGHT / kBlock,
              kBlocksZ = LIGHT_VOLUME_DEPTH / kBlock;
static_assert(kBlocksX * kBlock == LIGHT_VOLUME_WIDTH && kBlocksY * kBlock == LIGHT_VOLUME_HEIGHT &&
                  kBlocksZ * kBlock == LIGHT_VOLUME_DEPTH,
              "the blocks tile the grid");

// 64-bit FNV-1a over the values the map depends on.
class StampHash {
public:
    void add(const void *data, size_t size) {
        const unsigned char *p = static_cast<const unsigned char *>(data);
        for (size_t i = 0; i < size; i++) {
            value ^= p[i];
            value *= 0x100000001b3ull;
        }
    }
    void add(uint32_t word) { add(&word, sizeof word); }
    void add(float f) {
        uint32_t bits;
        std::memcpy(&bits, &f, sizeof bits);
        add(bits);
    }
    void add(const vec3 &v) {
        add(v.x);
        add(v.y);
        add(v.z);
    }
    uint64_t get() const { return value; }

private:
    uint64_t value = 0xcbf29ce484222325ull;
};

// Marks the nodes of the tree in depth-first order: each node's plane, its
// kind, its triangles and which children it has.
void hashTree(const BspNode *root, StampHash &hash) {
    std::vector<const BspNode *> stack;
    if (root != nullptr) stack.push_back(root);
    while (!stack.empty()) {
        const BspNode *node = stack.back();
        stack.pop_back();
        hash.add(uint32_t(0x4e4f4445));  // a node begins
        hash.add(node->normal);
        hash.add(node->offset);
        hash.add(uint32_t(node->leaf) | uint32_t(node->front != nullptr) << 1 | uint32_t(node->back != nullptr) << 2);
        for (const BspTriangle *t = node->triangles; t != nullptr; t = t->next) {
            for (const vec3 &corner : t->v) hash.add(corner);
        }
        if (node->back != nullptr) stack.push_back(node->back);
        if (node->front != nullptr) stack.push_back(node->front);
    }
}

// The reserved header words of a cache: a mark (which also names the
// layout of these words), the stamp's two halves, then the two halves of a
// checksum of the voxels, so that a cache whose voxels were damaged or
// replaced after its header was written is not taken for the map.
constexpr uint32_t kCacheMark = 0x32564c54;        // "TLV2"
constexpr uint32_t kEarlierCacheMark = 0x4d564c54; // "TLVM": a stamp and no checksum

void cacheWords(uint64_t stamp, uint64_t checksum, uint32_t (&words)[DDS_RESERVED_WORDS]) {
    for (uint32_t &w : words) w = 0;
    words[0] = kCacheMark;
    words[1] = uint32_t(stamp);
    words[2] = uint32_t(stamp >> 32);
    words[3] = uint32_t(checksum);
    words[4] = uint32_t(checksum >> 32);
}

// FNV-1a's step over eight bytes at a time (read little-endian, so the sum
// is the same on every system), with a shift that folds the high bits back
// in: any change of the voxels changes it but by a chance of 2^-64.
static_assert(kVoxels % 8 == 0, "the checksum reads whole words");
uint64_t voxelChecksum(const unsigned char *voxels) {
    uint64_t value = 0xcbf29ce484222325ull;
    for (size_t i = 0; i < kVoxels; i += 8) {
        uint64_t word = 0;
        for (int b = 7; b >= 0; b--) word = word << 8 | voxels[i + size_t(b)];
        value = (value ^ word) * 0x100000001b3ull;
        value ^= value >> 29;
    }
    return value;
}

bool isMapShaped(const Image3D &image) {
    return image.getWidth() == LIGHT_VOLUME_WIDTH && image.getHeight() == LIGHT_VOLUME_HEIGHT &&
           image.getDepth() == LIGHT_VOLUME_DEPTH && image.getFormat() == FORMAT_I8 &&
           image.getMipMapCount() == 1 && image.getPixels() != nullptr;
}

constexpr size_t kCacheHeaderSize = 128;

template <typename Draw>
void drawSamples(LightSamples &out, Draw draw) {
    const float scale = 2.0f / 32767;
    int accepted = 0;
    while (accepted < LIGHT_VOLUME_SAMPLES) {
        const float r1 = float(draw());
        const float r2 = float(draw());
        const float r3 = float(draw());
        const vec3 v = vec3(r1, r2, r3) * scale - vec3(1, 1, 1);
        if (dot(v, v) < 1.0f) continue;
        out.offsets[accepted++] = v * vec3(30, 60, 30);
    }
}

}  // namespace

void drawLightSamples(LightSamples &out) { drawSamples(out, randomInt); }

void drawLightSamples(LightSamples &out, RandomSequence &sequence) {
    drawSamples(out, [&sequence] { return sequence.next(); });
}

vec3 lightVolumeVoxelCentre(int x, int y, int z) {
    // Half a voxel short of the middle: the centres lie symmetric about the
    // origin. Every step here is exact in single precision.
    constexpr float midX = (LIGHT_VOLUME_WIDTH - 1) / 2.0f, midY = (LIGHT_VOLUME_HEIGHT - 1) / 2.0f,
                    midZ = (LIGHT_VOLUME_DEPTH - 1) / 2.0f;
    return vec3(float(x) - midX, float(y) - midY, float(z) - midZ) * LIGHT_VOLUME_VOXEL_SIZE;
}

unsigned char lightVolumeByte(int visible) {
    // The single-precision 2.55, widened before the product: 100 * 2.55f
    // in double is just below 255.
    return static_cast<unsigned char>(double(visible) * double(2.55f));
}

vec3 lightVolumeSamplePoint(const BspTree &bsp, int x, int y, int z) {
    vec3 p = lightVolumeVoxelCentre(x, y, z);
    for (int pass = 0; pass < LIGHT_VOLUME_PUSH_PASSES; pass++) {
        const vec3 before = p;
        if (!bsp.pushSphere(p, LIGHT_VOLUME_PUSH_RADIUS)) break;
        if (p.x == before.x && p.y == before.y && p.z == before.z) break;
    }
    return p;
}

uint64_t lightVolumeStamp(const BspTree &bsp, const vec3 &lightPos, const LightSamples &s) {
    StampHash hash;
    hash.add(uint32_t(LIGHT_VOLUME_WIDTH));
    hash.add(uint32_t(LIGHT_VOLUME_HEIGHT));
    hash.add(uint32_t(LIGHT_VOLUME_DEPTH));
    hash.add(LIGHT_VOLUME_PUSH_RADIUS);
    // The push rule: repeated passes (a map of one pass differs on the walls).
    hash.add(uint32_t(LIGHT_VOLUME_PUSH_PASSES));
    hashTree(bsp.getRoot(), hash);
    hash.add(lightPos);
    for (const vec3 &offset : s.offsets) hash.add(offset);
    return hash.get();
}

bool lightVolumeFits(const BspTree &bsp, std::string &why, size_t maxNodes, size_t maxTriangles) {
    const size_t nodes = bsp.layoutNodes().size(), triangles = bsp.layoutTriangles().size();
    if (nodes <= maxNodes && triangles <= maxTriangles) return true;
    why = "the room's BSP tree is too large for the light volume map (" + std::to_string(nodes) + " nodes and " +
          std::to_string(triangles) + " triangles with the spanning copies; at most " +
          std::to_string(maxNodes) + " and " + std::to_string(maxTriangles) + ")";
    return false;
}

bool computeLightVolume(const BspTree &bsp, const vec3 &lightPos, const LightSamples &s, Image3D &out,
                        unsigned threads, const std::function<bool(float)> &progress) {
    std::string why;
    if (!lightVolumeFits(bsp, why)) return false;
    vec3 points[LIGHT_VOLUME_SAMPLES];
    for (int i = 0; i < LIGHT_VOLUME_SAMPLES; i++) points[i] = lightPos + s.offsets[i];
    unsigned char *bytes = static_cast<unsigned char *>(std::malloc(kVoxels));
    if (bytes == nullptr) return false;

    // All segments of a voxel start at its centre and end at the same
    // points: the query walks the tree once per voxel for all of them. Its
    // layout is made on a worker too, so that the calling thread goes on
    // reporting (as the first hundredth of the work).
    const auto progressSpan = [&progress](float from, float to) {
        std::function<bool(float)> report;
        if (progress) report = [&progress, from, to](float f) { return progress(from + f * (to - from)); };
        return report;
    };
    std::unique_ptr<BspQuery> layout;
    std::unique_ptr<BspQuery::Ends> prepared;
    const auto prepare = [&](size_t) {
        layout = std::make_unique<BspQuery>(bsp);
        prepared = std::make_unique<BspQuery::Ends>(*layout, points, LIGHT_VOLUME_SAMPLES);
    };
    if (!JobPool::process().run(1, 1, prepare, progressSpan(0.0f, 0.01f))) {
        std::free(bytes);
        return false;
    }
    const BspQuery &query = *layout;
    const BspQuery::Ends &ends = *prepared;
    // A block's voxel centres are pushed out of the walls first (as
    // lightVolumeSamplePoint pushes each); the box around them tells which
    // ends each node's triangles may block at all.
    const auto block = [&](size_t index) {
        const int bx = int(index % kBlocksX), by = int(index / kBlocksX % kBlocksY), bz = int(index / kBlocksX / kBlocksY);
        vec3 p[kBlock * kBlock * kBlock];
        vec3 lo(INFINITY, INFINITY, INFINITY), hi(-INFINITY, -INFINITY, -INFINITY);
        int k = 0;
        for (int z = 0; z < kBlock; z++) {
            for (int y = 0; y < kBlock; y++) {
                for (int x = 0; x < kBlock; x++, k++)
                    p[k] = lightVolumeVoxelCentre(bx * kBlock + x, by * kBlock + y, bz * kBlock + z);
            }
        }
        // Each centre as lightVolumeSamplePoint pushes it, the block's at once.
        query.pushSpheres(p, kBlock * kBlock * kBlock, LIGHT_VOLUME_PUSH_RADIUS, LIGHT_VOLUME_PUSH_PASSES);
        for (k = 0; k < kBlock * kBlock * kBlock; k++) {
            lo = vec3(std::fmin(lo.x, p[k].x), std::fmin(lo.y, p[k].y), std::fmin(lo.z, p[k].z));
            hi = vec3(std::fmax(hi.x, p[k].x), std::fmax(hi.y, p[k].y), std::fmax(hi.z, p[k].z));
        }
        BspQuery::Box box(query, ends, lo, hi);
        // One walk of the tree for the block's 64 starts.
        BspEndMask blocked[kBlock * kBlock * kBlock];
        query.blockedEndsOfBlock(p, kBlock * kBlock * kBlock, ends, &box, blocked);
        k = 0;
        for (int z = 0; z < kBlock; z++) {
            for (int y = 0; y < kBlock; y++) {
                unsigned char *dst = bytes + size_t(bx * kBlock) +
                                     LIGHT_VOLUME_WIDTH * (size_t(by * kBlock + y) + LIGHT_VOLUME_HEIGHT * size_t(bz * kBlock + z));
                for (int x = 0; x < kBlock; x++, k++) dst[x] = lightVolumeByte(LIGHT_VOLUME_SAMPLES - blocked[k].count());
            }
        }
    };
    if (!JobPool::process().run(size_t(kBlocksX) * kBlocksY * kBlocksZ, threads, block, progressSpan(0.01f, 1.0f))) {
        std::free(bytes);
        return false;
    }
    out.loadFromMemory(bytes, LIGHT_VOLUME_WIDTH, LIGHT_VOLUME_HEIGHT, LIGHT_VOLUME_DEPTH, FORMAT_I8, true, false);
    return true;
}

bool loadLightVolumeCache(const char *file, uint64_t stamp, Image3D &out, std::string *refusal) {
    std::string ignored;
    std::string &why = refusal != nullptr ? *refusal : ignored;
    why.clear();
    // The header first, through the file service: a FIFO or a device at the
    // name is refused at once instead of being waited on or read for ever.
    std::FILE *f = files::openForReading(file);
    if (f == nullptr) {
        // A missing cache is no refusal: the first start simply has none.
        if (errno != ENOENT) {
            why = errno == EINVAL ? "it is not a regular file"
                                  : "it cannot be opened (" + files::describeError(errno) + ")";
        }
        return false;
    }
    unsigned long long size = 0;
    unsigned char header[kCacheHeaderSize];
    const bool measured = files::sizeOf(f, size);
    const bool whole = measured && size == kCacheHeaderSize + kVoxels;
    const bool headerRead = whole && files::readAt(f, 0, header, sizeof header);
    const int readError = errno;
    std::fclose(f);
    if (!measured || (whole && !headerRead)) {
        why = "it cannot be read (" + files::describeError(readError) + ")";
        return false;
    }
    if (!whole) {
        why = "it is " + std::to_string(size) + " bytes, not the map's " + std::to_string(kCacheHeaderSize + kVoxels);
        return false;
    }
    uint32_t words[DDS_RESERVED_WORDS];
    if (std::memcmp(header, "DDS ", 4) != 0 || !readDDSReservedWords(header, sizeof header, words) ||
        (words[0] != kCacheMark && words[0] != kEarlierCacheMark)) {
        why = "it is not a light volume map of this program";
        return false;
    }
    if (words[0] != kCacheMark) {
        why = "it was written by an earlier version of the program, without a checksum of its voxels";
        return false;
    }
    if (words[1] != uint32_t(stamp) || words[2] != uint32_t(stamp >> 32)) {
        why = "it was computed for another room, light or set of samples";
        return false;
    }

    // The voxels go straight from the file into the map's own buffer.
    Image3D image;
    if (!image.loadDDS(file, false) || !isMapShaped(image)) {
        why = "its header does not describe a 128 x 64 x 128 map of one byte per voxel";
        return false;
    }
    const uint64_t checksum = uint64_t(words[3]) | uint64_t(words[4]) << 32;
    if (voxelChecksum(image.getPixels()) != checksum) {
        why = "its voxels do not match their checksum (the file was damaged or changed)";
        return false;
    }
    unsigned char *pixels = image.releasePixels();
    out.loadFromMemory(pixels, LIGHT_VOLUME_WIDTH, LIGHT_VOLUME_HEIGHT, LIGHT_VOLUME_DEPTH, FORMAT_I8, true, false);
    return true;
}

bool saveLightVolumeCache(const char *file, uint64_t stamp, const Image3D &map) {
    if (!isMapShaped(map)) {
        errno = EINVAL;
        return false;
    }
    uint32_t words[DDS_RESERVED_WORDS];
    cacheWords(stamp, voxelChecksum(map.getPixels()), words);
    return map.saveDDS(file, words);
}
