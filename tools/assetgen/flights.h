// The two flights through the room: the saucer's key-frame loop (read by the
// program as a path of one key per second) and the camera's flythrough (a
// demo recording of one camera frame per rendered frame, for playback and
// the benchmark).
#pragma once

#include <string>
#include <vector>

#include "formats/demo_frame.h"
#include "utilities/vector_math.h"

// The saucer's keys, one per second, a closed loop.
std::vector<vec3> saucerKeys();

// The saucer's position at time t as the program evaluates its path: the
// cubic through the two keys around t shaped by their outer neighbours,
// indices wrapping round the loop.
vec3 saucerPosition(const std::vector<vec3> &keys, float t);

// The flythrough's rendered frames per second and length in seconds.
constexpr int FLYTHROUGH_RATE = 60;
constexpr int FLYTHROUGH_SECONDS = 30;

// The flythrough: a smooth closed curve through waypoints in the open
// space, flown at an even speed, the camera facing where it goes; it starts
// and ends at the camera's start position.
std::vector<DemoFrame> flythroughFrames();

// The camera's forward direction for the angles of a frame (x and y; the
// flight never rolls).
vec3 cameraForward(float wx, float wy);

// Writes <out>/Demo/ufoPath.pth and <out>/Demo/flythrough.dem. False, with
// the reason in `error`, when a file cannot be written.
bool writeFlights(const std::string &out, std::string &error);
