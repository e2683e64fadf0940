// Systems whose render targets are framebuffer objects only: no pbuffers.
#include "renderer/pbuffer.h"

bool hasPBuffers() { return false; }
PBuffer *createPBuffer(const PBufferRequest &, const PBuffer *) { return nullptr; }
void destroyPBuffer(PBuffer *) {}
void makePBufferCurrent(const PBuffer &) {}
void makeWindowCurrent(const PBuffer &) {}
void bindPBufferImage(const PBuffer &) {}
void releasePBufferImage(const PBuffer &) {}
