// A fresh, empty folder of its own for a test's files, under the system's
// temporary folder, removed with everything in it when the object goes
// (through std::filesystem, never a shell).
//
//   ScratchDir scratch;                       // or a fixture: ScratchDirTest
//   writeFile(scratch.path("a.png"), ...);
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir &) = delete;
    ScratchDir &operator=(const ScratchDir &) = delete;

    const std::string &path() const { return root; }
    std::string path(const std::string &name) const { return root + "/" + name; }
    // Makes the folder `name` (and the folders on its way) inside; its path.
    std::string makeFolder(const std::string &name) const;
    // The names directly inside, sorted (a writer must leave no temporary
    // file behind).
    std::vector<std::string> entries() const;

private:
    std::string root;
};

// Each test gets a scratch folder: `dir`, path(name) and entries().
class ScratchDirTest : public ::testing::Test {
protected:
    ScratchDir scratch;
    const std::string dir = scratch.path();
    std::string path(const std::string &name) const { return scratch.path(name); }
    std::vector<std::string> entries() const { return scratch.entries(); }
};
