// The file service on POSIX systems (Linux first: O_TMPFILE where the file
// system has it, a short named temporary elsewhere).
#include "utilities/file_system.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <limits>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace files {

namespace {

// Turns a descriptor that was opened without blocking back into a blocking
// one, so later reads and writes behave as on any file.
void clearNonBlocking(int fd) {
    const int flags = fcntl(fd, F_GETFL);
    if (flags >= 0) (void)fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
}

std::FILE *streamFor(int fd, const char *mode) {
    std::FILE *file = fdopen(fd, mode);
    if (file == nullptr) {
        const int saved = errno;
        ::close(fd);
        errno = saved;
    }
    return file;
}

// Refuses (closing it) a descriptor that is not a regular file.
bool regularOrClose(int fd) {
    struct stat info;
    if (fstat(fd, &info) != 0) {
        const int reason = errno;
        ::close(fd);
        errno = reason;
        return false;
    }
    if (!S_ISREG(info.st_mode)) {
        const int reason = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
        ::close(fd);
        errno = reason;
        return false;
    }
    return true;
}

std::string folderOf(const std::string &path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string baseNameOf(const std::string &path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A candidate temporary name beside `target`, never longer than the
// target's own name (so a name at the system's length limit still has a
// temporary): ".~" and letters and digits drawn from the process, a counter
// and the clock. Very short names get letters and digits only.
std::string temporaryNameFor(const std::string &target) {
    static unsigned long serial = 0;
    const std::string base = baseNameOf(target);
    const size_t length = base.size() < 16 ? base.size() : 16;
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    unsigned long long bits = (unsigned long long)(getpid()) * 0x9E3779B97F4A7C15ull ^
                              (unsigned long long)(now.tv_nsec) ^ ((unsigned long long)(++serial) << 40);
    static const char alphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string name = length >= 4 ? ".~" : "";
    while (name.size() < length) {
        name += alphabet[bits % 36];
        bits = bits / 36 + (bits % 36) * 0x2545F4914F6CDD1Dull;
    }
    const size_t slash = target.find_last_of('/');
    return slash == std::string::npos ? name : target.substr(0, slash + 1) + name;
}

// Removes what killed writers left behind beside `target`: regular files
// named like its temporaries and older than the age a live writer's could
// reach. Links and folders of such names are left alone.
void removeLeftoverTemporaries(const std::string &target) {
    const std::string folder = folderOf(target), base = baseNameOf(target);
    DIR *dir = opendir(folder.c_str());
    if (dir == nullptr) return;
    const time_t now = time(nullptr);
    while (const struct dirent *entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (!isTemporaryNameFor(base, name)) continue;
        struct stat info;
        if (fstatat(dirfd(dir), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode)) continue;
        if (now - info.st_mtime < LEFTOVER_TEMPORARY_AGE) continue;
        (void)unlinkat(dirfd(dir), name.c_str(), 0);
    }
    closedir(dir);
}

// Gives the unnamed file behind `fd` the name `name`; false (errno set)
// when the name exists or the system cannot link it.
bool linkUnnamed(int fd, const std::string &name) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    return linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

}  // namespace

std::FILE *openForReading(const char *path) {
    if (path == nullptr || *path == '\0') {
        errno = ENOENT;
        return nullptr;
    }
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0 || !regularOrClose(fd)) return nullptr;
    clearNonBlocking(fd);
    return streamFor(fd, "rb");
}

bool sizeOf(std::FILE *file, unsigned long long &size) {
    struct stat info;
    if (file == nullptr || fstat(fileno(file), &info) != 0) return false;
    size = static_cast<unsigned long long>(info.st_size);
    return true;
}

bool readAt(std::FILE *file, unsigned long long offset, void *into, size_t size) {
    const int fd = fileno(file);
    char *to = static_cast<char *>(into);
    while (size > 0) {
        if (offset > static_cast<unsigned long long>(std::numeric_limits<off_t>::max())) {
            errno = EOVERFLOW;
            return false;
        }
        const ssize_t got = ::pread(fd, to, size, off_t(offset));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            if (got == 0) errno = EIO;
            return false;
        }
        to += got;
        offset += size_t(got);
        size -= size_t(got);
    }
    return true;
}

std::FILE *openForWriting(const char *path) {
    if (path == nullptr || *path == '\0') {
        errno = ENOENT;
        return nullptr;
    }
    // Not truncated at open: the file is first checked to be a regular one.
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0 || !regularOrClose(fd)) return nullptr;
    if (ftruncate(fd, 0) != 0) {
        const int saved = errno;
        ::close(fd);
        errno = saved;
        return nullptr;
    }
    clearNonBlocking(fd);
    return streamFor(fd, "wb");
}

bool exists(const char *path) {
    struct stat info;
    return path != nullptr && lstat(path, &info) == 0;
}

std::string resolveLinks(const char *path) {
    std::string current = path != nullptr ? path : "";
    // As many links as the system itself follows before it gives up.
    for (int hop = 0; hop < 40; hop++) {
        struct stat info;
        if (lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return current;
        char buffer[4096];
        const ssize_t n = readlink(current.c_str(), buffer, sizeof buffer - 1);
        if (n <= 0) return current;
        std::string next(buffer, size_t(n));
        if (next[0] != '/' && current.find('/') != std::string::npos) next = folderOf(current) + "/" + next;
        current = next;
    }
    return current;
}


// AtomicFile -----------------------------------------------------------------

std::FILE *AtomicFile::open(const char *filename) {
    abandon();
    lastError = 0;
    if (filename == nullptr || *filename == '\0') {
        errno = lastError = ENOENT;
        return nullptr;
    }
    const std::string name = filename;
    if (baseNameOf(name).empty()) {
        errno = lastError = EISDIR;
        return nullptr;
    }
    struct stat existing;
    const bool keepMode = stat(filename, &existing) == 0 && S_ISREG(existing.st_mode);

    // An unnamed file in the target's folder, where the system and the file
    // system offer one (and /proc can name it later); else a named one.
    int fd = -1;
#ifdef O_TMPFILE
    if (access("/proc/self/fd", X_OK) == 0) fd = ::open(folderOf(name).c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
#endif
    std::string named;
    if (fd < 0) {
        for (int attempt = 0; attempt < 100 && fd < 0; attempt++) {
            named = temporaryNameFor(name);
            fd = ::open(named.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
            if (fd < 0 && errno != EEXIST) break;
        }
        if (fd < 0) {
            lastError = errno;
            return nullptr;
        }
    }
    // A mode that cannot be set is not worth losing the file over.
    if (keepMode) (void)fchmod(fd, existing.st_mode & 07777);
    file = fdopen(fd, "wb");
    if (file == nullptr) {
        lastError = errno;
        ::close(fd);
        if (!named.empty()) ::unlink(named.c_str());
        return nullptr;
    }
    target = name;
    temporary = named;
    failed = false;
    return file;
}

bool AtomicFile::commit() {
    if (file == nullptr) return false;
    bool ok = !failed;
    if (ok && (std::fflush(file) != 0 || std::ferror(file) || fsync(fileno(file)) != 0)) {
        lastError = errno != 0 ? errno : EIO;
        ok = false;
    }
    if (ok && temporary.empty()) {
        // The unnamed file gets the target's name at once when there is no
        // target yet; otherwise a short temporary name, renamed over it.
        const int fd = fileno(file);
        if (!linkUnnamed(fd, target)) {
            if (errno != EEXIST) {
                lastError = errno;
                ok = false;
            } else {
                for (int attempt = 0; attempt < 100; attempt++) {
                    temporary = temporaryNameFor(target);
                    if (linkUnnamed(fd, temporary)) break;
                    const int reason = errno;
                    temporary.clear();
                    if (reason != EEXIST) {
                        lastError = reason;
                        break;
                    }
                }
                ok = !temporary.empty();
                if (!ok && lastError == 0) lastError = EEXIST;
            }
        }
    }
    if (std::fclose(file) != 0 && ok) {
        lastError = errno;
        ok = false;
    }
    file = nullptr;
    if (ok && !temporary.empty() && std::rename(temporary.c_str(), target.c_str()) != 0) {
        lastError = errno;
        ok = false;
    }
    if (!ok && !temporary.empty()) ::unlink(temporary.c_str());
    if (ok) removeLeftoverTemporaries(target);
    temporary.clear();
    target.clear();
    if (!ok) errno = lastError;
    return ok;
}

void AtomicFile::abandon() {
    if (file == nullptr) return;
    const int saved = errno;  // abandoning is clean-up: the reason of a failure stays
    std::fclose(file);
    file = nullptr;
    if (!temporary.empty()) ::unlink(temporary.c_str());
    temporary.clear();
    target.clear();
    errno = saved;
}

}  // namespace files
