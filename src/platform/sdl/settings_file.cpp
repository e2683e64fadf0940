/*
 * Keeps named integer settings in one file under the user's configuration folder. Reading loads
 * the whole file, parses it and visits the entries. Writing is a session: openForWriting parses
 * the present content into pending, write changes entries in memory only, and close puts the full
 * text back through an AtomicFile. Failures leave an error number in lastError, which failure()
 * puts into words.
 */
#include "platform/sdl/settings_file.h"

#include "utilities/file_system.h"
#include "utilities/str.h"

#include <cerrno>
#include <cstdio>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>
#include <utility>

namespace {

// Parents come first, by recursion: for /a/b/c with only /a present, /a/b is made before /a/b/c.
// On failure errno holds the reason, which openForWriting copies.
bool makeFolders(const std::string &folder) {
    if (folder.empty()) return true;
    struct stat st;
    if (stat(folder.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return true;
        errno = ENOTDIR;
        return false;
    }
    const size_t slash = folder.find_last_of('/');
    if (slash != std::string::npos && slash > 0 && !makeFolders(folder.substr(0, slash))) return false;
    // The standard library's call: the same line on every system (the
    // folder gets the permissions the user's umask leaves).
    std::error_code error;
    // A false return without an error means the folder already exists, perhaps made since the stat
    // above, and counts as success.
    if (std::filesystem::create_directory(folder, error) || !error) return true;
    errno = error.default_error_condition().value();
    return false;
}

}  // namespace

// SettingsFile -------------------------------------------------------------

SettingsFile::SettingsFile(std::string path) : path(std::move(path)) {}

std::string SettingsFile::defaultPath() {
    const char *config = getenv("XDG_CONFIG_HOME");
    std::string base;
    // A relative XDG_CONFIG_HOME is ignored, as if unset.
    if (config != nullptr && config[0] == '/') {
        base = config;
    } else {
        const char *home = getenv("HOME");
        base = std::string(home != nullptr && home[0] != '\0' ? home : ".") + "/.config";
    }
    return base + "/Tarvo/settings";
}

SettingsFile::LoadResult SettingsFile::load(std::string &content) {
    content.clear();
    // Only a regular file is read, and the open never waits: a FIFO at the
    // path must not stop the program from starting.
    std::FILE *file = files::openForReading(path.c_str());
    if (file == nullptr) {
        if (errno == ENOENT) return LOAD_MISSING;
        lastError = errno;
        return LOAD_FAILED;
    }
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
        content.append(buffer, n);
        // Stops at the first chunk past maxSize, so a huge file never fills memory.
        if (content.size() > maxSize) break;
    }
    const bool ok = !std::ferror(file) && content.size() <= maxSize;
    lastError = std::ferror(file) ? EIO : EFBIG;
    std::fclose(file);
    if (!ok) return LOAD_FAILED;
    lastError = 0;
    return LOAD_OK;
}

bool SettingsFile::read(void (*visit)(const char *name, int32_t value, void *user), void *user) {
    std::string content;
    if (load(content) != LOAD_OK) return false;
    SettingsText text;
    text.parse(content);
    text.visit(visit, user);
    return true;
}

bool SettingsFile::openForWriting() {
    writing = false;
    lastError = 0;
    std::string content;
    // A missing file starts an empty session; an unreadable one ends here, or close would replace
    // settings that were never loaded.
    if (load(content) == LOAD_FAILED) return false;
    const size_t slash = path.find_last_of('/');
    if (slash != std::string::npos && !makeFolders(path.substr(0, slash))) {
        lastError = errno;
        return false;
    }
    pending.parse(content);
    writing = true;
    return true;
}

void SettingsFile::write(const char *name, int32_t value) {
    if (writing && name != nullptr && name[0] != '\0') pending.set(name, value);
}

bool SettingsFile::close() {
    if (!writing) return false;
    // Cleared before the work, so a failed close also ends the session and a retry needs
    // openForWriting again.
    writing = false;
    // A settings file that is a symbolic link (a dotfile kept elsewhere) is
    // written through to the file it points to; the link stays.
    const std::string target = files::resolveLinks(path.c_str());
    AtomicFile out;
    const std::string text = pending.text();
    // The order matters: commit is reached only after the whole text was written.
    if (out.open(target.c_str()) == nullptr || !out.write(text.data(), text.size()) || !out.commit()) {
        lastError = out.error();
        return false;
    }
    return true;
}

std::string SettingsFile::failure() const {
    if (lastError == 0) return "";
    return path + ": " + files::describeError(lastError);
}
