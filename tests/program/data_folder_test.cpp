// Where the demo finds its data: the working folder when it holds any of
// the demo's own files, else the executable's folder, the installed tree
// beside it or the build tree; and one line naming every folder looked in.

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "program/data_folder.h"
#include "support/scratch_dir.h"

namespace {

const char *const markers[] = {"lighting.shd", "ufoPath.pth", nullptr};

void touch(const std::string &path) { std::ofstream(path) << "x"; }

TEST(DataFolder, CandidatesInOrderWithoutRepeats) {
    EXPECT_EQ(dataFolderCandidates("/home/u", "/opt/tarvo/bin/tarvo-demo"),
              (std::vector<std::string>{"/home/u", "/opt/tarvo/bin", "/opt/tarvo/share/tarvo/Demo",
                                        "/opt/tarvo/data/Demo"}));
    // Started in its own folder: that folder once.
    EXPECT_EQ(dataFolderCandidates("/p/Tarvo/Demo", "/p/Tarvo/Demo/tarvo-demo").size(), 3u);
    EXPECT_EQ(dataFolderCandidates("/p/Tarvo/Demo", "/p/Tarvo/Demo/tarvo-demo")[0], "/p/Tarvo/Demo");
    // Unknown working folder or executable: only what is known.
    EXPECT_EQ(dataFolderCandidates("", "/usr/bin/tarvo-demo"),
              (std::vector<std::string>{"/usr/bin", "/usr/share/tarvo/Demo", "/usr/data/Demo"}));
    EXPECT_EQ(dataFolderCandidates("/w", ""), (std::vector<std::string>{"/w"}));
}

TEST_F(ScratchDirTest, TheFirstFolderHoldingAnyMarkerWins) {
    const std::string work = scratch.makeFolder("work");
    const std::string bin = scratch.makeFolder("prefix/bin");
    const std::string share = scratch.makeFolder("prefix/share/tarvo/Demo");
    const std::string build = scratch.makeFolder("prefix/data/Demo");
    const std::vector<std::string> candidates = dataFolderCandidates(work, bin + "/tarvo-demo");

    // Nothing anywhere: every folder was looked in, and the line names them.
    DataFolderSearch none = findDataFolder(candidates, markers);
    EXPECT_EQ(none.found, "");
    EXPECT_EQ(none.tried, candidates);
    const std::string line = describeMissingData(none, markers);
    for (const std::string &folder : candidates) EXPECT_NE(line.find(folder), std::string::npos) << line;
    EXPECT_NE(line.find("lighting.shd"), std::string::npos) << line;

    // The build tree, then an installation above it, then the program's
    // own folder, then the working folder: each later one takes over.
    touch(build + "/lighting.shd");
    EXPECT_EQ(findDataFolder(candidates, markers).found, build);
    touch(share + "/ufoPath.pth");
    EXPECT_EQ(findDataFolder(candidates, markers).found, share);
    touch(bin + "/lighting.shd");
    EXPECT_EQ(findDataFolder(candidates, markers).found, bin);
    // A working folder with only one of the files (the shader missing) is
    // still the user's tree: the program then says what is missing there.
    touch(work + "/ufoPath.pth");
    const DataFolderSearch here = findDataFolder(candidates, markers);
    EXPECT_EQ(here.found, work);
    EXPECT_EQ(here.tried, std::vector<std::string>{work});
}

}  // namespace
