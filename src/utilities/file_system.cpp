// The parts of the file service that are the same on every system; the
// opening, replacing and removing of files live in file_system_posix.cpp and
// file_system_win32.cpp.
#include "utilities/file_system.h"

#include <cerrno>
#include <cstring>

namespace files {

std::string describeError(int error) { return std::strerror(error); }

bool isTemporaryNameFor(const std::string &targetBase, const std::string &name) {
    const size_t length = targetBase.size() < 16 ? targetBase.size() : 16;
    if (length < 4 || name.size() != length || name.compare(0, 2, ".~") != 0 || name == targetBase) return false;
    for (size_t i = 2; i < name.size(); i++) {
        const char c = name[i];
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
    }
    return true;
}

bool AtomicFile::write(const void *data, size_t size) {
    if (file == nullptr) return false;
    if (size > 0 && std::fwrite(data, 1, size, file) != size) {
        if (!failed) lastError = errno != 0 ? errno : EIO;
        failed = true;
    }
    return !failed;
}

}  // namespace files
