// Shared by the fuzz targets: the image targets' checks (a loaded image is
// whole; what a writer writes its reader reads back unchanged), and scratch
// files and folders of this process (in /dev/shm when it exists, to keep
// them in memory) for what must go through a file: the writers' output and
// the inputs of the targets whose code under test takes file names. The
// image readers take their inputs from memory.
#pragma once

#include "image/image.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace fuzzfile {

inline std::string scratchName(const char *extension, int slot = 0) {
    const char *dir = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    return std::string(dir) + "/tarvo-fuzz-" + std::to_string(getpid()) + "-" + std::to_string(slot) + extension;
}

// A folder of this process for targets that work with relative file
// names (they change into it); made once, kept for the whole run.
inline std::string scratchFolder(const char *purpose) {
    const char *dir = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    std::string name = std::string(dir) + "/tarvo-" + purpose + "-" + std::to_string(getpid());
    mkdir(name.c_str(), 0700);
    return name;
}

inline bool writeScratch(const std::string &name, const uint8_t *data, size_t size) {
    std::FILE *f = std::fopen(name.c_str(), "wb");
    if (f == nullptr) return false;
    bool ok = size == 0 || std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
}

// A loaded image must be self-consistent: a buffer for every level it
// claims, with the dimensions it reports.
inline void checkLoaded(const Image &image) {
    if (image.getPixels() == nullptr || image.getWidth() <= 0 || image.getHeight() <= 0 ||
        image.getMipMapCount() < 1 || image.getFormat() == FORMAT_NONE)
        std::abort();
    // Touch the first and last byte of level 0 so that a short buffer shows.
    size_t bytes = image.getMipMappedSize(0, 1, FORMAT_NONE);
    volatile unsigned char sink = image.getPixels()[0] ^ image.getPixels()[bytes - 1];
    (void)sink;
}

// Saves the image with `save`, loads it back with `load` and aborts when
// level 0 differs: what a writer writes its reader must read unchanged.
template <typename Save, typename Load>
void checkRoundTrip(const Image &image, const char *extension, Save save, Load load) {
    // The 16-bit width fields of TGA and PCX cannot say 65536. A small file
    // can hold a picture of tens of megapixels (a PNG of 4 KB up to 34
    // million one-bit pixels): those are checked by loading alone, to keep
    // the fuzzer's memory in bounds.
    if (image.getWidth() > 65535 || image.getHeight() > 65535) return;
    if (uint64_t(image.getWidth()) * uint64_t(image.getHeight()) > (1u << 20)) return;
    std::string name = scratchName(extension, 1);
    if (!save(image, name.c_str())) std::abort();
    Image back;
    if (!load(back, name.c_str())) std::abort();
    size_t bytes = image.getMipMappedSize(0, 1, FORMAT_NONE);
    if (back.getWidth() != image.getWidth() || back.getHeight() != image.getHeight()) std::abort();
    if (image.getFormat() == FORMAT_I8 && back.getFormat() == FORMAT_RGB8) {
        // Grey written through a grey palette comes back as grey colour.
        for (size_t i = 0; i < bytes; i++) {
            const unsigned char *p = back.getPixels() + i * 3;
            if (p[0] != image.getPixels()[i] || p[1] != p[0] || p[2] != p[0]) std::abort();
        }
    } else if (back.getFormat() != image.getFormat() || back.getMipMappedSize(0, 1, FORMAT_NONE) != bytes ||
               std::memcmp(back.getPixels(), image.getPixels(), bytes) != 0) {
        std::abort();
    }
    std::remove(name.c_str());
}

// The target of a format with a reader and a writer: the input goes
// through `fromMemory` (the byte order and the mipmap room from the input's
// size); whatever loads must be whole, and must save with `save` and load
// back unchanged with `load` (the writers write files, so the round trip
// goes through a scratch file).
using LoadMemory = bool (Image::*)(const unsigned char *, size_t, bool, bool);
using LoadFile = bool (Image::*)(const char *, bool, bool);
using SaveFile = bool (Image::*)(const char *, bool) const;
inline int fuzzReaderAndWriter(const uint8_t *data, size_t size, const char *extension, LoadMemory fromMemory,
                               LoadFile load, SaveFile save) {
    const bool useRGBA = size & 1, allocMipMaps = size & 2;
    Image image;
    if ((image.*fromMemory)(data, size, useRGBA, allocMipMaps)) {
        checkLoaded(image);
        checkRoundTrip(
            image, extension, [&](const Image &i, const char *n) { return (i.*save)(n, useRGBA); },
            [&](Image &i, const char *n) { return (i.*load)(n, useRGBA, false); });
    }
    return 0;
}

}  // namespace fuzzfile
