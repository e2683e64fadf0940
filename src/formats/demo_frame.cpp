/*
 * Converts camera frames to and from their 24-byte file form, one float at a time through the
 * little-endian helpers, so the bytes don't depend on the host's byte order.
 */
#include "formats/demo_frame.h"

#include "formats/little_endian.h"

void encodeDemoFrame(const DemoFrame &frame, unsigned char bytes[DEMO_FRAME_SIZE]) {
    // This order fixes the file layout and must match the offsets in decodeDemoFrame(): wx, at
    // index 3, lands at byte 12.
    const float values[6] = {frame.x, frame.y, frame.z, frame.wx, frame.wy, frame.wz};
    for (int i = 0; i < 6; i++) putFloatLE(bytes + 4 * i, values[i]);
}

DemoFrame decodeDemoFrame(const unsigned char bytes[DEMO_FRAME_SIZE]) {
    DemoFrame frame;
    frame.x = getFloatLE(bytes);
    frame.y = getFloatLE(bytes + 4);
    frame.z = getFloatLE(bytes + 8);
    frame.wx = getFloatLE(bytes + 12);
    frame.wy = getFloatLE(bytes + 16);
    frame.wz = getFloatLE(bytes + 20);
    return frame;
}

std::vector<unsigned char> encodeDemoFrames(const std::vector<DemoFrame> &frames) {
    std::vector<unsigned char> bytes(frames.size() * DEMO_FRAME_SIZE);
    // Frame 2 starts at byte 48; no frames give an empty vector.
    for (size_t i = 0; i < frames.size(); i++) encodeDemoFrame(frames[i], bytes.data() + i * DEMO_FRAME_SIZE);
    return bytes;
}
