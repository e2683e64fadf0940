// Display modes: enumeration, sorting, filtering, refresh choice and the
// closest-mode distance.

#include "framework/display_modes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_app.h"

namespace {

struct Mode {
    int w, h, bits, hz;
};

class DisplayModesTest : public FrameworkTest {
protected:
    // Replaces what the platform offers. A mode's place in this list is its system index, and a
    // DisplayModeList has to be created afterwards to see the new modes.
    void offer(const std::vector<Mode> &modes) {
        sp.displayModes.clear();
        for (const Mode &m : modes) {
            DisplayModeRecord r;
            r.width = m.w;
            r.height = m.h;
            r.bitsPerPixel = m.bits;
            r.refreshRate = m.hz;
            sp.displayModes.push_back(r);
        }
    }
    // Writes a list as text such as "800x600x32@72 1024x768x32@85", so one comparison covers
    // content and order, and a failure prints both lists.
    static std::string describe(const DisplayModeList &list) {
        std::string s;
        for (unsigned int i = 0; i < list.getModeCount(); i++) {
            const DisplayMode &m = list.getMode(i);
            if (!s.empty()) s += " ";
            s += std::to_string(m.width) + "x" + std::to_string(m.height) + "x" +
                 std::to_string(m.bitsPerPixel) + "@" + std::to_string(m.refreshRate);
        }
        return s;
    }
    // The list as the application builds it at start-up.
    std::string startupList() {
        // A new application for each call, so that no modes from an earlier offer remain.
        TestApp a(script, &sp);
        a.initDisplayModes();
        return describe(*a.modes);
    }
};

TEST_F(DisplayModesTest, StartupListHasOneModePerResolutionClosestTo85Hz) {
    // For 800x600 in the first row, 72 Hz is 13 away from 85 and 60 Hz is 25 away, so 72 stays. In
    // the tie, 90 and 80 are both 5 away, and the order of the offer decides.
    const struct {
        const char *name;
        std::vector<Mode> offered;
        const char *listed;
    } cases[] = {
        {"two resolutions",
         {{1024, 768, 32, 60}, {1024, 768, 32, 75}, {1024, 768, 32, 85}, {800, 600, 32, 60}, {800, 600, 32, 72}},
         "800x600x32@72 1024x768x32@85"},
        {"16 bits and small widths are never listed",
         {{640, 480, 16, 60}, {512, 384, 32, 60}, {640, 400, 32, 60}, {640, 480, 32, 60}, {1280, 1024, 8, 60}},
         "640x480x32@60"},
        {"80 and 90 Hz are equally close: the first stays",
         {{800, 600, 32, 90}, {800, 600, 32, 80}}, "800x600x32@90"},
        {"duplicates of the chosen rate stay", {{800, 600, 32, 85}, {800, 600, 32, 60}, {800, 600, 32, 85}},
         "800x600x32@85 800x600x32@85"},
        {"a rate of 0 (the hardware default) is a rate like others", {{1024, 768, 32, 0}}, "1024x768x32@0"},
        {"nothing offered", {}, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        offer(c.offered);
        EXPECT_EQ(startupList(), c.listed);
    }
}

TEST_F(DisplayModesTest, SortByAreaIsStableAndKeepsTheSystemIndex) {
    offer({{1280, 1024, 32, 60}, {1024, 768, 32, 60}, {768, 1024, 32, 60}, {800, 600, 32, 60}, {1024, 768, 16, 60}});
    DisplayModeList list;
    EXPECT_EQ(list.getSystemModeCount(), 5);
    // Sorting looks at the area alone. Three modes have 786432 pixels and keep the order in which
    // they were offered, whatever their shape or depth.
    EXPECT_EQ(describe(list), "800x600x32@60 1024x768x32@60 768x1024x32@60 1024x768x16@60 1280x1024x32@60");
    // Position 0 holds the 800x600 mode, which was offered fourth and so has index 3.
    const int expectedIndex[] = {3, 1, 2, 4, 0};
    for (unsigned int i = 0; i < 5; i++) EXPECT_EQ(list.getMode(i).systemIndex, expectedIndex[i]) << i;

    // Setting a mode hands the platform the record it enumerated.
    ASSERT_TRUE(list.setMode(2));
    ASSERT_EQ(sp.displayModesSet.size(), 1u);
    EXPECT_EQ(sp.displayModesSet[0].index, 2);
    EXPECT_EQ(sp.displayModesSet[0].width, 768);
}

TEST_F(DisplayModesTest, FilterBoundsAreInclusive) {
    offer({{640, 480, 32, 60}, {639, 480, 32, 60}, {800, 600, 32, 100}, {800, 600, 32, 101}, {1600, 1200, 32, 60}});
    DisplayModeList list;
    // The arguments are the least width, height and depth, then the greatest, then the range of
    // refresh rates. 639 is one too narrow, 1200 one too high and 101 Hz one too fast.
    list.filter(640, 480, 32, 1600, 1199, 32, 60, 100);
    EXPECT_EQ(describe(list), "640x480x32@60 800x600x32@100");
}

TEST_F(DisplayModesTest, RefreshChoiceWorksOnRunsOfNeighbours) {
    // 800x600 in two runs, parted by a mode of equal area that the stable
    // sort leaves between them: each run keeps its own rate.
    offer({{800, 600, 32, 60}, {600, 800, 32, 75}, {800, 600, 32, 85}, {800, 600, 32, 70}});
    DisplayModeList list;
    list.chooseRefreshRates(85);
    // The first run has just its 60 Hz mode and keeps it, although 85 Hz exists further on. In the
    // last run 85 wins over 70.
    EXPECT_EQ(describe(list), "800x600x32@60 600x800x32@75 800x600x32@85");
}

TEST_F(DisplayModesTest, ClosestModeDistance) {
    offer({{640, 480, 32, 60}, {800, 600, 32, 72}, {1024, 768, 32, 85}});
    // The distance is 65536 per bit of depth, 256 per pixel of width and height, and 1 per hertz.
    // In the tie, 720x540 at 66 Hz is 140 x 256 + 6 from both of the smaller modes. In the last
    // row every mode is one bit off, so the depth adds the same to each and the size decides.
    const struct {
        const char *name;
        int w, h, bits, hz;
        int chosen;
    } cases[] = {
        {"exact", 800, 600, 32, 72, 1},
        {"larger than any: the largest", 1280, 1024, 32, 85, 2},
        {"between: 1000x750 is 42 x 256 from 1024x768", 1000, 750, 32, 85, 2},
        {"one hertz costs less than one pixel", 800, 600, 32, 85, 1},
        {"a tie goes to the earlier mode", 720, 540, 32, 66, 0},
        {"depth weighs 65536 per bit", 640, 480, 31, 60, 0},
    };
    DisplayModeList list;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(list.findClosestMode(c.w, c.h, c.bits, c.hz), c.chosen);
    }
}

TEST_F(DisplayModesTest, DepthDifferenceOutweighsSize) {
    offer({{640, 480, 16, 60}, {1600, 1200, 32, 60}});
    DisplayModeList list;
    // 16 bits off costs 16 x 65536; 960 + 720 pixels off cost 1680 x 256.
    EXPECT_EQ(list.findClosestMode(640, 480, 32, 60), 1);
}

TEST_F(DisplayModesTest, HugeWantedSizesStillPickAMode) {
    offer({{640, 480, 32, 60}, {1024, 768, 32, 85}});
    DisplayModeList list;
    // The difference between -2147483647 and 480 does not fit in a 32-bit int. Only a valid index
    // is required here, not a particular mode.
    int chosen = list.findClosestMode(2147483647, -2147483647, 32, 85);
    EXPECT_GE(chosen, 0);
    EXPECT_LT(chosen, 2);
}

TEST_F(DisplayModesTest, SwitchingAndItsFailures) {
    offer({{640, 480, 32, 60}, {1024, 768, 32, 85}});
    TestApp a(script, &sp);
    a.initDisplayModes();

    // 1280x1024 is not offered, so the closest mode, 1024x768, is set and the call still succeeds.
    EXPECT_TRUE(a.setDisplayMode(1280, 1024, 85));
    ASSERT_EQ(sp.displayModesSet.size(), 1u);
    EXPECT_EQ(sp.displayModesSet[0].width, 1024);
    EXPECT_EQ(sp.displayModesSet[0].bitsPerPixel, 32);

    EXPECT_FALSE(a.modes->setMode(2));  // not below the count
    // The index was refused before the platform was asked, so its record of calls has not grown.
    EXPECT_EQ(sp.displayModesSet.size(), 1u);

    // From here on the platform refuses. The mode is in the list, so the false result comes from
    // the platform's answer.
    sp.setDisplayModeSucceeds = false;
    EXPECT_FALSE(a.setDisplayMode(640, 480, 60));

    a.resetDisplayMode();
    EXPECT_EQ(sp.displayModeResets, 1);
    EXPECT_TRUE(a.modes->resetMode());
}

TEST_F(DisplayModesTest, EmptyListCannotSwitch) {
    // The one mode offered has 16 bits and is filtered out at start-up. With an empty list there
    // is no closest mode, and nothing may reach the platform.
    offer({{640, 480, 16, 60}});
    TestApp a(script, &sp);
    a.initDisplayModes();
    EXPECT_EQ(a.modes->getModeCount(), 0u);
    EXPECT_FALSE(a.setDisplayMode(640, 480, 60));
    EXPECT_FALSE(a.modes->setMode(0));
    EXPECT_TRUE(sp.displayModesSet.empty());
}

}  // namespace
