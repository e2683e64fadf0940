// Names outside the ANSI code page on Windows: the file service and the
// folder service take UTF-8 and reach the system through the wide
// functions, so a Japanese folder and file name come out as those very
// names (checked with the wide functions themselves), not as question marks.

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <string>

#include "support/scratch_dir.h"
#include "utilities/file_system.h"
#include "utilities/folders.h"
#include "utilities/wide_text.h"

namespace {

// デモ フォルダ, 画面.png, 飛行.dem in UTF-8 and in UTF-16.
const char *const folderUtf8 = "\xe3\x83\x87\xe3\x83\xa2 \xe3\x83\x95\xe3\x82\xa9\xe3\x83\xab\xe3\x83\x80";
const wchar_t *const folderWide = L"\x30c7\x30e2 \x30d5\x30a9\x30eb\x30c0";
const char *const shotUtf8 = "\xe7\x94\xbb\xe9\x9d\xa2.png";
const wchar_t *const shotWide = L"\x753b\x9762.png";
const char *const flightUtf8 = "\xe9\xa3\x9b\xe8\xa1\x8c.dem";

bool wideFileExists(const std::wstring &path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

TEST(WideText, RoundTripsAndRefusesBrokenText) {
    bool ok = false;
    EXPECT_EQ(utf16::fromUtf8(folderUtf8, &ok), std::wstring(folderWide));
    EXPECT_TRUE(ok);
    EXPECT_EQ(utf16::toUtf8(folderWide), folderUtf8);
    EXPECT_EQ(utf16::fromUtf8("\xff\xfe" "abc", &ok), L"");  // not UTF-8
    EXPECT_FALSE(ok);
    EXPECT_EQ(utf16::toUtf8(L"\xd800" L"x"), "");  // a lone surrogate
    EXPECT_EQ(utf16::fromUtf8(nullptr, &ok), L"");
    EXPECT_TRUE(ok);
}

TEST(FoldersWin32, FilesInAFolderNamedOutsideTheCodePage) {
    ScratchDir scratch;
    const std::string folder = scratch.path(folderUtf8);
    ASSERT_TRUE(files::makeFolders(folder));
    const std::wstring wideFolder = utf16::fromUtf8(scratch.path("")) + folderWide;
    ASSERT_TRUE(wideFileExists(wideFolder)) << "the folder does not carry its Japanese name";
    EXPECT_TRUE(files::folderWritable(folder));

    // Made whole (temporary file, rename), read back, seen by exists().
    const std::string shot = folder + "\\" + shotUtf8;
    AtomicFile out;
    ASSERT_NE(out.open(shot.c_str()), nullptr);
    ASSERT_TRUE(out.write("png!", 4));
    ASSERT_TRUE(out.commit());
    EXPECT_TRUE(wideFileExists(wideFolder + L"\\" + shotWide));
    EXPECT_TRUE(files::exists(shot.c_str()));
    std::FILE *in = files::openForReading(shot.c_str());
    ASSERT_NE(in, nullptr);
    char bytes[8] = {};
    EXPECT_EQ(std::fread(bytes, 1, sizeof bytes, in), 4u);
    std::fclose(in);
    EXPECT_EQ(std::string(bytes), "png!");

    // Written in place (a recording) and the working folder moved there.
    const std::string flight = folder + "\\" + flightUtf8;
    std::FILE *rec = files::openForWriting(flight.c_str());
    ASSERT_NE(rec, nullptr);
    std::fclose(rec);
    const std::string before = files::currentFolder();
    ASSERT_TRUE(files::setCurrentFolder(folder));
    EXPECT_TRUE(files::exists(flightUtf8));
    EXPECT_EQ(files::absolutePath(shotUtf8), files::currentFolder() + "\\" + shotUtf8);
    ASSERT_TRUE(files::setCurrentFolder(before));

    // A name that is not UTF-8 names no file at all.
    EXPECT_EQ(files::openForReading((folder + "\\\xff.png").c_str()), nullptr);
}

TEST(FoldersWin32, ExecutableAndCacheFolder) {
    const std::string self = files::executablePath();
    EXPECT_NE(self.find("utilities_tests.exe"), std::string::npos) << self;
    EXPECT_EQ(files::folderOf("C:\\a\\b.exe"), "C:\\a");
    EXPECT_EQ(files::folderOf("C:\\b.exe"), "C:\\");
    EXPECT_EQ(files::absolutePath("Z:\\x\\y.png"), "Z:\\x\\y.png");
    const std::string cache = files::userCacheFolder("tarvo");
    EXPECT_FALSE(cache.empty());
    EXPECT_EQ(cache.substr(cache.size() - 6), "\\tarvo");
    // The wide command line: this program's name first.
    char name[] = "ignored";
    char *argv[] = {name, nullptr};
    const std::vector<std::string> words = files::commandLine(1, argv);
    ASSERT_FALSE(words.empty());
    EXPECT_NE(words[0].find("utilities_tests"), std::string::npos) << words[0];
}

}  // namespace
