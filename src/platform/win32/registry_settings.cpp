/*
 * Reads DWORD values from one subkey under two roots and writes them under the user root only.
 * Reading opens and closes its keys within the call, while writing keeps one handle from
 * openForWriting through write to close. That handle has a single owner, and the destructor and
 * move assignment close it if it is still open.
 */
#include "platform/win32/registry_settings.h"

#include <vector>

#include "utilities/str.h"

RegistrySettings::RegistrySettings(std::string key, HKEY user, HKEY machine)
    : subKey(std::move(key)), userRoot(user), machineRoot(machine) {}

RegistrySettings::~RegistrySettings() { close(); }

RegistrySettings &RegistrySettings::operator=(RegistrySettings &&other) {
    if (this != &other) {
        close();
        subKey = std::move(other.subKey);
        userRoot = other.userRoot;
        machineRoot = other.machineRoot;
        writing = other.writing;
        // Without this, the destructor of the source would close the key this object now writes
        // through.
        other.writing = nullptr;
    }
    return *this;
}

namespace {

// Every REG_DWORD value under `root`\`subKey`, in enumeration order; false
// when the key cannot be opened.
bool readKey(HKEY root, const std::string &subKey, std::vector<std::pair<std::string, int32_t>> &values) {
    HKEY key;
    if (RegOpenKeyExA(root, subKey.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    for (DWORD index = 0;; index++) {
        char name[256];
        // Set again on each pass, because the call replaces it with the length of the name it
        // found. The buffer holds 255 characters and the terminator.
        DWORD nameLength = sizeof(name);
        DWORD type = 0;
        const LONG status = RegEnumValueA(key, index, name, &nameLength, nullptr, &type, nullptr, nullptr);
        if (status == ERROR_NO_MORE_ITEMS) break;
        // A name too long for the buffer, or any other failure: that value
        // is skipped, the rest are still read.
        if (status != ERROR_SUCCESS || type != REG_DWORD) continue;
        // The value is fetched by a second call and may have changed since the enumeration, so its
        // type and size are checked again.
        DWORD value = 0, size = sizeof(value), queriedType = 0;
        if (RegQueryValueExA(key, name, nullptr, &queriedType, reinterpret_cast<BYTE *>(&value), &size) !=
                ERROR_SUCCESS ||
            queriedType != REG_DWORD || size != sizeof(value)) {
            continue;
        }
        // The 32 bits are taken as signed, the reverse of the cast in write: 0xFFFFFFFF comes back
        // as -1.
        values.emplace_back(name, int32_t(value));
    }
    RegCloseKey(key);
    return true;
}

}  // namespace

bool RegistrySettings::read(void (*visit)(const char *name, int32_t value, void *user), void *user) {
    // Both keys are read and closed before the first visit, so the visitor runs with neither held
    // open by this call.
    std::vector<std::pair<std::string, int32_t>> own, machine;
    const bool haveOwn = readKey(userRoot, subKey, own);
    const bool haveMachine = readKey(machineRoot, subKey, machine);
    for (const auto &entry : own) visit(entry.first.c_str(), entry.second, user);
    for (const auto &entry : machine) {
        // With Width=800 in the user's key and width=640, Height=480 in the machine's, the visitor
        // gets Width 800 and Height 480.
        bool shadowed = false;
        for (const auto &mine : own) {
            if (equalsIgnoringCase(mine.first.c_str(), entry.first.c_str())) shadowed = true;
        }
        if (!shadowed) visit(entry.first.c_str(), entry.second, user);
    }
    // A key that opens but holds no DWORD values still counts as success.
    return haveOwn || haveMachine;
}

bool RegistrySettings::openForWriting() {
    // A second open keeps the handle already held; replacing it would leak the first.
    if (writing != nullptr) return true;
    char keyClass[] = "REG_SZ";
    HKEY key;
    if (RegCreateKeyExA(userRoot, subKey.c_str(), 0, keyClass, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, &key,
                        nullptr) != ERROR_SUCCESS) {
        return false;
    }
    writing = key;
    return true;
}

void RegistrySettings::write(const char *name, int32_t value) {
    if (writing == nullptr || name == nullptr) return;
    const DWORD data = DWORD(value);
    RegSetValueExA(writing, name, 0, REG_DWORD, reinterpret_cast<const BYTE *>(&data), sizeof(data));
}

bool RegistrySettings::close() {
    if (writing == nullptr) return true;
    // The flush needs the open handle, so it comes first. The key is closed even when the flush
    // fails, and false then reports that failure.
    const bool flushed = RegFlushKey(writing) == ERROR_SUCCESS;
    RegCloseKey(writing);
    writing = nullptr;
    return flushed;
}
