/*
 * Reads and extends interleaved vertex data through byte offsets and a stride. Adding an attribute
 * rebuilds the vertex array with wider records, so the array, the stride and the attribute list
 * change together, and pointers into the old array become invalid. Computing normals builds on
 * this: it appends a zeroed normal, sums face normals into it and scales the sums to unit length
 * at the end.
 */
#include "geometry/batch.h"

#include <cstring>
#include <initializer_list>
#include <new>

#include "utilities/vector_math.h"

unsigned int formatSize(uint32_t format) {
    switch (format) {
        case ATTRIB_FLOAT: return 4;
        case ATTRIB_UBYTE: return 1;
        default: return 0;
    }
}

float readComponent(const void *data, unsigned int component, uint32_t format) {
    const unsigned char *bytes = static_cast<const unsigned char *>(data);
    switch (format) {
        case ATTRIB_FLOAT: {
            // Vertex records need not be 4-byte aligned.
            float value;
            std::memcpy(&value, bytes + 4 * static_cast<size_t>(component), sizeof(value));
            return value;
        }
        case ATTRIB_UBYTE: return bytes[component] / 255.0f;
        default: return 0.0f;
    }
}

uint64_t attributeEnd(const AttributeFormat &format) {
    // Widened to 64 bits because the fields may hold any 32-bit value: a size of 0x40000000 floats
    // is 2^32 bytes, which would wrap to 0.
    return uint64_t(format.offset) + uint64_t(format.size) * formatSize(format.format);
}

Batch::~Batch() {
    delete[] vertices;
    delete[] indices;
}

// On failure *position is left untouched. Callers that only need to know whether the pair exists
// pass no pointer.
bool Batch::findAttribute(uint32_t type, uint32_t index, unsigned int *position) const {
    for (unsigned int i = 0; i < formats.getCount(); i++) {
        if (formats[i].type == type && formats[i].index == index) {
            if (position != nullptr) *position = i;
            return true;
        }
    }
    return false;
}

bool Batch::addAttribute(uint32_t type, uint32_t format, uint32_t size, uint32_t index) {
    if (findAttribute(type, index)) return false;

    const uint64_t n = uint64_t(size) * formatSize(format);
    const uint64_t newVertexSize = uint64_t(vertexSize) + n;
    // The stride is kept in 32 bits, so a wider record is refused. Until the allocation below has
    // succeeded, no member is modified.
    if (newVertexSize > UINT32_MAX) return false;
    const uint64_t total = newVertexSize * nVertices;
    if (total > SIZE_MAX) return false;

    unsigned char *grown = new (std::nothrow) unsigned char[static_cast<size_t>(total)];
    if (grown == nullptr) return false;
    // Each record moves to a new place because the stride grows: with 20 bytes plus 12 added,
    // vertex 2 goes from byte 40 to byte 64. The added bytes are zeroed, which computeNormals
    // needs as the start of its sums.
    for (uint32_t i = 0; i < nVertices; i++) {
        unsigned char *slot = grown + size_t(i) * newVertexSize;
        std::memcpy(slot, vertices + size_t(i) * vertexSize, vertexSize);
        std::memset(slot + vertexSize, 0, static_cast<size_t>(n));
    }

    // The old vertexSize is the offset of the new attribute, so this must come before vertexSize
    // is updated.
    formats.add(AttributeFormat{type, format, size, vertexSize, index});
    delete[] vertices;
    vertices = grown;
    vertexSize = static_cast<uint32_t>(newVertexSize);
    return true;
}

// Does no range check, so i must be below nIndices. Sizes other than 2 are read as 32 bits. The
// bytes are copied because the array is not typed and may be unaligned.
uint32_t Batch::getIndex(uint32_t i) const {
    if (indexSize == 2) {
        uint16_t value;
        std::memcpy(&value, indices + 2 * size_t(i), sizeof(value));
        return value;
    }
    uint32_t value;
    std::memcpy(&value, indices + 4 * size_t(i), sizeof(value));
    return value;
}

// Copying avoids an unaligned access, and relies on vec3 being three packed floats.
static vec3 loadVec3(const unsigned char *p) {
    vec3 v;
    std::memcpy(&v, p, sizeof(v));
    return v;
}

static void storeVec3(unsigned char *p, const vec3 &v) { std::memcpy(p, &v, sizeof(v)); }

bool Batch::computeNormals() {
    // Only 16- and 32-bit index arrays can be read whole.
    if (indices == nullptr || (indexSize != 2 && indexSize != 4)) return false;

    const uint32_t layoutSize = vertexSize;  // the layout the position refers to
    // Fails when normal set 0 already exists, so stored normals are never overwritten.
    if (!addAttribute(ATTRIB_NORMAL, ATTRIB_FLOAT, 3, 0)) return false;
    if (primitiveType != PRIM_TRIANGLES) return false;
    unsigned int at;
    if (!findAttribute(ATTRIB_VERTEX, 0, &at)) return false;

    const AttributeFormat position = formats[at];
    const unsigned int componentBytes = formatSize(position.format);
    // Components the position does not have (or that would lie past the
    // vertex) read as 0, so a 2D position gets z = 0.
    unsigned int components = position.size < 3 ? position.size : 3;
    // Checked against the old stride, since the new one would let a position that is too long read
    // into the normal just added. With a stride of 20, an offset of 12 and three floats, 24
    // exceeds 20, so two components remain.
    while (components > 0 && uint64_t(position.offset) + uint64_t(components) * componentBytes > layoutSize) {
        components--;
    }
    // The normal was appended last, so it fills the final 12 bytes: offset 32 in a 44-byte vertex.
    const size_t normalOffset = vertexSize - 3 * sizeof(float);

    auto positionOf = [&](uint32_t vertex) {
        const unsigned char *data = vertices + size_t(vertex) * vertexSize + position.offset;
        float c[3] = {0.0f, 0.0f, 0.0f};
        for (unsigned int k = 0; k < components; k++) c[k] = readComponent(data, k, position.format);
        return vec3(c[0], c[1], c[2]);
    };

    // Leftover indices are ignored: 8 indices make 2 triangles.
    const uint32_t nTriangles = nIndices / 3;
    for (uint32_t t = 0; t < nTriangles; t++) {
        const uint32_t i0 = getIndex(3 * t), i1 = getIndex(3 * t + 1), i2 = getIndex(3 * t + 2);
        // A triangle that names a vertex the batch does not have is skipped.
        if (i0 >= nVertices || i1 >= nVertices || i2 >= nVertices) continue;
        const vec3 p0 = positionOf(i0);
        // The cross product's length is twice the triangle's area, which gives the weighting, and
        // the index order sets its direction. Corners (0,0,0), (2,0,0) and (0,2,0) give (0,0,4).
        const vec3 n = cross(positionOf(i1) - p0, positionOf(i2) - p0);
        for (uint32_t vertex : {i0, i1, i2}) {
            unsigned char *normal = vertices + size_t(vertex) * vertexSize + normalOffset;
            storeVec3(normal, loadVec3(normal) + n);
        }
    }

    // A vertex no triangle uses (or only zero-area ones) keeps the zero
    // normal rather than becoming NaN.
    for (uint32_t i = 0; i < nVertices; i++) {
        unsigned char *normal = vertices + size_t(i) * vertexSize + normalOffset;
        const vec3 sum = loadVec3(normal);
        // Scaling waits until all triangles are summed, as doing it earlier would lose the
        // weights.
        if (sum.x != 0.0f || sum.y != 0.0f || sum.z != 0.0f) storeVec3(normal, normalize(sum));
    }
    return true;
}
