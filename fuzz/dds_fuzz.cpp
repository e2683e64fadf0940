// Fuzz target for the DDS readers: Image::loadDDS and Image3D::loadDDS
// (through their shared from-memory path). Every level of the result is
// touched and the result goes through the processing operations a texture
// would (decompress, grey, normal map, mipmaps, resize), so a header that
// lies about the buffer it produced shows up as an out-of-bounds access.
#include "image/image.h"

#include <cstddef>
#include <cstdint>

namespace {

volatile unsigned int sink;

template <class I>
void touchLevels(const I &image) {
    unsigned int sum = 0;
    for (int level = 0; image.getPixels(level) != nullptr; level++) {
        const unsigned char *p = image.getPixels(level);
        size_t size = image.getMipMappedSize(level, 1);
        if (size > 0) sum += p[0] + p[size - 1];
    }
    sink = sum;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    for (int mode = 0; mode < 2; mode++) {
        Image image;
        if (image.loadDDSFromMemory(data, size, mode == 0, mode == 1)) {
            touchLevels(image);
            image.decompress(mode == 0);
            touchLevels(image);
            image.createMipMaps();
            image.toGrayScale(mode == 0, true);
            image.toNormalMap(mode == 0, mode == 1);
            image.createMipMaps();
            touchLevels(image);
            image.resize(1 + int(size % 17), 1 + int(size / 17 % 13), RESIZE_METHOD(size % 3));
            touchLevels(image);
        }
    }
    Image3D volume;
    if (volume.loadDDSFromMemory(data, size, true)) {
        touchLevels(volume);
        volume.createMipMaps();
        touchLevels(volume);
    }
    return 0;
}
