// Fuzzes the PCX reader; whatever it loads must save and load back unchanged.
#include "fuzz_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const std::string name = fuzzfile::scratchName(".pcx");
    if (!fuzzfile::writeScratch(name, data, size)) return 0;
    bool useRGBA = size & 1, allocMipMaps = size & 2;
    Image image;
    if (image.loadPCX(name.c_str(), useRGBA, allocMipMaps)) {
        fuzzfile::checkLoaded(image);
        fuzzfile::checkRoundTrip(
            image, ".pcx", [&](const Image &i, const char *n) { return i.savePCX(n, useRGBA); },
            [&](Image &i, const char *n) { return i.loadPCX(n, useRGBA, false); });
    }
    std::remove(name.c_str());
    return 0;
}
