/*
 * Draws a batch with OpenGL's fixed-function client arrays, either straight from the batch's own
 * memory or from buffer objects filled earlier by createBuffers. draw first refuses batches that
 * would make the driver read outside the vertex data, then points and enables one array per
 * attribute, issues the draw call, and disables and unbinds what it used. createBuffers records
 * the uploaded size and the result of the index check, and draw relies on both, so vertices or
 * indices changed after the upload do not show until buffers are made again.
 */
#include "geometry_gl/opengl_batch.h"

namespace {

// Zero stands for a format with no OpenGL counterpart here; acceptedByClientArrays relies on that
// to refuse colours.
GLenum componentType(uint32_t format) {
    switch (format) {
        case ATTRIB_FLOAT: return GL_FLOAT;
        case ATTRIB_UBYTE: return GL_UNSIGNED_BYTE;
        default: return 0;
    }
}

GLenum clientArray(uint32_t type) {
    switch (type) {
        case ATTRIB_VERTEX: return GL_VERTEX_ARRAY;
        case ATTRIB_NORMAL: return GL_NORMAL_ARRAY;
        case ATTRIB_TEXCOORD: return GL_TEXTURE_COORD_ARRAY;
        case ATTRIB_COLOR: return GL_COLOR_ARRAY;
        default: return 0;
    }
}

GLenum primitive(uint32_t primitiveType) {
    switch (primitiveType) {
        case PRIM_TRIANGLES: return GL_TRIANGLES;
        case PRIM_QUADS: return GL_QUADS;
        case PRIM_TRIANGLE_STRIP: return GL_TRIANGLE_STRIP;
        default: return 0;
    }
}

// Whether the client array calls accept the attribute. A refused pointer
// call leaves the array's previous pointer in place, which may be another
// batch's (or freed) memory, so such a batch must not be drawn.
bool acceptedByClientArrays(const AttributeFormat &f) {
    switch (f.type) {
        // The size ranges are those the pointer calls take: a position of one component, for
        // example, would be refused by glVertexPointer. Normals have no range because
        // glNormalPointer takes no size.
        case ATTRIB_VERTEX: return f.format == ATTRIB_FLOAT && f.size >= 2 && f.size <= 4;
        case ATTRIB_NORMAL: return f.format == ATTRIB_FLOAT;
        case ATTRIB_TEXCOORD: return f.format == ATTRIB_FLOAT && f.size >= 1 && f.size <= 4;
        case ATTRIB_COLOR: return f.size >= 3 && f.size <= 4 && componentType(f.format) != 0;
        default: return false;
    }
}

// Whether every attribute lies inside the vertex as the driver reads it
// (normals always have three components).
bool attributesFit(const Batch &batch) {
    for (unsigned int i = 0; i < batch.formats.getCount(); i++) {
        // A copy, so that forcing the size to 3 leaves the batch unchanged. A float normal of size
        // 1 at offset 24 in a 32-byte vertex would seem to end at 28, but the driver reads up to
        // 36, so the batch is refused.
        AttributeFormat f = batch.formats[i];
        if (!acceptedByClientArrays(f)) return false;
        if (f.type == ATTRIB_NORMAL) f.size = 3;
        if (attributeEnd(f) > batch.vertexSize) return false;
    }
    return batch.nVertices == 0 || batch.vertices != nullptr;
}

// Scans the whole index list. With 4 vertices the indices 0 to 3 pass and 4 fails, since it would
// fetch a vertex past the end.
bool indicesInRange(const Batch &batch) {
    if (batch.nIndices == 0) return true;
    if (batch.indices == nullptr || (batch.indexSize != 2 && batch.indexSize != 4)) return false;
    for (uint32_t i = 0; i < batch.nIndices; i++) {
        if (batch.getIndex(i) >= batch.nVertices) return false;
    }
    return true;
}

}  // namespace

bool OpenGLBatch::createBuffers() {
    if (!GL_ARB_vertex_buffer_object) return true;

    glGenBuffersARB(1, &vertexBuffer);
    glBindBufferARB(GL_ARRAY_BUFFER_ARB, vertexBuffer);
    glBufferDataARB(GL_ARRAY_BUFFER_ARB, GLsizeiptrARB(uint64_t(vertexSize) * nVertices), vertices, GL_STATIC_DRAW_ARB);
    // While a buffer stays bound, OpenGL takes array pointers for offsets into it, so a later draw
    // from client memory would go wrong.
    glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
    // If 100 vertices of 32 bytes were uploaded, this is 3200; should the batch grow to 101, draw
    // computes 3232 and draws nothing rather than read past the buffer.
    bufferedVertexBytes = uint64_t(vertexSize) * nVertices;

    if (nIndices > 0) {
        glGenBuffersARB(1, &indexBuffer);
        glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, indexBuffer);
        glBufferDataARB(GL_ELEMENT_ARRAY_BUFFER_ARB, GLsizeiptrARB(uint64_t(indexSize) * nIndices), indices,
                        GL_STATIC_DRAW_ARB);
        glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
    }
    bufferedIndicesInRange = indicesInRange(*this);
    return true;
}

bool OpenGLBatch::deleteBuffers() {
    if (!GL_ARB_vertex_buffer_object) return true;
    if (vertexBuffer != 0) glDeleteBuffersARB(1, &vertexBuffer);
    if (indexBuffer != 0) glDeleteBuffersARB(1, &indexBuffer);
    // A stale name would make the next draw take buffer offsets for client
    // pointers.
    vertexBuffer = 0;
    indexBuffer = 0;
    return true;
}

void OpenGLBatch::draw() {
    if (!attributesFit(*this)) return;
    if (vertexBuffer != 0 && bufferedVertexBytes != uint64_t(vertexSize) * nVertices) return;
    // Buffered indices were checked at upload, which saves a scan per draw; indices in client
    // memory may have changed since, so they are scanned each time.
    if (nIndices > 0 && !(indexBuffer != 0 ? bufferedIndicesInRange : indicesInRange(*this))) return;

    const bool fromBuffer = GL_ARB_vertex_buffer_object && vertexBuffer != 0;
    if (fromBuffer) glBindBufferARB(GL_ARRAY_BUFFER_ARB, vertexBuffer);

    const unsigned int count = formats.getCount();
    for (unsigned int i = 0; i < count; i++) {
        const AttributeFormat &f = formats[i];
        // With the buffer bound, the pointer argument is a byte offset: an offset of 12 is passed
        // as the address 12, not as vertices + 12.
        const GLvoid *pointer = fromBuffer ? reinterpret_cast<const GLvoid *>(uintptr_t(f.offset))
                                           : static_cast<const GLvoid *>(vertices + f.offset);
        const GLsizei stride = GLsizei(vertexSize);
        const GLenum type = componentType(f.format);
        switch (f.type) {
            case ATTRIB_VERTEX: glVertexPointer(GLint(f.size), type, stride, pointer); break;
            case ATTRIB_NORMAL: glNormalPointer(type, stride, pointer); break;
            case ATTRIB_TEXCOORD:
                // Without multitexture there is only unit 0.
                if (GL_ARB_multitexture) {
                    // The texture coordinate pointer and its enable flag both belong to the
                    // selected client unit, so this comes before glTexCoordPointer and
                    // glEnableClientState.
                    glClientActiveTextureARB(GL_TEXTURE0_ARB + f.index);
                } else if (f.index != 0) {
                    // Continues the attribute loop, so the enable call after the switch is passed
                    // over too.
                    continue;
                }
                glTexCoordPointer(GLint(f.size), type, stride, pointer);
                break;
            case ATTRIB_COLOR: glColorPointer(GLint(f.size), type, stride, pointer); break;
        }
        glEnableClientState(clientArray(f.type));
    }

    if (nIndices > 0) {
        if (indexBuffer != 0) glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, indexBuffer);
        glDrawElements(primitive(primitiveType), GLsizei(nIndices), indexSize == 2 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT,
                       indexBuffer != 0 ? nullptr : indices);
        if (indexBuffer != 0) glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
    } else {
        glDrawArrays(primitive(primitiveType), 0, GLsizei(nVertices));
    }

    // Makes the same unit choices as the setup loop, so that exactly the arrays enabled there are
    // switched off and none is left pointing at this batch's memory for the next draw.
    for (unsigned int i = 0; i < count; i++) {
        const AttributeFormat &f = formats[i];
        if (f.type == ATTRIB_TEXCOORD) {
            if (GL_ARB_multitexture) {
                glClientActiveTextureARB(GL_TEXTURE0_ARB + f.index);
            } else if (f.index != 0) {
                continue;
            }
        }
        glDisableClientState(clientArray(f.type));
    }

    if (fromBuffer) glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
}
