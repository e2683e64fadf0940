// The file service on Windows: files opened through CreateFileW (so a
// device name such as CON or a folder is refused before anything is read
// or truncated), the C library's streams on top in binary mode, and atomic
// replacement by MoveFileExW over the target after FlushFileBuffers.
//
// Paths arrive as UTF-8 and reach the system as UTF-16, through the wide
// functions only: a name outside the ANSI code page (Japanese in a Western
// system, say) names the same file as everywhere else.
#include "utilities/file_system.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <cstring>
#include <mutex>

#include "utilities/wide_text.h"

namespace files {

namespace {

// The UTF-16 form of a path; false (errno EILSEQ) when it is not UTF-8.
bool widePath(const char *path, std::wstring &wide) {
    bool ok = false;
    wide = utf16::fromUtf8(path, &ok);
    if (!ok) errno = EILSEQ;
    return ok;
}

DWORD attributesOf(const std::string &path) {
    bool ok = false;
    const std::wstring wide = utf16::fromUtf8(path, &ok);
    return ok ? GetFileAttributesW(wide.c_str()) : INVALID_FILE_ATTRIBUTES;
}

// The errno closest to the system's last error.
int errnoFromSystem() {
    switch (GetLastError()) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_NETPATH:
        return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
        return EACCES;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    case ERROR_FILENAME_EXCED_RANGE:
        return ENAMETOOLONG;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
        return ENOMEM;
    default:
        return EIO;
    }
}

size_t lastSeparator(const std::string &path) { return path.find_last_of("/\\"); }

std::string baseNameOf(const std::string &path) {
    const size_t at = lastSeparator(path);
    return at == std::string::npos ? path : path.substr(at + 1);
}

// A stream on an open handle; the handle is closed when that fails.
std::FILE *streamFor(HANDLE handle, int flags, const char *mode) {
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), flags | _O_BINARY);
    if (fd < 0) {
        CloseHandle(handle);
        errno = EMFILE;
        return nullptr;
    }
    std::FILE *file = _fdopen(fd, mode);
    if (file == nullptr) {
        const int saved = errno;
        _close(fd);
        errno = saved;
    }
    return file;
}

// Refuses (closing it) a handle that is not a file on a disk: a console,
// a printer port, a pipe.
bool diskFileOrClose(HANDLE handle) {
    if (GetFileType(handle) == FILE_TYPE_DISK) return true;
    CloseHandle(handle);
    errno = EINVAL;
    return false;
}

// What stands at `path`: false (errno set) for a folder, and for a link
// when `refuseLinks`; true for a file or nothing at all.
bool placeForAFile(const char *path, bool refuseLinks) {
    const DWORD attributes = attributesOf(path);
    if (attributes == INVALID_FILE_ATTRIBUTES) return true;
    if (refuseLinks && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        errno = ELOOP;
        return false;
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        errno = EISDIR;
        return false;
    }
    return true;
}

// A temporary name beside `target`, no longer than the target's own name:
// ".~" and letters and digits from the process, a counter and the clock.
std::string temporaryNameFor(const std::string &target) {
    static unsigned long serial = 0;
    const std::string base = baseNameOf(target);
    const size_t length = base.size() < 16 ? base.size() : 16;
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    unsigned long long bits = (unsigned long long)(GetCurrentProcessId()) * 0x9E3779B97F4A7C15ull ^
                              (unsigned long long)(now.QuadPart) ^ ((unsigned long long)(++serial) << 40);
    static const char alphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string name = length >= 4 ? ".~" : "";
    while (name.size() < length) {
        name += alphabet[bits % 36];
        bits = bits / 36 + (bits % 36) * 0x2545F4914F6CDD1Dull;
    }
    const size_t at = lastSeparator(target);
    return at == std::string::npos ? name : target.substr(0, at + 1) + name;
}

// Removes what killed writers left behind beside `target`: files named like
// its temporaries and older than the age a live writer's could reach.
void removeLeftoverTemporaries(const std::string &target) {
    const size_t at = lastSeparator(target);
    const std::string folder = at == std::string::npos ? std::string() : target.substr(0, at + 1);
    const std::string base = baseNameOf(target);
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(utf16::fromUtf8(folder + ".~*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    FILETIME nowTime;
    GetSystemTimeAsFileTime(&nowTime);
    const auto ticks = [](const FILETIME &t) { return (unsigned long long)(t.dwHighDateTime) << 32 | t.dwLowDateTime; };
    const unsigned long long now = ticks(nowTime), age = 10000000ull * LEFTOVER_TEMPORARY_AGE;
    do {
        const std::string name = utf16::toUtf8(found.cFileName);
        if (!isTemporaryNameFor(base, name)) continue;
        if ((found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) continue;
        if (now < ticks(found.ftLastWriteTime) + age) continue;
        DeleteFileW(utf16::fromUtf8(folder + name).c_str());
    } while (FindNextFileW(search, &found));
    FindClose(search);
}

}  // namespace

std::FILE *openForReading(const char *path) {
    if (path == nullptr || *path == '\0') {
        errno = ENOENT;
        return nullptr;
    }
    std::wstring wide;
    if (!widePath(path, wide) || !placeForAFile(path, false)) return nullptr;
    HANDLE handle = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        errno = errnoFromSystem();
        return nullptr;
    }
    if (!diskFileOrClose(handle)) return nullptr;
    return streamFor(handle, _O_RDONLY, "rb");
}

bool sizeOf(std::FILE *file, unsigned long long &size) {
    HANDLE handle = file != nullptr ? reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file))) : INVALID_HANDLE_VALUE;
    LARGE_INTEGER bytes = {};
    if (handle == INVALID_HANDLE_VALUE || !GetFileSizeEx(handle, &bytes)) {
        errno = handle == INVALID_HANDLE_VALUE ? EBADF : errnoFromSystem();
        return false;
    }
    size = static_cast<unsigned long long>(bytes.QuadPart);
    return true;
}

bool readAt(std::FILE *file, unsigned long long offset, void *into, size_t size) {
    HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
    if (handle == INVALID_HANDLE_VALUE) {
        errno = EBADF;
        return false;
    }
    // A read with an offset in its OVERLAPPED block reads there on a handle
    // opened for ordinary (synchronous) reads too, but also moves the
    // handle's file pointer, which the stream's own reads go by: it is put
    // back afterwards. The system runs synchronous reads of one handle one
    // at a time anyway, so holding a lock around the whole read costs the
    // threads nothing.
    static std::mutex pointerLock;
    std::lock_guard<std::mutex> hold(pointerLock);
    LARGE_INTEGER here = {}, zero = {};
    if (!SetFilePointerEx(handle, zero, &here, FILE_CURRENT)) {
        errno = errnoFromSystem();
        return false;
    }
    char *to = static_cast<char *>(into);
    bool ok = true;
    while (ok && size > 0) {
        OVERLAPPED at = {};
        at.Offset = DWORD(offset & 0xffffffffu);
        at.OffsetHigh = DWORD(offset >> 32);
        const DWORD ask = size > 0x40000000u ? 0x40000000u : DWORD(size);
        DWORD got = 0;
        if (!ReadFile(handle, to, ask, &got, &at)) {
            errno = GetLastError() == ERROR_HANDLE_EOF ? EIO : errnoFromSystem();
            ok = false;
        } else if (got == 0) {
            errno = EIO;
            ok = false;
        }
        to += got;
        offset += got;
        size -= got;
    }
    const int saved = errno;
    SetFilePointerEx(handle, here, nullptr, FILE_BEGIN);
    errno = saved;
    return ok;
}

std::FILE *openForWriting(const char *path) {
    if (path == nullptr || *path == '\0') {
        errno = ENOENT;
        return nullptr;
    }
    std::wstring wide;
    if (!widePath(path, wide) || !placeForAFile(path, true)) return nullptr;
    // Opened without truncating and without following a link; emptied only
    // once it is known to be a file on a disk.
    HANDLE handle = CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        errno = errnoFromSystem();
        return nullptr;
    }
    if (!diskFileOrClose(handle)) return nullptr;
    LARGE_INTEGER zero;
    zero.QuadPart = 0;
    if (!SetFilePointerEx(handle, zero, nullptr, FILE_BEGIN) || !SetEndOfFile(handle)) {
        errno = errnoFromSystem();
        CloseHandle(handle);
        return nullptr;
    }
    return streamFor(handle, _O_WRONLY, "wb");
}

bool exists(const char *path) { return path != nullptr && attributesOf(path) != INVALID_FILE_ATTRIBUTES; }

std::string resolveLinks(const char *path) {
    const std::string given = path != nullptr ? path : "";
    const DWORD attributes = attributesOf(given);
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) return given;
    // The system follows the whole chain when it opens the link's target.
    HANDLE handle = CreateFileW(utf16::fromUtf8(given).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE |
                                FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return given;
    wchar_t buffer[MAX_PATH * 4];
    const DWORD length = GetFinalPathNameByHandleW(handle, buffer, MAX_PATH * 4, FILE_NAME_NORMALIZED);
    CloseHandle(handle);
    if (length == 0 || length >= MAX_PATH * 4) return given;
    std::string final = utf16::toUtf8(buffer, length);
    if (final.empty()) return given;
    if (final.compare(0, 4, "\\\\?\\") == 0) final.erase(0, 4);
    return final;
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
    std::wstring wideTarget;
    if (!widePath(filename, wideTarget)) {
        lastError = errno;
        return nullptr;
    }
    if (baseNameOf(name).empty()) {
        errno = lastError = EISDIR;
        return nullptr;
    }
    if (!placeForAFile(filename, false)) {
        lastError = errno;
        return nullptr;
    }
    // A new name of our own beside the target, so the move stays on one
    // volume; CREATE_NEW never opens somebody else's file.
    HANDLE handle = INVALID_HANDLE_VALUE;
    std::string named;
    for (int attempt = 0; attempt < 100 && handle == INVALID_HANDLE_VALUE; attempt++) {
        named = temporaryNameFor(name);
        handle = CreateFileW(utf16::fromUtf8(named).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                             FILE_ATTRIBUTE_NORMAL | FILE_ATTRIBUTE_HIDDEN, nullptr);
        if (handle == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS &&
            GetLastError() != ERROR_ALREADY_EXISTS) {
            break;
        }
    }
    if (handle == INVALID_HANDLE_VALUE) {
        errno = lastError = errnoFromSystem();
        return nullptr;
    }
    file = streamFor(handle, _O_WRONLY, "wb");
    if (file == nullptr) {
        lastError = errno;
        DeleteFileW(utf16::fromUtf8(named).c_str());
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
    if (ok && (std::fflush(file) != 0 || std::ferror(file))) {
        lastError = errno != 0 ? errno : EIO;
        ok = false;
    }
    if (ok && !FlushFileBuffers(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file))))) {
        lastError = errnoFromSystem();
        ok = false;
    }
    if (std::fclose(file) != 0 && ok) {
        lastError = errno;
        ok = false;
    }
    file = nullptr;
    if (ok) {
        // One step over the target, which the C library's rename refuses
        // to do when the target exists.
        const std::wstring wideTarget = utf16::fromUtf8(target);
        if (MoveFileExW(utf16::fromUtf8(temporary).c_str(), wideTarget.c_str(),
                        MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            SetFileAttributesW(wideTarget.c_str(), FILE_ATTRIBUTE_NORMAL);
        } else {
            lastError = errnoFromSystem();
            ok = false;
        }
    }
    if (!ok) DeleteFileW(utf16::fromUtf8(temporary).c_str());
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
    if (!temporary.empty()) DeleteFileW(utf16::fromUtf8(temporary).c_str());
    temporary.clear();
    target.clear();
    errno = saved;
}

}  // namespace files
