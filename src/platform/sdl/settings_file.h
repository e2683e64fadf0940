// The settings store on Linux: the settings text (platform/settings_text.h)
// in a file under the XDG configuration folder.
//
// Rule: writing keeps every line of the file as it was and changes only the
// values that are written; a file that could not be read whole is never
// written at all.
#pragma once

#include <cstdint>
#include <string>

#include "platform/settings_text.h"

// The store in a file, written atomically (temporary file in the same
// folder, then rename). A path that is a symbolic link is written through
// to the link's target; anything at the path but a regular file is neither
// read nor written.
class SettingsFile {
public:
    explicit SettingsFile(std::string path);

    // $XDG_CONFIG_HOME/Tarvo/settings, else ~/.config/Tarvo/settings.
    static std::string defaultPath();

    // Files larger than this are not read, and so never written over.
    static const size_t maxSize = 1 << 20;

    // false when the file cannot be opened or read whole.
    bool read(void (*visit)(const char *name, int32_t value, void *user), void *user);
    // Reads the file as it is now, so that every line of it is kept; false
    // (nothing will be written) when it exists but cannot be read whole.
    bool openForWriting();
    void write(const char *name, int32_t value);
    // Commits everything written since openForWriting; false when the file
    // could not be replaced (it then keeps what it held).
    bool close();

    // Why the last read, open or close failed ("PATH: reason"); empty when
    // nothing failed.
    std::string failure() const;

private:
    enum LoadResult { LOAD_OK, LOAD_MISSING, LOAD_FAILED };
    LoadResult load(std::string &content);

    std::string path;
    SettingsText pending;
    bool writing = false;
    int lastError = 0;
};
