// Recording camera flights and playing them back in a loop, with a log of
// every played frame's duration in "demo.log".

#include "framework/demo_recording.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cmath>
#include <cstring>

#include "framework/base_app.h"
#include "utilities/file_system.h"

namespace {

const char *const DEMO_LOG_NAME = "demo.log";

void putFloat(unsigned char *p, float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    p[0] = static_cast<unsigned char>(bits);
    p[1] = static_cast<unsigned char>(bits >> 8);
    p[2] = static_cast<unsigned char>(bits >> 16);
    p[3] = static_cast<unsigned char>(bits >> 24);
}

float getFloat(const unsigned char *p) {
    uint32_t bits = uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
    float value;
    std::memcpy(&value, &bits, 4);
    return value;
}

}  // namespace

void encodeDemoFrame(const DemoFrame &frame, unsigned char bytes[DEMO_FRAME_SIZE]) {
    const float values[6] = {frame.x, frame.y, frame.z, frame.wx, frame.wy, frame.wz};
    for (int i = 0; i < 6; i++) putFloat(bytes + 4 * i, values[i]);
}

DemoFrame decodeDemoFrame(const unsigned char bytes[DEMO_FRAME_SIZE]) {
    DemoFrame frame;
    frame.x = getFloat(bytes);
    frame.y = getFloat(bytes + 4);
    frame.z = getFloat(bytes + 8);
    frame.wx = getFloat(bytes + 12);
    frame.wy = getFloat(bytes + 16);
    frame.wz = getFloat(bytes + 20);
    return frame;
}

bool BaseApp::startRecording(const char *fileName) {
    if (demoFile != nullptr) std::fclose(demoFile);
    // Never through a symbolic link, and only into a regular file: a FIFO
    // or a device at the name would stall or swallow the frames.
    demoFile = files::openForWriting(fileName);
    return demoFile != nullptr;
}

void BaseApp::stopRecording() {
    if (demoFile != nullptr) std::fclose(demoFile);
    demoFile = nullptr;
    recording = false;
}

void BaseApp::recordFrame() {
    if (demoFile == nullptr) return;
    DemoFrame frame = {position.x, position.y, position.z, wx, wy, wz};
    unsigned char bytes[DEMO_FRAME_SIZE];
    encodeDemoFrame(frame, bytes);
    // The flush hands every whole frame to the system at once, so it
    // survives the program being killed. A frame that cannot be written (a
    // full disk) ends the recording with a line that says so, instead of a
    // recording that silently stops growing.
    errno = 0;
    if (std::fwrite(bytes, DEMO_FRAME_SIZE, 1, demoFile) == 1 && std::fflush(demoFile) == 0) return;
    const int reason = errno != 0 ? errno : EIO;
    stopRecording();
    String line("Demo recording stopped: ");
    line += files::describeError(reason).c_str();
    addConsoleLine(line);
}

bool readDemoFile(const char *fileName, bool wholeFramesOnly, DemoFrame *&frames, unsigned int &count,
                  std::string &problem) {
    frames = nullptr;
    count = 0;
    std::FILE *file = files::openForReading(fileName);
    if (file == nullptr) {
        problem = errno == EINVAL ? "is not a regular file"
                                  : "cannot be opened (" + files::describeError(errno) + ")";
        return false;
    }
    unsigned long long size = 0;
    if (!files::sizeOf(file, size)) {
        problem = "cannot be measured (" + files::describeError(errno) + ")";
        std::fclose(file);
        return false;
    }
    if (size == 0) {
        problem = "is empty: it holds no frame";
    } else if (size < DEMO_FRAME_SIZE) {
        problem = "holds no whole frame: it has " + std::to_string(size) + " bytes, a frame " +
                  std::to_string(DEMO_FRAME_SIZE);
    } else if (size > DEMO_MAX_FILE_SIZE) {
        problem = "is larger than a recording can be (" + std::to_string(DEMO_MAX_FILE_SIZE >> 20) + " MiB)";
    } else if (wholeFramesOnly && size % DEMO_FRAME_SIZE != 0) {
        problem = "is damaged: its " + std::to_string(size) + " bytes are not a whole number of " +
                  std::to_string(DEMO_FRAME_SIZE) + "-byte frames (it was cut short?)";
    }
    if (!problem.empty()) {
        std::fclose(file);
        return false;
    }
    size_t whole = size_t(size / DEMO_FRAME_SIZE);
    unsigned char *bytes = static_cast<unsigned char *>(std::malloc(whole * DEMO_FRAME_SIZE));
    if (bytes == nullptr) {
        std::fclose(file);
        problem = "does not fit in memory";
        return false;
    }
    // The file may have shrunk since it was measured: keep the whole frames
    // that could really be read (all of them when whole frames are asked for).
    const size_t got = std::fread(bytes, DEMO_FRAME_SIZE, whole, file);
    std::fclose(file);
    if (got == 0 || (wholeFramesOnly && got != whole)) {
        std::free(bytes);
        problem = "cannot be read whole (frame " + std::to_string(got) + ")";
        return false;
    }
    whole = got;
    // The frames are decoded in place: each is read whole before it is
    // overwritten by its decoded form of the same size.
    DemoFrame *decoded = reinterpret_cast<DemoFrame *>(bytes);
    for (size_t i = 0; i < whole; i++) {
        unsigned char raw[DEMO_FRAME_SIZE];
        std::memcpy(raw, bytes + i * DEMO_FRAME_SIZE, DEMO_FRAME_SIZE);
        const DemoFrame frame = decodeDemoFrame(raw);
        const float values[6] = {frame.x, frame.y, frame.z, frame.wx, frame.wy, frame.wz};
        for (float v : values) {
            if (!std::isfinite(v)) {
                std::free(bytes);
                problem = "is damaged: frame " + std::to_string(i) + " holds a value that is not a finite number";
                return false;
            }
        }
        std::memcpy(static_cast<void *>(decoded + i), &frame, sizeof(frame));
    }
    frames = decoded;
    count = static_cast<unsigned int>(whole);
    return true;
}

bool BaseApp::loadDemo(const char *fileName) {
    std::free(demoFrames);
    demoFrames = nullptr;
    demoFrameCount = 0;
    demoFrameIndex = 0;
    demoProblem.clear();
    return readDemoFile(fileName, false, demoFrames, demoFrameCount, demoProblem);
}

bool BaseApp::startPlayback(const char *fileName) {
    // A running playback ends first, with its log closed.
    stopPlayback();
    playing = loadDemo(fileName);
    if (!playing) return false;
    demoFrameIndex = 0;
    // Without a log (the folder is not writable) the flight still plays;
    // the frame times are then simply not written.
    // Not through a symbolic link: a link named "demo.log" must not get
    // its target truncated and filled with frame times.
    demoLog = files::openForWriting(DEMO_LOG_NAME);
    return true;
}

void BaseApp::stopPlayback() {
    if (demoLog != nullptr) std::fclose(demoLog);
    demoLog = nullptr;
    playing = false;
}

void BaseApp::playDemoFrame() {
    if (demoFrames == nullptr || demoFrameCount == 0) {
        stopPlayback();
        return;
    }
    if (demoFrameIndex >= demoFrameCount) demoFrameIndex = 0;

    if (demoLog != nullptr) {
        // "%f" of the largest float needs 46 characters.
        char text[96];
        int n = std::snprintf(text, sizeof(text), "%s%f\r\n", demoFrameIndex == 0 ? "[Beginning of demo]\r\n" : "",
                              double(frameTime));
        if (n > 0) std::fwrite(text, 1, size_t(n) < sizeof(text) ? size_t(n) : sizeof(text) - 1, demoLog);
    }

    const DemoFrame &frame = demoFrames[demoFrameIndex];
    position = vec3(frame.x, frame.y, frame.z);
    wx = frame.wx;
    wy = frame.wy;
    wz = frame.wz;

    demoFrameIndex++;
    if (demoFrameIndex >= demoFrameCount) demoFrameIndex = 0;
}
