// The frame record of demo recordings (".dem"): camera flights stored as
// headerless files of 24-byte frames, one per rendered frame. The framework
// records and plays them; the asset builder writes the flythrough.
//
// Rule: a file is six little-endian 32-bit floats per frame (position x, y,
// z, then the angles wx, wy, wz); a trailing partial frame is ignored.
#pragma once

#include <cstdint>
#include <vector>

struct DemoFrame {
    float x, y, z;
    float wx, wy, wz;
};

static_assert(sizeof(DemoFrame) == 24, "a demo frame is six packed floats");

constexpr unsigned int DEMO_FRAME_SIZE = 24;

// The file's bytes of one frame, and back.
void encodeDemoFrame(const DemoFrame &frame, unsigned char bytes[DEMO_FRAME_SIZE]);
DemoFrame decodeDemoFrame(const unsigned char bytes[DEMO_FRAME_SIZE]);
// The bytes of a whole recording of `frames`.
std::vector<unsigned char> encodeDemoFrames(const std::vector<DemoFrame> &frames);
