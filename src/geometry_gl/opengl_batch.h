// OpenGLBatch: a Batch drawn through the fixed-function client arrays, one
// array per attribute and one draw call, from vertex buffer objects when the
// driver offers GL_ARB_vertex_buffer_object and from client memory otherwise.
//
// Rule: buffers belong to one context. createBuffers once the batch's data is
// final and after each context creation; deleteBuffers before the context
// goes. A batch draws correctly with and without buffers.
#pragma once

#include "gl/gl_extensions.h"

#include "geometry/batch.h"

class OpenGLBatch : public Batch {
public:
    OpenGLBatch() = default;
    // Leaves the buffers alone: deleteBuffers does that, while the context lives.
    ~OpenGLBatch() override = default;

    // Puts the vertices (and indices, if any) into static buffers; the client
    // copies stay. Does nothing without the extension. Always true.
    bool createBuffers();
    // Deletes the buffers and forgets their names, so that a later draw reads
    // client memory. Does nothing without the extension. Always true.
    bool deleteBuffers();
    // One draw call. A batch the driver could not draw safely (an attribute
    // of a kind the client arrays do not take or reaching past the vertex, an
    // index past the vertices) is not drawn at all.
    void draw();

    GLuint vertexBuffer = 0;  // holds vertices; 0 when none
    GLuint indexBuffer = 0;   // holds indices; 0 when none

private:
    // What createBuffers put into the buffers, for draws from them.
    uint64_t bufferedVertexBytes = 0;
    bool bufferedIndicesInRange = false;
};
