#include "framework/frame_benchmark.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

#include "framework/demo_recording.h"
#include "image/atomic_file.h"

bool checkBenchmarkRecording(const char *fileName, unsigned int &frames, std::string &problem) {
    frames = 0;
    // Through the file service: any name on every system, and a FIFO or a
    // folder is refused without waiting.
    std::FILE *file = files::openForReading(fileName);
    if (file == nullptr) {
        problem = errno == EINVAL || errno == EISDIR ? "is not a regular file"
                                                     : std::string("cannot be opened (") + std::strerror(errno) + ")";
        return false;
    }
    struct stat info;
    if (fstat(fileno(file), &info) != 0 || !S_ISREG(info.st_mode)) {
        std::fclose(file);
        problem = "is not a regular file";
        return false;
    }
    const uint64_t size = uint64_t(info.st_size);
    bool ok = true;
    if (size == 0) {
        problem = "is empty: it holds no frame";
        ok = false;
    } else if (size > DEMO_MAX_FILE_SIZE) {
        problem = "is larger than a recording can be (" + std::to_string(DEMO_MAX_FILE_SIZE >> 20) + " MiB)";
        ok = false;
    } else if (size % DEMO_FRAME_SIZE != 0) {
        problem = "is damaged: its " + std::to_string(size) + " bytes are not a whole number of " +
                  std::to_string(DEMO_FRAME_SIZE) + "-byte frames (it was cut short?)";
        ok = false;
    }
    const uint64_t count = size / DEMO_FRAME_SIZE;
    unsigned char bytes[DEMO_FRAME_SIZE];
    for (uint64_t i = 0; ok && i < count; i++) {
        if (std::fread(bytes, DEMO_FRAME_SIZE, 1, file) != 1) {
            problem = "cannot be read whole (frame " + std::to_string(i) + ")";
            ok = false;
            break;
        }
        const DemoFrame f = decodeDemoFrame(bytes);
        const float values[6] = {f.x, f.y, f.z, f.wx, f.wy, f.wz};
        for (float v : values) {
            if (!std::isfinite(v)) {
                problem = "is damaged: frame " + std::to_string(i) + " holds a value that is not a finite number";
                ok = false;
                break;
            }
        }
    }
    std::fclose(file);
    if (ok) frames = static_cast<unsigned int>(count);
    return ok;
}

FrameTimeStats computeFrameTimeStats(const std::vector<double> &ms) {
    FrameTimeStats stats;
    if (ms.empty()) return stats;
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

bool writeFrameTimesCsv(const char *fileName, const std::vector<double> &ms) {
    AtomicFile out;
    if (out.open(fileName) == nullptr) return false;
    out.write("frame,ms\n", 9);
    char row[64];
    for (size_t i = 0; i < ms.size(); i++) {
        const int n = std::snprintf(row, sizeof(row), "%zu,%.4f\n", i, ms[i]);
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

double FrameTimeRecorder::toMs(uint64_t ticks) const { return double(ticks) * 1000.0 / double(frequency); }

void FrameTimeRecorder::frameStarted(uint64_t stamp) {
    if (!started) {
        started = true;
        lastEnd = stamp;
        startUpToFirstStart = toMs(stamp - start);
    }
}

void FrameTimeRecorder::frameEnded(uint64_t stamp) {
    if (!started) frameStarted(stamp);
    times.push_back(toMs(stamp - lastEnd));
    lastEnd = stamp;
    if (startUp < 0) startUp = toMs(stamp - start);
}
