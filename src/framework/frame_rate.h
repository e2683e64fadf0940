// The frame-rate sampler behind the on-screen counter: a ring of the last
// 15 frame rates and the median of them.
#pragma once

// Feeds 1 / frameTime into the ring, then returns the eighth smallest
// distinct positive sample (the median of 15 distinct ones), or 1e30 while
// fewer than eight distinct positive samples exist.
float getFps();

// Empties the ring (all samples 0, write index 0), as at process start.
void resetFps();
