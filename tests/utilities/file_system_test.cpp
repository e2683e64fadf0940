// The file service's reads at given offsets, on either system: exact bytes,
// refusal past the end, the stream's own position untouched, and many
// threads reading one stream at once.
#include "utilities/file_system.h"
#include "utilities/file_system_shared.h"

#include <gtest/gtest.h>

#include "support/scratch_dir.h"

#include <cerrno>
#include <cstdio>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

std::vector<unsigned char> numbered(size_t n) {
    std::vector<unsigned char> bytes(n);
    for (size_t i = 0; i < n; i++) bytes[i] = (unsigned char)((i * 7 + i / 251) & 255);
    return bytes;
}

struct OpenFile {
    std::FILE *file;
    explicit OpenFile(const std::string &path) : file(files::openForReading(path.c_str())) {}
    ~OpenFile() {
        if (file != nullptr) std::fclose(file);
    }
};

class ReadAtTest : public ::testing::Test {
protected:
    ScratchDir scratch;
    const std::string path = scratch.path("data.bin");
    const std::vector<unsigned char> bytes = numbered(300000);
    void SetUp() override {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
    }
};

TEST_F(ReadAtTest, GivesExactlyTheBytesAskedForOrRefuses) {
    OpenFile in(path);
    ASSERT_NE(in.file, nullptr);
    struct Case {
        size_t offset, size;
        bool ok;
    };
    const size_t n = bytes.size();
    for (const Case &c : {Case{0, 10, true}, Case{n - 10, 10, true}, Case{1000, 250000, true}, Case{0, n, true},
                          Case{n, 0, true}, Case{n - 5, 10, false}, Case{n, 1, false}, Case{n + 100, 1, false}}) {
        std::vector<unsigned char> got(c.size + 1, 0xEE);
        EXPECT_EQ(files::readAt(in.file, c.offset, got.data(), c.size), c.ok) << c.offset << " + " << c.size;
        if (!c.ok) continue;
        EXPECT_TRUE(std::equal(got.begin(), got.begin() + long(c.size), bytes.begin() + long(c.offset)));
        EXPECT_EQ(got[c.size], 0xEE) << "wrote past the bytes asked for";
    }
}

TEST_F(ReadAtTest, SizeOfTellsTheOpenFilesSizeAndAFileIsNoTerminal) {
    OpenFile in(path);
    ASSERT_NE(in.file, nullptr);
    unsigned long long size = 0;
    ASSERT_TRUE(files::sizeOf(in.file, size));
    EXPECT_EQ(size, bytes.size());
    EXPECT_FALSE(files::isTerminal(in.file));
    EXPECT_FALSE(files::sizeOf(nullptr, size));
}

TEST_F(ReadAtTest, ReadWholeFileGivesEveryByteOrNothingWithTheReason) {
    std::vector<unsigned char> got = {1, 2, 3};
    ASSERT_TRUE(files::readWholeFile(path.c_str(), got));
    EXPECT_EQ(got, bytes);
    ASSERT_TRUE(files::readWholeFile(path.c_str(), got, bytes.size()));
    EXPECT_EQ(got.size(), bytes.size());

    errno = 0;
    EXPECT_FALSE(files::readWholeFile(path.c_str(), got, bytes.size() - 1));
    EXPECT_EQ(errno, EFBIG);
    EXPECT_TRUE(got.empty());
    errno = 0;
    EXPECT_FALSE(files::readWholeFile(scratch.path("missing").c_str(), got));
    EXPECT_EQ(errno, ENOENT);
    EXPECT_FALSE(files::readWholeFile(scratch.path().c_str(), got)) << "a folder is not read";
    EXPECT_TRUE(got.empty());
}

TEST_F(ReadAtTest, LeavesTheStreamWhereItWas) {
    OpenFile in(path);
    ASSERT_NE(in.file, nullptr);
    // Unbuffered, so that the stream's next read asks the system at the
    // stream's position rather than finding its bytes in a buffer.
    ASSERT_EQ(std::setvbuf(in.file, nullptr, _IONBF, 0), 0);
    unsigned char first[4];
    ASSERT_EQ(std::fread(first, 1, 4, in.file), 4u);
    unsigned char elsewhere[100];
    ASSERT_TRUE(files::readAt(in.file, 200000, elsewhere, sizeof(elsewhere)));
    unsigned char next[4];
    ASSERT_EQ(std::fread(next, 1, 4, in.file), 4u);
    EXPECT_TRUE(std::equal(next, next + 4, bytes.begin() + 4));
}

TEST_F(ReadAtTest, ManyThreadsReadOneStreamAtOnce) {
    OpenFile in(path);
    ASSERT_NE(in.file, nullptr);
    std::vector<int> wrong(8, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; t++)
        threads.emplace_back([&, t] {
            std::mt19937 random{unsigned(t)};
            std::vector<unsigned char> got(4096);
            for (int k = 0; k < 300; k++) {
                const size_t size = 1 + random() % got.size(), offset = random() % (bytes.size() - size);
                if (!files::readAt(in.file, offset, got.data(), size) ||
                    !std::equal(got.begin(), got.begin() + long(size), bytes.begin() + long(offset)))
                    wrong[size_t(t)]++;
            }
        });
    for (auto &t : threads) t.join();
    for (int t = 0; t < 8; t++) EXPECT_EQ(wrong[size_t(t)], 0) << "thread " << t;
}

}  // namespace

namespace {

void writeText(const std::string &path, const std::string &text) {
    std::ofstream(path, std::ios::binary) << text;
}

}  // namespace

TEST(TemporaryNames, HaveTheTargetsLengthAndOurAlphabet) {
    const struct {
        const char *target, *name;
        bool ours;
    } cases[] = {
        {"lightMap.dds", ".~f00n48370m", true},
        {"lightMap.dds", ".~f00n48370", false},    // shorter than the target's name
        {"lightMap.dds", ".~F00N48370M", false},   // capitals are never drawn
        {"lightMap.dds", ".~f00n4837.m", false},
        {"lightMap.dds", "x~f00n48370m", false},
        {"a-very-long-screenshot-name.png", ".~0123456789abcd", true},  // at most 16 characters
        {"a-very-long-screenshot-name.png", ".~0123456789abcde", false},
        {"abc", ".~a", false},  // too short to have a recognisable name
    };
    for (const auto &c : cases) {
        EXPECT_EQ(files::isTemporaryNameFor(c.target, c.name), c.ours) << c.target << " " << c.name;
    }
}

// Threads that make temporary names at the same moment in one process get
// the same process id and clock reading: only the counter of calls tells
// their names apart, so its increments must never be lost or shared. Eight
// threads start together and each makes many names with one process id and
// one clock value; no name may come twice.
TEST(TemporaryNames, ThreadsMakingNamesAtOnceNeverGetTheSameName) {
    const int threads = 8, perThread = 20000;
    std::vector<std::vector<std::string>> made(threads);
    std::atomic<int> ready{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; t++) {
        workers.emplace_back([&, t] {
            made[t].reserve(perThread);
            ready++;
            while (ready.load() < threads) {
            }
            for (int i = 0; i < perThread; i++)
                made[t].push_back(files::temporaryNameBeside("folder/a-long-screenshot-name.png", 6, 4242, 777));
        });
    }
    for (std::thread &w : workers) w.join();
    std::vector<std::string> all;
    for (const auto &names : made) all.insert(all.end(), names.begin(), names.end());
    for (const std::string &name : all) ASSERT_EQ(name.compare(0, 7, "folder/"), 0) << name;
    std::sort(all.begin(), all.end());
    const auto twice = std::adjacent_find(all.begin(), all.end());
    EXPECT_EQ(twice, all.end()) << "made twice: " << *twice;
    EXPECT_TRUE(files::isTemporaryNameFor("a-long-screenshot-name.png", all.front().substr(7))) << all.front();
}

// A writer killed between naming its finished temporary and the rename
// leaves the temporary behind; the next write of a file in that folder
// removes it, but not a young one (a live writer's) nor other names.
TEST(AtomicFileLeftovers, TheNextCommitRemovesOldTemporariesOfOurForm) {
    ScratchDir scratch;
    const std::string target = scratch.path("lightMap.dds");
    const std::vector<std::string> names = {".~f00n48370m", ".~young12345", ".~other", ".~ABCDEFGHIJ", "keep.dds"};
    for (const std::string &name : names) writeText(scratch.path(name), "leftover");
    std::filesystem::create_directory(scratch.path(".~folder1234"));
    const auto old = std::filesystem::file_time_type::clock::now() - std::chrono::hours(2);
    for (const char *name : {".~f00n48370m", ".~other", ".~ABCDEFGHIJ", "keep.dds"}) {
        std::filesystem::last_write_time(scratch.path(name), old);
    }
    // Not every system lets a folder's time be set; a young folder stays too.
    std::error_code ignored;
    std::filesystem::last_write_time(scratch.path(".~folder1234"), old, ignored);

    AtomicFile out;
    ASSERT_NE(out.open(target.c_str()), nullptr);
    ASSERT_TRUE(out.write("map", 3));
    ASSERT_TRUE(out.commit());

    std::vector<std::string> left = scratch.entries();
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{".~ABCDEFGHIJ", ".~folder1234", ".~other", ".~young12345", "keep.dds",
                                              "lightMap.dds"}));
}
