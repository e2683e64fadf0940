#include "framework/frame_rate.h"

#include <gtest/gtest.h>

#include "framework/base_app.h"

namespace {

float feed(float framesPerSecond) {
    BaseApp::frameTime = 1.0f / framesPerSecond;
    return getFps();
}

TEST(FrameRate, NoMedianUntilEightDistinctPositiveSamples) {
    resetFps();
    for (int i = 1; i <= 7; i++) EXPECT_EQ(feed(10.0f * i), 1e30f) << i;
    EXPECT_NEAR(feed(80), 80, 1e-3);
}

TEST(FrameRate, RepeatedRatesCountOnce) {
    resetFps();
    // Fifteen samples but only two distinct values: no eighth distinct one.
    for (int i = 0; i < 15; i++) EXPECT_EQ(feed(i % 2 ? 30 : 60), 1e30f);
}

TEST(FrameRate, MedianOfFifteenSamples) {
    resetFps();
    float result = 0;
    for (int i = 1; i <= 15; i++) result = feed(10.0f * i);
    EXPECT_NEAR(result, 80, 1e-3);
}

TEST(FrameRate, RingKeepsOnlyTheLastFifteen) {
    resetFps();
    for (int i = 0; i < 15; i++) feed(1000);
    // Fifteen new samples 10..150 overwrite every old one.
    float result = 0;
    for (int i = 1; i <= 15; i++) result = feed(10.0f * i);
    EXPECT_NEAR(result, 80, 1e-3);
    // One more: 10 is replaced by 160, the median moves to 90.
    EXPECT_NEAR(feed(160), 90, 1e-3);
}

}  // namespace
