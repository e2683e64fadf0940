// The font file and the demo frame: the writers' bytes are the documented
// little-endian layout, and the readers give back what was written.
#include "formats/demo_frame.h"
#include "formats/font_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "support/scratch_dir.h"

namespace {

// The font is written to a real file because readFontFile() takes a path. The test first checks
// single bytes at known offsets and then the round trip, so a writer and a reader that share the
// same wrong byte order still fail.
TEST(FontFile, WrittenRecordsReadBackAndTheLayoutIsLittleEndian) {
    FontChar font[FONT_CHAR_COUNT];
    // The last field differs in each record, so records that change places are noticed.
    for (int i = 0; i < FONT_CHAR_COUNT; i++) font[i] = FontChar{i / 256.0f, 0.5f, -1.0f, 1e-3f, float(i)};
    const std::vector<unsigned char> bytes = encodeFontFile(font);
    ASSERT_EQ(bytes.size(), size_t(FONT_FILE_SIZE));
    // The header says 256; record 1's ratio (1.0f = 0x3f800000) closes it.
    EXPECT_EQ(std::vector<unsigned char>(bytes.begin(), bytes.begin() + 4), (std::vector<unsigned char>{0, 1, 0, 0}));
    // The offset is 4 header bytes, then 20 for record 0, then 16 for the first four floats of
    // record 1: bytes 40 to 43.
    EXPECT_EQ(std::vector<unsigned char>(bytes.begin() + 4 + 20 + 16, bytes.begin() + 4 + 40),
              (std::vector<unsigned char>{0, 0, 0x80, 0x3f}));

    ScratchDir scratch;
    const std::string file = scratch.path("f.font");
    std::FILE *out = std::fopen(file.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), out), bytes.size());
    std::fclose(out);
    FontChar back[FONT_CHAR_COUNT];
    // The array starts out as zeros, so a record that the reader skips cannot match by leftover
    // stack contents.
    std::memset(back, 0, sizeof(back));
    ASSERT_TRUE(readFontFile(back, file.c_str()));
    EXPECT_EQ(std::memcmp(back, font, sizeof(font)), 0);
}

TEST(DemoFrame, FramesEncodeInOrderAndDecodeBack) {
    const std::vector<DemoFrame> frames = {{1, 2, 3, 0.5f, -0.25f, 0}, {-430, 160, 1e6f, 3.1415f, 0, -2}};
    const std::vector<unsigned char> bytes = encodeDemoFrames(frames);
    ASSERT_EQ(bytes.size(), 2 * size_t(DEMO_FRAME_SIZE));
    // 1.0f, little-endian, first.
    EXPECT_EQ(std::vector<unsigned char>(bytes.begin(), bytes.begin() + 4), (std::vector<unsigned char>{0, 0, 0x80, 0x3f}));
    // Frame i starts at i * DEMO_FRAME_SIZE, with no header before it. The two frames differ in
    // each field, so reading at a wrong offset shows up.
    for (size_t i = 0; i < frames.size(); i++) {
        const DemoFrame back = decodeDemoFrame(bytes.data() + i * DEMO_FRAME_SIZE);
        EXPECT_EQ(std::memcmp(&back, &frames[i], sizeof(DemoFrame)), 0) << "frame " << i;
    }
}

}  // namespace
