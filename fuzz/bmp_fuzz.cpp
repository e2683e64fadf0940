// Fuzzes the BMP reader; whatever it loads must save and load back unchanged.
#include "fuzz_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    return fuzzfile::fuzzReaderAndWriter(data, size, ".bmp", &Image::loadBMPFromMemory, &Image::loadBMP,
                                         &Image::saveBMP);
}
