// The test picture of the image benchmarks: smooth areas and fine detail,
// so the codecs do real work, the same bytes in every benchmark program.
#pragma once

#include <cstddef>
#include <vector>

// size x size RGB pixels; `seed` drives the generator and is left where the
// picture's last draw put it, so a caller can go on drawing from it.
inline std::vector<unsigned char> makeBenchPicture(int size, unsigned &seed) {
    std::vector<unsigned char> pixels(size_t(size) * size * 3);
    for (int y = 0; y < size; y++) {
        for (int x = 0; x < size; x++) {
            seed = seed * 1103515245u + 12345u;
            unsigned char *p = &pixels[(size_t(y) * size + x) * 3];
            p[0] = (unsigned char)((x / 8 + y / 16) & 255);
            p[1] = (unsigned char)(((x * y) >> 10) & 255);
            p[2] = (unsigned char)(((x + y) >> 3) ^ ((seed >> 16) & 15));
        }
    }
    return pixels;
}
