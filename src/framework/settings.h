// Settings persistence: eleven named 32-bit values in the platform's
// settings store, read once at start-up and written back at exit, only the
// values that changed.
//
// Rule: between start and exit the program works on the process-wide
// variables of app_state.h; the store is not touched.
#pragma once

#include <cstdint>

#include "utilities/array.h"

class SettingsList {
public:
    SettingsList() = default;
    ~SettingsList();
    SettingsList(const SettingsList &) = delete;
    SettingsList &operator=(const SettingsList &) = delete;

    // Fills the list with every value of the store (replacing what it held);
    // false when the store cannot be opened, the list then stays empty.
    bool read();
    // The value of the first entry with that name (case-insensitive), or the
    // default. getBool: whether that value is not 0.
    int getInt(const char *name, int defaultValue) const;
    bool getBool(const char *name, bool defaultValue) const;
    // Stores a value, marking the entry changed only when it differs; a new
    // name is appended as changed. Booleans are passed as 0 or 1.
    void setValue(const char *name, int value);
    // Writes every changed entry under its stored name; false when the store
    // cannot be opened for writing (nothing is written then).
    bool write();

    // Drops every entry.
    void clear();

    struct Entry {
        char *name;  // owned copy
        int32_t value;
        bool changed;
    };
    unsigned int getCount() const { return entries.getCount(); }
    const Entry &getEntry(unsigned int index) const { return entries[index]; }

private:
    const Entry *find(const char *name) const;
    void append(const char *name, int32_t value, bool changed);
    static void visit(const char *name, int32_t value, void *user);

    Array<Entry> entries;
};

// The process-wide list, alive for the whole process.
extern SettingsList settingsList;

// Reads the store into the variables (defaults for what is missing), sets
// the default key bindings and closes the menu and the console.
void loadSettings();
// Puts every variable into the list and writes what changed.
void saveSettings();
