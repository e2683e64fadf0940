#include "program/benchmark_mode.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "framework/app_main.h"
#include "framework/app_state.h"
#include "framework/base_app.h"
#include "framework/frame_benchmark.h"
#include "platform/platform.h"

namespace {

// The recorder, and vsync off before the first frame is drawn: the context
// exists by then, and the pass must measure the frames, not the display.
class BenchmarkClock : public FrameTimeRecorder {
public:
    using FrameTimeRecorder::FrameTimeRecorder;
    void frameStarted(uint64_t stamp) override {
        if (!swapIntervalSet) {
            swapIntervalSet = true;
            vsyncOff = platform->setSwapInterval(0);
        }
        FrameTimeRecorder::frameStarted(stamp);
    }
    bool swapIntervalSet = false;
    bool vsyncOff = false;
};

}  // namespace

bool checkBenchmark(const char *programName, const char *recording, unsigned int &frames, const char *csvName) {
    std::string problem;
    if (!checkBenchmarkRecording(recording, frames, problem)) {
        std::fprintf(stderr, "%s: cannot benchmark '%s': the recording %s\n", programName, recording,
                     problem.c_str());
        return false;
    }
    // The frame times' place is checked before the run, not found unwritable
    // after it.
    const std::string csv = csvName != nullptr ? std::string(csvName) : std::string(recording) + ".csv";
    if (!checkFrameTimesCsvPlace(csv.c_str(), problem)) {
        std::fprintf(stderr, "%s: cannot benchmark '%s': '%s' %s\n", programName, recording, csv.c_str(),
                     problem.c_str());
        frames = 0;
        return false;
    }
    return true;
}

int runBenchmark(const char *programName, const char *recording, unsigned int frames, uint64_t startStamp,
                 const char *csvName) {
    if (!app->startPlayback(recording)) {
        std::fprintf(stderr, "%s: Error playing demo '%s': the recording %s\n", programName, recording,
                     app->demoProblem.c_str());
        delete app;
        app = nullptr;
        return 1;
    }
    // The playback writes its "demo.log" as ever (one beginning, a time a
    // frame); the benchmark's own times go to the CSV.
    BenchmarkClock clock(platform->getCounterFrequency(), startStamp, frames);
    frameObserver = &clock;
    frameLimit = frames;
    const int code = appMain();
    frameObserver = nullptr;
    if (code != 0) return code;

    const std::vector<double> &times = clock.frameTimesMs();
    if (times.size() != frames) {
        std::fprintf(stderr, "%s: the benchmark stopped after %zu of %u frames\n", programName, times.size(), frames);
        return 1;
    }
    const FrameTimeStats stats = computeFrameTimeStats(times);
    std::fputs(formatFrameTimeStats(recording, stats).c_str(), stdout);
    std::printf("window: %dx%d, vsync %s\n", width, height, clock.vsyncOff ? "off" : "not switchable (as the driver has it)");
    std::printf("start-up: %.1f ms to the end of the first frame (%.1f ms to its start)\n", clock.startUpMs(),
                clock.startUpToFirstStartMs());
    const std::string csv = csvName != nullptr ? std::string(csvName) : std::string(recording) + ".csv";
    if (!writeFrameTimesCsv(csv.c_str(), times)) {
        std::fprintf(stderr, "%s: cannot write '%s' (%s)\n", programName, csv.c_str(), std::strerror(errno));
        return 1;
    }
    std::printf("frame times: %s\n", csv.c_str());
    std::fflush(stdout);
    return 0;
}
