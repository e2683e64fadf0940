// The program around an application: the automation options of the
// command line (--frames, --play, --benchmark, --screenshot, --no-dialogs,
// --help, --version), the SDL platform and the framework's entry point. The demo
// and the test window program share it.
#pragma once

class BaseApp;

// Parses the options, opens the display, makes the application with
// makeApp and runs it. Returns the exit code: 0 after a normal end (and for
// --help and --version), 1 when no display can be opened, a recording given
// to --play or --benchmark cannot be played, the application fails to start
// or a benchmark does not finish, 2 for a bad command line. `name` and `purpose` head the --help text.
// `dataMarkers`, when given, are files the program's data folder holds (a
// list closed by a null): the program moves into that folder first (see
// data_folder.h), or, when no folder holds any, says where it looked and
// returns 1.
int runProgram(int argc, char **argv, const char *name, const char *purpose, BaseApp *(*makeApp)(),
               const char *const *dataMarkers = nullptr);
