/*
 * Splits reported text into separately allocated lines held in one process-wide list, which
 * callers can join into a single string or walk by index.
 */
#include "utilities/error_log.h"

#include <cstring>

#include "utilities/array.h"

namespace {

// One owned, zero-terminated line per entry. The array grows from 0 to 8
// entries and then doubles; its buffer is released at process exit.
struct ErrorLog {
    Array<char *> lines;
    ~ErrorLog() { clear(); }
    void clear() {
        for (unsigned int i = 0; i < lines.getCount(); i++) delete[] lines[i];
        // Zeroing the count keeps the destructor, which calls this too, from deleting the same
        // lines twice.
        lines.clear();
    }
};

ErrorLog &errorLog() {
    // Built on the first call, so code running before main can already log.
    static ErrorLog log;
    return log;
}

bool isLineBreak(char c) { return c == '\r' || c == '\n'; }

}  // namespace

void addToLog(const char *text) {
    if (text == nullptr) return;
    const char *p = text;
    while (*p != '\0') {
        const char *end = p;
        while (*end != '\0' && !isLineBreak(*end)) end++;
        size_t length = static_cast<size_t>(end - p);
        char *line = new char[length + 1];
        std::memcpy(line, p, length);
        line[length] = '\0';
        errorLog().lines.add(line);
        while (isLineBreak(*end)) end++;
        // The whole run of breaks is behind us, so "a\r\n\nb" gives just "a" and "b".
        p = end;
    }
}

char *getLogString() {
    const Array<char *> &lines = errorLog().lines;
    size_t total = 0;
    for (unsigned int i = 0; i < lines.getCount(); i++) total += std::strlen(lines[i]) + 1;
    // Lines "ab" and "c" total 3 + 2, and the final zero makes 6 bytes.
    char *text = new char[total + 1];
    char *dest = text;
    for (unsigned int i = 0; i < lines.getCount(); i++) {
        size_t length = std::strlen(lines[i]);
        std::memcpy(dest, lines[i], length);
        dest += length;
        *dest++ = '\n';
    }
    *dest = '\0';
    return text;
}

void clearLog() { errorLog().clear(); }

unsigned int getLogLineCount() { return errorLog().lines.getCount(); }

// The log keeps ownership: the pointer dangles after clearLog().
const char *getLogLine(unsigned int index) {
    const Array<char *> &lines = errorLog().lines;
    return index < lines.getCount() ? lines[index] : nullptr;
}
