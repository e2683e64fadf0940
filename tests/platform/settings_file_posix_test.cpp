/*
 * Tests the settings store: parsing one "name=value" line, reading and rewriting a whole file, and
 * finding its default path. The file tests work on real files in a scratch folder and compare the
 * bytes on disk, so they cover what a rewrite must keep as well as what it changes. Writing
 * follows a fixed order of openForWriting, write for each value, then close, which reports whether
 * the values were stored. Reading hands each valid line to a callback.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <sys/stat.h>

#include "platform/sdl/settings_file.h"
#include "support/scratch_dir.h"

namespace {

TEST(SettingsLine, OnlyANameAndA32BitIntegerAreAValue) {
    struct Case {
        const char *line;
        bool isValue;
        const char *name;
        int32_t value;
    } cases[] = {
        {"MouseSpeed=5", true, "MouseSpeed", 5},
        {"  Width = 1024  ", true, "Width", 1024},
        {"Fullscreen=2\r", true, "Fullscreen", 2},
        {"Left=-17", true, "Left", -17},
        {"Left=+17", true, "Left", 17},
        {"Max=2147483647", true, "Max", 2147483647},
        {"Min=-2147483648", true, "Min", INT32_MIN},
        {"TooBig=2147483648", false, "", 0},
        {"TooSmall=-2147483649", false, "", 0},
        {"Huge=99999999999999999999999999", false, "", 0},
        {"NoValue=", false, "", 0},
        {"NoValueJustSign=-", false, "", 0},
        {"=5", false, "", 0},
        {"JustAName", false, "", 0},
        {"Text=abc", false, "", 0},
        {"Trailing=12abc", false, "", 0},
        {"Hex=0x10", false, "", 0},
        {"Float=1.5", false, "", 0},
        {"Inner=1 2", false, "", 0},
        {"# a comment", false, "", 0},
        {"", false, "", 0},
    };
    // Spaces around the name and the value and a trailing carriage return are dropped, but the
    // rest of the value must be a whole decimal number within 32 bits: 2147483647 passes and
    // 2147483648 is refused, not clamped.
    for (const Case &c : cases) {
        std::string name;
        int32_t value = 0;
        EXPECT_EQ(SettingsText::parseLine(c.line, name, value), c.isValue) << c.line;
        // For a refused line only the return value is checked; nothing is said of what name and
        // value then hold.
        if (c.isValue) {
            EXPECT_EQ(name, c.name) << c.line;
            EXPECT_EQ(value, c.value) << c.line;
        }
    }
    std::string name;
    int32_t value;
    // The longest name accepted is 255 characters; one more makes the line no value.
    EXPECT_TRUE(SettingsText::parseLine(std::string(255, 'n') + "=1", name, value));
    EXPECT_FALSE(SettingsText::parseLine(std::string(256, 'n') + "=1", name, value));
}

// Reads the whole file into a map. The callback captures nothing and gets the map through the user
// pointer, which must be the address of exactly this map type for the cast back to hold. If a name
// came twice, the later value would win. Whether the file could be read goes out through opened,
// since an empty map alone cannot tell a missing file from one without values.
std::map<std::string, int32_t> collect(SettingsFile &file, bool &opened) {
    std::map<std::string, int32_t> values;
    opened = file.read(
        [](const char *name, int32_t value, void *user) {
            (*static_cast<std::map<std::string, int32_t> *>(user))[name] = value;
        },
        &values);
    return values;
}

// A private folder per test, removed afterwards.
class SettingsFileTest : public ::testing::Test {
protected:
    // Must stay the first member: folder and path are initialised from it, in the order of
    // declaration.
    ScratchDir scratch;
    const std::string folder = scratch.path();
    const std::string path = folder + "/Tarvo/settings";

    void store(const std::string &content) {
        // The result is ignored on purpose, as a second store in the same test finds the folder
        // already there.
        mkdir((folder + "/Tarvo").c_str(), 0755);
        // The stream is a temporary, so the file is flushed and closed by the end of this
        // statement and can be read at once.
        std::ofstream(path, std::ios::binary) << content;
    }
    std::string stored() const {
        // A file that cannot be opened reads as an empty string here.
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Every name in the settings folder: no temporary file may stay.
    std::vector<std::string> folderEntries() const {
        // A missing folder gives an empty list. The names come in the directory's own order, so a
        // test expecting more than one would have to sort them.
        std::vector<std::string> names;
        if (DIR *dir = opendir((folder + "/Tarvo").c_str())) {
            while (dirent *e = readdir(dir)) {
                if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
            }
            closedir(dir);
        }
        return names;
    }
    // One full write through a new SettingsFile. With expectOpen false it only checks that opening
    // is refused and writes nothing. An ASSERT that fails in here leaves this helper, not the test
    // that called it.
    void writeValues(std::initializer_list<std::pair<const char *, int32_t>> values, bool expectOpen = true) {
        SettingsFile file(path);
        ASSERT_EQ(file.openForWriting(), expectOpen);
        if (!expectOpen) return;
        for (const auto &v : values) file.write(v.first, v.second);
        ASSERT_TRUE(file.close());
    }
};

TEST_F(SettingsFileTest, AMissingFileCannotBeReadAndIsMadeOnWriting) {
    SettingsFile file(path);
    bool opened = true;
    EXPECT_TRUE(collect(file, opened).empty());
    EXPECT_FALSE(opened);

    writeValues({{"MouseSpeed", 5}, {"InvertMouse", 1}, {"WindowedLeft", -20}});
    EXPECT_EQ(stored(), "MouseSpeed=5\nInvertMouse=1\nWindowedLeft=-20\n");
    // The same object that found no file before now finds the one written by another object, so a
    // failed read is not remembered.
    const auto values = collect(file, opened);
    EXPECT_TRUE(opened);
    EXPECT_EQ(values.at("WindowedLeft"), -20);
    EXPECT_EQ(folderEntries(), std::vector<std::string>{"settings"});
}

TEST_F(SettingsFileTest, WritingKeepsEveryLineItDoesNotChange) {
    store("# written by hand\n"
          "mousespeed=3\n"
          "Fullscreen=yes\n"
          "Stranger=42\n"
          "garbage \x01\x02 line\n"
          "Width\n");
    // MouseSpeed finds the line mousespeed, so names match without regard to case. Height is in no
    // line and is appended.
    writeValues({{"MouseSpeed", 7}, {"Fullscreen", 1}, {"Height", 768}});
    // The stored spelling of a name stays; a value of the wrong type is
    // replaced; everything else is kept byte for byte, new names go last.
    EXPECT_EQ(stored(),
              "# written by hand\n"
              "mousespeed=7\n"
              "Fullscreen=1\n"
              "Stranger=42\n"
              "garbage \x01\x02 line\n"
              "Width\n"
              "Height=768\n");
}

TEST_F(SettingsFileTest, ReadingGivesWhatCanBeReadOfAGarbageFile) {
    // The length is given because the bytes include zeros; without it the string would end at the
    // first one.
    std::string garbage("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
    garbage += "\nShowFPS=0\nWidth=12345678901\nHeight==5\n\xff\xfe";
    store(garbage);
    SettingsFile file(path);
    bool opened = false;
    const auto values = collect(file, opened);
    EXPECT_TRUE(opened);
    // Only ShowFPS counts: Width's number does not fit 32 bits, the text after Height's first
    // equals sign is "=5", and the last line has no equals sign.
    EXPECT_EQ(values.size(), 1u);
    EXPECT_EQ(values.at("ShowFPS"), 0);

    // Writing loses none of it, not even the missing line end of the last
    // line; a new value after it starts a line of its own.
    writeValues({{"ShowFPS", 1}});
    std::string expected("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
    expected += "\nShowFPS=1\nWidth=12345678901\nHeight==5\n\xff\xfe";
    EXPECT_EQ(stored(), expected);
    writeValues({{"RefreshRate", 85}});
    EXPECT_EQ(stored(), expected + "\nRefreshRate=85\n");
}

TEST_F(SettingsFileTest, AFileTooLargeToReadIsNeverWrittenOver) {
    // The first line takes 13 bytes, so the file is 13 bytes over the limit. That line alone would
    // be valid, yet none of the file may be read.
    std::string huge = "MouseSpeed=9\n" + std::string(SettingsFile::maxSize, '#');
    store(huge);
    SettingsFile file(path);
    bool opened = true;
    EXPECT_TRUE(collect(file, opened).empty());
    EXPECT_FALSE(opened);
    // Opening for writing must fail too: a rewrite built on content that was not read would lose
    // the user's lines.
    writeValues({}, false);
    EXPECT_EQ(stored().size(), huge.size());
    EXPECT_EQ(folderEntries(), std::vector<std::string>{"settings"});
}

TEST_F(SettingsFileTest, AStoreThatIsNoFileCannotBeUsed) {
    // The settings path is a folder; and a folder on the path is a file.
    ASSERT_TRUE(std::filesystem::create_directories(path));
    SettingsFile file(path);
    bool opened = true;
    collect(file, opened);
    EXPECT_FALSE(opened);
    EXPECT_FALSE(file.openForWriting());

    std::ofstream(folder + "/plain") << "x";
    SettingsFile blocked(folder + "/plain/Tarvo/settings");
    EXPECT_FALSE(blocked.openForWriting());
    // Closing after a failed open also reports failure, and the reason from the open is still
    // there to be read.
    EXPECT_FALSE(blocked.close());
    EXPECT_EQ(blocked.failure(), folder + "/plain/Tarvo/settings: Not a directory");
}

TEST_F(SettingsFileTest, AFifoAtThePathNeitherBlocksNorIsReplaced) {
    mkdir((folder + "/Tarvo").c_str(), 0755);
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    // Without a writer on the FIFO a blocking open would wait for ever.
    SettingsFile file(path);
    bool opened = true;
    collect(file, opened);
    EXPECT_FALSE(opened);
    EXPECT_FALSE(file.openForWriting());
    struct stat info;
    // The type is asked of the path itself: had a rewrite put a regular file here, the FIFO would
    // be gone.
    ASSERT_EQ(lstat(path.c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
}

TEST_F(SettingsFileTest, ALinkedSettingsFileIsWrittenThroughToItsTarget) {
    // The user keeps the real file elsewhere and links to it.
    mkdir((folder + "/Tarvo").c_str(), 0755);
    mkdir((folder + "/dotfiles").c_str(), 0755);
    std::ofstream(folder + "/dotfiles/tarvo") << "A=1\n";
    // A relative target is resolved from the folder holding the link, so from Tarvo it leads to
    // dotfiles/tarvo beside it.
    ASSERT_EQ(symlink("../dotfiles/tarvo", path.c_str()), 0);
    writeValues({{"A", 2}});
    struct stat info;
    // lstat looks at the link itself, where stat would follow it and could not show that the link
    // was replaced by a file.
    ASSERT_EQ(lstat(path.c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    std::ifstream in(folder + "/dotfiles/tarvo");
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "A=2\n");
    EXPECT_EQ(folderEntries(), std::vector<std::string>{"settings"});
}

TEST_F(SettingsFileTest, AReadOnlyFolderFailsWithItsReason) {
    if (geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
    store("A=1\n");
    // The file itself keeps its write permission; only the folder refuses new entries. The failure
    // expected below therefore comes from making a file in the folder, not from writing into the
    // old one.
    chmod((folder + "/Tarvo").c_str(), 0555);
    SettingsFile file(path);
    // Opening only needs to read, so it succeeds; the refusal shows when close stores the values.
    ASSERT_TRUE(file.openForWriting());
    file.write("A", 2);
    EXPECT_FALSE(file.close());
    EXPECT_EQ(file.failure(), path + ": Permission denied");
    // Write permission is given back so that the scratch folder can be emptied afterwards.
    chmod((folder + "/Tarvo").c_str(), 0755);
    EXPECT_EQ(stored(), "A=1\n");
}

TEST_F(SettingsFileTest, OpeningForWritingTakesTheFileAsItIsThen) {
    SettingsFile file(path);
    store("A=1\n");
    ASSERT_TRUE(file.openForWriting());
    file.write("B", 2);
    ASSERT_TRUE(file.close());
    // Another program's change between two writes by the same object. The second openForWriting
    // must read the file anew, or the added line would be lost when A is written.
    store("A=1\nB=2\nAddedMeanwhile=3\n");
    ASSERT_TRUE(file.openForWriting());
    file.write("A", 5);
    ASSERT_TRUE(file.close());
    EXPECT_EQ(stored(), "A=5\nB=2\nAddedMeanwhile=3\n");
}

TEST(SettingsPath, FollowsXdgConfigHomeElseHome) {
    const char *oldConfig = getenv("XDG_CONFIG_HOME");
    const char *oldHome = getenv("HOME");
    // Copied into strings because the pointers from getenv may no longer hold once setenv has
    // changed the variables. The environment belongs to the whole process, so later tests would
    // see the changes made here.
    const std::string savedConfig = oldConfig ? oldConfig : "", savedHome = oldHome ? oldHome : "";

    setenv("XDG_CONFIG_HOME", "/cfg", 1);
    EXPECT_EQ(SettingsFile::defaultPath(), "/cfg/Tarvo/settings");
    setenv("XDG_CONFIG_HOME", "relative", 1);  // not absolute: ignored
    setenv("HOME", "/home/viewer", 1);
    EXPECT_EQ(SettingsFile::defaultPath(), "/home/viewer/.config/Tarvo/settings");
    unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(SettingsFile::defaultPath(), "/home/viewer/.config/Tarvo/settings");

    if (oldConfig) setenv("XDG_CONFIG_HOME", savedConfig.c_str(), 1);
    if (oldHome) setenv("HOME", savedHome.c_str(), 1);
}

}  // namespace
