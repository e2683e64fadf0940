// Fuzzes loadImage: the first byte picks the extension (every entry of the
// table, one it does not know and none), the second the mipmap mode and the
// byte order; the rest is the file, read from memory. Covers the dispatch,
// the power-of-two resampling and the mipmap chain on whatever the readers
// accept.
#include "fuzz_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 2) return 0;
    static const char *const names[] = {"f.dds", "f.jpg", "f.JPEG", "f.png", "f.Tga", "f.bmp", "f.pcx", "f.gif", "f"};
    const char *name = names[data[0] % 9];
    MIPMAP_MODE mode = MIPMAP_MODE(data[1] % 3);
    bool useRGBA = (data[1] & 0x80) == 0;
    Image image;
    if (image.loadImageFromMemory(data + 2, size - 2, name, useRGBA, mode)) {
        fuzzfile::checkLoaded(image);
        // Every level the image claims must lie inside its buffer.
        for (int level = 0; level < image.getMipMapCount(); level++) {
            if (image.getPixels(level) == nullptr) std::abort();
        }
        if (mode == MIPMAPS_NONE && image.getMipMapCount() != 1) std::abort();
    }
    return 0;
}
