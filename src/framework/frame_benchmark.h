// The benchmark of a recorded flight: the recording is checked first, then
// played once from its first frame to its last while a frame observer takes
// the clock at every frame's end; the frame times become statistics on
// standard output and "frame,ms" rows in a CSV file.
//
// Rule: a frame's time runs from the end of the previous frame (for the
// first, from its own start) to the end of its endFrame(), so the times add
// up to the whole run and the mean frame rate is frames / sum.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "framework/app_main.h"

// Reads a recording as the benchmark plays it. False, with the reason in
// `problem`, when it cannot be opened, holds no frame, is not a whole number
// of 24-byte frames (it was cut short) or holds a value that is not a finite
// number; otherwise `frames` is its frame count.
bool checkBenchmarkRecording(const char *fileName, unsigned int &frames, std::string &problem);

struct FrameTimeStats {
    unsigned int frames = 0;
    double meanMs = 0, medianMs = 0, p99Ms = 0, minMs = 0, maxMs = 0;
    double framesPerSecond = 0;  // frames / total seconds
};

// Statistics of frame times in milliseconds. The median of an even count is
// the mean of the middle two; the 99th percentile is the nearest rank
// (the smallest time that at least 99 % of the frames do not exceed).
FrameTimeStats computeFrameTimeStats(const std::vector<double> &ms);

// The lines printed after a run, the recording's name in the first.
std::string formatFrameTimeStats(const char *recording, const FrameTimeStats &stats);

// Whether writeFrameTimesCsv could write `fileName`: its folder takes a new
// file and nothing but a regular file (or nothing) is at the name. False,
// with the reason in `problem` (words that follow the name), otherwise.
// Nothing is left behind.
bool checkFrameTimesCsvPlace(const char *fileName, std::string &problem);

// Writes "frame,ms" and one row per frame (numbered from 0) atomically: the
// file is complete or not there. False when it cannot be written.
bool writeFrameTimesCsv(const char *fileName, const std::vector<double> &ms);

// The clock of a run: frame times from the frame observer's stamps, and
// the time from the program's start to the start and the end of its first
// frame.
class FrameTimeRecorder : public FrameObserver {
public:
    // counterFrequency: ticks per second of the stamps; startStamp: the
    // clock when the program started; expected: frames to make room for.
    FrameTimeRecorder(uint64_t counterFrequency, uint64_t startStamp, unsigned int expected);

    void frameStarted(uint64_t stamp) override;
    void frameEnded(uint64_t stamp) override;

    const std::vector<double> &frameTimesMs() const { return times; }
    // Milliseconds from startStamp to the start and to the end of the first
    // frame; -1 before.
    double startUpMs() const { return startUp; }
    double startUpToFirstStartMs() const { return startUpToFirstStart; }

private:
    double toMs(uint64_t ticks) const;

    uint64_t frequency;
    uint64_t start;
    uint64_t lastEnd = 0;
    bool started = false;
    double startUp = -1;
    double startUpToFirstStart = -1;
    std::vector<double> times;
};
