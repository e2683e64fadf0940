// The font file and text widths, without a display.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "opengl/font.h"
#include "support/scratch_dir.h"

namespace {

// A .font file of `size` bytes whose record i holds the floats i, i + 0.25,
// i + 0.5, i + 0.75 and ratio i / 10 (as far as the size reaches).
std::string writeFont(const char *name, size_t size) {
    std::vector<unsigned char> bytes(size, 0);
    // Runs while at least one byte of the next float fits behind the 4-byte header, so sizes 0 and
    // 4 write no floats. It stops at 5120 = 256 * 20, leaving the tail of a longer file zero.
    for (size_t i = 0; i + 4 < size && i < 5120; i += 4) {
        const size_t record = i / 20, field = (i % 20) / 4;
        const float v = field < 4 ? (float) record + 0.25f * (float) field : (float) record / 10.0f;
        // The last float may be cut short: for size 74 the final i is 68, which leaves 74 - 4 - 68
        // = 2 bytes to copy.
        std::memcpy(&bytes[4 + i], &v, 4 <= size - 4 - i ? 4 : size - 4 - i);
    }
    static const ScratchDir scratch;  // removed when the program ends
    std::string path = scratch.path(name);
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char *>(bytes.data()), (std::streamsize) bytes.size());
    return path;
}

void fillWith(FontChar font[FONT_CHAR_COUNT], float v) {
    for (int i = 0; i < FONT_CHAR_COUNT; i++) font[i] = FontChar{v, v, v, v, v};
}

}  // namespace

TEST(FontFile, SizesAndHowMuchOfTheTableTheyFill) {
    struct Case {
        const char *what;
        size_t size;
        int wholeRecords;
    };
    const Case cases[] = {
        {"complete", FONT_FILE_SIZE, 256},
        {"header only", 4, 0},
        {"empty", 0, 0},
        {"three and a half records", 4 + 3 * 20 + 10, 3},
        {"longer than complete", FONT_FILE_SIZE + 1000, 256},
    };
    for (const Case &c : cases) {
        FontChar font[FONT_CHAR_COUNT];
        // The file holds no negative float, so -1 marks a record the reader did not touch.
        fillWith(font, -1);
        std::string path = writeFont(c.what[0] == 'c' ? "complete.font" : c.what, c.size);
        ASSERT_TRUE(readFontFile(font, path.c_str())) << c.what;
        for (int i = 0; i < FONT_CHAR_COUNT; i++) {
            if (i < c.wholeRecords) {
                // Quarters are exact in a float, tenths are not, hence the tolerant comparison for
                // the ratio.
                ASSERT_EQ((float) i + 0.25f, font[i].t0) << c.what << " record " << i;
                ASSERT_FLOAT_EQ((float) i / 10.0f, font[i].ratio) << c.what << " record " << i;
            } else {
                // With three and a half records, the s0 of record 3 is complete in the file, yet
                // -1 is expected: a partial record is dropped whole.
                ASSERT_EQ(-1.0f, font[i].s0) << c.what << " record " << i << " is left as it was";
                ASSERT_EQ(-1.0f, font[i].ratio) << c.what << " record " << i;
            }
        }
        std::remove(path.c_str());
    }
}

TEST(FontFile, MissingFileIsFalseAndLeavesTheTable) {
    FontChar font[FONT_CHAR_COUNT];
    fillWith(font, 3);
    EXPECT_FALSE(readFontFile(font, "/nonexistent/Future.font"));
    EXPECT_EQ(3.0f, font[0].ratio);
}

TEST(FontFile, TextWidthSumsRatiosOfUnsignedBytes) {
    FontChar font[FONT_CHAR_COUNT];
    fillWith(font, 0);
    font['a'].ratio = 0.5f;
    font['b'].ratio = 0.25f;
    font['c'].ratio = 2.0f;
    font[0xE9].ratio = 4.0f;  // an accented letter of the upper half
    // A count of 2 stops after b (0.5 + 0.25), while -1 measures up to the terminator.
    EXPECT_EQ(0.75f, getTextWidth(font, "abc", 2));
    EXPECT_EQ(2.75f, getTextWidth(font, "abc", -1));
    EXPECT_EQ(0.0f, getTextWidth(font, "abc", 0));
    // The literal is split because a is a hex digit and would otherwise extend the escape. The sum
    // is 4 + 0.5.
    EXPECT_EQ(4.5f, getTextWidth(font, "\xE9" "a", -1));
    EXPECT_EQ(0.0f, getTextWidth(font, "a\nb", -1) - 0.75f) << "a line feed adds its own ratio (0 here)";
}
