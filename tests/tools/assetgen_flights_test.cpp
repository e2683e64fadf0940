// The saucer's path and the camera's flythrough as the program reads them:
// file layout, a closed loop, and their distance from every wall along the
// whole flight.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "flights.h"
#include "generated_data.h"

namespace {

struct Nearest {
    float distance = INFINITY;
    vec3 where;
    float when = 0;
};

void note(Nearest &n, const vec3 &p, float t) {
    const float d = distanceToRoom(loadedRoom(), p);
    if (d < n.distance) n = {d, p, t};
}

TEST(GeneratedFlights, SaucerPathFileHoldsAClosedLoopOfKeys) {
    const std::vector<unsigned char> bytes = readFileBytes(generatedData() + "/Demo/ufoPath.pth");
    ASSERT_GE(bytes.size(), 8u);
    int32_t count, keySize;
    std::memcpy(&count, bytes.data(), 4);
    std::memcpy(&keySize, bytes.data() + 4, 4);
    EXPECT_EQ(3, keySize);
    ASSERT_EQ(size_t(8 + 4 * count), bytes.size());
    const int keys = count / keySize;
    EXPECT_GE(keys, 12);
    EXPECT_LE(keys, 24);
    const std::vector<vec3> expected = saucerKeys();
    ASSERT_EQ(size_t(keys), expected.size());
    for (int k = 0; k < keys; k++) {
        float v[3];
        std::memcpy(v, bytes.data() + 8 + 12 * k, 12);
        EXPECT_EQ(expected[size_t(k)].x, v[0]);
        EXPECT_EQ(expected[size_t(k)].y, v[1]);
        EXPECT_EQ(expected[size_t(k)].z, v[2]);
    }
    // One loop later the saucer is back where it started, and on the way
    // it changes height.
    EXPECT_NEAR(0.0f, length(saucerPosition(expected, float(keys)) - expected[0]), 1e-3f);
    float low = INFINITY, high = -INFINITY;
    for (const vec3 &k : expected) {
        low = std::fmin(low, k.y);
        high = std::fmax(high, k.y);
    }
    EXPECT_GT(high - low, 300.0f);
}

TEST(GeneratedFlights, SaucerKeepsSixtyUnitsFromEveryTriangle) {
    const std::vector<vec3> keys = saucerKeys();
    Nearest nearest;
    for (int i = 0; i <= int(keys.size()) * 20; i++) note(nearest, saucerPosition(keys, float(i) / 20.0f), float(i) / 20.0f);
    EXPECT_GE(nearest.distance, 60.0f) << "at t = " << nearest.when << ", (" << nearest.where.x << ", "
                                       << nearest.where.y << ", " << nearest.where.z << ")";
}

TEST(GeneratedFlights, FlythroughIsWholeCameraFramesFromTheStartClearOfTheWalls) {
    const std::vector<unsigned char> bytes = readFileBytes(generatedData() + "/Demo/flythrough.dem");
    ASSERT_EQ(0u, bytes.size() % 24);
    const size_t count = bytes.size() / 24;
    EXPECT_EQ(size_t(FLYTHROUGH_RATE * FLYTHROUGH_SECONDS), count);
    std::vector<DemoFrame> frames;
    for (size_t i = 0; i < count; i++) frames.push_back(decodeDemoFrame(bytes.data() + 24 * i));
    ASSERT_FALSE(frames.empty());
    EXPECT_FLOAT_EQ(430.0f, frames[0].x);
    EXPECT_FLOAT_EQ(-160.0f, frames[0].y);
    EXPECT_FLOAT_EQ(0.0f, frames[0].z);

    Nearest nearest;
    float largestStep = 0, largestTurn = 0;
    for (size_t i = 0; i < count; i++) {
        const DemoFrame &f = frames[i], &next = frames[(i + 1) % count];
        note(nearest, vec3(f.x, f.y, f.z), float(i) / FLYTHROUGH_RATE);
        EXPECT_EQ(0.0f, f.wz);
        largestStep = std::fmax(largestStep, length(vec3(next.x - f.x, next.y - f.y, next.z - f.z)));
        const vec3 a = cameraForward(f.wx, f.wy), b = cameraForward(next.wx, next.wy);
        largestTurn = std::fmax(largestTurn, std::acos(std::fmin(1.0f, dot(a, b))));
        // The camera looks the way it moves.
        const vec3 motion = vec3(next.x - f.x, next.y - f.y, next.z - f.z);
        if (length(motion) > 1e-3f) {
            EXPECT_GT(dot(a, normalize(motion)), 0.5f) << "frame " << i;
        }
    }
    EXPECT_GE(nearest.distance, 60.0f) << "at t = " << nearest.when << ", (" << nearest.where.x << ", "
                                       << nearest.where.y << ", " << nearest.where.z << ")";
    // Smooth: no frame jumps (speed under 600 units/s, turns under 90 degrees/s
    // at 60 frames a second), including the wrap from the last frame to the first.
    EXPECT_LT(largestStep, 10.0f);
    EXPECT_LT(largestTurn, 1.5708f / FLYTHROUGH_RATE);
}

}  // namespace
