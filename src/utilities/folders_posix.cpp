// Folders on POSIX systems; the executable is found through /proc (Linux).
#include "utilities/folders.h"

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace files {

// readlink adds no terminating zero, so the text is built from the returned length; zero or an
// error gives the empty answer.
std::string executablePath() {
    char buffer[4096];
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return std::string();
    return std::string(buffer, size_t(n));
}

std::string folderOf(const std::string &path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// A folder name that does not fit the buffer makes getcwd fail, and so counts as unreadable.
std::string currentFolder() {
    char buffer[4096];
    return getcwd(buffer, sizeof buffer) != nullptr ? std::string(buffer) : std::string();
}

bool setCurrentFolder(const std::string &path) { return chdir(path.c_str()) == 0; }

std::string absolutePath(const std::string &path) {
    if (path.empty() || path[0] == '/') return path;
    const std::string here = currentFolder();
    if (here.empty()) return path;
    // The root already ends in its slash: "x" under "/" becomes "/x", not "//x".
    return here == "/" ? "/" + path : here + "/" + path;
}

bool folderWritable(const std::string &path) {
    struct stat info;
    // Making an entry in a folder takes both write and search permission on it, hence the two
    // flags.
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && access(path.c_str(), W_OK | X_OK) == 0;
}

// Recurses until an ancestor exists, then creates downwards: for a/b/c with only a present, a/b is
// made first, then a/b/c.
bool makeFolders(const std::string &path) {
    if (path.empty()) return false;
    struct stat info;
    if (stat(path.c_str(), &info) == 0) return S_ISDIR(info.st_mode);
    const std::string parent = folderOf(path);
    if (parent != path && parent != "." && parent != "/" && !makeFolders(parent)) return false;
    // EEXIST is no failure if a folder is there now: another process may have made it since the
    // first stat, or the path ends in a slash, where the parent of "a/b/" is "a/b" and the
    // recursion has just made it.
    return mkdir(path.c_str(), 0777) == 0 || (errno == EEXIST && stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode));
}

std::string userCacheFolder(const char *name) {
    // The XDG rule: a relative $XDG_CACHE_HOME is not to be used.
    const char *cacheHome = std::getenv("XDG_CACHE_HOME");
    // An empty value fails this test too and falls through to HOME.
    if (cacheHome != nullptr && cacheHome[0] == '/') return std::string(cacheHome) + "/" + name;
    const char *home = std::getenv("HOME");
    if (home == nullptr || home[0] != '/') return std::string();
    return std::string(home) + "/.cache/" + name;
}

std::vector<std::string> commandLine(int argc, char **argv) {
    std::vector<std::string> arguments;
    for (int i = 0; i < argc; i++) arguments.push_back(argv[i] != nullptr ? argv[i] : "");
    return arguments;
}

}  // namespace files
