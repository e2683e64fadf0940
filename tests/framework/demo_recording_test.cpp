// Demo recording and playback: the file of 24-byte frames, playback order
// and looping, the frame-time log, the console replies and bad files.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "demo_test.h"

TEST(DemoFrameBytes, LittleEndianFloatsInFieldOrder) {
    unsigned char raw[DEMO_FRAME_SIZE];
    encodeDemoFrame(DemoFrame{1, -2, 0.5f, 0, 3, -0.25f}, raw);
    // Each row holds three floats, lowest byte first: 1 is 0x3f800000 and becomes 00 00 80 3f, and
    // -2 is 0xc0000000. The order is x, y, z, wx, wy, wz.
    const unsigned char expected[DEMO_FRAME_SIZE] = {0, 0, 0x80, 0x3f, 0, 0, 0, 0xc0, 0, 0, 0, 0x3f,
                                                     0, 0, 0, 0,    0, 0, 0x40, 0x40, 0, 0, 0x80, 0xbe};
    // The strings are built with an explicit length because the frames contain zero bytes, which
    // would otherwise end them early.
    EXPECT_EQ(std::string(reinterpret_cast<char *>(raw), 24), std::string(reinterpret_cast<const char *>(expected), 24));
    DemoFrame back = decodeDemoFrame(raw);
    EXPECT_EQ(back.z, 0.5f);
    EXPECT_EQ(back.wz, -0.25f);
}

TEST_F(DemoTest, RecordingAHundredFramesGives2400BytesThatPlayBackInOrderAndLoop) {
    command("demorec flight.dem");
    EXPECT_EQ(lastLine(), "Demo recording initialized");
    ASSERT_TRUE(a->recording);
    for (int i = 0; i < 100; i++) {
        // Whatever moved the camera this frame is what gets recorded.
        DemoFrame f = frameNumber(i);
        // The camera is set by hand and recordFrame is called directly, without controls(), so
        // nothing else can move the camera between the two.
        a->position = vec3(f.x, f.y, f.z);
        a->wx = f.wx;
        a->wy = f.wy;
        a->wz = f.wz;
        a->recordFrame();
    }
    command("demostop");
    EXPECT_EQ(lastLine(), "Demo recording stopped");
    EXPECT_FALSE(a->recording);
    // The whole file is compared, so a header, a missing frame or a swapped field would show.
    EXPECT_EQ(readFile("flight.dem"), recordingOf(100));

    command("demoplay flight.dem");
    EXPECT_EQ(lastLine(), "Demo play initialized");
    ASSERT_TRUE(a->playing);
    // 250 frames run through the 100-frame demo twice and end in the third pass, at frame 249 %
    // 100 = 49.
    for (int i = 0; i < 250; i++) {
        SCOPED_TRACE(i);
        a->speed = 1e6f;  // movement keys must not matter while playing
        // With this key held and the huge speed, any movement applied on top of the playback would
        // throw the camera far off the recorded position.
        a->keys[38] = true;
        a->controls();
        expectCamera(frameNumber(i % 100));
    }
}

TEST_F(DemoTest, TheLogOf250FramesOfA100FrameDemo) {
    writeFile("flight.dem", recordingOf(100));
    command("demoplay flight.dem");
    BaseApp::frameTime = 0.0125f;
    frames(250);
    command("demostop");
    EXPECT_EQ(lastLine(), "Demo play stopped");
    EXPECT_FALSE(a->playing);

    std::string log = readFile("demo.log");
    // The heading is written at the start of each pass, before frames 0, 100 and 200. Together
    // with the 250 times that makes 253 lines.
    EXPECT_EQ(count(log, "[Beginning of demo]\r\n"), 3);
    EXPECT_EQ(count(log, "0.012500\r\n"), 250);
    EXPECT_EQ(count(log, "\n"), 253);
    EXPECT_EQ(count(log, "\r\n"), 253) << "byte mode: every line ends in CR LF";
    std::string firstLines = "[Beginning of demo]\r\n0.012500\r\n0.012500\r\n";
    EXPECT_EQ(log.substr(0, firstLines.size()), firstLines);
    std::string loop = "0.012500\r\n[Beginning of demo]\r\n0.012500\r\n";
    // A heading takes 21 bytes with its CR LF and a time 10. The pattern starts at the 100th time,
    // behind one heading and 99 times: 21 + 990 = 1011.
    EXPECT_EQ(log.find(loop), 99 * 10 + 21) << "the second beginning comes after frame 100";
}

// Files of every size: whole frames play, a trailing partial one is
// ignored, and a file without one whole frame is refused, as is one with a
// value that is not a finite number (its camera would draw nothing); a
// refusal says why.
TEST_F(DemoTest, FileSizes) {
    // The problem is searched for as a part of demoProblem. Rows that play leave it empty, which
    // the check of empty() covers.
    struct Case {
        const char *name;
        std::string bytes;
        bool plays;
        unsigned int frames;
        const char *problem;
    };
    std::string notFinite = recordingOf(3);
    const uint32_t nan = 0x7fc00000u, inf = 0x7f800000u;
    // Offset 24 + 16 is the fifth float of the second frame, its wy. Refusals number the frames
    // from 0, so the message says frame 1.
    std::memcpy(&notFinite[24 + 16], &nan, 4);
    // The infinity replaces the x of frame 0. The ten spare bytes at the end must not change the
    // reason given.
    std::string infinite = recordingOf(2, 10);
    std::memcpy(&infinite[0], &inf, 4);
    // 50 bytes are 2 x 24 + 2 and 71 are 2 x 24 + 23, so both hold two frames. Even one byte short
    // of a third frame, the rest is not played.
    const Case cases[] = {
        {"empty", "", false, 0, "is empty"},
        {"23 bytes", std::string(23, 'a'), false, 0, "holds no whole frame"},
        {"24 bytes", recordingOf(1), true, 1, ""},
        {"50 bytes", recordingOf(2, 2), true, 2, ""},
        {"71 bytes", recordingOf(2, 23), true, 2, ""},
        {"a NaN angle in frame 1", notFinite, false, 0, "frame 1 holds a value that is not a finite number"},
        {"an infinite position", infinite, false, 0, "frame 0 holds a value that is not a finite number"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        writeFile("demo.dem", c.bytes);
        // The rows share one application, so a refused file may follow one that is still playing.
        // The refusal has to end that playback as well.
        command("demoplay demo.dem");
        EXPECT_EQ(lastLine(), c.plays ? "Demo play initialized" : "Error playing demo");
        EXPECT_EQ(a->playing, c.plays);
        EXPECT_EQ(a->demoFrameCount, c.frames);
        EXPECT_EQ(a->demoProblem.empty(), c.plays);
        EXPECT_NE(a->demoProblem.find(c.problem), std::string::npos) << a->demoProblem;
        if (c.plays) {
            // One frame more than the file holds brings the camera back to frame 0. If the
            // trailing bytes counted as a frame, the camera would be elsewhere.
            frames(int(c.frames) + 1);
            expectCamera(frameNumber(0));
        }
    }
}

TEST_F(DemoTest, UnreadableAndHugeFilesAreRefused) {
    ASSERT_TRUE(std::filesystem::create_directory("folder.dem"));
    // A sparse file far above the size limit: refused without reading it.
    std::FILE *huge = std::fopen("huge.dem", "wb");
    ASSERT_NE(huge, nullptr);
    // ftruncate sets the size to the limit plus one frame without writing any data.
    ASSERT_EQ(ftruncate(fileno(huge), off_t(DEMO_MAX_FILE_SIZE) + 24), 0);
    std::fclose(huge);
    const struct {
        // The text in the parentheses is not compared, so those two entries end at the opening
        // one.
        const char *name, *problem;
    } cases[] = {
        {"missing.dem", "cannot be opened ("},
        {"folder.dem", "cannot be opened ("},
        {"huge.dem", "is larger than a recording can be (64 MiB)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        command(std::string("demoplay ") + c.name);
        EXPECT_EQ(lastLine(), "Error playing demo");
        EXPECT_FALSE(a->playing);
        // No frames may be left behind by a refused file, whichever step refused it.
        EXPECT_EQ(a->demoFrames, nullptr);
        EXPECT_NE(a->demoProblem.find(c.problem), std::string::npos) << a->demoProblem;
    }
}

TEST_F(DemoTest, AFailedPlaybackEndsTheRunningOneAndForgetsItsFrames) {
    writeFile("one.dem", recordingOf(3));
    command("demoplay one.dem");
    frames(2);
    command("demoplay missing.dem");
    EXPECT_EQ(lastLine(), "Error playing demo");
    EXPECT_FALSE(a->playing);
    EXPECT_EQ(a->demoFrames, nullptr);
    EXPECT_EQ(a->demoFrameCount, 0u);
    EXPECT_EQ(a->demoLog, nullptr);
    // The heading and two frame times make three lines. The failed command did not start a new log
    // over them.
    EXPECT_EQ(count(readFile("demo.log"), "\r\n"), 3) << "the log was closed with what it held";
    command("demostop");
    EXPECT_EQ(lastLine(), "No demo active");
}

TEST_F(DemoTest, RestartingPlaybackStartsANewLogAndTheNewFlight) {
    writeFile("one.dem", recordingOf(3));
    // Cutting off the first 4 x 24 bytes leaves a single frame, number 4. It does not occur in
    // one.dem, so the camera shows which file is playing.
    writeFile("two.dem", recordingOf(5).substr(24 * 4));
    command("demoplay one.dem");
    frames(2);
    command("demoplay two.dem");
    EXPECT_EQ(lastLine(), "Demo play initialized");
    frames(1);
    expectCamera(frameNumber(4));
    // Playback is stopped before the log is read, so that the file is closed and complete.
    a->stopPlayback();
    // One heading and one time are left, so the two frames of the first playback are gone from the
    // log.
    EXPECT_EQ(readFile("demo.log"), "[Beginning of demo]\r\n0.010000\r\n");
}

TEST_F(DemoTest, RecordingDuringPlaybackStoresThePlayedFlightAndKeepsTheLog) {
    writeFile("flight.dem", recordingOf(4));
    command("demoplay flight.dem");
    command("demorec copy.dem");
    EXPECT_EQ(lastLine(), "Demo recording initialized");
    frames(6);
    command("demostop");
    EXPECT_EQ(lastLine(), "Demo recording stopped");
    // Each demostop ends one activity, so it takes two to stop both and a third finds nothing to
    // do.
    EXPECT_TRUE(a->playing) << "demostop ends the recording first";
    command("demostop");
    EXPECT_EQ(lastLine(), "Demo play stopped");
    command("demostop");
    EXPECT_EQ(lastLine(), "No demo active");

    // Six frames of a four-frame demo are numbers 0, 1, 2, 3, 0, 1. Each is recorded after
    // playback has placed the camera, so the copy holds the same sequence.
    EXPECT_EQ(readFile("copy.dem"), recordingOf(4) + recordingOf(2));
    std::string log = readFile("demo.log");
    EXPECT_EQ(count(log, "[Beginning of demo]\r\n"), 2);
    EXPECT_EQ(count(log, "0.010000\r\n"), 6);
    // Two headings, one at the start and one after the fourth frame, and six times make 42 + 60 =
    // 102 bytes.
    EXPECT_EQ(log.size(), size_t(2 * 21 + 6 * 10)) << "no frame bytes in the log";
}

TEST_F(DemoTest, DemoCommandReplies) {
    struct Step {
        const char *line;
        const char *reply;
    };
    writeFile("flight.dem", recordingOf(2));
    // The steps depend on their order, as each one meets the state the previous ones left.
    // Playback is refused here because rec.dem is still being recorded, and the same command
    // succeeds once DEMOSTOP has ended that.
    const Step steps[] = {
        {"demostop", "No demo active"},
        {"demorec", "No filename specified"},
        {"demoplay", "No filename specified"},
        {"demorec no/such/folder/x.dem", "Error recording demo"},
        {"demorec rec.dem", "Demo recording initialized"},
        {"demorec other.dem", "Demo already being recorded"},
        {"demoplay flight.dem", "Stop demo recording first"},
        {"DEMOSTOP", "Demo recording stopped"},
        {"demoplay nothing.dem", "Error playing demo"},
        {"demoplay flight.dem", "Demo play initialized"},
        {"demostop", "Demo play stopped"},
        {"demostop", "No demo active"},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.line);
        command(s.line);
        EXPECT_EQ(lastLine(), s.reply);
    }
    EXPECT_FALSE(a->recording);
    EXPECT_FALSE(a->playing);
}

TEST_F(DemoTest, FileNamesLoseTheBlanksBeforeThem) {
    writeFile("flight.dem", recordingOf(2));
    command("demorec  \t lead.dem");
    EXPECT_EQ(lastLine(), "Demo recording initialized");
    a->stopRecording();
    EXPECT_EQ(access("lead.dem", F_OK), 0);
    // Both names are tested, so a file created with a blank in front would be noticed.
    EXPECT_NE(access(" lead.dem", F_OK), 0);
    command("demoplay   flight.dem");
    EXPECT_EQ(lastLine(), "Demo play initialized");
    command("demostop");
    // Blanks alone count as a missing name, not as a file name made of blanks.
    command("demorec   ");
    EXPECT_EQ(lastLine(), "No filename specified");
}

TEST_F(DemoTest, RecordingOverAFileSaysItReplacedIt) {
    writeFile("old.dem", recordingOf(5));
    command("demorec old.dem");
    EXPECT_EQ(lastLine(), "Demo recording initialized, replacing the existing file");
    frames(1);
    command("demostop");
    // The five old frames took 120 bytes. 24 means that the file was emptied and not merely
    // overwritten at its start.
    EXPECT_EQ(readFile("old.dem").size(), 24u);
}

TEST_F(DemoTest, EveryRecordedFrameIsOnDiskAtOnce) {
    // A program that is killed while recording leaves its frames readable.
    command("demorec live.dem");
    a->position = vec3(1, 2, 3);
    frames(7);
    // The file is read while the recording is still open, so each frame must have left the
    // program's buffers by then.
    EXPECT_EQ(readFile("live.dem").size(), 7u * 24);
    a->stopRecording();
}

TEST_F(DemoTest, PlaybackRunsWithoutALogWhenItCannotBeCreated) {
    // A directory in the log's place makes creating the file fail.
    ASSERT_TRUE(std::filesystem::create_directory("demo.log"));
    writeFile("flight.dem", recordingOf(2));
    command("demoplay flight.dem");
    EXPECT_EQ(lastLine(), "Demo play initialized");
    EXPECT_EQ(a->demoLog, nullptr);
    // Three frames of a two-frame demo include the jump back to the start, where a heading would
    // be logged. Without a log, that step has to work too.
    frames(3);
    expectCamera(frameNumber(0));
    command("demostop");
    EXPECT_EQ(lastLine(), "Demo play stopped");
}
