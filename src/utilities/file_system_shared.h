// What the file service's system sides (file_system_posix.cpp and
// file_system_win32.cpp) share: not for the rest of the program.
#pragma once

#include <string>

namespace files {

// A candidate temporary name beside `target`, never longer than the
// target's own name (so a name at the system's length limit still has a
// temporary): ".~" and letters and digits drawn from `process` and `clock`
// (the system's process id and a fine clock) and a counter of the calls,
// which threads may make at once. Very short names get letters and digits
// only. `separator` is where the target's folder part ends (npos: none).
std::string temporaryNameBeside(const std::string &target, size_t separator, unsigned long long process,
                                unsigned long long clock);

// Removes the temporary file at `path` (the system's own call, which takes
// the path as the rest of the service does).
void removeTemporary(const std::string &path);

}  // namespace files
