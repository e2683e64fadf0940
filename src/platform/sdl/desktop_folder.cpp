/*
 * Picks the first folder that exists: the path from user-dirs.dirs, then Desktop under home;
 * failing both, home itself is returned without a check, or "." when home is empty. A missing file
 * or unusable entry gives an empty path, which isFolder rejects, so a failed step falls through to
 * the next.
 */
#include "platform/sdl/desktop_folder.h"

#include "utilities/file_system.h"

#include <cstdlib>
#include <cstdio>
#include <sstream>
#include <sys/stat.h>

namespace {

bool isFolder(const std::string &path) {
    struct stat st;
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The content of a regular file of at most 64 KB; empty otherwise.
std::string readSmallFile(const std::string &path) {
    std::string content;
    std::FILE *file = files::openForReading(path.c_str());
    if (file == nullptr) return content;
    // The size is tested before each read, so 16 full buffers, 65536 bytes, end the loop.
    char buffer[4096];
    size_t n;
    while (content.size() < 65536 && (n = std::fread(buffer, 1, sizeof buffer, file)) > 0) content.append(buffer, n);
    std::fclose(file);
    return content;
}

// The size test keeps the root: "/home/u//" becomes "/home/u", but "/" stays "/".
std::string withoutTrailingSlash(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// The value of XDG_DESKTOP_DIR in user-dirs.dirs: a quoted path, absolute
// or starting with $HOME. Empty when absent or malformed.
std::string xdgDesktop(const std::string &home, const std::string &configHome) {
    // Only a regular file is read, and opening it never waits.
    std::istringstream file(readSmallFile(configHome + "/user-dirs.dirs"));
    std::string line;
    const std::string key = "XDG_DESKTOP_DIR=";
    while (std::getline(file, line)) {
        size_t at = line.find_first_not_of(" \t");
        // The key must come first after blanks, so a line starting with # is skipped; a malformed
        // entry only moves the search to the next line.
        if (at == std::string::npos || line.compare(at, key.size(), key) != 0) continue;
        at += key.size();
        if (at >= line.size() || line[at] != '"') continue;
        const size_t close = line.find('"', at + 1);
        if (close == std::string::npos) continue;
        std::string value = line.substr(at + 1, close - at - 1);
        if (value.compare(0, 5, "$HOME") == 0) {
            // With home "/home/u", the value "$HOME/Desk" becomes "/home/u" plus "/Desk".
            value = home + value.substr(5);
        } else if (value.empty() || value[0] != '/') {
            continue;
        }
        return value;
    }
    return std::string();
}

}  // namespace

std::string findDesktopFolder(const std::string &home, const std::string &configHome) {
    const std::string config = configHome.empty() ? home + "/.config" : configHome;
    const std::string xdg = withoutTrailingSlash(xdgDesktop(home, config));
    if (isFolder(xdg)) return xdg;
    const std::string desktop = home + "/Desktop";
    if (isFolder(desktop)) return desktop;
    return withoutTrailingSlash(home.empty() ? std::string(".") : home);
}

std::string findDesktopFolder() {
    const char *home = getenv("HOME");
    const char *config = getenv("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME counts as unset, which leads to .config under home.
    return findDesktopFolder(home != nullptr ? home : "",
                             config != nullptr && config[0] == '/' ? config : "");
}
