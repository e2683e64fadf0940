// AtomicFile, the file service's whole-file writer, as the image writers
// have always included it.
#pragma once

#include "utilities/file_system.h"
