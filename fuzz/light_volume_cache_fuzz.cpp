// Fuzz target for the light volume cache reader. The first byte picks how
// the input becomes the file at the cache's name:
//   0: the input itself;
//   1: the input as the 128-byte header (cut or padded) over voxels made
//      from the rest of it, the whole file the cache's size;
//   2: a cache the writer wrote for voxels made from the input, with the
//      header's bytes outside the reserved words replaced by the input's,
//      so that the stamp and the checksum hold and the header's fields are
//      what decides;
//   3: that cache with the input's bytes XORed over bytes the input picks.
// Whatever the file, the reader must either give a map that is exactly the
// file's voxels in the map's shape, or refuse it with a reason and leave
// the result empty; a cache the writer wrote and nobody changed must be
// read back.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_file.h"
#include "scene/light_volume.h"

namespace {

constexpr uint64_t kStamp = 0x0123456789abcdefull;
constexpr size_t kHeader = 128;
constexpr size_t kVoxels = size_t(LIGHT_VOLUME_WIDTH) * LIGHT_VOLUME_HEIGHT * LIGHT_VOLUME_DEPTH;
constexpr size_t kReservedFirst = 32, kReservedEnd = 76;  // the reserved words' bytes

// The input repeated over the whole grid (zeros for no input), copied in
// doubling blocks: a byte loop over a megabyte would cost most of the
// fuzzer's time.
std::vector<unsigned char> voxelsFrom(const uint8_t *data, size_t size) {
    std::vector<unsigned char> voxels(kVoxels, 0);
    if (size == 0) return voxels;
    size_t filled = size < kVoxels ? size : kVoxels;
    std::memcpy(voxels.data(), data, filled);
    while (filled < kVoxels) {
        const size_t copy = filled < kVoxels - filled ? filled : kVoxels - filled;
        std::memcpy(voxels.data() + filled, voxels.data(), copy);
        filled += copy;
    }
    return voxels;
}

std::vector<unsigned char> readAll(const std::string &name) {
    std::vector<unsigned char> bytes;
    std::FILE *f = std::fopen(name.c_str(), "rb");
    if (f == nullptr) return bytes;
    unsigned char chunk[65536];
    for (size_t got; (got = std::fread(chunk, 1, sizeof chunk, f)) > 0;) bytes.insert(bytes.end(), chunk, chunk + got);
    std::fclose(f);
    return bytes;
}

bool writeAll(const std::string &name, const std::vector<unsigned char> &bytes) {
    return fuzzfile::writeScratch(name, bytes.data(), bytes.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string name = fuzzfile::scratchName(".dds");
    const int mode = size > 0 ? data[0] & 3 : 0;
    const uint8_t *rest = size > 0 ? data + 1 : data;
    const size_t restSize = size > 0 ? size - 1 : 0;
    bool untouched = false;  // the writer's file, unchanged

    std::vector<unsigned char> file;
    if (mode == 0) {
        file.assign(data, data + size);
    } else if (mode == 1) {
        file.assign(kHeader, 0);
        std::memcpy(file.data(), rest, restSize < kHeader ? restSize : kHeader);
        const std::vector<unsigned char> voxels =
            voxelsFrom(restSize > kHeader ? rest + kHeader : rest, restSize > kHeader ? restSize - kHeader : restSize);
        file.insert(file.end(), voxels.begin(), voxels.end());
    } else {
        const std::vector<unsigned char> voxels = voxelsFrom(rest, restSize);
        unsigned char *pixels = static_cast<unsigned char *>(std::malloc(kVoxels));
        std::memcpy(pixels, voxels.data(), kVoxels);
        Image3D map;
        map.loadFromMemory(pixels, LIGHT_VOLUME_WIDTH, LIGHT_VOLUME_HEIGHT, LIGHT_VOLUME_DEPTH, FORMAT_I8, true, false);
        if (!saveLightVolumeCache(name.c_str(), kStamp, map)) std::abort();
        file = readAll(name);
        if (file.size() != kHeader + kVoxels) std::abort();
        const std::vector<unsigned char> written = file;
        if (mode == 2) {
            for (size_t i = 0; i < kHeader && i < restSize; i++) {
                if (i < kReservedFirst || i >= kReservedEnd) file[i] = rest[i];
            }
        } else {
            // Pairs of (where, what): positions spread over the whole file.
            for (size_t i = 0; i + 3 < restSize; i += 4) {
                const size_t at = (size_t(rest[i]) | size_t(rest[i + 1]) << 8 | size_t(rest[i + 2]) << 16) % file.size();
                file[at] ^= rest[i + 3];
            }
        }
        untouched = file == written;
    }
    if (!writeAll(name, file)) return 0;

    Image3D out;
    std::string refusal;
    const bool read = loadLightVolumeCache(name.c_str(), kStamp, out, &refusal);
    if (read) {
        if (!refusal.empty()) std::abort();
        if (out.getWidth() != LIGHT_VOLUME_WIDTH || out.getHeight() != LIGHT_VOLUME_HEIGHT ||
            out.getDepth() != LIGHT_VOLUME_DEPTH || out.getFormat() != FORMAT_I8 || out.getMipMapCount() != 1 ||
            out.getPixels() == nullptr) {
            std::abort();
        }
        if (file.size() != kHeader + kVoxels || std::memcmp(out.getPixels(), file.data() + kHeader, kVoxels) != 0) {
            std::abort();
        }
    } else {
        if (refusal.empty() || out.getPixels() != nullptr) std::abort();
        if (untouched) std::abort();
    }
    std::remove(name.c_str());
    return 0;
}
