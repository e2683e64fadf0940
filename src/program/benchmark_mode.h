// The program's --benchmark mode: one pass through a recording with the
// swap interval at 0, then the frame-time statistics on standard output and
// the frame times in RECORDING.csv.
#pragma once

#include <cstdint>

// Checks the recording and the place of its frame-time file (`csv`; null:
// RECORDING.csv) before anything opens; false, with a message on standard
// error naming the file and what is wrong with it, when it cannot be
// benchmarked. `frames` receives its frame count.
bool checkBenchmark(const char *programName, const char *recording, unsigned int &frames, const char *csv = nullptr);

// Runs the application `app` (made, with `platform` set) through the
// recording's `frames` frames and reports. startStamp: the platform clock at
// the program's start, for the start-up time. Returns the exit code: 0 after
// a full pass with the CSV written, 1 when the application failed to start,
// the window was closed before the last frame or the CSV could not be
// written. `csv` names the frame-time file; null: RECORDING.csv.
int runBenchmark(const char *programName, const char *recording, unsigned int frames, uint64_t startStamp,
                 const char *csv = nullptr);
