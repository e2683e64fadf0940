// Demo recording on POSIX systems: FIFOs, devices and symbolic links at the
// recording's or the log's name, and a file size limit standing in for a
// full disk.

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <string>

#include "demo_test.h"
#include "framework/frame_benchmark.h"

TEST_F(DemoTest, PlacesThatAreNoPlainFilesAreRefusedAtOnce) {
    // A FIFO without a writer or reader would block the open for ever; a
    // device would swallow or invent the frames; a link is never written
    // through.
    ASSERT_EQ(mkfifo("fifo.dem", 0600), 0);
    writeFile("victim", "precious");
    ASSERT_EQ(symlink("victim", "link.dem"), 0);
    for (const char *name : {"fifo.dem", "link.dem", "/dev/full", "/dev/null"}) {
        SCOPED_TRACE(name);
        command(std::string("demorec ") + name);
        EXPECT_EQ(lastLine(), "Error recording demo");
        EXPECT_FALSE(a->recording);
    }
    for (const char *name : {"fifo.dem", "/dev/zero"}) {
        SCOPED_TRACE(name);
        command(std::string("demoplay ") + name);
        EXPECT_EQ(lastLine(), "Error playing demo");
        EXPECT_FALSE(a->playing);
        EXPECT_EQ(a->demoProblem, "is not a regular file");
        // The benchmark's check of a recording reads it the same way.
        unsigned int count = 99;
        std::string problem;
        EXPECT_FALSE(checkBenchmarkRecording(name, count, problem));
        EXPECT_EQ(problem, "is not a regular file");
    }
    EXPECT_EQ(readFile("victim"), "precious");
}

TEST_F(DemoTest, ALinkNamedDemoLogIsNotFollowed) {
    writeFile("victim", "precious");
    ASSERT_EQ(symlink("victim", "demo.log"), 0);
    writeFile("flight.dem", recordingOf(2));
    command("demoplay flight.dem");
    EXPECT_EQ(lastLine(), "Demo play initialized");
    EXPECT_EQ(a->demoLog, nullptr);
    frames(3);
    command("demostop");
    EXPECT_EQ(readFile("victim"), "precious");
}

TEST_F(DemoTest, ARecordingWhoseWritesFailStopsAndSaysSo) {
    // A file size limit of three frames stands in for a full disk.
    struct rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    void (*oldHandler)(int) = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = {3 * 24, saved.rlim_max};
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    command("demorec full.dem");
    EXPECT_EQ(lastLine(), "Demo recording initialized");
    frames(5);
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(a->recording);
    EXPECT_EQ(lastLine(), "Demo recording stopped: File too large");
    EXPECT_EQ(readFile("full.dem").size(), 3u * 24);
    command("demostop");
    EXPECT_EQ(lastLine(), "No demo active");
}

