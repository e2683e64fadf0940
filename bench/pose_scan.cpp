// The demo's frame cost over the whole room, and the floor under it. Run
// under a display with the light volume map cached, in the demo's data
// folder (or anywhere: it then goes to the build's data folder):
//
//   bench_pose_scan [NX NY NZ] [--rounds K]  the pose scan (default 10 5
//                                       10, 3 rounds)
//   bench_pose_scan flight [RECORDING] [--rounds K]  a recorded flight
//                                       (default flythrough.dem), frame by
//                                       frame (default 1 round)
//   bench_pose_scan passes [RECORDING]  the flight again, each pass of the
//                                       frame timed on its own
//   bench_pose_scan pose X Y Z WX WY [N] [--smoke-windows T]  one pose drawn
//                                       N times (default 200), with the
//                                       smoke's coverage; T moves the
//                                       threshold of the smoke's
//                                       half-resolution path (-1: always,
//                                       1e9: never)
//
// The pose scan puts the camera at the centres of an NX x NY x NZ grid over
// the room's bounds, each pushed out of the walls as the camera is (a
// sphere of the camera's radius), and looks from each in 8 directions
// around the vertical axis: one frame per pose, after a warm-up. The
// flight plays the recording's frames as poses, one frame each. With K
// rounds every pose is drawn once in each round, all poses in turn, and
// its time is the least of its K frames: a pose that is slow is slow in
// every round, while a burst of the machine (another process, the page
// cache) lands on different poses each time. Both
// measure the floor in the same window and the same run: frames that only
// clear colour and depth and swap, before and after the poses. Each frame's
// time is taken from the end of the previous one to the end of its own, as
// the demo's --benchmark does, with the frame clock stepping 1/60 s so
// that the particles and the saucer move the same way in every run.
//
// Printed: the median, the 99th percentile and the maximum of the poses'
// times, their ratios to the median, the same figures above the floor, and
// the worst poses with their positions and angles; with more than one
// round also the same figures for every single frame. Every pose's time,
// the smoke's coverage in its first frame (spriteCoverage, in windows) and
// each round's frame go to pose_scan.csv (flight.csv for the flight).
// The passes mode finishes the GL work after every pass (room, saucer,
// fire, smoke, corona, text) and gives each pass's mean and maximum over
// the flight, with the corona switched on; finishing adds a little to
// every pass, so the sum is above the plain frame.
#include "gl/gl_extensions.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "demo/demo_app.h"
#include "framework/app_main.h"
#include "framework/app_state.h"
#include "framework/demo_recording.h"
#include "framework/frame_benchmark.h"
#include "geometry/batch.h"
#include "geometry_gl/opengl_model.h"
#include "platform/sdl/sdl_platform.h"
#include "renderer/renderer.h"
#include "scene/scene.h"

namespace {

struct Pose {
    vec3 position = vec3(0, 0, 0);
    float wx = 0, wy = 0;
    bool floor = false;     // a frame that only clears and swaps
    bool measured = false;  // false: warm-up or floor
    size_t index = 0;       // measured: which pose (the same in every round)
};

constexpr int WARM_UP_FRAMES = 60;
constexpr int FLOOR_FRAMES = 120;  // before the poses, and as many after
constexpr float FRAME_STEP = 1.0f / 60;

// Times the passes of a frame: each pass's GL work is finished before the
// clock is read.
class PassClock : public FramePassObserver {
public:
    void frameStarted() {
        glFinish();
        last = platform->getCounter();
    }
    void passEnded(const char *pass) override {
        glFinish();
        const uint64_t now = platform->getCounter();
        const double ms = 1000.0 * double(now - last) / double(platform->getCounterFrequency());
        last = now;
        Sums &s = sums[pass];
        s.total += ms;
        s.max = std::max(s.max, ms);
        s.frames++;
    }
    struct Sums {
        double total = 0, max = 0;
        unsigned int frames = 0;
    };
    std::map<std::string, Sums> sums;

private:
    uint64_t last = 0;
};

// What a run leaves for its report: the framework deletes the application
// when its loop ends, so the poses and what each frame saw are kept here.
struct ScanRecord {
    std::vector<Pose> poses;
    std::vector<float> coverage;  // each frame's smoke coverage, in windows
    float smokeCoverage = 0;      // in the last pose drawn
    bool smokeInTarget = false;
};

class ScanApp : public DemoApp {
public:
    // Makes the poses once the room is there (init has run).
    explicit ScanApp(ScanRecord &kept) : record(kept), poses(kept.poses) {}
    std::vector<Pose> (*makePoses)(ScanApp &) = nullptr;
    ScanRecord &record;
    std::vector<Pose> &poses;
    unsigned int frame = 0;
    PassClock *passClock = nullptr;

    void controls() override {
        if (poses.empty() && makePoses != nullptr) {
            poses = makePoses(*this);
            // The corona is off by default; the passes count it too.
            if (passClock != nullptr) drawCoronas = true;
        }
        if (poses.empty()) return;
        const Pose &p = poses[std::min<size_t>(frame, poses.size() - 1)];
        position = p.position;
        wx = p.wx;
        wy = p.wy;
        wz = 0;
    }
    bool drawFrame() override {
        const bool floor = !poses.empty() && poses[std::min<size_t>(frame, poses.size() - 1)].floor;
        frame++;
        if (floor) {
            renderer->changeMask(MASK_ALL);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            return true;
        }
        if (passClock != nullptr) passClock->frameStarted();
        const bool drawn = DemoApp::drawFrame();
        std::vector<float> &coverage = record.coverage;
        if (coverage.size() < poses.size()) coverage.resize(poses.size(), 0);
        coverage[frame - 1] = smokeCoverage;
        record.smokeCoverage = smokeCoverage;
        record.smokeInTarget = smokeInTarget;
        return drawn;
    }
    void drawGUI() override {
        DemoApp::drawGUI();
        if (passClock != nullptr) passClock->passEnded("text");
    }
};

// The room's bounds: every vertex position of its batches.
void roomBounds(const ScanApp &demo, vec3 &low, vec3 &high) {
    low = vec3(1e30f, 1e30f, 1e30f);
    high = vec3(-1e30f, -1e30f, -1e30f);
    for (unsigned int b = 0; b < demo.room->getBatchCount(); b++) {
        const Batch &batch = *demo.room->getBatch(b);
        for (unsigned int v = 0; v < batch.nVertices; v++) {
            float p[3];
            std::memcpy(p, batch.vertices + size_t(v) * batch.vertexSize, sizeof(p));
            low = vec3(std::min(low.x, p[0]), std::min(low.y, p[1]), std::min(low.z, p[2]));
            high = vec3(std::max(high.x, p[0]), std::max(high.y, p[1]), std::max(high.z, p[2]));
        }
    }
}

int gridX = 10, gridY = 5, gridZ = 10;
int rounds = 0;  // 0: the mode's default
std::vector<DemoFrame> flightFrames;
Pose onePose;
int onePoseFrames = 200;
float smokeWindows = SMOKE_OFFSCREEN_WINDOWS;

void addFloorFrames(std::vector<Pose> &poses) {
    for (int i = 0; i < FLOOR_FRAMES; i++) {
        Pose p;
        p.floor = true;
        poses.push_back(p);
    }
}

// Warm-up at the start view, the floor, the measured poses once in each
// round, the floor.
std::vector<Pose> framed(std::vector<Pose> measured) {
    std::vector<Pose> poses;
    for (int i = 0; i < WARM_UP_FRAMES; i++) {
        Pose p;
        p.position = SCENE_START_POS;
        p.wy = SCENE_START_WY;
        poses.push_back(p);
    }
    addFloorFrames(poses);
    for (size_t i = 0; i < measured.size(); i++) measured[i].index = i;
    for (int r = 0; r < rounds; r++) poses.insert(poses.end(), measured.begin(), measured.end());
    addFloorFrames(poses);
    return poses;
}

std::vector<Pose> gridPoses(ScanApp &demo) {
    vec3 low, high;
    roomBounds(demo, low, high);
    std::vector<Pose> measured;
    const int counts[3] = {gridX, gridY, gridZ};
    for (int i = 0; i < counts[0]; i++) {
        for (int j = 0; j < counts[1]; j++) {
            for (int k = 0; k < counts[2]; k++) {
                vec3 p(low.x + (high.x - low.x) * (i + 0.5f) / counts[0],
                       low.y + (high.y - low.y) * (j + 0.5f) / counts[1],
                       low.z + (high.z - low.z) * (k + 0.5f) / counts[2]);
                demo.bsp.pushSphere(p, CAMERA_RADIUS);
                for (int d = 0; d < 8; d++) {
                    Pose pose;
                    pose.position = p;
                    pose.wy = float(d) * 3.14159265f / 4;
                    pose.measured = true;
                    measured.push_back(pose);
                }
            }
        }
    }
    return framed(measured);
}

std::vector<Pose> flightPoses(ScanApp &) {
    std::vector<Pose> measured;
    for (const DemoFrame &f : flightFrames) {
        Pose pose;
        pose.position = vec3(f.x, f.y, f.z);
        pose.wx = f.wx;
        pose.wy = f.wy;
        pose.measured = true;
        measured.push_back(pose);
    }
    return framed(measured);
}

std::vector<Pose> repeatedPose(ScanApp &demo) {
    demo.smokeOffscreenWindows = smokeWindows;
    std::vector<Pose> measured(size_t(onePoseFrames), onePose);
    for (Pose &p : measured) p.measured = true;
    return framed(measured);
}

double percentile(std::vector<double> v, double q) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    size_t rank = size_t(std::ceil(q * double(v.size())));
    if (rank < 1) rank = 1;
    return v[std::min(rank, v.size()) - 1];
}

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 == 1 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

bool openDisplay(SdlPlatform &sdl) {
    sdl.setDialogsEnabled(false);
    std::string reason;
    if (!sdl.openDisplay(reason)) {
        std::fprintf(stderr, "bench_pose_scan: no display (%s)\n", reason.c_str());
        return false;
    }
    platform = &sdl;
    return true;
}

int run(const char *what, std::vector<Pose> (*makePoses)(ScanApp &), const char *csvName, bool timePasses) {
    SdlPlatform sdl;
    if (!openDisplay(sdl)) return 1;
    ScanRecord record;
    ScanApp *demo = new ScanApp(record);  // the framework deletes it when its loop ends
    app = demo;
    demo->makePoses = makePoses;
    PassClock passes;
    if (timePasses) {
        demo->passClock = &passes;
        demo->passObserver = &passes;
    }
    // The pose count is known once init has run; a first guess for the
    // recorder's room, then the frame limit from the poses.
    FrameTimeRecorder clock(platform->getCounterFrequency(), platform->getCounter(), 1u << 16);
    RunOptions run;
    run.fixedFrameTime = FRAME_STEP;
    showFPS = false;
    struct Limit : FrameObserver {
        FrameTimeRecorder *inner;
        const ScanRecord *record;
        bool begun = false;
        void frameStarted(uint64_t stamp) override {
            if (!begun) {
                begun = true;
                platform->setSwapInterval(0);
            }
            inner->frameStarted(stamp);
        }
        void frameEnded(uint64_t stamp) override {
            inner->frameEnded(stamp);
            // The run's limit, once the poses are known.
            if (!record->poses.empty()) runState.options.frameLimit = unsigned(record->poses.size());
        }
    } limit;
    limit.inner = &clock;
    limit.record = &record;
    run.frameObserver = &limit;
    run.frameLimit = 1u << 30;
    const int code = appMain(run);
    demo = nullptr;
    const std::vector<Pose> &poses = record.poses;
    const std::vector<double> &ms = clock.frameTimesMs();
    if (code != 0 || poses.empty() || ms.size() != poses.size()) {
        std::fprintf(stderr, "bench_pose_scan: the run ended early (status %d, %zu of %zu frames)\n", code, ms.size(),
                     poses.size());
        return 1;
    }

    // Each measured pose's frames, one a round, and where its first was.
    std::vector<double> floorMs;
    size_t poseCount = 0;
    for (const Pose &p : poses) {
        if (p.measured) poseCount = std::max(poseCount, p.index + 1);
    }
    std::vector<std::vector<double>> poseFrames(poseCount);
    std::vector<size_t> firstFrame(poseCount, 0);
    for (size_t i = 0; i < poses.size(); i++) {
        if (poses[i].floor) floorMs.push_back(ms[i]);
        if (!poses[i].measured) continue;
        const size_t index = poses[i].index;
        if (poseFrames[index].empty()) firstFrame[index] = i;
        poseFrames[index].push_back(ms[i]);
    }
    std::vector<double> poseMs(poseCount), frameMs;
    for (size_t i = 0; i < poseCount; i++) {
        poseMs[i] = *std::min_element(poseFrames[i].begin(), poseFrames[i].end());
        frameMs.insert(frameMs.end(), poseFrames[i].begin(), poseFrames[i].end());
    }
    const double floor = median(floorMs);

    std::printf("%s: %zu poses, %d round(s), %zu frames measured, window %dx%d\n", what, poseCount, rounds,
                frameMs.size(), width, height);
    std::printf("floor (clear and swap only, same window): median %.3f ms over %zu frames\n", floor, floorMs.size());
    auto summarise = [&](const char *label, const std::vector<double> &values) {
        const double med = median(values), p99 = percentile(values, 0.99);
        const double worst = *std::max_element(values.begin(), values.end());
        double mean = 0;
        for (double t : values) mean += t;
        mean /= double(values.size());
        std::printf("%s: mean %.3f ms, median %.3f ms, p99 %.3f ms, max %.3f ms\n", label, mean, med, p99, worst);
        std::printf("  ratios to the median: p99 %.2f, max %.2f\n", p99 / med, worst / med);
        const double above = med - floor;
        if (above > 0) {
            std::printf("  above the floor: mean %.3f ms, median %.3f ms, p99 %.3f ms, max %.3f ms; ratios p99 %.2f, "
                        "max %.2f\n",
                        mean - floor, above, p99 - floor, worst - floor, (p99 - floor) / above,
                        (worst - floor) / above);
        }
    };
    if (rounds > 1) {
        summarise("pose time (the least of its frames)", poseMs);
        summarise("every frame", frameMs);
    } else {
        summarise("frame time", poseMs);
    }

    std::vector<size_t> order(poseCount);
    for (size_t i = 0; i < order.size(); i++) order[i] = i;
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return poseMs[a] > poseMs[b]; });
    std::printf("worst poses (pose ms, pose, position, angles wx wy%s):\n", rounds > 1 ? ", each round's frame" : "");
    for (size_t r = 0; r < std::min<size_t>(10, order.size()); r++) {
        const size_t index = order[r];
        const Pose &p = poses[firstFrame[index]];
        std::printf("  %9.3f  #%-5zu (%.1f, %.1f, %.1f)  %.3f %.3f", poseMs[index], index, p.position.x, p.position.y,
                    p.position.z, p.wx, p.wy);
        if (rounds > 1) {
            for (double t : poseFrames[index]) std::printf("  %.3f", t);
        }
        std::printf("\n");
    }
    if (makePoses == repeatedPose) {
        std::printf("smoke in the last pose: %.2f windows of sprites, threshold %.2f: %s\n", record.smokeCoverage,
                    smokeWindows, record.smokeInTarget ? "half resolution" : "straight into the window");
    }
    if (timePasses) {
        std::printf("passes, with the GL work finished after each (mean and max per frame):\n");
        for (const auto &entry : passes.sums) {
            std::printf("  %-7s mean %8.3f ms  max %8.3f ms  (%u frames)\n", entry.first.c_str(),
                        entry.second.total / std::max(1u, entry.second.frames), entry.second.max, entry.second.frames);
        }
    }
    if (std::FILE *csv = std::fopen(csvName, "w")) {
        std::fprintf(csv, "pose,ms,x,y,z,wx,wy,smoke");
        for (int r = 1; r <= rounds; r++) std::fprintf(csv, ",round%d", r);
        std::fprintf(csv, "\n");
        for (size_t i = 0; i < poseCount; i++) {
            const Pose &p = poses[firstFrame[i]];
            const float windows = firstFrame[i] < record.coverage.size() ? record.coverage[firstFrame[i]] : 0;
            std::fprintf(csv, "%zu,%.4f,%.2f,%.2f,%.2f,%.4f,%.4f,%.3f", i, poseMs[i], p.position.x, p.position.y,
                         p.position.z, p.wx, p.wy, windows);
            for (double t : poseFrames[i]) std::fprintf(csv, ",%.4f", t);
            std::fprintf(csv, "\n");
        }
        std::fclose(csv);
        std::printf("every pose: %s\n", csvName);
    }
    return 0;
}

std::string binFolder() {
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof(self) - 1);
    if (n <= 0) return ".";
    self[n] = '\0';
    const std::string path(self);
    return path.substr(0, path.rfind('/'));
}

bool loadFlight(const char *recording) {
    unsigned int frames = 0;
    std::string problem;
    if (!checkBenchmarkRecording(recording, frames, problem)) {
        std::fprintf(stderr, "bench_pose_scan: %s: %s\n", recording, problem.c_str());
        return false;
    }
    std::FILE *in = std::fopen(recording, "rb");
    if (in == nullptr) return false;
    unsigned char bytes[DEMO_FRAME_SIZE];
    while (flightFrames.size() < frames && std::fread(bytes, DEMO_FRAME_SIZE, 1, in) == 1) {
        flightFrames.push_back(decodeDemoFrame(bytes));
    }
    std::fclose(in);
    return flightFrames.size() == frames;
}

}  // namespace

int main(int argc, char **argv) {
    // --rounds K and --smoke-windows T may stand anywhere; the rest are the
    // mode's words.
    std::vector<const char *> words;
    for (int i = 1; i < argc; i++) {
        if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc) {
            rounds = std::atoi(argv[++i]);
            if (rounds < 1 || rounds > 100) rounds = -1;
        } else if (std::strcmp(argv[i], "--smoke-windows") == 0 && i + 1 < argc) {
            smokeWindows = float(std::atof(argv[++i]));
        } else {
            words.push_back(argv[i]);
        }
    }
    const bool flight = !words.empty() && std::strcmp(words[0], "flight") == 0;
    const bool passes = !words.empty() && std::strcmp(words[0], "passes") == 0;
    const bool pose = !words.empty() && std::strcmp(words[0], "pose") == 0;
    const char *recording = (flight || passes) && words.size() >= 2 ? words[1] : "flythrough.dem";
    bool usage = rounds < 0 || (passes && rounds > 1);
    if (pose) {
        usage = usage || words.size() < 6;
        if (!usage) {
            onePose.position = vec3(float(std::atof(words[1])), float(std::atof(words[2])), float(std::atof(words[3])));
            onePose.wx = float(std::atof(words[4]));
            onePose.wy = float(std::atof(words[5]));
            if (words.size() >= 7) onePoseFrames = std::atoi(words[6]);
            usage = onePoseFrames < 1 || onePoseFrames > 100000;
        }
    } else if (!flight && !passes && words.size() >= 3) {
        gridX = std::atoi(words[0]);
        gridY = std::atoi(words[1]);
        gridZ = std::atoi(words[2]);
        usage = usage || gridX < 1 || gridY < 1 || gridZ < 1 || gridX * gridY * gridZ > 100000;
    } else if (!flight && !passes && !words.empty()) {
        usage = true;
    }
    if (usage) {
        std::fprintf(stderr, "usage: bench_pose_scan [NX NY NZ] [--rounds K] | flight [RECORDING] [--rounds K] | "
                             "passes [RECORDING] | pose X Y Z WX WY [N] [--smoke-windows T]\n");
        return 2;
    }
    if (rounds == 0) rounds = flight || passes || pose ? 1 : 3;
    // Started elsewhere (by ./bench.sh), it runs in the build's data folder.
    if (access("lighting.shd", R_OK) != 0 && chdir((binFolder() + "/../data/Demo").c_str()) != 0) {
        std::fprintf(stderr, "bench_pose_scan: not in the demo's data folder and none beside the programs\n");
        return 1;
    }
    if (pose) return run("pose", repeatedPose, "pose.csv", false);
    if (flight || passes) {
        if (!loadFlight(recording)) return 1;
        return run(passes ? "passes" : "flight", flightPoses, passes ? "passes.csv" : "flight.csv", passes);
    }
    return run("pose scan", gridPoses, "pose_scan.csv", false);
}
