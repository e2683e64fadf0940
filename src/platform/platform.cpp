/*
 * Defines the process-wide platform pointer, null until set, and the multisampling fallback: 8
 * samples become 4, 2, then none.
 */
#include "platform/platform.h"

Platform *platform = nullptr;

bool stepSamplesDown(GLAttributes &attributes) {
    if (attributes.samples <= 0 && attributes.sampleBuffers <= 0) return false;
    attributes.samples /= 2;
    if (attributes.samples < 2) {
        attributes.samples = 0;
        attributes.sampleBuffers = 0;
    }
    return true;
}
