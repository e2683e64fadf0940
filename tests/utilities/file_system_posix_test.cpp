// The file service: reading only regular files without blocking, writing
// without following links, and whole-file replacement that leaves nothing
// half-written or behind.
#include "utilities/file_system.h"

#include <gtest/gtest.h>

#include "support/scratch_dir.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

class FileSystemTest : public ScratchDirTest {
protected:
    void put(const std::string &name, const std::string &content) {
        std::ofstream(path(name), std::ios::binary) << content;
    }
    std::string get(const std::string &name) {
        std::ifstream in(path(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // Every name in the folder, so a leftover temporary shows.
    std::vector<std::string> names() const { return entries(); }
};

using Names = std::vector<std::string>;

// --- reading and writing single files ---------------------------------------

TEST_F(FileSystemTest, ReadingTakesRegularFilesOnly) {
    put("plain", "abc");
    ASSERT_EQ(mkfifo(path("fifo").c_str(), 0600), 0);
    std::filesystem::create_directory(path("folder"));
    std::filesystem::create_symlink("plain", path("link"));

    std::FILE *f = files::openForReading(path("plain").c_str());
    ASSERT_NE(f, nullptr);
    char buffer[4] = {};
    EXPECT_EQ(std::fread(buffer, 1, 4, f), 3u);
    EXPECT_STREQ(buffer, "abc");
    std::fclose(f);
    // A link to a regular file is read like the file.
    f = files::openForReading(path("link").c_str());
    ASSERT_NE(f, nullptr);
    std::fclose(f);

    const struct {
        std::string name;
        int error;
    } refused[] = {
        {path("fifo"), EINVAL},  // without a writer: must not wait for one
        {path("folder"), EISDIR},
        {"/dev/zero", EINVAL},
        {path("missing"), ENOENT},
        {"", ENOENT},
    };
    for (const auto &c : refused) {
        SCOPED_TRACE(c.name);
        errno = 0;
        EXPECT_EQ(files::openForReading(c.name.c_str()), nullptr);
        EXPECT_EQ(errno, c.error);
    }
}

TEST_F(FileSystemTest, WritingNeverFollowsLinksNorTruncatesOtherPlaces) {
    put("old", "old content");
    put("victim", "precious");
    std::filesystem::create_symlink("victim", path("link"));
    ASSERT_EQ(mkfifo(path("fifo").c_str(), 0600), 0);
    std::filesystem::create_directory(path("folder"));

    for (const char *name : {"old", "new"}) {
        SCOPED_TRACE(name);
        std::FILE *f = files::openForWriting(path(name).c_str());
        ASSERT_NE(f, nullptr);
        std::fputs("x", f);
        std::fclose(f);
        EXPECT_EQ(get(name), "x");
    }

    // A FIFO with a reader would accept the open; it must still be refused.
    const int reader = ::open(path("fifo").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    const struct {
        std::string name;
        int error;
    } refused[] = {
        {path("link"), ELOOP},
        {path("fifo"), EINVAL},
        {path("folder"), EISDIR},
        {"/dev/null", EINVAL},
        {path("no/folder/x"), ENOENT},
    };
    for (const auto &c : refused) {
        SCOPED_TRACE(c.name);
        errno = 0;
        EXPECT_EQ(files::openForWriting(c.name.c_str()), nullptr);
        EXPECT_EQ(errno, c.error);
    }
    ::close(reader);
    EXPECT_EQ(get("victim"), "precious");
    EXPECT_TRUE(std::filesystem::is_symlink(path("link")));
}

TEST_F(FileSystemTest, ResolvesLinkChainsToTheirEnd) {
    put("real", "r");
    std::filesystem::create_directory(path("sub"));
    std::filesystem::create_symlink("../real", path("sub/up"));      // relative to its own folder
    std::filesystem::create_symlink(path("sub/up"), path("chain"));  // absolute, to another link
    std::filesystem::create_symlink("not-yet", path("dangling"));
    const struct {
        std::string link, end;
    } cases[] = {
        {path("real"), path("real")},
        {path("chain"), path("sub/../real")},
        {path("dangling"), path("not-yet")},
        {path("missing"), path("missing")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.link);
        EXPECT_EQ(files::resolveLinks(c.link.c_str()), c.end);
    }
}

// --- whole-file replacement -------------------------------------------------

TEST_F(FileSystemTest, ReplacementAppearsWholeOnlyOnCommit) {
    put("t.bin", "old!!");
    AtomicFile out;
    ASSERT_NE(out.open(path("t.bin").c_str()), nullptr);
    EXPECT_TRUE(out.write("new", 3));
    EXPECT_EQ(get("t.bin"), "old!!");    // the old file is whole until the rename
    EXPECT_EQ(names(), Names{"t.bin"});  // and the temporary has no name yet
    EXPECT_TRUE(out.commit());
    EXPECT_EQ(get("t.bin"), "new");
    EXPECT_EQ(names(), Names{"t.bin"});
    EXPECT_FALSE(out.commit());  // nothing open any more

    // A new file appears under its name, with nothing else beside it.
    ASSERT_NE(out.open(path("fresh").c_str()), nullptr);
    EXPECT_TRUE(out.write("f", 1));
    EXPECT_TRUE(out.commit());
    EXPECT_EQ(get("fresh"), "f");
    EXPECT_EQ(names(), (Names{"fresh", "t.bin"}));
}

TEST_F(FileSystemTest, AbandonedAndFailedWritesLeaveNothing) {
    put("keep.bin", "7");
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
    EXPECT_EQ(get("keep.bin"), "7");
    EXPECT_EQ(names(), Names{"keep.bin"});

    AtomicFile out;
    EXPECT_EQ(out.open(path("no/such/folder/x").c_str()), nullptr);
    EXPECT_EQ(out.error(), ENOENT);
    EXPECT_EQ(out.open(""), nullptr);
    EXPECT_FALSE(out.write("x", 1));
    EXPECT_FALSE(out.commit());
}

TEST_F(FileSystemTest, WriteErrorsKeepTheTargetAndTellTheReason) {
    // A file size limit makes writes fail with EFBIG, as a full disk would
    // with ENOSPC; the child process keeps the limit to itself.
    put("target", "before");
    const std::string big(1 << 16, 'b');
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit = {4096, 4096};
        setrlimit(RLIMIT_FSIZE, &limit);
        AtomicFile out;
        if (out.open(path("target").c_str()) == nullptr) _exit(2);
        out.write(big.data(), big.size());
        const bool committed = out.commit();
        _exit(committed ? 3 : out.error() == EFBIG ? 0 : 4);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(get("target"), "before");
    EXPECT_EQ(names(), Names{"target"});
}

TEST_F(FileSystemTest, KilledWriterLeavesNothingBehind) {
    put("image.png", "old");
    for (int run = 0; run < 5; run++) {
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            AtomicFile out;
            out.open(path(run % 2 ? "image.png" : "other.png").c_str());
            out.write(std::string(100000, 'p').data(), 100000);
            std::fflush(out.stream());
            raise(SIGKILL);
        }
        int status = 0;
        waitpid(child, &status, 0);
        EXPECT_TRUE(WIFSIGNALED(status));
    }
    EXPECT_EQ(names(), Names{"image.png"});
    EXPECT_EQ(get("image.png"), "old");
}

TEST_F(FileSystemTest, LongNamesModesAndLinksAtTheTarget) {
    // A name at the file system's length limit still has room for the
    // temporary: it is never longer than the target's own name.
    const std::string longName = std::string(246, 'n') + ".png";
    for (const std::string &name : {longName, std::string("a")}) {
        SCOPED_TRACE(name.size());
        AtomicFile out;
        ASSERT_NE(out.open(path(name).c_str()), nullptr);
        out.write("1", 1);
        ASSERT_TRUE(out.commit());
        ASSERT_NE(out.open(path(name).c_str()), nullptr);  // over an existing one
        out.write("2", 1);
        ASSERT_TRUE(out.commit()) << std::strerror(out.error());
        EXPECT_EQ(get(name), "2");
    }

    put("private", "p");
    chmod(path("private").c_str(), 0600);
    AtomicFile out;
    ASSERT_NE(out.open(path("private").c_str()), nullptr);
    out.write("q", 1);
    ASSERT_TRUE(out.commit());
    struct stat info;
    ASSERT_EQ(stat(path("private").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // A link at the target is replaced by the new file; the file it pointed
    // to is left as it was.
    std::filesystem::create_symlink("private", path("link"));
    ASSERT_NE(out.open(path("link").c_str()), nullptr);
    out.write("L", 1);
    ASSERT_TRUE(out.commit());
    EXPECT_FALSE(std::filesystem::is_symlink(path("link")));
    EXPECT_EQ(get("link"), "L");
    EXPECT_EQ(get("private"), "q");
}

}  // namespace
