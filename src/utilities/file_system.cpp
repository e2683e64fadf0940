// The parts of the file service that are the same on every system; the
// opening, replacing and removing of files live in file_system_posix.cpp and
// file_system_win32.cpp.
#include "utilities/file_system.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "utilities/file_system_shared.h"

namespace files {

std::string temporaryNameBeside(const std::string &target, size_t separator, unsigned long long process,
                                unsigned long long clock) {
    static std::atomic<unsigned long> serial{0};
    const std::string base = separator == std::string::npos ? target : target.substr(separator + 1);
    const size_t length = base.size() < 16 ? base.size() : 16;
    unsigned long long bits =
        process * 0x9E3779B97F4A7C15ull ^ clock ^ ((unsigned long long)(serial.fetch_add(1) + 1) << 40);
    static const char alphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string name = length >= 4 ? ".~" : "";
    while (name.size() < length) {
        name += alphabet[bits % 36];
        bits = bits / 36 + (bits % 36) * 0x2545F4914F6CDD1Dull;
    }
    return separator == std::string::npos ? name : target.substr(0, separator + 1) + name;
}

bool readWholeFile(const char *path, std::vector<unsigned char> &bytes, size_t maxBytes) {
    bytes.clear();
    if (path == nullptr) {
        errno = ENOENT;
        return false;
    }
    std::FILE *file = openForReading(path);
    if (file == nullptr) return false;
    unsigned long long size = 0;
    bool ok = sizeOf(file, size);
    if (ok && size > maxBytes) {
        errno = EFBIG;
        ok = false;
    }
    if (ok) {
        bytes.resize(size_t(size));
        errno = 0;
        ok = size == 0 || std::fread(bytes.data(), 1, bytes.size(), file) == bytes.size();
        if (!ok && errno == 0) errno = EIO;  // the file got shorter since it was measured
    }
    const int saved = errno;
    std::fclose(file);
    if (!ok) {
        bytes.clear();
        errno = saved;
    }
    return ok;
}

void AtomicFile::abandon() {
    if (file == nullptr) return;
    const int saved = errno;  // abandoning is clean-up: the reason of a failure stays
    std::fclose(file);
    file = nullptr;
    if (!temporary.empty()) removeTemporary(temporary);
    temporary.clear();
    target.clear();
    errno = saved;
}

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
