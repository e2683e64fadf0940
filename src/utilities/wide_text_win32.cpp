// UTF-8 and UTF-16 through the system's own converters, which refuse
// invalid input when asked to (MB_ERR_INVALID_CHARS, WC_ERR_INVALID_CHARS).
#include "utilities/wide_text.h"

#include <windows.h>

#include <climits>
#include <cstring>

namespace utf16 {

// Two passes: the first call has no buffer and only returns the units needed, the second fills a
// string of that size.
std::wstring fromUtf8(const char *utf8, bool *ok) {
    if (ok != nullptr) *ok = true;
    // Leaves with ok still true: the converter returns 0 for a length of 0, which the check below
    // would take for invalid text.
    if (utf8 == nullptr || *utf8 == '\0') return std::wstring();
    const size_t length = std::strlen(utf8);
    if (length > size_t(INT_MAX)) {
        if (ok != nullptr) *ok = false;
        return std::wstring();
    }
    // The terminator is not in length, so units does not count it: a 4-byte UTF-8 character gives
    // 2 units, a surrogate pair.
    const int units = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8, int(length), nullptr, 0);
    if (units <= 0) {
        if (ok != nullptr) *ok = false;
        return std::wstring();
    }
    std::wstring wide(size_t(units), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8, int(length), &wide[0], units);
    return wide;
}

std::string toUtf8(const wchar_t *wide, size_t length) {
    // There is no ok flag here: a text over INT_MAX units gives the same empty string as null or
    // no text.
    if (wide == nullptr || length == 0 || length > size_t(INT_MAX)) return std::string();
    const int bytes = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide, int(length), nullptr, 0, nullptr,
                                          nullptr);
    if (bytes <= 0) return std::string();
    std::string utf8(size_t(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide, int(length), &utf8[0], bytes, nullptr, nullptr);
    return utf8;
}

std::string toUtf8(const wchar_t *wide) { return wide == nullptr ? std::string() : toUtf8(wide, wcslen(wide)); }

}  // namespace utf16
