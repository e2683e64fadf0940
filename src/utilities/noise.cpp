#include "utilities/noise.h"

#include "utilities/random.h"

namespace {
int perm[NOISE_TABLE_LENGTH];
float grad[NOISE_TABLE_LENGTH];
}

void initNoise() {
    for (int i = 0; i < NOISE_TABLE_SIZE; i++) {
        perm[i] = i;
        grad[i] = float((randomInt() % 8192) - 4096) / 4096.0f;
    }
    for (int i = NOISE_TABLE_SIZE - 1; i > 0; i--) {
        const int j = randomInt() % NOISE_TABLE_SIZE;
        const int k = perm[i];
        perm[i] = perm[j];
        perm[j] = k;
    }
    // Entries 4096 ... 8193 repeat 0 ... 4097. The ranges overlap by two
    // entries, so copy forwards one by one: 8192 and 8193 get entries 0 and 1.
    for (int i = 0; i < NOISE_TABLE_SIZE + 2; i++) {
        perm[NOISE_TABLE_SIZE + i] = perm[i];
        grad[NOISE_TABLE_SIZE + i] = grad[i];
    }
}

float noise1(float x) {
    const float u = x + 4096;
    const int i = static_cast<int>(u);  // truncated toward zero
    const float f = u - float(i);

    // The lattice repeats every 256 units although 4096 gradients exist.
    const int b0 = i & 255;
    const int b1 = (b0 + 1) & 255;

    const float g0 = f * grad[perm[b0]];
    const float g1 = (f - 1) * grad[perm[b1]];

    const float s = f * f * (3 - 2 * f);
    return g0 + s * (g1 - g0);
}

const int *getNoisePermutation() { return perm; }
const float *getNoiseGradients() { return grad; }
