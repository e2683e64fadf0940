// 32-bit little-endian words and floats in a byte buffer, whatever the
// host's byte order: how the program's own binary files store numbers.
#pragma once

#include <cstdint>
#include <cstring>

inline void putUint32LE(unsigned char *p, uint32_t v) {
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
    p[2] = static_cast<unsigned char>(v >> 16);
    p[3] = static_cast<unsigned char>(v >> 24);
}

inline uint32_t getUint32LE(const unsigned char *p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

inline void putFloatLE(unsigned char *p, float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    putUint32LE(p, bits);
}

inline float getFloatLE(const unsigned char *p) {
    const uint32_t bits = getUint32LE(p);
    float value;
    std::memcpy(&value, &bits, 4);
    return value;
}
