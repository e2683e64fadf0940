// Fuzzes the PNG reader (every colour type, bit depth and interlacing goes
// through libpng's conversions); whatever it loads must save and load back
// unchanged.
#include "fuzz_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const std::string name = fuzzfile::scratchName(".png");
    if (!fuzzfile::writeScratch(name, data, size)) return 0;
    bool useRGBA = size & 1, allocMipMaps = size & 2;
    Image image;
    if (image.loadPNG(name.c_str(), useRGBA, allocMipMaps)) {
        fuzzfile::checkLoaded(image);
        fuzzfile::checkRoundTrip(
            image, ".png", [&](const Image &i, const char *n) { return i.savePNG(n, useRGBA); },
            [&](Image &i, const char *n) { return i.loadPNG(n, useRGBA, false); });
    }
    std::remove(name.c_str());
    return 0;
}
