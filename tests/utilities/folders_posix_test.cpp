// The folder service on POSIX: the executable found through /proc, paths
// made absolute against the working folder, writable folders, folders made
// with their parents, and the XDG cache folder.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "support/scratch_dir.h"
#include "utilities/folders.h"

namespace {

// Sets an environment variable for one scope (null: unset), then puts it back.
class EnvironmentValue {
public:
    EnvironmentValue(const char *name, const char *value) : name(name) {
        const char *old = std::getenv(name);
        had = old != nullptr;
        if (had) previous = old;
        if (value != nullptr) setenv(name, value, 1); else unsetenv(name);
    }
    ~EnvironmentValue() {
        if (had) setenv(name, previous.c_str(), 1); else unsetenv(name);
    }

private:
    const char *name;
    bool had = false;
    std::string previous;
};

TEST(FoldersPosix, ExecutableIsThisTestProgram) {
    const std::string self = files::executablePath();
    ASSERT_FALSE(self.empty());
    EXPECT_EQ(self[0], '/');
    EXPECT_NE(self.find("utilities_tests"), std::string::npos) << self;
}

TEST(FoldersPosix, FolderOfPaths) {
    const struct {
        const char *path, *folder;
    } cases[] = {{"/a/b/c", "/a/b"}, {"/a", "/"}, {"name", "."}, {"a/b", "a"}};
    for (const auto &c : cases) EXPECT_EQ(files::folderOf(c.path), c.folder) << c.path;
}

TEST_F(ScratchDirTest, WorkingFolderAndAbsolutePaths) {
    const std::string before = files::currentFolder();
    ASSERT_TRUE(files::setCurrentFolder(dir));
    // The scratch folder may be reached through a link (/tmp): compare the
    // folder the system reports.
    const std::string here = files::currentFolder();
    EXPECT_EQ(files::absolutePath("shot.png"), here + "/shot.png");
    EXPECT_EQ(files::absolutePath("/abs/shot.png"), "/abs/shot.png");
    EXPECT_EQ(files::absolutePath(""), "");
    EXPECT_FALSE(files::setCurrentFolder(dir + "/missing"));
    ASSERT_TRUE(files::setCurrentFolder(before));
}

TEST_F(ScratchDirTest, FoldersAreMadeWithTheirParentsAndTestedForWriting) {
    const std::string deep = path("a/b/c");
    EXPECT_TRUE(files::makeFolders(deep));
    EXPECT_TRUE(files::makeFolders(deep));  // already there
    EXPECT_TRUE(files::folderWritable(deep));
    EXPECT_FALSE(files::folderWritable(path("a/missing")));
    std::FILE *f = std::fopen(path("file").c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    EXPECT_FALSE(files::makeFolders(path("file")));  // a file stands there
    EXPECT_FALSE(files::folderWritable(path("file")));
    if (geteuid() != 0) {  // root writes everywhere
        chmod(deep.c_str(), 0555);
        EXPECT_FALSE(files::folderWritable(deep));
        chmod(deep.c_str(), 0755);
    }
}

TEST(FoldersPosix, CacheFolderFollowsXdg) {
    const struct {
        const char *cacheHome, *home, *expected;
    } cases[] = {
        {"/xdg/cache", "/home/u", "/xdg/cache/tarvo"},
        {nullptr, "/home/u", "/home/u/.cache/tarvo"},
        {"relative/cache", "/home/u", "/home/u/.cache/tarvo"},  // a relative value is ignored
        {nullptr, nullptr, ""},
    };
    for (const auto &c : cases) {
        EnvironmentValue cache("XDG_CACHE_HOME", c.cacheHome);
        EnvironmentValue home("HOME", c.home);
        EXPECT_EQ(files::userCacheFolder("tarvo"), c.expected) << (c.cacheHome ? c.cacheHome : "(unset)");
    }
}

TEST(FoldersPosix, CommandLineIsArgvAsGiven) {
    char a[] = "prog", b[] = "--play", c[] = "\xe9\xa3\x9b\xe8\xa1\x8c.dem";  // 飛行.dem
    char *argv[] = {a, b, c, nullptr};
    files::CommandLine line(3, argv);
    ASSERT_EQ(line.count(), 3);
    EXPECT_STREQ(line.values()[2], c);
    EXPECT_EQ(line.values()[3], nullptr);
}

}  // namespace
