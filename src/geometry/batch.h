// Batch: one interleaved vertex array with an optional index array, drawn
// with one primitive type and described by a list of vertex attributes.
//
// Rule: vertex bytes stay interleaved exactly as stored in the model file, so
// they can go to the graphics API (or a vertex buffer) without conversion. A
// batch never holds two attributes with the same (type, index) pair.
#pragma once

#include <cstdint>

#include "utilities/array.h"

// What an attribute is.
enum {
    ATTRIB_VERTEX = 0,  // position
    ATTRIB_NORMAL = 1,
    ATTRIB_TEXCOORD = 2,
    ATTRIB_COLOR = 3,
};

// Component types. Any other value has size 0 and reads as 0.
enum {
    ATTRIB_FLOAT = 0,  // 4-byte float
    ATTRIB_UBYTE = 1,  // 1-byte unsigned, read as value / 255
};

// Primitive types.
enum {
    PRIM_TRIANGLES = 0,
    PRIM_QUADS = 1,
    PRIM_TRIANGLE_STRIP = 2,
};

// One vertex attribute: 20 bytes, the same in memory and in the model file.
struct AttributeFormat {
    uint32_t type;    // ATTRIB_VERTEX ... ATTRIB_COLOR
    uint32_t format;  // ATTRIB_FLOAT or ATTRIB_UBYTE
    uint32_t size;    // number of components
    uint32_t offset;  // byte offset inside one vertex
    uint32_t index;   // set number (for texture coordinates: the texture unit)
};
static_assert(sizeof(AttributeFormat) == 20, "AttributeFormat is five packed 32-bit fields");

// Bytes of one component of the given format: 4, 1, or 0 for unknown formats.
unsigned int formatSize(uint32_t format);

// Component number `component` of the attribute whose bytes start at data.
float readComponent(const void *data, unsigned int component, uint32_t format);

// Bytes an attribute reaches into a vertex: offset + size * formatSize. The
// attribute fits a vertex of vertexSize bytes when this is at most vertexSize.
uint64_t attributeEnd(const AttributeFormat &format);

class Batch {
public:
    Batch() = default;
    virtual ~Batch();

    Batch(const Batch &) = delete;
    Batch &operator=(const Batch &) = delete;

    // True if an attribute (type, index) exists; its position in formats is
    // stored in *position when asked for.
    bool findAttribute(uint32_t type, uint32_t index, unsigned int *position = nullptr) const;

    // Appends an attribute at the end of every vertex, zero-filled. False
    // (nothing changed) when (type, index) exists or the grown vertices
    // cannot be allocated.
    bool addAttribute(uint32_t type, uint32_t format, uint32_t size, uint32_t index);

    // Adds a float normal (index 0) to every vertex: the normalised sum of the
    // unnormalised face normals of the triangles that use it, so larger
    // triangles weigh more. Needs indexed triangles with a position attribute.
    bool computeNormals();

    // The index at position i of the index array (16 or 32 bits by indexSize).
    uint32_t getIndex(uint32_t i) const;

    unsigned char *vertices = nullptr;  // nVertices * vertexSize bytes
    unsigned char *indices = nullptr;   // nIndices * indexSize bytes; null when nIndices is 0
    uint32_t nVertices = 0;
    uint32_t nIndices = 0;   // 0: draw the vertices in order
    uint32_t vertexSize = 0; // bytes per vertex (the stride)
    uint32_t indexSize = 0;  // 2 or 4
    Array<AttributeFormat> formats;
    uint32_t primitiveType = PRIM_TRIANGLES;
};
