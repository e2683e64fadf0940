/*
 * Loads a looping curve of float keys from a small binary file and interpolates it at any
 * parameter. load() checks the header against the file's real size before it allocates, reads into
 * a separate buffer and then swaps that in, while set() copies an array from memory. Both leave
 * the same flat layout, key after key, which evaluate() indexes with wrapped key numbers. The
 * values are one malloc block owned by the object, so every replacement goes through free.
 */
#include "scene/path.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "utilities/file_system.h"
#include "utilities/str.h"
#include "utilities/vector_math.h"

namespace {

void say(String *reason, const char *text) {
    if (reason != nullptr) *reason = text;
}

int32_t readInt32(const unsigned char *p) {
    // Each byte is widened to unsigned before its shift, because shifting a promoted int into the
    // sign bit would not be portable.
    return static_cast<int32_t>(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

}  // namespace

Path::~Path() { std::free(values); }

void Path::clear() {
    std::free(values);
    values = nullptr;
    capacity = count = 0;
    // A key size of 1 keeps the division in getKeyCount() valid for an empty path.
    keySize = 1;
}

void Path::set(const float *newValues, uint32_t newCount, uint32_t newKeySize) {
    // The old block is freed before the copy, so newValues must not point into this path's own
    // values. If the allocation below fails, the path stays empty.
    clear();
    if (newCount > 0) {
        values = static_cast<float *>(std::malloc(size_t(newCount) * sizeof(float)));
        if (values == nullptr) return;
        std::memcpy(values, newValues, size_t(newCount) * sizeof(float));
    }
    capacity = count = newCount;
    keySize = newKeySize == 0 ? 1 : newKeySize;
}

bool Path::load(const char *fileName, String *reason) {
    std::FILE *file = files::openForReading(fileName);
    if (file == nullptr) {
        say(reason, "cannot be opened");
        return false;
    }
    // The size bounds the stated count before anything is allocated.
    long fileSize = -1;
    if (std::fseek(file, 0, SEEK_END) == 0) fileSize = std::ftell(file);
    std::rewind(file);

    unsigned char header[8];
    // A file whose size could not be found keeps -1 and is turned away here too.
    if (fileSize < 8 || std::fread(header, 1, 8, file) != 8) {
        std::fclose(file);
        clear();
        say(reason, "is shorter than its 8-byte header");
        return false;
    }
    const int32_t statedCount = readInt32(header);
    const int32_t statedKeySize = readInt32(header + 4);
    if (statedCount < 0 || statedKeySize < 1) {
        std::fclose(file);
        clear();
        say(reason, statedCount < 0 ? "states a negative number of floats" : "states a key size below 1");
        return false;
    }
    // Three stated floats need 12 bytes after the header, so a file of at least 20. The
    // subtraction cannot wrap because the size is known to be 8 or more; surplus bytes at the end
    // are ignored.
    if (uint64_t(statedCount) * 4 > uint64_t(fileSize) - 8) {
        std::fclose(file);
        clear();
        say(reason, "holds fewer floats than it states");
        return false;
    }

    float *read = nullptr;
    if (statedCount > 0) {
        read = static_cast<float *>(std::malloc(size_t(statedCount) * sizeof(float)));
        unsigned char *bytes = reinterpret_cast<unsigned char *>(read);
        if (read == nullptr || std::fread(bytes, 4, size_t(statedCount), file) != size_t(statedCount)) {
            std::free(read);
            std::fclose(file);
            clear();
            say(reason, "cannot be read");
            return false;
        }
        // Little-endian on disk, whatever the machine's order.
        for (int32_t i = 0; i < statedCount; i++) {
            // Converted in place: the four bytes are combined into bits before the copy overwrites
            // them.
            const uint32_t bits = static_cast<uint32_t>(readInt32(bytes + 4 * i));
            std::memcpy(read + i, &bits, 4);
        }
    }
    std::fclose(file);

    std::free(values);
    values = read;
    capacity = count = uint32_t(statedCount);
    keySize = uint32_t(statedKeySize);
    return true;
}

void Path::evaluate(float t, float *out, unsigned int first, unsigned int n) const {
    const uint32_t keys = getKeyCount();
    if (keys == 0) {
        for (unsigned int c = 0; c < n; c++) out[c] = 0;
        return;
    }
    // The curve repeats every `keys` units: folding t into one loop keeps
    // the key index in range of an int for any finite time; NaN and the
    // infinities (which fold to NaN) count as 0.
    if (!std::isfinite(t)) t = 0;
    t = static_cast<float>(std::fmod(double(t), double(keys)));
    // fmod keeps the sign of t. With 4 keys, t = -0.25 gives floor -1 and f = 0.75, so the curve
    // runs from key 3 to key 0, with keys 2 and 1 as outer neighbours.
    const float floorT = std::floor(t);
    const int k = static_cast<int>(floorT);
    const float f = t - floorT;
    const int n32 = static_cast<int>(keys);
    const uint32_t a = uint32_t(wrapIndex(k - 1, n32)) * keySize;
    const uint32_t b = uint32_t(wrapIndex(k, n32)) * keySize;
    const uint32_t c1 = uint32_t(wrapIndex(k + 1, n32)) * keySize;
    const uint32_t d = uint32_t(wrapIndex(k + 2, n32)) * keySize;
    for (unsigned int c = 0; c < n; c++) {
        const uint32_t v = first + c;
        // The test against keySize keeps a read from running on into the following key.
        out[c] = v < keySize ? cubicInterpolate(values[a + v], values[b + v], values[c1 + v], values[d + v], f) : 0.0f;
    }
}
