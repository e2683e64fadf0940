// A thin recording of the GL calls the renderer makes for its states:
// while recording is on, each call is written to a list as text (its name
// and arguments, enumerants by name) and then passed on to the driver.
// The GL 1.1 functions are interposed by name (gl_call_log.cpp defines them
// for this test program); the extension entry points are swapped for
// recording ones by startRecording() and put back by stopRecording().
#pragma once

#include <string>
#include <vector>

namespace glcalls {

void startRecording();
std::vector<std::string> stopRecording();

}  // namespace glcalls
