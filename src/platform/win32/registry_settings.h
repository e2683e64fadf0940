// The settings store in the registry: REG_DWORD values under one key.
//
// Rule: values are written under HKEY_CURRENT_USER, which a normal user can
// write; the same key under HKEY_LOCAL_MACHINE is only read, as a fallback
// for values the user's key does not hold (an administrator's defaults).
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

class RegistrySettings {
public:
    explicit RegistrySettings(std::string subKey = "SOFTWARE\\Tarvo", HKEY userRoot = HKEY_CURRENT_USER,
                              HKEY machineRoot = HKEY_LOCAL_MACHINE);
    ~RegistrySettings();
    RegistrySettings(const RegistrySettings &) = delete;
    RegistrySettings &operator=(RegistrySettings &&other);

    // Visits every REG_DWORD value of the user's key, then those of the
    // machine's key whose names (without regard to case) the user's key
    // lacks. Values of other types are skipped. False when neither key can
    // be opened.
    bool read(void (*visit)(const char *name, int32_t value, void *user), void *user);
    // Creates or opens the user's key for writing; false when it cannot.
    bool openForWriting();
    void write(const char *name, int32_t value);
    bool close();


private:
    std::string subKey;
    HKEY userRoot, machineRoot;
    HKEY writing = nullptr;
};
