// Fuzzes the JPEG reader; a grey or RGB picture it loads must also save.
#include "fuzz_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    bool useRGBA = size & 1, allocMipMaps = size & 2;
    Image image;
    if (image.loadJPEGFromMemory(data, size, useRGBA, allocMipMaps)) {
        fuzzfile::checkLoaded(image);
        if (image.getFormat() != FORMAT_RGBA8 && image.getWidth() * image.getHeight() <= 65536) {
            std::string out = fuzzfile::scratchName(".jpg", 1);
            if (!image.saveJPEG(out.c_str(), useRGBA, 75)) std::abort();
            std::remove(out.c_str());
        }
    }
    return 0;
}
