// The settings store: named 32-bit values kept as "Name=value" lines.
//
// Rule: nothing that was read is ever lost. Writing keeps every line of the
// file as it was (comments, garbage, values of the wrong type) and changes
// only the values that are written; a file that could not be read whole is
// never written at all. Names are matched without regard to case.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The text form of the store, without any file behind it.
class SettingsText {
public:
    // Replaces the content with `text` (any bytes).
    void parse(const std::string &text);
    // Calls visit for every line that is a name and a 32-bit integer, in
    // line order; lines of any other form are skipped.
    void visit(void (*visitor)(const char *name, int32_t value, void *user), void *user) const;
    // Sets a value: the first line with this name (whatever its value was)
    // gets the new value under its stored spelling; without one, a line is
    // appended.
    void set(const char *name, int32_t value);
    // Finds the value of the first line with this name that holds one.
    bool get(const char *name, int32_t &value) const;
    std::string text() const;

    // Splits a line into name and value; false for anything else. Exposed
    // for the tests of the line grammar.
    static bool parseLine(const std::string &line, std::string &name, int32_t &value);

private:
    static bool nameOf(const std::string &line, std::string &name);
    std::vector<std::string> lines;
    bool endsWithNewline = true;
};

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
