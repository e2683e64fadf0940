// The file service on Windows: binary streams, folders and devices refused
// before anything is read or truncated, and atomic replacement over an
// existing target (which the C library's rename refuses) leaving no
// temporary behind.

#include <gtest/gtest.h>

#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/scratch_dir.h"
#include "utilities/file_system.h"

namespace {

// Reads through stream buffer iterators, which skip no whitespace, so line feeds and carriage
// returns count in the comparisons. A file that cannot be opened reads as an empty string.
std::string readAll(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Replaces any earlier content. The stream is flushed and closed on return, so the caller can open
// the same path at once.
void writeAll(const std::string &path, const std::string &bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

// Bytes a text-mode stream would change: line feeds, a carriage return
// before one, and the end-of-file mark.
const std::string binary("a\nb\r\nc\x1a" "d", 8);

// Each direction is checked on its own. Text mode would put a carriage return before both line
// feeds on writing, making 10 bytes of the 8. On reading it would fold the CR LF pair and stop at
// the 0x1a byte, giving 5.
TEST(FileSystemWin32, StreamsAreBinary) {
    ScratchDir scratch;
    const std::string path = scratch.path("bytes");
    std::FILE *out = files::openForWriting(path.c_str());
    ASSERT_NE(out, nullptr);
    std::fwrite(binary.data(), 1, binary.size(), out);
    // Must come before readAll: until the close, the bytes may still sit in the stream's buffer.
    std::fclose(out);
    EXPECT_EQ(readAll(path), binary);

    std::FILE *in = files::openForReading(path.c_str());
    ASSERT_NE(in, nullptr);
    char buffer[16] = {};
    // Asks for 16 bytes where 8 are expected, so surplus bytes in the file would show in the count
    // too.
    EXPECT_EQ(std::fread(buffer, 1, sizeof(buffer), in), binary.size());
    std::fclose(in);
    EXPECT_EQ(std::string(buffer, binary.size()), binary);
}

TEST(FileSystemWin32, FoldersDevicesAndMissingFilesAreRefused) {
    ScratchDir scratch;
    const struct {
        std::string path;
        int reason;  // 0: any
    } cases[] = {
        {scratch.path(), EISDIR},
        {scratch.path("missing"), ENOENT},
        {"NUL", 0},
        {"CON", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        // Cleared for each case, so that a reason left by the previous one cannot satisfy the
        // check.
        errno = 0;
        EXPECT_EQ(files::openForReading(c.path.c_str()), nullptr);
        if (c.reason != 0) {
            EXPECT_EQ(errno, c.reason);
        }
    }
    errno = 0;
    EXPECT_EQ(files::openForWriting(scratch.path().c_str()), nullptr);
    EXPECT_EQ(errno, EISDIR);
    EXPECT_EQ(files::openForWriting("NUL"), nullptr) << "a device is no file to write";
    EXPECT_EQ(files::openForReading(""), nullptr);
}

TEST(FileSystemWin32, WritingTruncatesOnlyAFile) {
    ScratchDir scratch;
    const std::string path = scratch.path("log");
    // 18 bytes, longer than the 3 written next: without truncation, 15 old bytes would follow
    // "new".
    writeAll(path, "a long old content");
    std::FILE *out = files::openForWriting(path.c_str());
    ASSERT_NE(out, nullptr);
    std::fputs("new", out);
    std::fclose(out);
    EXPECT_EQ(readAll(path), "new");
}

TEST(FileSystemWin32, ReplacementOverAnExistingTargetIsWholeAndLeavesNoTemporary) {
    ScratchDir scratch;
    const std::string target = scratch.path("lightMap.dds");
    writeAll(target, "old");
    {
        // The block ends the object's life before the folder is listed.
        AtomicFile file;
        ASSERT_NE(file.open(target.c_str()), nullptr);
        ASSERT_TRUE(file.write(binary.data(), binary.size()));
        EXPECT_EQ(readAll(target), "old") << "the target keeps its content until the commit";
        EXPECT_TRUE(file.commit()) << files::describeError(file.error());
    }
    EXPECT_EQ(readAll(target), binary);
    EXPECT_EQ(scratch.entries(), std::vector<std::string>{"lightMap.dds"});

    {
        // Destroyed without a commit, so its destructor has to drop the 4 bytes and the temporary;
        // the target keeps the content committed above.
        AtomicFile abandoned;
        ASSERT_NE(abandoned.open(target.c_str()), nullptr);
        abandoned.write("half", 4);
    }
    EXPECT_EQ(readAll(target), binary);
    EXPECT_EQ(scratch.entries(), std::vector<std::string>{"lightMap.dds"}) << "an abandoned write leaves nothing";
}

TEST(FileSystemWin32, AReplacementThatCannotTakeThePlaceKeepsTheTarget) {
    ScratchDir scratch;
    const std::string target = scratch.path("settings");
    writeAll(target, "old");
    // Held open without sharing deletion: the move over it must fail.
    HANDLE held = CreateFileA(target.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    // CreateFileA reports failure with INVALID_HANDLE_VALUE, not with null.
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    AtomicFile file;
    ASSERT_NE(file.open(target.c_str()), nullptr);
    file.write("new", 3);
    EXPECT_FALSE(file.commit());
    EXPECT_NE(file.error(), 0);
    CloseHandle(held);
    EXPECT_EQ(readAll(target), "old");
    // The AtomicFile is still alive here, so the failed commit itself must have removed the
    // temporary, not the destructor.
    EXPECT_EQ(scratch.entries(), std::vector<std::string>{"settings"});

    errno = 0;
    AtomicFile intoNothing;
    // With no parent folder the failure shows at open, before any write or commit, and error()
    // holds the reason.
    EXPECT_EQ(intoNothing.open(scratch.path("missing/file").c_str()), nullptr);
    EXPECT_EQ(intoNothing.error(), ENOENT);
}

TEST(FileSystemWin32, ExistsSeesFilesAndFolders) {
    ScratchDir scratch;
    writeAll(scratch.path("here"), "x");
    EXPECT_TRUE(files::exists(scratch.path("here").c_str()));
    EXPECT_TRUE(files::exists(scratch.path().c_str()));
    EXPECT_FALSE(files::exists(scratch.path("gone").c_str()));
    // A null path is a valid question, answered with false.
    EXPECT_FALSE(files::exists(nullptr));
    EXPECT_EQ(files::resolveLinks(scratch.path("here").c_str()), scratch.path("here")) << "no link: as given";
}

}  // namespace
