// The test window program: the smallest application on the framework (a
// window cleared to a drifting colour, with a caption), for the framework's
// end-to-end tests and as the start-up baseline of the demo. It takes the
// demo program's options.

#include "clear_app.h"
#include "program/program.h"

namespace {

BaseApp *makeClearApp() { return new ClearApp(); }

}  // namespace

int main(int argc, char **argv) {
    return runProgram(argc, argv, "testwindow", "Opens the framework's test window (a drifting clear colour).",
                      makeClearApp);
}
