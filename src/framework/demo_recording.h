// Demo recordings: camera flights stored as headerless files of 24-byte
// frames, one per rendered frame.
//
// Rule: a file is six little-endian 32-bit floats per frame (position x, y,
// z, then the angles wx, wy, wz); a trailing partial frame is ignored.
// Recordings are flushed after every frame, so a program that is killed
// leaves every whole frame it recorded readable; a frame that cannot be
// written ends the recording with a console line. Recordings and the log
// are written only into regular files, never through a symbolic link.
#pragma once

#include <cstdint>
#include <string>

struct DemoFrame {
    float x, y, z;
    float wx, wy, wz;
};

static_assert(sizeof(DemoFrame) == 24, "a demo frame is six packed floats");

constexpr unsigned int DEMO_FRAME_SIZE = 24;

// The largest recording loadDemo accepts: 64 MiB, about 2.8 million frames
// (13 hours at 60 frames per second). A larger file is refused instead of
// being read into memory whole.
constexpr uint64_t DEMO_MAX_FILE_SIZE = uint64_t(64) << 20;

// The file's bytes of one frame, and back.
void encodeDemoFrame(const DemoFrame &frame, unsigned char bytes[DEMO_FRAME_SIZE]);
DemoFrame decodeDemoFrame(const unsigned char bytes[DEMO_FRAME_SIZE]);

// Reads a recording whole into a new malloc'd array of `count` frames (the
// caller frees it). False, with the reason in `problem` as words that follow
// "the recording", when it cannot be opened, is not a regular file (a FIFO
// is refused at once, not waited on), holds no whole frame, is larger than
// DEMO_MAX_FILE_SIZE, holds a value that is not a finite number (a camera
// there draws nothing), or, with `wholeFramesOnly`, ends in a partial frame;
// otherwise a trailing partial frame is ignored.
bool readDemoFile(const char *fileName, bool wholeFramesOnly, DemoFrame *&frames, unsigned int &count,
                  std::string &problem);
