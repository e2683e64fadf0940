// Fuzzes the PNG reader (every colour type, bit depth and interlacing goes
// through libpng's conversions); whatever it loads must save and load back
// unchanged.
#include "fuzz_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    return fuzzfile::fuzzReaderAndWriter(data, size, ".png", &Image::loadPNGFromMemory, &Image::loadPNG,
                                         &Image::savePNG);
}
