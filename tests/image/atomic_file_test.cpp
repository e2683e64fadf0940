/*
 * Checks that a file being written becomes visible under its final name on commit and not before.
 * Each test opens an AtomicFile on a path in a scratch folder, then commits it, abandons it or
 * lets it be destroyed, and inspects the folder.
 */
#include "image/atomic_file.h"
#include "image_fixtures.h"

#include <gtest/gtest.h>

class AtomicFileTest : public ScratchDirTest {
protected:
    // Counts temporary files too, so a result of 1 after a commit or an abandoned write shows that
    // no working file was left behind.
    size_t entries() const {
        size_t n = 0;
        for (auto &e : std::filesystem::directory_iterator(dir)) n += e.is_regular_file();
        return n;
    }
};

TEST_F(AtomicFileTest, TargetAppearsOnlyOnCommit) {
    // The old content is longer than the new, so a stale tail would show up after the commit.
    writeFileBytes(path("t.bin"), {9, 9, 9, 9, 9});
    AtomicFile out;
    ASSERT_NE(out.open(path("t.bin").c_str()), nullptr);
    const uint8_t bytes[] = {1, 2, 3};
    EXPECT_TRUE(out.write(bytes, 3));
    EXPECT_EQ(readFileBytes(path("t.bin")).size(), 5u);  // the old file is whole until the rename
    EXPECT_TRUE(out.commit());
    EXPECT_EQ(readFileBytes(path("t.bin")), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(entries(), 1u);
    EXPECT_FALSE(out.commit());  // nothing open any more
}

TEST_F(AtomicFileTest, AbandonedWritesLeaveNothing) {
    writeFileBytes(path("keep.bin"), {7});
    {
        AtomicFile out;
        ASSERT_NE(out.open(path("keep.bin").c_str()), nullptr);
        out.write("xx", 2);
    }  // destroyed without commit
    {
        AtomicFile out;
        ASSERT_NE(out.open(path("new.bin").c_str()), nullptr);
        out.abandon();
    }
    EXPECT_EQ(readFileBytes(path("keep.bin")), std::vector<uint8_t>{7});
    EXPECT_FALSE(fileExists(path("new.bin")));
    EXPECT_EQ(entries(), 1u);
}

TEST_F(AtomicFileTest, UnwritablePlacesFail) {
    AtomicFile out;
    EXPECT_EQ(out.open(path("no/such/folder/x").c_str()), nullptr);
    // A failed open leaves the object with nothing to write to, so the later write and commit
    // report failure.
    EXPECT_EQ(out.open(""), nullptr);
    EXPECT_FALSE(out.write("x", 1));
    EXPECT_FALSE(out.commit());
}
