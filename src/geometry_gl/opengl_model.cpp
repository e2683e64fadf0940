/*
 * Forwards buffer creation, deletion and drawing to the model's batches in index order, skipping
 * those getBatch cannot cast to OpenGLBatch.
 */
#include "geometry_gl/opengl_model.h"

Batch *OpenGLModel::createBatch() { return new OpenGLBatch(); }

bool OpenGLModel::createBuffers() {
    bool result = true;
    for (unsigned int i = 0; i < batches.getCount(); i++) {
        // &= does not short-circuit, so one failing batch does not stop the later ones.
        if (OpenGLBatch *batch = getBatch(i)) result &= batch->createBuffers();
    }
    return result;
}

bool OpenGLModel::deleteBuffers() {
    bool result = true;
    for (unsigned int i = 0; i < batches.getCount(); i++) {
        if (OpenGLBatch *batch = getBatch(i)) result &= batch->deleteBuffers();
    }
    return result;
}

void OpenGLModel::draw() {
    for (unsigned int i = 0; i < batches.getCount(); i++) {
        if (OpenGLBatch *batch = getBatch(i)) batch->draw();
    }
}
