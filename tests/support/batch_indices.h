// Gives a test batch its index list, stored at the batch's index size (2 or
// 4 bytes) the way model files store it.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "geometry/batch.h"

inline void setBatchIndices(Batch &batch, const std::vector<uint32_t> &indexList, uint32_t indexSize) {
    batch.indexSize = indexSize;
    batch.nIndices = uint32_t(indexList.size());
    if (indexList.empty()) return;
    batch.indices = new unsigned char[indexList.size() * indexSize];
    for (size_t i = 0; i < indexList.size(); i++) {
        if (indexSize == 2) {
            const uint16_t v = uint16_t(indexList[i]);
            std::memcpy(batch.indices + 2 * i, &v, 2);
        } else {
            std::memcpy(batch.indices + 4 * i, &indexList[i], 4);
        }
    }
}
