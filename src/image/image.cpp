// Image and Image3D: fields, level sizes and buffer ownership.
#include "image/image.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// Level 0 is the stored dimension; every later level halves it, never below 1.
int levelDimension(int dimension, int level) {
    if (level <= 0) return dimension;
    // A 31-bit value has nothing left by this level, and shifting an int by its full width or more
    // is undefined.
    if (level >= 31) return 1;
    int d = dimension >> level;
    return d > 1 ? d : 1;
}

// Bit length of a non-negative value: 256 -> 9, 300 -> 9, 1 -> 1, 0 -> 0.
int bitLength(int value) {
    int n = 0;
    while (value > 0) {
        value >>= 1;
        n++;
    }
    return n;
}

}  // namespace

// Adds up whole units, 4x4 blocks or single pixels, and multiplies by the unit size once at the
// end. An 8x8 DXT1 chain is 4 + 1 + 1 + 1 = 7 blocks of 8 bytes, so 56 bytes. Returns false for a
// negative dimension or a total beyond 64 bits, and then leaves bytes untouched.
bool computeMipMappedSize(int width, int height, int depth, int firstLevel, int nLevels, int format,
                          uint64_t &bytes) {
    if (width < 0 || height < 0 || depth < 0) return false;
    uint64_t unitBytes;
    bool compressed = isCompressedFormat(format);
    if (compressed) {
        unitBytes = uint64_t(getBytesPerBlock(format));
    } else {
        unitBytes = uint64_t(getBytesPerPixel(format));
    }
    // A format without a unit size takes no room, which counts as success.
    if (unitBytes == 0) {
        bytes = 0;
        return true;
    }
    uint64_t w = uint64_t(levelDimension(width, firstLevel));
    uint64_t h = uint64_t(levelDimension(height, firstLevel));
    uint64_t d = uint64_t(levelDimension(depth, firstLevel));
    // Each factor is below 2^31, so w*h fits and (w*h)*d is checked.
    const uint64_t limit = UINT64_MAX;
    uint64_t sum = 0;
    for (int i = 0; i < nLevels; i++) {
        // Partial blocks count as whole ones: 5x5 pixels need 2x2 blocks.
        uint64_t area = compressed ? ((w + 3) / 4) * ((h + 3) / 4) : w * h;
        // Dividing the limit tests area * d without overflowing; a depth of 0 is kept out of the
        // division.
        if (d != 0 && area > limit / d) return false;
        uint64_t units = area * d;
        if (units > limit - sum) return false;
        sum += units;
        // The smallest level has just been counted, so an nLevels beyond the end of the chain adds
        // nothing more.
        if (w <= 1 && h <= 1 && d <= 1) break;
        // Each side stops at 1 on its own while the others go on halving: 8x2, 4x1, 2x1, 1x1.
        if (w > 1) w >>= 1;
        if (h > 1) h >>= 1;
        if (d > 1) d >>= 1;
    }
    if (sum != 0 && unitBytes > limit / sum) return false;
    bytes = sum * unitBytes;
    return true;
}

// Folds every failure into SIZE_MAX, giving callers such as decompress and allocatePixels a single
// value to reject.
static size_t saturatedSize(bool ok, uint64_t bytes) {
    if (!ok || bytes > uint64_t(SIZE_MAX)) return SIZE_MAX;
    return size_t(bytes);
}

// --- Image ---------------------------------------------------------------

Image::~Image() {
    if (pixels != nullptr && ownsData) std::free(pixels);
}

int Image::getWidth(int level) const { return levelDimension(width, level); }
int Image::getHeight(int level) const { return levelDimension(height, level); }

// The bit length of the longer side equals the number of levels down to 1x1: 256 gives 9.
int Image::getMipMapCountFromDimensions() const { return bitLength(width > height ? width : height); }

// FORMAT_NONE selects the image's own format. Passing another one sizes a conversion before it
// happens, as decompress does for its output.
size_t Image::getMipMappedSize(int firstLevel, int nLevels, int fmt) const {
    uint64_t bytes = 0;
    bool ok = computeMipMappedSize(width, height, 1, firstLevel, nLevels, fmt == FORMAT_NONE ? format : fmt, bytes);
    return saturatedSize(ok, bytes);
}

size_t Image::getPixelCount(int firstLevel, int nLevels) const {
    // One unit per pixel: the walk of a one-byte plain format.
    uint64_t count = 0;
    bool ok = computeMipMappedSize(width, height, 1, firstLevel, nLevels, FORMAT_I8, count);
    return saturatedSize(ok, count);
}

// A level starts after the summed sizes of those before it. The null past the last level is what
// ends the loop in decompress.
unsigned char *Image::getPixels(int level) const {
    if (pixels == nullptr || level < 0 || level >= mipMapCount) return nullptr;
    return pixels + getMipMappedSize(0, level, FORMAT_NONE);
}

void Image::freeData() {
    if (pixels != nullptr && ownsData) std::free(pixels);
    pixels = nullptr;
    // Resetting this makes the next buffer stored in pixels owned by default; decompress and
    // allocatePixels rely on it.
    ownsData = true;
}

void Image::clear() {
    freeData();
    width = 0;
    height = 0;
    mipMapCount = 0;
    format = FORMAT_NONE;
}

bool Image::allocatePixels(int w, int h, FORMAT fmt, bool allocMipMaps) {
    freeData();
    width = w;
    height = h;
    format = fmt;
    // The size is worked out from the fields, so they must be set before this call.
    size_t bytes = getMipMappedSize(0, allocMipMaps ? ALL_MIPMAPS : 1, FORMAT_NONE);
    // No object can be larger than the largest pointer difference.
    if (bytes > size_t(PTRDIFF_MAX)) {
        clear();
        return false;
    }
    // Level 0 is left for the reader to fill; only the room for the other
    // levels is cleared.
    pixels = static_cast<unsigned char *>(std::malloc(bytes));
    if (pixels == nullptr) {
        clear();
        return false;
    }
    size_t level0 = getMipMappedSize(0, 1, FORMAT_NONE);
    std::memset(pixels + level0, 0, bytes - level0);
    mipMapCount = allocMipMaps ? getMipMapCountFromDimensions() : 1;
    return true;
}

// The buffer is used in place and its size is not checked, so it must hold every level implied by
// the arguments. With owns set it is later released by std::free and must come from a matching
// allocation.
void Image::loadFromMemory(void *mem, int w, int h, FORMAT fmt, bool owns, bool mipMapped) {
    freeData();
    pixels = static_cast<unsigned char *>(mem);
    width = w;
    height = h;
    format = fmt;
    ownsData = owns;
    mipMapCount = mipMapped ? getMipMapCountFromDimensions() : 1;
}

// --- Image3D -------------------------------------------------------------

Image3D::~Image3D() {
    if (pixels != nullptr && ownsData) std::free(pixels);
}

int Image3D::getWidth(int level) const { return levelDimension(width, level); }
int Image3D::getHeight(int level) const { return levelDimension(height, level); }
int Image3D::getDepth(int level) const { return levelDimension(depth, level); }

// Depth counts as well: 4x4x16 has 5 levels, the last three of them 1x1 in width and height.
int Image3D::getMipMapCountFromDimensions() const {
    int largest = width > height ? width : height;
    if (depth > largest) largest = depth;
    return bitLength(largest);
}

// Depth halves along with the other sides, so a 4x4x4 volume at one byte per pixel takes 64 + 8 +
// 1 = 73 bytes.
size_t Image3D::getMipMappedSize(int firstLevel, int nLevels, int fmt) const {
    uint64_t bytes = 0;
    bool ok = computeMipMappedSize(width, height, depth, firstLevel, nLevels, fmt == FORMAT_NONE ? format : fmt, bytes);
    return saturatedSize(ok, bytes);
}

unsigned char *Image3D::getPixels(int level) const {
    if (pixels == nullptr || level < 0 || level >= mipMapCount) return nullptr;
    return pixels + getMipMappedSize(0, level, FORMAT_NONE);
}

void Image3D::freeData() {
    if (pixels != nullptr && ownsData) std::free(pixels);
    pixels = nullptr;
    ownsData = true;
}

// Passes an owned buffer to the caller, who must then free it; borrowed memory yields null. The
// image ends up empty in both cases.
unsigned char *Image3D::releasePixels() {
    unsigned char *owned = ownsData ? pixels : nullptr;
    // Must come before freeData, which would otherwise free the buffer being handed over.
    if (owned != nullptr) pixels = nullptr;
    freeData();
    width = height = depth = 0;
    format = FORMAT_NONE;
    mipMapCount = 0;
    return owned;
}

void Image3D::loadFromMemory(void *mem, int w, int h, int d, FORMAT fmt, bool owns, bool mipMapped) {
    // Runs before ownsData is overwritten, because the old flag decides whether the old buffer is
    // freed.
    freeData();
    pixels = static_cast<unsigned char *>(mem);
    width = w;
    height = h;
    depth = d;
    format = fmt;
    ownsData = owns;
    mipMapCount = mipMapped ? getMipMapCountFromDimensions() : 1;
}
