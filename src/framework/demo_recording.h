// Demo recordings: camera flights stored as headerless files of 24-byte
// frames (formats/demo_frame.h), one per rendered frame.
//
// Rule: recordings are flushed after every frame, so a program that is killed
// leaves every whole frame it recorded readable; a frame that cannot be
// written ends the recording with a console line. Recordings and the log
// are written only into regular files, never through a symbolic link.
#pragma once

#include <cstdint>

#include "formats/demo_frame.h"

// The largest recording loadDemo accepts: 64 MiB, about 2.8 million frames
// (13 hours at 60 frames per second). A larger file is refused instead of
// being read into memory whole.
constexpr uint64_t DEMO_MAX_FILE_SIZE = uint64_t(64) << 20;
