/*
 * Carries settings between the platform's store and the process-wide variables by way of a list of
 * named values. Loading fills the list and copies it into the variables; saving puts the variables
 * back into the same list, where a difference from the loaded value raises the changed flag that
 * selects what is written. The list must therefore survive from load to save, as it is the
 * baseline for that comparison.
 */
#include "framework/settings.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "framework/app_state.h"
#include "framework/key_bindings.h"
#include "framework/window_placement.h"
#include "platform/platform.h"
#include "utilities/str.h"

SettingsList settingsList;

SettingsList::~SettingsList() { clear(); }

void SettingsList::clear() {
    // The entries hold plain pointers, so the names have to be freed before the array lets go of
    // them.
    for (unsigned int i = 0; i < entries.getCount(); i++) delete[] entries[i].name;
    entries.clear();
}

// Copies the name with its terminating zero, so that clear can free each name alike, whether it
// came from the store or from a literal.
void SettingsList::append(const char *name, int32_t value, bool changed) {
    size_t length = std::strlen(name);
    char *copy = new char[length + 1];
    std::memcpy(copy, name, length + 1);
    entries.add(Entry{copy, value, changed});
}

// Static, so that it can be passed as a callback; the user pointer brings back the list. Values
// from the store start as unchanged.
void SettingsList::visit(const char *name, int32_t value, void *user) {
    static_cast<SettingsList *>(user)->append(name, value, false);
}

bool SettingsList::read() {
    clear();
    if (platform->readSettings(&SettingsList::visit, this)) return true;
    // Drops entries that may have been delivered before the failure, so a half-read store is never
    // used.
    clear();
    return false;
}

const SettingsList::Entry *SettingsList::find(const char *name) const {
    for (unsigned int i = 0; i < entries.getCount(); i++) {
        if (equalsIgnoringCase(entries[i].name, name)) return &entries[i];
    }
    return nullptr;
}

int SettingsList::getInt(const char *name, int defaultValue) const {
    const Entry *entry = find(name);
    return entry ? entry->value : defaultValue;
}

bool SettingsList::getBool(const char *name, bool defaultValue) const {
    const Entry *entry = find(name);
    return entry ? entry->value != 0 : defaultValue;
}

void SettingsList::setValue(const char *name, int value) {
    // The const_cast lets the getters and this method share find; it is sound because this method
    // is not const and owns the entries.
    Entry *entry = const_cast<Entry *>(find(name));
    if (entry == nullptr) {
        // A name the store lacked is written even when its value equals the default, so an empty
        // store receives the full set on the first save.
        append(name, value, true);
    } else if (entry->value != value) {
        entry->value = value;
        entry->changed = true;
    }
}

bool SettingsList::write() {
    if (entries.getCount() == 0) return true;
    bool opened = false;
    for (unsigned int i = 0; i < entries.getCount(); i++) {
        if (!entries[i].changed) continue;
        // Opening waits for the first changed entry, so a run that changed nothing does not open
        // the store for writing.
        if (!opened) {
            if (!platform->openSettingsForWriting()) return false;
            opened = true;
        }
        platform->writeSetting(entries[i].name, entries[i].value);
    }
    // The store commits everything when it is closed; a failed commit loses
    // this run's settings, which is reported like a store that cannot be
    // opened.
    if (opened) return platform->closeSettings();
    return true;
}

void loadSettings() {
    SettingsList &s = settingsList;
    // The result can be ignored: after a failure the list is empty and each getter below returns
    // its default.
    s.read();
    mouseSpeed = s.getInt("MouseSpeed", 5);
    invertMouse = s.getBool("InvertMouse", true);
    showFPS = s.getBool("ShowFPS", true);
    windowedLeft = s.getInt("WindowedLeft", DEFAULT_WINDOWED_LEFT);
    windowedRight = s.getInt("WindowedRight", DEFAULT_WINDOWED_RIGHT);
    windowedTop = s.getInt("WindowedTop", DEFAULT_WINDOWED_TOP);
    windowedBottom = s.getInt("WindowedBottom", DEFAULT_WINDOWED_BOTTOM);
    fullscreen = s.getBool("Fullscreen", false);
    fullscreenWidth = s.getInt("Width", 1024);
    fullscreenHeight = s.getInt("Height", 768);
    refreshRate = s.getInt("RefreshRate", 85);
    // Key bindings are not among the saved values, so keys captured in the menu last only until
    // the next load.
    setDefaultKeyBindings();
    menuOpen = false;
    consoleOpen = false;
}

void saveSettings() {
    SettingsList &s = settingsList;
    // The names must match those in loadSettings; a different spelling would append a second entry
    // that is never loaded back.
    s.setValue("MouseSpeed", mouseSpeed);
    // Booleans are normalised: a stored 2 loads as true, returns as 1 and so counts as changed.
    s.setValue("InvertMouse", invertMouse ? 1 : 0);
    s.setValue("ShowFPS", showFPS ? 1 : 0);
    s.setValue("WindowedLeft", windowedLeft);
    s.setValue("WindowedRight", windowedRight);
    s.setValue("WindowedTop", windowedTop);
    s.setValue("WindowedBottom", windowedBottom);
    s.setValue("Fullscreen", fullscreen ? 1 : 0);
    s.setValue("Width", fullscreenWidth);
    s.setValue("Height", fullscreenHeight);
    s.setValue("RefreshRate", refreshRate);
    // The settings of this run are lost; the user is told so in one line.
    if (!s.write()) {
        const std::string reason = platform->settingsFailure();
        std::fprintf(stderr, "Could not save the settings%s%s\n", reason.empty() ? "" : ": ", reason.c_str());
    }
}
