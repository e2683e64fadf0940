// Folders on Windows, through the wide functions: the executable's name
// from GetModuleFileNameW, the working folder from GetCurrentDirectoryW,
// the command line from GetCommandLineW split by CommandLineToArgvW.
#include "utilities/folders.h"

#include <windows.h>

#include <shellapi.h>

#include <cerrno>

#include "utilities/wide_text.h"

namespace files {

namespace {

bool isSeparator(char c) { return c == '/' || c == '\\'; }

// A drive without a separator, as in C:x, is not absolute: it depends on that drive's own current
// folder.
bool isAbsolute(const std::string &path) {
    // C:\..., C:/..., \\server\share, and \... (the current drive's root)
    if (path.size() >= 3 && path[1] == ':' && isSeparator(path[2])) return true;
    return !path.empty() && isSeparator(path[0]);
}

// Text that is not valid UTF-8 gets the same answer as a path whose attributes cannot be read, so
// callers have one failure value to test.
DWORD attributesOf(const std::string &path) {
    bool ok = false;
    const std::wstring wide = utf16::fromUtf8(path, &ok);
    return ok ? GetFileAttributesW(wide.c_str()) : INVALID_FILE_ATTRIBUTES;
}

}  // namespace

std::string executablePath() {
    // The name can be longer than MAX_PATH: the buffer grows until it fits.
    std::wstring buffer(MAX_PATH, L'\0');
    for (int attempt = 0; attempt < 6; attempt++) {
        const DWORD n = GetModuleFileNameW(nullptr, &buffer[0], DWORD(buffer.size()));
        if (n == 0) return std::string();
        // A name that does not fit is cut and the full buffer size returned, so only a smaller n
        // proves it whole. The sizes tried are 260, 520, 1040, 2080, 4160 and 8320.
        if (n < buffer.size()) return utf16::toUtf8(buffer.c_str(), n);
        buffer.resize(buffer.size() * 2);
    }
    return std::string();
}

std::string folderOf(const std::string &path) {
    const size_t at = path.find_last_of("/\\");
    // C:x has no separator but still names a drive, so its folder is "C:" and not ".".
    if (at == std::string::npos) return path.size() >= 2 && path[1] == ':' ? path.substr(0, 2) : ".";
    if (at == 0) return path.substr(0, 1);
    // Keep the root's separator: the folder of C:\x is C:\, not C:.
    if (at == 2 && path[1] == ':') return path.substr(0, 3);
    return path.substr(0, at);
}

std::string currentFolder() {
    // Asked with no buffer, the call returns the size including the terminating zero; the second
    // call returns the length without it.
    const DWORD needed = GetCurrentDirectoryW(0, nullptr);
    if (needed == 0) return std::string();
    std::wstring buffer(needed, L'\0');
    const DWORD n = GetCurrentDirectoryW(needed, &buffer[0]);
    // The working folder belongs to the whole process: if another thread switches to a longer one
    // between the calls, the result no longer fits and n is at least needed.
    if (n == 0 || n >= needed) return std::string();
    return utf16::toUtf8(buffer.c_str(), n);
}

bool setCurrentFolder(const std::string &path) {
    bool ok = false;
    const std::wstring wide = utf16::fromUtf8(path, &ok);
    if (!ok || !SetCurrentDirectoryW(wide.c_str())) {
        // The header promises errno, which SetCurrentDirectoryW does not set; every failure is
        // reported as ENOENT, whatever its cause.
        errno = ENOENT;
        return false;
    }
    return true;
}

std::string absolutePath(const std::string &path) {
    if (path.empty() || isAbsolute(path)) return path;
    bool ok = false;
    const std::wstring wide = utf16::fromUtf8(path, &ok);
    if (!ok) return path;
    // Resolving is left to Windows, which also knows each drive's current folder for paths like
    // C:x and folds "." and ".." away. As in currentFolder, the first call gives the size with the
    // terminating zero.
    const DWORD needed = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (needed == 0) return path;
    std::wstring buffer(needed, L'\0');
    const DWORD n = GetFullPathNameW(wide.c_str(), needed, &buffer[0], nullptr);
    if (n == 0 || n >= needed) return path;
    return utf16::toUtf8(buffer.c_str(), n);
}

bool folderWritable(const std::string &path) {
    const DWORD attributes = attributesOf(path);
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return false;
    // The access rules of a folder are not in its attributes: a file that
    // is made and removed at once tells.
    for (unsigned attempt = 0; attempt < 16; attempt++) {
        // The process id keeps programs probing the same folder apart, and the attempt number
        // steps past a name already taken.
        const std::string probe = path + "\\.~w" + std::to_string(GetCurrentProcessId()) + "_" +
                                  std::to_string(attempt);
        // CREATE_NEW refuses an existing file, so delete-on-close can only ever remove the probe
        // made here.
        HANDLE handle = CreateFileW(utf16::fromUtf8(probe).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE,
                                    nullptr);
        if (handle != INVALID_HANDLE_VALUE) {
            CloseHandle(handle);
            return true;
        }
        // Only a name clash is worth another try; any other error, such as denied access, is the
        // answer.
        if (GetLastError() != ERROR_FILE_EXISTS) return false;
    }
    return false;
}

bool makeFolders(const std::string &path) {
    if (path.empty()) return false;
    const DWORD attributes = attributesOf(path);
    if (attributes != INVALID_FILE_ATTRIBUTES) return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    const std::string parent = folderOf(path);
    if (parent != path && parent != "." && !makeFolders(parent)) return false;
    bool ok = false;
    const std::wstring wide = utf16::fromUtf8(path, &ok);
    // Already existing counts as success: another process may have been quicker, or the path ends
    // in a separator and the recursion has just made the same folder.
    return ok && (CreateDirectoryW(wide.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
}

std::string userCacheFolder(const char *name) {
    wchar_t buffer[32768];
    const DWORD n = GetEnvironmentVariableW(L"LOCALAPPDATA", buffer, 32768);
    // Zero means unset or empty; when the value does not fit, n is the size it would need, and the
    // buffer must not be used.
    if (n == 0 || n >= 32768) return std::string();
    const std::string base = utf16::toUtf8(buffer, n);
    return base.empty() ? base : base + "\\" + name;
}

// argc and argv serve only as the fallback; normally the result, and its count, come from Windows'
// own splitting of the line.
std::vector<std::string> commandLine(int argc, char **argv) {
    std::vector<std::string> arguments;
    int count = 0;
    wchar_t **wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide != nullptr) {
        for (int i = 0; i < count; i++) arguments.push_back(utf16::toUtf8(wide[i]));
        // CommandLineToArgvW returns the pointers and texts as one block, so a single LocalFree
        // releases them, after the copies are made.
        LocalFree(wide);
        return arguments;
    }
    // Without the wide line: what the C library made of it.
    for (int i = 0; i < argc; i++) arguments.push_back(argv[i] != nullptr ? argv[i] : "");
    return arguments;
}

}  // namespace files
