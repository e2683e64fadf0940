#include "platform/settings_file.h"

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

// Names longer than this are not values (the registry's name limit).
const size_t maxNameLength = 255;

bool isBlank(char c) { return c == ' ' || c == '\t'; }

std::string trimmed(const std::string &s, size_t begin, size_t end) {
    while (begin < end && isBlank(s[begin])) begin++;
    while (end > begin && (isBlank(s[end - 1]) || s[end - 1] == '\r')) end--;
    return s.substr(begin, end - begin);
}

// A decimal 32-bit integer with an optional sign, nothing else.
bool parseInt32(const std::string &text, int32_t &value) {
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    if (i == text.size()) return false;
    int64_t magnitude = 0;
    for (; i < text.size(); i++) {
        if (text[i] < '0' || text[i] > '9') return false;
        magnitude = magnitude * 10 + (text[i] - '0');
        if (magnitude > int64_t(INT32_MAX) + 1) return false;
    }
    const int64_t v = negative ? -magnitude : magnitude;
    if (v > INT32_MAX || v < INT32_MIN) return false;
    value = int32_t(v);
    return true;
}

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
    if (std::filesystem::create_directory(folder, error) || !error) return true;
    errno = error.default_error_condition().value();
    return false;
}

}  // namespace

// SettingsText -------------------------------------------------------------

bool SettingsText::nameOf(const std::string &line, std::string &name) {
    const size_t equals = line.find('=');
    if (equals == std::string::npos) return false;
    name = trimmed(line, 0, equals);
    if (name.empty() || name.size() > maxNameLength) return false;
    return name.find('\0') == std::string::npos;
}

bool SettingsText::parseLine(const std::string &line, std::string &name, int32_t &value) {
    if (!nameOf(line, name)) return false;
    return parseInt32(trimmed(line, line.find('=') + 1, line.size()), value);
}

void SettingsText::parse(const std::string &text) {
    lines.clear();
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    endsWithNewline = text.empty() || text.back() == '\n';
}

void SettingsText::visit(void (*visitor)(const char *name, int32_t value, void *user), void *user) const {
    std::string name;
    int32_t value;
    for (const std::string &line : lines) {
        if (parseLine(line, name, value)) visitor(name.c_str(), value, user);
    }
}

bool SettingsText::get(const char *name, int32_t &value) const {
    std::string lineName;
    int32_t lineValue;
    for (const std::string &line : lines) {
        if (parseLine(line, lineName, lineValue) && equalsIgnoringCase(lineName.c_str(), name)) {
            value = lineValue;
            return true;
        }
    }
    return false;
}

void SettingsText::set(const char *name, int32_t value) {
    const std::string number = std::to_string(value);
    std::string lineName;
    for (std::string &line : lines) {
        if (nameOf(line, lineName) && equalsIgnoringCase(lineName.c_str(), name)) {
            line = lineName + "=" + number;
            return;
        }
    }
    // A last line without a line end keeps its bytes and gets one.
    endsWithNewline = true;
    lines.push_back(std::string(name) + "=" + number);
}

std::string SettingsText::text() const {
    std::string out;
    for (size_t i = 0; i < lines.size(); i++) {
        out += lines[i];
        if (i + 1 < lines.size() || endsWithNewline) out += '\n';
    }
    return out;
}

// SettingsFile -------------------------------------------------------------

SettingsFile::SettingsFile(std::string path) : path(std::move(path)) {}

std::string SettingsFile::defaultPath() {
    const char *config = getenv("XDG_CONFIG_HOME");
    std::string base;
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
    writing = false;
    // A settings file that is a symbolic link (a dotfile kept elsewhere) is
    // written through to the file it points to; the link stays.
    const std::string target = files::resolveLinks(path.c_str());
    AtomicFile out;
    const std::string text = pending.text();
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
