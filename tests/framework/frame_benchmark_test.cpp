// The benchmark of a recorded flight: which recordings it refuses, the
// statistics of the frame times, the CSV file and the clock that takes a
// time from every frame of the main loop.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "framework/demo_recording.h"
#include "framework/frame_benchmark.h"
#include "support/scratch_dir.h"
#include "test_app.h"

namespace {

std::string framesOf(const std::vector<DemoFrame> &frames) {
    std::string bytes;
    for (const DemoFrame &f : frames) {
        unsigned char raw[DEMO_FRAME_SIZE];
        encodeDemoFrame(f, raw);
        bytes.append(reinterpret_cast<const char *>(raw), DEMO_FRAME_SIZE);
    }
    return bytes;
}

void writeFile(const std::string &name, const std::string &bytes) {
    std::ofstream(name, std::ios::binary) << bytes;
}

std::string readFile(const std::string &name) {
    std::ifstream in(name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

const float infinity = std::numeric_limits<float>::infinity();
const float notANumber = std::numeric_limits<float>::quiet_NaN();

}  // namespace

class BenchmarkRecordingTest : public ScratchDirTest {};

TEST_F(BenchmarkRecordingTest, WholeFiniteFramesAreAcceptedEverythingElseIsNamed) {
    const DemoFrame good = {1, 2, 3, 0.1f, 0.2f, 0.3f};
    struct Case {
        const char *what;
        std::string bytes;
        bool ok;
        unsigned int frames;
        const char *problem;  // part of the reason
    } cases[] = {
        {"one frame", framesOf({good}), true, 1, ""},
        {"three frames", framesOf({good, good, good}), true, 3, ""},
        {"empty", "", false, 0, "holds no frame"},
        {"shorter than a frame", std::string(23, 'x'), false, 0, "holds no whole frame"},
        {"a frame cut short", framesOf({good, good}) + "xy", false, 0, "not a whole number"},
        {"NaN angle", framesOf({good, {1, 2, 3, notANumber, 0, 0}}), false, 0, "frame 1"},
        {"infinite position", framesOf({{infinity, 0, 0, 0, 0, 0}, good}), false, 0, "frame 0"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(path("r.dem"), c.bytes);
        unsigned int frames = 99;
        std::string problem;
        EXPECT_EQ(checkBenchmarkRecording(path("r.dem").c_str(), frames, problem), c.ok);
        EXPECT_EQ(frames, c.frames);
        EXPECT_NE(problem.find(c.problem), std::string::npos) << problem;
    }
}

TEST_F(BenchmarkRecordingTest, MissingFileOrFolderIsRefused) {
    for (const std::string &name : {path("none.dem"), dir}) {
        unsigned int frames = 99;
        std::string problem;
        EXPECT_FALSE(checkBenchmarkRecording(name.c_str(), frames, problem)) << name;
        EXPECT_EQ(frames, 0u);
        EXPECT_FALSE(problem.empty());
    }
}

// The CSV's place is checked before a run: a folder at its name or a
// folder that is not there fails, with the reason; a file there or nothing
// passes; the check leaves nothing behind and changes no file.
TEST_F(BenchmarkRecordingTest, TheCsvPlaceIsCheckedBeforeTheRun) {
    ASSERT_TRUE(std::filesystem::create_directory(path("folder.dem.csv")));
    writeFile(path("old.dem.csv"), "frame,ms\n0,1.0000\n");
    const struct {
        std::string name;
        bool ok;
        const char *problem;
    } cases[] = {
        {path("new.dem.csv"), true, ""},
        {path("old.dem.csv"), true, ""},
        {path("folder.dem.csv"), false, "is a folder"},
        {path("missing/x.dem.csv"), false, "cannot be written ("},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::string problem;
        EXPECT_EQ(checkFrameTimesCsvPlace(c.name.c_str(), problem), c.ok);
        EXPECT_NE(problem.find(c.problem), std::string::npos) << problem;
    }
    std::vector<std::string> left = entries();
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"folder.dem.csv", "old.dem.csv"}));
    EXPECT_EQ(readFile(path("old.dem.csv")), "frame,ms\n0,1.0000\n");
}

TEST(FrameTimeStats, MedianPercentileAndRate) {
    struct Case {
        const char *what;
        std::vector<double> ms;
        double mean, median, p99, min, max, fps;
    } cases[] = {
        {"one frame", {4}, 4, 4, 4, 4, 4, 250},
        {"odd count, unsorted", {30, 10, 20}, 20, 20, 30, 10, 30, 50},
        {"even count: mean of the middle two", {1, 4, 2, 3}, 2.5, 2.5, 4, 1, 4, 400},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const FrameTimeStats s = computeFrameTimeStats(c.ms);
        EXPECT_EQ(s.frames, c.ms.size());
        EXPECT_DOUBLE_EQ(s.meanMs, c.mean);
        EXPECT_DOUBLE_EQ(s.medianMs, c.median);
        EXPECT_DOUBLE_EQ(s.p99Ms, c.p99);
        EXPECT_DOUBLE_EQ(s.minMs, c.min);
        EXPECT_DOUBLE_EQ(s.maxMs, c.max);
        EXPECT_DOUBLE_EQ(s.framesPerSecond, c.fps);
    }
}

TEST(FrameTimeStats, NinetyNinthPercentileIsTheNearestRank) {
    // 1 ... n ms: rank ceil(0.99 n).
    for (unsigned int n : {100u, 101u, 200u, 1000u}) {
        std::vector<double> ms;
        for (unsigned int i = n; i >= 1; i--) ms.push_back(i);
        const double rank = std::ceil(0.99 * n - 1e-9);
        EXPECT_DOUBLE_EQ(computeFrameTimeStats(ms).p99Ms, rank) << n << " frames";
    }
}

TEST(FrameTimeStats, NoFramesGiveZeros) {
    const FrameTimeStats s = computeFrameTimeStats({});
    EXPECT_EQ(s.frames, 0u);
    EXPECT_EQ(s.framesPerSecond, 0);
}

class FrameTimesCsvTest : public ScratchDirTest {};

TEST_F(FrameTimesCsvTest, OneRowPerFrameAndNothingLeftBeside) {
    ASSERT_TRUE(writeFrameTimesCsv(path("f.dem.csv").c_str(), {16.5, 0.25, 1000}));
    EXPECT_EQ(readFile(path("f.dem.csv")), "frame,ms\n0,16.5000\n1,0.2500\n2,1000.0000\n");
    EXPECT_EQ(entries(), std::vector<std::string>{"f.dem.csv"});
}

TEST_F(FrameTimesCsvTest, AFolderThatCannotBeWrittenLeavesTheOldFile) {
    writeFile(path("f.csv"), "old");
    EXPECT_FALSE(writeFrameTimesCsv(path("missing/f.csv").c_str(), {1}));
    // A target that is a folder: the rename fails, the temporary goes.
    scratch.makeFolder("taken.csv");
    EXPECT_FALSE(writeFrameTimesCsv(path("taken.csv").c_str(), {1, 2}));
    EXPECT_EQ(entries(), (std::vector<std::string>{"f.csv", "taken.csv"}));
    EXPECT_EQ(readFile(path("f.csv")), "old");
}

// The recorder on the main loop of the scripted platform, whose clock
// advances by a set step in every frame and during load().
class FrameTimeRecorderTest : public FrameworkTest {};

TEST_F(FrameTimeRecorderTest, TimesEveryFrameOfTheLoopAndTheStartUp) {
    script.secondsPerFrame = 0.25;
    script.secondsPerLoad = 2;
    sp.advanceClock(1);
    FrameTimeRecorder recorder(sp.counterFrequency, 0, 4);
    frameObserver = &recorder;
    const int code = run(4);
    frameObserver = nullptr;
    EXPECT_EQ(code, 0);
    // The load before the first frame is start-up, not a frame.
    EXPECT_EQ(recorder.frameTimesMs(), (std::vector<double>{250, 250, 250, 250}));
    EXPECT_DOUBLE_EQ(recorder.startUpToFirstStartMs(), 1000 + 2000);
    EXPECT_DOUBLE_EQ(recorder.startUpMs(), 1000 + 2000 + 250);
}
