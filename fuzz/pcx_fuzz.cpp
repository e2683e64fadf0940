// Fuzzes the PCX reader; whatever it loads must save and load back unchanged.
#include "fuzz_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    return fuzzfile::fuzzReaderAndWriter(data, size, ".pcx", &Image::loadPCXFromMemory, &Image::loadPCX,
                                         &Image::savePCX);
}
