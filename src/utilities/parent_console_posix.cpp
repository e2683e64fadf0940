// POSIX programs inherit their terminal: nothing to attach to.
#include "utilities/parent_console.h"

void attachParentConsole() {}
