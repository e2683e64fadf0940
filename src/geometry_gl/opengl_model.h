// OpenGLModel: a Model whose batches are OpenGLBatch objects, put into
// vertex buffers and drawn together.
#pragma once

#include "geometry/model.h"
#include "geometry_gl/opengl_batch.h"

class OpenGLModel : public Model {
public:
    // A new OpenGLBatch.
    Batch *createBatch() override;

    // createBuffers on every batch in order; true when all of them succeed.
    bool createBuffers();
    // deleteBuffers on every batch in order.
    bool deleteBuffers();
    // draw on every batch in order.
    void draw();

    // Batch i as an OpenGLBatch, or null if it was added as another kind.
    OpenGLBatch *getBatch(unsigned int i) const { return dynamic_cast<OpenGLBatch *>(batches[i]); }
};
