// Fuzzes the PNG reader (every colour type, bit depth and interlacing goes
// through libpng's conversions); whatever it loads must save and load back
// unchanged.
#include "fuzz_file.h"

namespace {

// The PNG reader takes files only: the input goes through a scratch file.
struct PngFromScratch {
    bool operator()(Image &image, const uint8_t *data, size_t size, bool useRGBA, bool allocMipMaps) const {
        static const std::string name = fuzzfile::scratchName(".png");
        if (!fuzzfile::writeScratch(name, data, size)) return false;
        const bool loaded = image.loadPNG(name.c_str(), useRGBA, allocMipMaps);
        std::remove(name.c_str());
        return loaded;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const bool useRGBA = size & 1, allocMipMaps = size & 2;
    Image image;
    if (PngFromScratch()(image, data, size, useRGBA, allocMipMaps)) {
        fuzzfile::checkLoaded(image);
        fuzzfile::checkRoundTrip(
            image, ".png", [&](const Image &i, const char *n) { return i.savePNG(n, useRGBA); },
            [&](Image &i, const char *n) { return i.loadPNG(n, useRGBA, false); });
    }
    return 0;
}
