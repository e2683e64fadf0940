// Small helpers for the image tests: images from literal bytes, scratch
// files, and reading a file back.
#pragma once

#include "image/image.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/scratch_dir.h"
#include <unistd.h>

// Fills `image` with an owned copy of `bytes`; the buffer is exactly as
// large as the bytes given (the sanitizer build catches any overrun).
inline void fillImage(Image &image, int w, int h, FORMAT format, const std::vector<uint8_t> &bytes,
                      bool mipMapped = false) {
    void *p = std::malloc(bytes.empty() ? 1 : bytes.size());
    if (!bytes.empty()) std::memcpy(p, bytes.data(), bytes.size());
    image.loadFromMemory(p, w, h, format, true, mipMapped);
}

inline void fillImage3D(Image3D &image, int w, int h, int d, FORMAT format, const std::vector<uint8_t> &bytes,
                        bool mipMapped = false) {
    void *p = std::malloc(bytes.empty() ? 1 : bytes.size());
    if (!bytes.empty()) std::memcpy(p, bytes.data(), bytes.size());
    image.loadFromMemory(p, w, h, d, format, true, mipMapped);
}

// Deterministic pseudo-random bytes.
inline std::vector<uint8_t> patternBytes(size_t n, uint32_t seed = 1) {
    std::vector<uint8_t> v(n);
    for (auto &b : v) {
        seed = seed * 1664525u + 1013904223u;
        b = uint8_t(seed >> 24);
    }
    return v;
}

inline std::vector<uint8_t> levelBytes(const Image &image, int level) {
    const uint8_t *p = image.getPixels(level);
    if (p == nullptr) return {};
    size_t n = image.getMipMappedSize(level, 1);
    return std::vector<uint8_t>(p, p + n);
}

inline std::vector<uint8_t> readFileBytes(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void writeFileBytes(const std::string &path, const std::vector<uint8_t> &bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
}

inline bool fileExists(const std::string &path) { return access(path.c_str(), F_OK) == 0; }

// 64-bit FNV-1a of `n` bytes, continuing from `hash`: a short fingerprint
// of a decoder's or reader's whole output.
inline uint64_t fnv1a(const void *data, size_t n, uint64_t hash = 14695981039346656037ull) {
    const uint8_t *p = static_cast<const uint8_t *>(data);
    for (size_t i = 0; i < n; i++) hash = (hash ^ p[i]) * 1099511628211ull;
    return hash;
}
