#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>

#include "platform/desktop_folder.h"

namespace {

class DesktopFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/tarvo-home-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        home = pattern;
        mkdir((home + "/.config").c_str(), 0755);
    }
    void TearDown() override { ASSERT_EQ(system(("rm -rf '" + home + "'").c_str()), 0); }
    void userDirs(const std::string &line) {
        std::ofstream(home + "/.config/user-dirs.dirs") << "# user dirs\nXDG_DOWNLOAD_DIR=\"$HOME/dl\"\n"
                                                        << line << "\n";
    }
    std::string home;
};

TEST_F(DesktopFolderTest, XdgDesktopElseDesktopElseHome) {
    // Nothing: the home folder.
    EXPECT_EQ(findDesktopFolder(home, ""), home);
    // ~/Desktop exists.
    mkdir((home + "/Desktop").c_str(), 0755);
    EXPECT_EQ(findDesktopFolder(home, ""), home + "/Desktop");
    // The XDG entry names a folder that exists: it wins.
    mkdir((home + "/Schreibtisch").c_str(), 0755);
    userDirs("XDG_DESKTOP_DIR=\"$HOME/Schreibtisch/\"");
    EXPECT_EQ(findDesktopFolder(home, ""), home + "/Schreibtisch");
    // An absolute entry, found through an explicit configuration folder.
    userDirs("XDG_DESKTOP_DIR=\"" + home + "/Schreibtisch\"");
    EXPECT_EQ(findDesktopFolder(home, home + "/.config"), home + "/Schreibtisch");
    // An entry naming a missing folder, or a malformed one, is passed over.
    for (const char *line : {"XDG_DESKTOP_DIR=\"$HOME/gone\"", "XDG_DESKTOP_DIR=$HOME/Schreibtisch",
                             "XDG_DESKTOP_DIR=\"relative\"", "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch"}) {
        userDirs(line);
        EXPECT_EQ(findDesktopFolder(home, ""), home + "/Desktop") << line;
    }
}

}  // namespace
