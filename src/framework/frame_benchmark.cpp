/*
 * Supports a benchmark run from start to finish: it checks the recording and the output place
 * beforehand, turns clock stamps into frame times during the run, and reduces those times to
 * statistics and a CSV file afterwards. FrameTimeRecorder gathers the times in playing order; the
 * statistics and the CSV writer both take that vector and leave it unchanged.
 */
#include "framework/frame_benchmark.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "framework/demo_recording.h"
#include "utilities/file_system.h"

bool checkBenchmarkRecording(const char *fileName, unsigned int &frames, std::string &problem) {
    DemoFrame *read = nullptr;
    const bool ok = readDemoFile(fileName, true, read, frames, problem);
    // The frames are read just for the check. After a failed read the pointer may still be null,
    // which free accepts.
    std::free(read);
    return ok;
}

FrameTimeStats computeFrameTimeStats(const std::vector<double> &ms) {
    FrameTimeStats stats;
    if (ms.empty()) return stats;
    // Sorts a copy, since the caller's vector is in frame order and the CSV rows depend on that
    // order.
    std::vector<double> sorted(ms);
    std::sort(sorted.begin(), sorted.end());
    const size_t n = sorted.size();
    double sum = 0;
    for (double t : sorted) sum += t;
    stats.frames = static_cast<unsigned int>(n);
    stats.meanMs = sum / double(n);
    stats.medianMs = n % 2 == 1 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
    // Nearest rank: ceil(0.99 n), counted from 1; in integers, so that 100
    // frames give rank 99 exactly.
    const size_t rank = (99 * n + 99) / 100;
    // The rank counts from 1, the array from 0. For 150 frames the rank is (14850 + 99) / 100 =
    // 149, so index 148 is read; a single frame gives rank 1, index 0.
    stats.p99Ms = sorted[rank - 1];
    stats.minMs = sorted.front();
    stats.maxMs = sorted.back();
    stats.framesPerSecond = sum > 0 ? double(n) * 1000.0 / sum : 0;
    return stats;
}

std::string formatFrameTimeStats(const char *recording, const FrameTimeStats &s) {
    char text[512];
    std::snprintf(text, sizeof(text),
                  "benchmark %s\n"
                  "frames: %u\n"
                  "mean: %.3f ms\n"
                  "median: %.3f ms\n"
                  "p99: %.3f ms\n"
                  "min: %.3f ms\n"
                  "max: %.3f ms\n"
                  "mean fps: %.2f\n",
                  recording, s.frames, s.meanMs, s.medianMs, s.p99Ms, s.minMs, s.maxMs, s.framesPerSecond);
    return text;
}

bool checkFrameTimesCsvPlace(const char *fileName, std::string &problem) {
    // A folder at the name would refuse the rename at the end.
    if (std::FILE *existing = files::openForReading(fileName)) {
        std::fclose(existing);
    } else if (errno == EISDIR) {
        problem = "is a folder";
        return false;
    }
    // Opening for writing and then abandoning tests the folder without putting a file at the name.
    AtomicFile probe;
    if (probe.open(fileName) == nullptr) {
        problem = "cannot be written (" + files::describeError(probe.error()) + ")";
        return false;
    }
    probe.abandon();
    return true;
}

bool writeFrameTimesCsv(const char *fileName, const std::vector<double> &ms) {
    AtomicFile out;
    if (out.open(fileName) == nullptr) return false;
    out.write("frame,ms\n", 9);
    char row[64];
    for (size_t i = 0; i < ms.size(); i++) {
        const int n = std::snprintf(row, sizeof(row), "%zu,%.4f\n", i, ms[i]);
        // A length of 64 or more means the row was cut off. That and a failed write both abandon
        // the file, so no partial CSV takes the name.
        if (n <= 0 || size_t(n) >= sizeof(row) || !out.write(row, size_t(n))) {
            out.abandon();
            return false;
        }
    }
    return out.commit();
}

FrameTimeRecorder::FrameTimeRecorder(uint64_t counterFrequency, uint64_t startStamp, unsigned int expected)
    : frequency(counterFrequency == 0 ? 1 : counterFrequency), start(startStamp) {
    // Room for every frame up front: the run itself allocates nothing.
    times.reserve(expected);
}

// Converted to double before multiplying, so a large tick count cannot overflow. At 10000000 ticks
// per second, 166667 ticks are 16.6667 ms.
double FrameTimeRecorder::toMs(uint64_t ticks) const { return double(ticks) * 1000.0 / double(frequency); }

void FrameTimeRecorder::frameStarted(uint64_t stamp) {
    // Only the first start counts; later frames are measured from the previous end, so time
    // between frames is included.
    if (!started) {
        started = true;
        lastEnd = stamp;
        startUpToFirstStart = toMs(stamp - start);
    }
}

void FrameTimeRecorder::frameEnded(uint64_t stamp) {
    // An end without any start serves as its own start, which makes that first time 0.
    if (!started) frameStarted(stamp);
    times.push_back(toMs(stamp - lastEnd));
    lastEnd = stamp;
    if (startUp < 0) startUp = toMs(stamp - start);
}
