// The demo program: the scene of DemoApp in a window. Run it in its data
// folder (build/<config>/data/Demo); try --help for the automation options.

#include "demo/demo_app.h"
#include "program/program.h"

namespace {

BaseApp *makeDemo() { return new DemoApp(); }

}  // namespace

int main(int argc, char **argv) {
    return runProgram(argc, argv, "tarvo-demo", "Runs the demo in a window (run it in its data folder).", makeDemo);
}
