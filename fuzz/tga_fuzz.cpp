// Fuzzes the TGA reader; whatever it loads must save and load back unchanged
// (I8 and RGB/RGBA pictures; 16-bit pixels lose nothing in RGBA8).
#include "fuzz_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    return fuzzfile::fuzzReaderAndWriter(data, size, ".tga", &Image::loadTGAFromMemory, &Image::loadTGA,
                                         &Image::saveTGA);
}
