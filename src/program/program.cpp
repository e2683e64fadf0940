#include "program/program.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <strings.h>

#include "program/benchmark_mode.h"
#include "program/data_folder.h"
#include "framework/app_main.h"
#include "framework/app_state.h"
#include "framework/base_app.h"
#include "framework/screenshot.h"
#include "platform/system_platform.h"
#include "utilities/file_system.h"
#include "utilities/folders.h"
#include "utilities/parent_console.h"

namespace {

// The build passes the project version from CMakeLists.txt.
const char *const programVersion = TARVO_VERSION;
const char *programName = "";
const char *programPurpose = "";

struct Options {
    unsigned int frames = 0;
    float timeStep = 0;                // seconds per frame on the frame clock; 0: real time
    bool noDialogs = false;
    bool help = false;
    bool version = false;
    const char *play = nullptr;        // recording to play from the first frame
    const char *benchmark = nullptr;   // recording to play once through, timing every frame
    const char *screenshot = nullptr;  // PNG file for the last frame
};

void printUsage(FILE *to) {
    fprintf(to,
            "Usage: %s [options]\n"
            "%s\n"
            "\n"
            "  --frames N     quit after N frames\n"
            "  --play FILE    play a demo recording in a loop, as \"demoplay FILE\" does\n"
            "  --benchmark FILE  play a recording once, vsync off; print frame-time\n"
            "                 statistics and write the frame times to FILE.csv\n"
            "                 (message boxes go to standard error, as with --no-dialogs)\n"
            "  --screenshot FILE  save the last frame as PNG (needs --frames)\n"
            "  --time-step S  advance the frame clock by S seconds a frame (0 < S <= 1),\n"
            "                 not by the time measured, so runs repeat exactly\n"
            "  --no-dialogs   message boxes go to standard error only\n"
            "  --help         show this text and quit\n"
            "  --version      show the version and quit\n",
            programName, programPurpose);
}

// A whole positive decimal number that fits in an unsigned int.
bool parseCount(const char *text, unsigned int &count) {
    if (text == nullptr || *text < '0' || *text > '9') return false;
    errno = 0;
    char *end = nullptr;
    const unsigned long value = strtoul(text, &end, 10);
    if (errno != 0 || *end != '\0' || value == 0 || value > 0xFFFFFFFFul) return false;
    count = static_cast<unsigned int>(value);
    return true;
}

// Screenshots are PNG files, and the place must take a file: both are told
// before any window opens rather than found out at the end of the run.
bool screenshotNameUsable(const char *name) {
    const char *dot = strrchr(name, '.');
    if (dot == nullptr || strcasecmp(dot, ".png") != 0) {
        fprintf(stderr, "%s: --screenshot %s: the name must end in .png (screenshots are PNG files)\n", programName,
                name);
        return false;
    }
    AtomicFile probe;  // made and dropped again: nothing is left behind
    if (probe.open(name) == nullptr) {
        fprintf(stderr, "%s: --screenshot %s: %s\n", programName, name, files::describeError(probe.error()).c_str());
        return false;
    }
    return true;
}

// A number of seconds in (0, 1].
bool parseStep(const char *text, float &step) {
    if (text == nullptr || *text == '\0') return false;
    char *end = nullptr;
    const double value = strtod(text, &end);
    if (*end != '\0' || !(value > 0 && value <= 1)) return false;
    step = static_cast<float>(value);
    return true;
}

// false (with a message on standard error) for an option it does not know
// or a missing or bad value.
bool parseOptions(int argc, char **argv, Options &options) {
    for (int i = 1; i < argc; i++) {
        const char *arg = argv[i];
        if (strcmp(arg, "--frames") == 0) {
            if (i + 1 >= argc || !parseCount(argv[i + 1], options.frames)) {
                fprintf(stderr, "%s: --frames needs a whole number above 0\n", programName);
                return false;
            }
            i++;
        } else if (strcmp(arg, "--time-step") == 0) {
            if (i + 1 >= argc || !parseStep(argv[i + 1], options.timeStep)) {
                fprintf(stderr, "%s: --time-step needs a number of seconds above 0, at most 1\n", programName);
                return false;
            }
            i++;
        } else if (strcmp(arg, "--play") == 0 || strcmp(arg, "--screenshot") == 0 || strcmp(arg, "--benchmark") == 0) {
            if (i + 1 >= argc || argv[i + 1][0] == '\0') {
                fprintf(stderr, "%s: %s needs a file name\n", programName, arg);
                return false;
            }
            const char *&slot = strcmp(arg, "--play") == 0        ? options.play
                                : strcmp(arg, "--benchmark") == 0 ? options.benchmark
                                                                  : options.screenshot;
            slot = argv[++i];
        } else if (strcmp(arg, "--no-dialogs") == 0) {
            options.noDialogs = true;
        } else if (strcmp(arg, "--help") == 0 || strcmp(arg, "-h") == 0) {
            options.help = true;
        } else if (strcmp(arg, "--version") == 0) {
            options.version = true;
        } else {
            fprintf(stderr, "%s: unknown option '%s' (try --help)\n", programName, arg);
            return false;
        }
    }
    if (options.benchmark != nullptr && (options.play != nullptr || options.frames != 0)) {
        fprintf(stderr, "%s: --benchmark plays the whole recording; it takes neither --play nor --frames\n",
                programName);
        return false;
    }
    if (options.screenshot != nullptr && options.frames == 0) {
        fprintf(stderr, "%s: --screenshot needs --frames N (the frame to save)\n", programName);
        return false;
    }
    if (options.screenshot != nullptr && !screenshotNameUsable(options.screenshot)) return false;
    return true;
}

// A recording named on the command line: the user's file when the working
// folder has it (made absolute, so it survives the move into the data
// folder), else left relative, to be found in the data folder (the
// shipped flythrough.dem).
std::string recordingPath(const char *name) {
    return files::exists(name) ? files::absolutePath(name) : std::string(name);
}

// The last part of a path (either separator).
std::string baseName(const std::string &path) {
    const size_t at = path.find_last_of("/\\");
    return at == std::string::npos ? path : path.substr(at + 1);
}

}  // namespace

int runProgram(int argc, char **argv, const char *name, const char *purpose, BaseApp *(*makeApp)(),
               const char *const *dataMarkers) {
    programName = name;
    programPurpose = purpose;
    // Before anything is printed: a GUI program started from a console
    // prints there.
    attachParentConsole();
    // The command line as UTF-8 (on Windows from its wide form, so names
    // outside the ANSI code page arrive whole).
    files::CommandLine line(argc, argv);
    argc = line.count();
    argv = line.values();

    Options options;
    if (!parseOptions(argc, argv, options)) return 2;
    if (options.help) {
        printUsage(stdout);
        return 0;
    }
    if (options.version) {
        printf("%s %s\n", programName, programVersion);
        return 0;
    }

    // Files named on the command line keep their meaning when the program
    // moves into its data folder.
    const std::string play = options.play != nullptr ? recordingPath(options.play) : std::string();
    const std::string benchmark = options.benchmark != nullptr ? recordingPath(options.benchmark) : std::string();
    // The frame times are the user's: beside a recording of theirs, else in
    // the folder they started the program from (the data folder may not be
    // writable), under the recording's own name.
    const std::string csv = options.benchmark == nullptr ? std::string()
                            : files::exists(options.benchmark)
                                ? benchmark + ".csv"
                                : files::absolutePath(baseName(options.benchmark) + ".csv");
    const std::string screenshot = options.screenshot != nullptr ? files::absolutePath(options.screenshot) : "";
    if (options.play != nullptr) options.play = play.c_str();
    if (options.benchmark != nullptr) options.benchmark = benchmark.c_str();
    if (options.screenshot != nullptr) options.screenshot = screenshot.c_str();
    // The data folder: the working folder when it holds the files, else
    // one found from the executable's place.
    DataFolderSearch data;
    if (dataMarkers != nullptr) {
        data = findDataFolder(dataFolderCandidates(files::currentFolder(), files::executablePath()), dataMarkers);
        if (!data.found.empty() && !files::setCurrentFolder(data.found)) data.found.clear();
    }

    const bool dataMissing = dataMarkers != nullptr && data.found.empty();

    unsigned int benchmarkFrames = 0;
    if (!dataMissing && options.benchmark != nullptr &&
        !checkBenchmark(programName, options.benchmark, benchmarkFrames, csv.c_str())) {
        return 1;
    }
    std::string reason;
    // A benchmark runs unattended: a box waiting for a click would stall it
    // (and its start-up time), so its messages go to standard error.
    std::unique_ptr<Platform> system(
        createSystemPlatform(!options.noDialogs && options.benchmark == nullptr, reason));
    if (system == nullptr) {
        fprintf(stderr, "%s: no display to open a window on (%s)\n", programName, reason.c_str());
        return 1;
    }
    if (dataMissing) {
        system->messageBox(describeMissingData(data, dataMarkers).c_str(), "Error", true);
        return 1;
    }
    const uint64_t startStamp = system->getCounter();
    platform = system.get();
    frameLimit = options.frames;
    fixedFrameTime = options.timeStep;

    app = makeApp();
    lastFrameScreenshot = options.screenshot;
    if (options.play != nullptr && !app->startPlayback(options.play)) {
        fprintf(stderr, "%s: Error playing demo '%s': the recording %s\n", programName, options.play,
                app->demoProblem.c_str());
        delete app;
        app = nullptr;
        platform = nullptr;
        return 1;
    }
    int code = options.benchmark != nullptr
                   ? runBenchmark(programName, options.benchmark, benchmarkFrames, startStamp, csv.c_str())
                   : appMain();
    platform = nullptr;
    // Stopped by a signal: the usual status of a program that it ended.
    if (const int signal = system->stopSignal()) {
        fprintf(stderr, "%s: stopped by %s\n", programName,
                signal == SIGINT ? "SIGINT" : signal == SIGTERM ? "SIGTERM" : "a signal");
        return 128 + signal;
    }
    // A run that was asked for a screenshot and could not save it failed.
    if (code == 0 && lastFrameScreenshotFailed) code = 1;
    // Whoever looks at the picture may need to know when it was taken.
    if (options.screenshot != nullptr) {
        fprintf(stderr, "%s: last frame at time %.6f s\n", programName, double(BaseApp::time));
    }
    return code;
}
