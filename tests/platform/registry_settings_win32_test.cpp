// The registry store: REG_DWORD values under the user's key, the machine's
// key read only for values the user lacks, other types skipped, writes
// under the user's key only.

#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/win32/registry_settings.h"

namespace {

using Values = std::vector<std::pair<std::string, int32_t>>;

// Callback for the store's read: `user` must point to a Values. The name is copied into a string,
// so the caller's buffer need not outlive the call.
void collect(const char *name, int32_t value, void *user) {
    static_cast<Values *>(user)->emplace_back(name, value);
}

class RegistrySettingsTest : public ::testing::Test {
protected:
    // A key of this test's own under both roots, removed before and after.
    std::string subKey = "SOFTWARE\\Tarvo-test-" + std::to_string(GetCurrentProcessId());

    void SetUp() override { removeKeys(); }
    void TearDown() override { removeKeys(); }

    // Results are ignored because the keys are normally absent, as before the first test. Both
    // roots are cleared, since a leftover machine value would show up in a later read.
    void removeKeys() {
        RegDeleteTreeA(HKEY_CURRENT_USER, subKey.c_str());
        RegDeleteKeyA(HKEY_CURRENT_USER, subKey.c_str());
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, subKey.c_str());
        RegDeleteKeyA(HKEY_LOCAL_MACHINE, subKey.c_str());
    }

    // Creates the key if it is missing and opens it otherwise, so repeated calls add values to one
    // key. `size` counts bytes, including the terminator for REG_SZ: "12" takes 3. Writing under
    // HKEY_LOCAL_MACHINE normally needs administrator rights; without them the first assertion
    // fails.
    void put(HKEY root, const std::string &name, DWORD type, const void *data, DWORD size) {
        HKEY key;
        ASSERT_EQ(RegCreateKeyExA(root, subKey.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        ASSERT_EQ(RegSetValueExA(key, name.c_str(), 0, type, static_cast<const BYTE *>(data), size), ERROR_SUCCESS);
        RegCloseKey(key);
    }
    void putDword(HKEY root, const std::string &name, DWORD value) {
        put(root, name, REG_DWORD, &value, sizeof(value));
    }

    // What the value under `root` is; false when it is missing or no DWORD.
    bool getDword(HKEY root, const char *name, DWORD &value) {
        // `size` goes in as the buffer's capacity, so data longer than 4 bytes makes the call
        // fail. RRF_RT_ANY lets any type through, which leaves the decision to the comparison with
        // REG_DWORD.
        DWORD type = 0, size = sizeof(value);
        return RegGetValueA(root, subKey.c_str(), name, RRF_RT_ANY, &type, &value, &size) == ERROR_SUCCESS &&
               type == REG_DWORD;
    }

    // Uses a fresh store for each call and returns the values in the order the store reported
    // them; `opened` receives the result of its read.
    Values read(bool &opened) {
        RegistrySettings store(subKey);
        Values values;
        opened = store.read(collect, &values);
        return values;
    }
};

TEST_F(RegistrySettingsTest, MissingKeysReadAsNothing) {
    // Starts as true so that the false checked below must come from the read.
    bool opened = true;
    EXPECT_TRUE(read(opened).empty());
    EXPECT_FALSE(opened);
}

TEST_F(RegistrySettingsTest, OnlyDwordValuesAreRead) {
    putDword(HKEY_CURRENT_USER, "MouseSpeed", 7);
    // Stored as 0xFFFFFFFD and expected back as the signed value -3.
    putDword(HKEY_CURRENT_USER, "Negative", DWORD(-3));
    put(HKEY_CURRENT_USER, "Text", REG_SZ, "12", 3);
    // These are the bytes of a little-endian DWORD 1 and have its size, so only the type tells the
    // value apart.
    const unsigned char four[4] = {1, 0, 0, 0};
    put(HKEY_CURRENT_USER, "FourBytes", REG_BINARY, four, 4);
    const unsigned long long eight = 5;
    put(HKEY_CURRENT_USER, "Wide", REG_QWORD, &eight, 8);
    // A name longer than the 256 characters the enumeration takes: skipped,
    // and the values after it are still read.
    putDword(HKEY_CURRENT_USER, std::string(300, 'x'), 1);
    putDword(HKEY_CURRENT_USER, "ShowFPS", 0);

    bool opened = false;
    Values values = read(opened);
    EXPECT_TRUE(opened);
    // Sorted because the registry promises no order of enumeration.
    std::sort(values.begin(), values.end());
    EXPECT_EQ(values, (Values{{"MouseSpeed", 7}, {"Negative", -3}, {"ShowFPS", 0}}));
}

TEST_F(RegistrySettingsTest, MachineValuesFillInWhatTheUserLacks) {
    putDword(HKEY_CURRENT_USER, "mousespeed", 3);
    putDword(HKEY_LOCAL_MACHINE, "MouseSpeed", 9);  // shadowed, whatever its case
    putDword(HKEY_LOCAL_MACHINE, "Width", 1280);
    put(HKEY_LOCAL_MACHINE, "Height", REG_SZ, "x", 2);

    bool opened = false;
    // Compared unsorted: the user's values have to come before the machine's. The user's spelling
    // of the name is kept, and Height is left out as it is a string.
    EXPECT_EQ(read(opened), (Values{{"mousespeed", 3}, {"Width", 1280}}));
    EXPECT_TRUE(opened);

    // Only the machine's key: still a store that opened.
    RegDeleteTreeA(HKEY_CURRENT_USER, subKey.c_str());
    RegDeleteKeyA(HKEY_CURRENT_USER, subKey.c_str());
    // With the user's key gone, the 9 that was shadowed by 3 becomes visible.
    EXPECT_EQ(read(opened), (Values{{"MouseSpeed", 9}, {"Width", 1280}}));
    EXPECT_TRUE(opened);
}

TEST_F(RegistrySettingsTest, WritesGoUnderTheUserAsDwords) {
    putDword(HKEY_LOCAL_MACHINE, "Width", 1280);
    {
        // The inner scope destroys the store before the registry is checked, so the checks see
        // what remains after closing.
        RegistrySettings store(subKey);
        ASSERT_TRUE(store.openForWriting());
        store.write("Width", 800);
        store.write("Fullscreen", 1);
        store.write("WindowedLeft", -20);
        EXPECT_TRUE(store.close());
    }
    DWORD value = 0;
    ASSERT_TRUE(getDword(HKEY_CURRENT_USER, "Width", value));
    EXPECT_EQ(value, 800u);
    ASSERT_TRUE(getDword(HKEY_CURRENT_USER, "WindowedLeft", value));
    EXPECT_EQ(int32_t(value), -20);
    ASSERT_TRUE(getDword(HKEY_LOCAL_MACHINE, "Width", value));
    EXPECT_EQ(value, 1280u) << "the machine's value is never written";
    EXPECT_FALSE(getDword(HKEY_LOCAL_MACHINE, "Fullscreen", value));

    bool opened = false;
    Values values = read(opened);
    std::sort(values.begin(), values.end());
    // Width reads as 800, since the user's new value now shadows the machine's 1280.
    EXPECT_EQ(values, (Values{{"Fullscreen", 1}, {"Width", 800}, {"WindowedLeft", -20}}));
}

TEST_F(RegistrySettingsTest, AValueOfTheWrongTypeIsReplacedByTheWrite) {
    put(HKEY_CURRENT_USER, "ShowFPS", REG_SZ, "yes", 4);
    RegistrySettings store(subKey);
    ASSERT_TRUE(store.openForWriting());
    store.write("ShowFPS", 1);
    store.close();
    DWORD value = 0;
    // Succeeds only if the write changed the type as well as the data, because getDword rejects a
    // REG_SZ.
    ASSERT_TRUE(getDword(HKEY_CURRENT_USER, "ShowFPS", value));
    EXPECT_EQ(value, 1u);
}

}  // namespace
