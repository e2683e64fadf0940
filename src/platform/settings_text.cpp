/*
 * Holds the settings text as raw lines and works out names and values afresh on each call. parse
 * cuts the text into lines, visit and get run them through the line grammar, set replaces or
 * appends one line, and text joins them again. Since no parsed form is stored, a line that fits no
 * grammar still comes back byte for byte.
 */
#include "platform/settings_text.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include "utilities/str.h"

namespace {

// Names longer than this are not values (the registry's name limit).
const size_t maxNameLength = 255;

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// A '\r' is dropped only at the end, so the value in "Width=800\r" reads as "800".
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
        // Checked at each digit, so a long run of digits cannot overflow the 64-bit sum. One above
        // INT32_MAX passes here because "-2147483648" needs it; the same digits without the minus
        // fail the range check below.
        if (magnitude > int64_t(INT32_MAX) + 1) return false;
    }
    const int64_t v = negative ? -magnitude : magnitude;
    if (v > INT32_MAX || v < INT32_MIN) return false;
    value = int32_t(v);
    return true;
}

}  // namespace


// SettingsText -------------------------------------------------------------

bool SettingsText::nameOf(const std::string &line, std::string &name) {
    // The first '=' ends the name: "a=b=3" has the name "a" and the value "b=3", which is no
    // integer.
    const size_t equals = line.find('=');
    if (equals == std::string::npos) return false;
    name = trimmed(line, 0, equals);
    if (name.empty() || name.size() > maxNameLength) return false;
    // Callers pass the name on as a C string, which a NUL byte would cut short.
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
    // Splitting gives "a\nb" and "a\nb\n" the same two lines; this flag is what lets text() tell
    // them apart.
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
        // A line whose value is no integer is passed over here, though set would overwrite it.
        // With "X=abc" before "X=5", get gives 5; after set to 7 the first line holds 7 and get
        // finds that.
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
