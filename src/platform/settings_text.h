// The settings store's text: named 32-bit values kept as "Name=value"
// lines, the form of the Linux settings file and of the test backend's
// store.
//
// Rule: nothing that was read is ever lost. Writing keeps every line as it
// was (comments, garbage, values of the wrong type) and changes only the
// values that are written. Names are matched without regard to case.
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
