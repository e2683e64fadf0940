// Fuzzes the TGA reader; whatever it loads must save and load back unchanged
// (I8 and RGB/RGBA pictures; 16-bit pixels lose nothing in RGBA8).
#include "fuzz_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const std::string name = fuzzfile::scratchName(".tga");
    if (!fuzzfile::writeScratch(name, data, size)) return 0;
    bool useRGBA = size & 1, allocMipMaps = size & 2;
    Image image;
    if (image.loadTGA(name.c_str(), useRGBA, allocMipMaps)) {
        fuzzfile::checkLoaded(image);
        fuzzfile::checkRoundTrip(
            image, ".tga", [&](const Image &i, const char *n) { return i.saveTGA(n, useRGBA); },
            [&](Image &i, const char *n) { return i.loadTGA(n, useRGBA, false); });
    }
    std::remove(name.c_str());
    return 0;
}
