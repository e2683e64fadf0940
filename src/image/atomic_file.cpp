/*
 * Builds a file's new content under a temporary name and renames it over the target only after
 * every write, the flush and the close succeed, so a failure leaves the old target as it was. The
 * calls run open, write, then commit or abandon. A failed write is remembered until commit, so
 * callers may ignore single results.
 */
#include "image/atomic_file.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

std::FILE *AtomicFile::open(const char *filename) {
    abandon();
    if (filename == nullptr || *filename == '\0') return nullptr;
    // A name of our own beside the target, so the rename stays on one file
    // system; O_EXCL keeps us from writing into somebody else's file.
    static unsigned int serial = 0;
    for (int attempt = 0; attempt < 100; attempt++) {
        // The serial advances on every attempt, so a name that already exists is not tried again.
        std::string name = std::string(filename) + ".tmp" + std::to_string(getpid()) + "." + std::to_string(serial++);
        int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return nullptr;
        }
        file = fdopen(fd, "wb");
        if (file == nullptr) {
            ::close(fd);
            ::unlink(name.c_str());
            return nullptr;
        }
        target = filename;
        temporary = name;
        failed = false;
        return file;
    }
    return nullptr;
}

bool AtomicFile::write(const void *data, size_t size) {
    if (file == nullptr) return false;
    if (size > 0 && std::fwrite(data, 1, size, file) != size) failed = true;
    return !failed;
}

bool AtomicFile::commit() {
    if (file == nullptr) return false;
    bool ok = !failed && std::fflush(file) == 0 && !std::ferror(file);
    // fclose stands first so the stream is closed even after a failure; closing can itself report
    // a late write error.
    ok = (std::fclose(file) == 0) && ok;
    file = nullptr;
    if (ok) ok = std::rename(temporary.c_str(), target.c_str()) == 0;
    if (!ok) ::unlink(temporary.c_str());
    temporary.clear();
    target.clear();
    return ok;
}

void AtomicFile::abandon() {
    if (file == nullptr) return;
    std::fclose(file);
    file = nullptr;
    ::unlink(temporary.c_str());
    temporary.clear();
    target.clear();
}
