// The demo-recording tests' helpers: numbered camera frames, recordings
// made of them, and a GUI fixture with the console open.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "framework/demo_recording.h"
#include "framework/key_codes.h"
#include "gui_fixture.h"


// The fields of a frame differ from each other and from frame to frame, so swapped fields or a
// wrong frame show up. Frame 4 is 4, -8, 4.5, 0.04, -0.08, 0.16. In frame 0 all but z are zero.
inline DemoFrame frameNumber(int i) {
    float f = static_cast<float>(i);
    return DemoFrame{f, -2 * f, f + 0.5f, f / 100, -f / 50, f / 25};
}

inline std::string recordingOf(int frames, int extraBytes = 0) {
    std::string bytes;
    for (int i = 0; i < frames; i++) {
        unsigned char raw[DEMO_FRAME_SIZE];
        encodeDemoFrame(frameNumber(i), raw);
        bytes.append(reinterpret_cast<const char *>(raw), DEMO_FRAME_SIZE);
    }
    bytes.append(size_t(extraBytes), 'x');
    return bytes;
}

// The search goes on one character behind each match, so overlapping matches count too.
inline int count(const std::string &text, const std::string &what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
    return n;
}


class DemoTest : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        press(KEY_TAB);
    }
    // One controls() call is one frame, which plays, logs or records as the current state demands.
    void frames(int n) {
        for (int i = 0; i < n; i++) a->controls();
    }
    // Exact comparison works because frames store the floats' bits unchanged.
    void expectCamera(const DemoFrame &f) {
        EXPECT_EQ(a->position.x, f.x);
        EXPECT_EQ(a->position.y, f.y);
        EXPECT_EQ(a->position.z, f.z);
        EXPECT_EQ(a->wx, f.wx);
        EXPECT_EQ(a->wy, f.wy);
        EXPECT_EQ(a->wz, f.wz);
    }
};

