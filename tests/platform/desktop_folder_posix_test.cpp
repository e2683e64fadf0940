#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>

#include "platform/sdl/desktop_folder.h"
#include "support/scratch_dir.h"

namespace {

class DesktopFolderTest : public ::testing::Test {
protected:
    void SetUp() override { scratch.makeFolder(".config"); }
    void userDirs(const std::string &line) {
        std::ofstream(home + "/.config/user-dirs.dirs") << "# user dirs\nXDG_DOWNLOAD_DIR=\"$HOME/dl\"\n"
                                                        << line << "\n";
    }
    ScratchDir scratch;
    const std::string home = scratch.path();
};

TEST_F(DesktopFolderTest, XdgDesktopElseDesktopElseHome) {
    // Nothing: the home folder.
    EXPECT_EQ(findDesktopFolder(home, ""), home);
    // ~/Desktop exists.
    std::filesystem::create_directory(home + "/Desktop");
    EXPECT_EQ(findDesktopFolder(home, ""), home + "/Desktop");
    // The XDG entry names a folder that exists: it wins.
    std::filesystem::create_directory(home + "/Schreibtisch");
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
