// The key-frame path: which keys shape the curve at a parameter, and files
// that must not be trusted.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "scene/path.h"
#include "support/scratch_dir.h"
#include "utilities/str.h"
#include "utilities/vector_math.h"

namespace {

// Keys whose values tell which key an interpolation read.
const float fourKeys[4] = {10, 20, 40, 80};
// Fewer keys than the four that one interpolation reads, so a key has to serve twice.
const float threeKeys[3] = {1, 5, 25};

struct EvaluationCase {
    const char *what;
    const float *keys;
    uint32_t count;
    float t;
    int a, b, c, d;  // the keys expected around t
    float f;         // the fraction between b and c
};

// For a finite t, b is the floor of t wrapped into the key count and f is the part of t above that
// floor. With t = -6.75 the floor is -7, which wraps to key 1 of 4, so the neighbours are 0, 2 and
// 3 and f is 0.25.
const EvaluationCase evaluationCases[] = {
    {"t = 0 is the first key", fourKeys, 4, 0.0f, 3, 0, 1, 2, 0.0f},
    {"the first segment is shaped by the last key and the third", fourKeys, 4, 0.5f, 3, 0, 1, 2, 0.5f},
    {"an integer t is that key", fourKeys, 4, 2.0f, 1, 2, 3, 0, 0.0f},
    {"one full loop is the first key again", fourKeys, 4, 4.0f, 3, 0, 1, 2, 0.0f},
    {"many loops later the curve repeats", fourKeys, 4, 4001.25f, 0, 1, 2, 3, 0.25f},
    {"a negative t runs backwards: -0.5 lies between the last and the first key", fourKeys, 4, -0.5f, 2, 3, 0, 1,
     0.5f},
    {"far negative t", fourKeys, 4, -6.75f, 0, 1, 2, 3, 0.25f},
    {"2.5 on three keys uses keys 1, 2, 0 and 1", threeKeys, 3, 2.5f, 1, 2, 0, 1, 0.5f},
    {"an infinite t counts as 0", fourKeys, 4, std::numeric_limits<float>::infinity(), 3, 0, 1, 2, 0.0f},
    {"so does a NaN", fourKeys, 4, std::numeric_limits<float>::quiet_NaN(), 3, 0, 1, 2, 0.0f},
};

TEST(PathTest, EvaluatesThroughTheKeysAroundTheParameter) {
    for (const EvaluationCase &e : evaluationCases) {
        Path path;
        path.set(e.keys, e.count, 1);
        float out = -1;
        path.evaluate(e.t, &out, 0, 1);
        // The expected value comes from cubicInterpolate itself, so this checks which keys and
        // fraction are chosen, not the shape of the curve.
        const float expected = cubicInterpolate(e.keys[e.a], e.keys[e.b], e.keys[e.c], e.keys[e.d], e.f);
        EXPECT_FLOAT_EQ(out, expected) << e.what;
    }
}

TEST(PathTest, IntegerParametersHitTheKeysExactly) {
    // Three floats per key, as the saucer reads them.
    const float keys[] = {1, 2, 3, -4, 5, -6, 70, 80, 90};
    Path path;
    path.set(keys, 9, 3);
    for (int t = -3; t <= 6; t++) {
        float out[3];
        path.evaluate(float(t), out, 0, 3);
        // The remainder of a negative int is negative or zero, so 3 is added before the second %:
        // t = -1 gives -1, then 2, the last key.
        const int k = ((t % 3) + 3) % 3;
        EXPECT_EQ(out[0], keys[3 * k]) << "t = " << t;
        EXPECT_EQ(out[1], keys[3 * k + 1]) << "t = " << t;
        EXPECT_EQ(out[2], keys[3 * k + 2]) << "t = " << t;
    }
}

TEST(PathTest, FirstSelectsTheValuesWithinAKeyAndNothingPastTheKeyIsRead) {
    const float keys[] = {1, 2, 3, 4, 5, 6, 7, 8};  // two keys of four
    Path path;
    path.set(keys, 8, 4);
    float out[3] = {-1, -1, -1};
    path.evaluate(1.0f, out, 2, 3);  // values 2 and 3 of key 1, then past its end
    EXPECT_EQ(out[0], 7);
    EXPECT_EQ(out[1], 8);
    EXPECT_EQ(out[2], 0);
}

TEST(PathTest, EmptyPathGivesZeros) {
    Path path;
    float out[3] = {1, 2, 3};
    path.evaluate(1.5f, out, 0, 3);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], 0);
    EXPECT_EQ(out[2], 0);
    EXPECT_EQ(path.getKeyCount(), 0u);
}

// Builds key files byte by byte in a scratch directory: the count of floats, the floats per key,
// then the floats.
class PathFileTest : public ScratchDirTest {
protected:
    std::string write(const char *name, const std::vector<unsigned char> &bytes) {
        std::string file = path(name);
        std::FILE *out = std::fopen(file.c_str(), "wb");
        if (out != nullptr) {
            // An empty vector may return a null data pointer, which fwrite should not be given;
            // the file is still created, with length 0.
            if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), out);
            std::fclose(out);
        }
        return file;
    }
    static void putInt(std::vector<unsigned char> &b, int32_t v) {
        // Lowest byte first, whatever the machine's byte order. The cast to unsigned keeps the
        // sign out of the shift, so -3 becomes fd ff ff ff.
        for (int i = 0; i < 4; i++) b.push_back(static_cast<unsigned char>(uint32_t(v) >> (8 * i)));
    }
    static void putFloat(std::vector<unsigned char> &b, float f) {
        int32_t v;
        std::memcpy(&v, &f, 4);
        putInt(b, v);
    }
    // The header is independent of the number of floats written, so a test can state a count that
    // the data does not back.
    static std::vector<unsigned char> file(int32_t count, int32_t keySize, int floats) {
        std::vector<unsigned char> b;
        putInt(b, count);
        putInt(b, keySize);
        for (int i = 0; i < floats; i++) putFloat(b, float(i) * 1.5f);
        return b;
    }
};

TEST_F(PathFileTest, ReadsCountKeySizeAndFloats) {
    Path path;
    ASSERT_TRUE(path.load(write("good.pth", file(6, 3, 6)).c_str()));
    EXPECT_EQ(path.getCount(), 6u);
    EXPECT_EQ(path.getKeySize(), 3u);
    EXPECT_EQ(path.getKeyCount(), 2u);
    float out[3];
    // Key 1 of size 3 starts at float 3, so it holds 3 * 1.5 = 4.5, then 6 and 7.5.
    path.evaluate(1.0f, out, 0, 3);
    EXPECT_EQ(out[0], 4.5f);
    EXPECT_EQ(out[2], 7.5f);
}

TEST_F(PathFileTest, UntrustworthyFilesLeaveTheValuesEmptyWithAReason) {
    struct Case {
        const char *what;
        std::vector<unsigned char> bytes;
    };
    std::vector<unsigned char> torn = file(6, 3, 6);
    // 8 header bytes and 24 of floats make 32; the 30 that remain leave the sixth float with half
    // its bytes.
    torn.resize(torn.size() - 2);
    const Case cases[] = {
        {"empty file", {}},
        {"header cut short", {6, 0, 0, 0, 3, 0}},
        {"fewer floats than stated", file(9, 3, 6)},
        {"last float cut short", torn},
        {"a count no file can hold", file(0x7fffffff, 3, 3)},
        {"negative count", file(-3, 3, 3)},
        {"key size 0", file(3, 0, 3)},
        {"negative key size", file(3, -1, 3)},
    };
    for (const Case &c : cases) {
        Path path;
        const float old[] = {1, 2, 3};
        // Keys from before the load, so a failed load is seen to clear them rather than leave the
        // old curve in place.
        path.set(old, 3, 3);
        String reason;
        EXPECT_FALSE(path.load(write("bad.pth", c.bytes).c_str(), &reason)) << c.what;
        EXPECT_GT(reason.getLength(), 0u) << c.what;
        EXPECT_EQ(path.getKeyCount(), 0u) << c.what;
        float out[3] = {9, 9, 9};
        path.evaluate(0.5f, out, 0, 3);
        EXPECT_EQ(out[0], 0) << c.what;
    }
    Path path;
    String reason;
    // The local Path hides the fixture's path() here, hence this->.
    EXPECT_FALSE(path.load(this->path("missing.pth").c_str(), &reason));
    EXPECT_STREQ(reason.getString(), "cannot be opened");
}

TEST_F(PathFileTest, FilesWithoutAWholeKeyLoadWithNoKeys) {
    Path path;
    EXPECT_TRUE(path.load(write("none.pth", file(0, 3, 0)).c_str()));
    EXPECT_EQ(path.getKeyCount(), 0u);
    // Two floats are less than one key of three: the load succeeds, but 2 / 3 rounds down to no
    // keys.
    EXPECT_TRUE(path.load(write("part.pth", file(2, 3, 2)).c_str()));
    EXPECT_EQ(path.getKeyCount(), 0u);
    float out = 5;
    path.evaluate(0.3f, &out, 0, 1);
    EXPECT_EQ(out, 0);
}

}  // namespace
