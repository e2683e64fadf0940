// Small helpers for the image-file tests: a scratch folder per test, raw
// file bytes in and out, and images built from literal pixels.
#pragma once

#include "image/image.h"

#include <gtest/gtest.h>

#include "support/scratch_dir.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace filetest {

using Bytes = std::vector<uint8_t>;


inline void writeFile(const std::string &path, const Bytes &bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
}

inline Bytes readFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline bool exists(const std::string &path) { return std::filesystem::exists(path); }

inline void put16(Bytes &b, size_t at, unsigned v) {
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}
inline void put32(Bytes &b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; i++) b[at + i] = uint8_t(v >> (8 * i));
}
inline uint32_t get32(const Bytes &b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}
inline unsigned get16(const Bytes &b, size_t at) { return unsigned(b[at]) | unsigned(b[at + 1]) << 8; }

inline Bytes cat(Bytes a, const Bytes &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Fills `image` with a copy of `pixels` (one level).
inline void makeImage(Image &image, int width, int height, FORMAT format, const Bytes &pixels) {
    size_t size = size_t(width) * height * getBytesPerPixel(format);
    ASSERT_EQ(pixels.size(), size);
    void *copy = std::malloc(size);
    std::memcpy(copy, pixels.data(), size);
    image.loadFromMemory(copy, width, height, format, true, false);
}

// A deterministic picture of w x h pixels of `channels` bytes.
inline Bytes pattern(int width, int height, int channels, unsigned seed = 1) {
    Bytes b(size_t(width) * height * channels);
    for (size_t i = 0; i < b.size(); i++) b[i] = uint8_t((i * 37 + seed * 101 + (i / 7) * 13) & 255);
    return b;
}

// Level 0 of an image as bytes.
inline Bytes level0(const Image &image) {
    if (image.getPixels() == nullptr) return {};
    size_t size = image.getMipMappedSize(0, 1, FORMAT_NONE);
    return Bytes(image.getPixels(), image.getPixels() + size);
}

}  // namespace filetest
