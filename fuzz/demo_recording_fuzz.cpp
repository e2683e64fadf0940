// Demo recordings of any content, played as --play plays them: the file is
// loaded by the playback's reader and played for more frames than it holds,
// so it loops; every frame must put the camera exactly on the file's frame,
// and "demo.log" must hold a line per played frame. A file with a value that
// is not a finite number in a whole frame is refused. The benchmark's check
// of the same file must agree with the reader: it accepts only files the
// reader plays whole, with the same frame count. Everything runs in a
// scratch folder of this process.
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "framework/app_state.h"
#include "framework/base_app.h"
#include "framework/demo_recording.h"
#include "framework/frame_benchmark.h"
#include "fuzz_file.h"
#include "image/image.h"
#include "platform/scripted/scripted_platform.h"

namespace {

class PlaybackApp : public BaseApp {
public:
    bool initAPI() override { return true; }
    void exitAPI() override {}
    void beginFrame() override {}
    bool drawFrame() override { return true; }
    void endFrame() override {}
    void onSize(int, int) override {}
    void drawText(const char *, float, float, float, float, float, float, float) override {}
    bool captureScreenshot(Image &) override { return false; }
};

const std::string &scratchFolder() {
    static const std::string folder = fuzzfile::scratchFolder("demo-fuzz");
    return folder;
}

// The same bits, so that a NaN in the file counts as played exactly.
bool same(float a, float b) { return std::memcmp(&a, &b, 4) == 0; }

size_t lineCount(const char *fileName) {
    std::FILE *f = std::fopen(fileName, "rb");
    if (f == nullptr) return 0;
    size_t lines = 0;
    for (int c; (c = std::fgetc(f)) != EOF;) lines += c == '\n';
    std::fclose(f);
    return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string &folder = scratchFolder();
    const std::string recording = folder + "/in.dem";
    std::FILE *in = std::fopen(recording.c_str(), "wb");
    if (in == nullptr) return 0;
    if (size > 0) std::fwrite(data, 1, size, in);
    std::fclose(in);
    char previous[4096];
    if (getcwd(previous, sizeof(previous)) == nullptr || chdir(folder.c_str()) != 0) return 0;

    ScriptedPlatform scripted;
    platform = &scripted;
    menuOpen = consoleOpen = waitingForKey = false;
    BaseApp::frameTime = 0.016f;
    PlaybackApp *player = new PlaybackApp();
    app = player;

    const size_t whole = size / DEMO_FRAME_SIZE;
    bool finite = true;
    for (size_t i = 0; i < whole && finite; i++) {
        const DemoFrame f = decodeDemoFrame(data + i * DEMO_FRAME_SIZE);
        finite = std::isfinite(f.x) && std::isfinite(f.y) && std::isfinite(f.z) && std::isfinite(f.wx) &&
                 std::isfinite(f.wy) && std::isfinite(f.wz);
    }
    const bool played = player->startPlayback("in.dem");
    if (played != (whole > 0 && finite) || (played && player->demoFrameCount != whole)) std::abort();
    if (!played && player->demoProblem.empty()) std::abort();

    unsigned int benchmarkFrames = 0;
    std::string problem;
    if (checkBenchmarkRecording("in.dem", benchmarkFrames, problem)) {
        if (size % DEMO_FRAME_SIZE != 0 || benchmarkFrames != whole) std::abort();
    } else if (benchmarkFrames != 0 || problem.empty()) {
        std::abort();
    }

    size_t framesPlayed = 0;
    if (played) {
        // Through the end once and into the next loop; long files are
        // sampled at the start and the end.
        const size_t frames = whole + 2 < 300 ? whole + 2 : 300;
        for (size_t i = 0; i < frames; i++) {
            const size_t index = whole + 2 < 300 ? i % whole : (i < 150 ? i : whole - 300 + i) % whole;
            player->demoFrameIndex = static_cast<unsigned int>(index);
            player->controls();
            framesPlayed++;
            const DemoFrame expected = decodeDemoFrame(data + index * DEMO_FRAME_SIZE);
            if (!same(player->position.x, expected.x) || !same(player->position.y, expected.y) ||
                !same(player->position.z, expected.z) || !same(player->wx, expected.wx) ||
                !same(player->wy, expected.wy) || !same(player->wz, expected.wz)) {
                std::abort();
            }
        }
        player->stopPlayback();
        // A time line per played frame, and a beginning line each time the
        // first frame came round.
        const size_t lines = lineCount("demo.log");
        if (lines < framesPlayed + 1 || lines > 2 * framesPlayed) std::abort();
    }
    delete player;
    app = nullptr;
    platform = nullptr;
    std::remove("demo.log");
    std::remove("in.dem");
    if (chdir(previous) != 0) return 0;
    return 0;
}
