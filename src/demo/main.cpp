// The demo program: the scene of DemoApp in a window. It runs in its data
// folder (build/<config>/data/Demo, Tarvo/Demo of a package, share/tarvo/Demo
// of an installation), found from wherever it is started; try --help for
// the automation options. On Windows it is a GUI program: mingw-w64's
// start-up calls main() there too, and the command line is read in its wide
// form inside runProgram.

#include "demo/demo_app.h"
#include "program/program.h"

namespace {

BaseApp *makeDemo() { return new DemoApp(); }

// The files of the demo's own folder: any one of them marks it.
const char *const dataFiles[] = {"lighting.shd", "smoke.shd", "ufo.shd", "ufoPath.pth", nullptr};

}  // namespace

int main(int argc, char **argv) {
    return runProgram(argc, argv, "tarvo-demo", "Runs the demo in a window.",
                      makeDemo, dataFiles);
}
