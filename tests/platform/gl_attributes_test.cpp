// The multisample step-down both backends use when the display refuses a
// sample count.

#include <gtest/gtest.h>

#include "platform/platform.h"

namespace {

TEST(GLAttributesTest, RefusedSamplesStepDownToNone) {
    GLAttributes a;
    a.sampleBuffers = 1;
    a.samples = 8;
    const int steps[] = {4, 2, 0};
    for (int expected : steps) {
        ASSERT_TRUE(stepSamplesDown(a));
        EXPECT_EQ(a.samples, expected);
    }
    EXPECT_EQ(a.sampleBuffers, 0);
    EXPECT_FALSE(stepSamplesDown(a));
}

}  // namespace
