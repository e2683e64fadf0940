// The pure parts of the WGL route: the classic descriptor, the attribute
// list for the chooser and whole-name matching.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/win32/wgl_pixel_format.h"

namespace {

TEST(WglPixelFormat, TheDescriptorAndTheAttributeListFollowTheRequest) {
    GLAttributes wanted;
    PIXELFORMATDESCRIPTOR d = describePixelFormat(wanted);
    // The size of a PIXELFORMATDESCRIPTOR in bytes, which Windows expects in this field.
    EXPECT_EQ(d.nSize, 40);
    EXPECT_EQ(d.nVersion, 1);
    EXPECT_EQ(d.dwFlags, DWORD(PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER));
    EXPECT_EQ(d.cColorBits, 32);
    EXPECT_EQ(d.cDepthBits, 24);
    wanted.alphaBits = 0;
    EXPECT_EQ(describePixelFormat(wanted).cColorBits, 24) << "no alpha: 24 colour bits";

    wanted.samples = 4;
    // The second argument says whether sample pairs may be listed. Four samples are wanted in both
    // calls, but only the second may ask for them.
    const std::vector<int> without = pixelFormatAttributes(wanted, false);
    const std::vector<int> with = pixelFormatAttributes(wanted, true);
    ASSERT_EQ(without.size(), 19u) << "nine pairs and the closing 0";
    EXPECT_EQ(without.back(), 0);
    // Pair n, counted from 0, has its name at 2n and its value at 2n + 1, so index 13 is the value
    // of the seventh pair.
    EXPECT_EQ(without[13], 0) << "alpha bits as asked";
    // The 19 entries from before plus two pairs of two.
    ASSERT_EQ(with.size(), 23u);
    EXPECT_EQ(std::vector<int>(with.end() - 5, with.end()), (std::vector<int>{0x2041, 1, 0x2042, 4, 0}))
        << "the two sample pairs just before the closing 0";
    wanted.samples = 0;
    EXPECT_EQ(pixelFormatAttributes(wanted, true).size(), 19u) << "no samples asked: no sample pairs";
}

// A plain substring search would pass the first and fourth cases wrongly: a name has to be bounded
// by spaces or by the ends of the list on both sides.
TEST(WglPixelFormat, ExtensionNamesMatchWhole) {
    const std::string list = "WGL_ARB_pixel_format_float WGL_EXT_swap_control WGL_ARB_multisample";
    EXPECT_FALSE(hasWglExtension(list, "WGL_ARB_pixel_format")) << "the head of a longer name";
    EXPECT_TRUE(hasWglExtension(list, "WGL_EXT_swap_control"));
    EXPECT_TRUE(hasWglExtension(list, "WGL_ARB_multisample")) << "the last name";
    EXPECT_FALSE(hasWglExtension(list, "ARB_multisample")) << "the tail of a longer name";
    EXPECT_FALSE(hasWglExtension("", "WGL_ARB_multisample"));
}

}  // namespace
