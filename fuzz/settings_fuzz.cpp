// The settings store's text: any bytes read and written back unchanged must
// come out byte for byte, and a value set must read back, whatever else the
// file holds.

#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/settings_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string input(reinterpret_cast<const char *>(data), size);
    SettingsText text;
    text.parse(input);
    if (text.text() != input) abort();

    size_t values = 0;
    text.visit([](const char *, int32_t, void *user) { ++*static_cast<size_t *>(user); }, &values);

    text.set("MouseSpeed", -7);
    text.set("WindowedRight", 800);
    SettingsText again;
    again.parse(text.text());
    int32_t value = 0;
    if (!again.get("mousespeed", value) || value != -7) abort();
    if (!again.get("WINDOWEDRIGHT", value) || value != 800) abort();
    size_t after = 0;
    again.visit([](const char *, int32_t, void *user) { ++*static_cast<size_t *>(user); }, &after);
    // Two values set: at most two more lines hold values than before.
    if (after > values + 2) abort();
    return 0;
}
