// Text for the wide (UTF-16) functions of Windows. Inside, the program keeps
// every text as UTF-8: names the user typed, file names, titles. At the
// system's edge it turns them into UTF-16 for the ...W functions and back,
// so any file name works, not only those of the ANSI code page.
//
// Rule: a text that is not valid UTF-8 (or UTF-16) converts to nothing at
// all, never to a guess; a file name that cannot be converted then names no
// file. Built on Windows only (wide_text_win32.cpp).
#pragma once

#include <string>

namespace utf16 {

// UTF-8 to UTF-16; `ok` (when given) is false and the result empty for a
// text that is not valid UTF-8. A null pointer converts to empty.
std::wstring fromUtf8(const char *utf8, bool *ok = nullptr);
inline std::wstring fromUtf8(const std::string &utf8, bool *ok = nullptr) { return fromUtf8(utf8.c_str(), ok); }

// UTF-16 (zero-terminated, or the first `length` units) to UTF-8; empty for
// text that is not valid UTF-16 (a lone surrogate).
std::string toUtf8(const wchar_t *wide);
std::string toUtf8(const wchar_t *wide, size_t length);

}  // namespace utf16
