/*
 * Checks the conversion of colours to and from text: hexadecimal texts in both directions, the CSS
 * form with alpha as a percentage, and scaling a colour by a factor.
 */
#include "foundation/text/ColorText.h"

#include <gtest/gtest.h>

namespace {

using platform::Color;

TEST(ColorText, ReadsColourTexts)
{
    struct Case {
        std::string_view text;
        Color color;
    };
    // With eight digits the alpha comes first: "80FF0000" is alpha 0x80, or 128/255, and full red.
    // The "#" and surrounding whitespace are optional, and text without a usable number gives
    // opaque black.
    const Case cases[] = {
        { "#FF0000", Color(1, 0, 0, 1) }, { " #FF0000\n", Color(1, 0, 0, 1) }, { "00ff00", Color(0, 1, 0, 1) },
        { "80FF0000", Color(1, 0, 0, 128.0 / 255) }, { "#80FF0000", Color(1, 0, 0, 128.0 / 255) },
        { "zz", Color(0, 0, 0, 1) }, { "", Color(0, 0, 0, 1) },
        { "#FFFFFFFFFFFF", Color(1, 1, 1, 1) }, // too many digits saturate
    };
    for (const auto& testCase : cases)
        EXPECT_EQ(vu::colorFromHexString(testCase.text), testCase.color) << testCase.text;
}

TEST(ColorText, WritesColourTexts)
{
    EXPECT_EQ(vu::hexString(Color(1, 0, 0)), "#ff0000");
    EXPECT_EQ(vu::hexString(Color(0.5, 0.5, 0.5)), "#7f7f7f"); // 127.5 truncated
    // The alpha of 0.2 is left out of the text; blue at 1/255 becomes 01.
    EXPECT_EQ(vu::hexString(Color(0, 0, 1.0 / 255, 0.2)), "#000001");
    // Out of range components would give a seven-digit text the settings cannot keep.
    EXPECT_EQ(vu::hexString(Color(1.2, -0.5, 0)), "#ff0000");
    EXPECT_EQ(vu::hexString(vu::colorFromHexString("#12ab9f")), "#12ab9f");

    EXPECT_EQ(vu::cssRGBAString(Color(1, 1, 1, 1)), "rgb(255,255,255,100%)");
    EXPECT_EQ(vu::cssRGBAString(Color(1, 0, 0, 0.5)), "rgb(255,0,0,50%)");
}

TEST(ColorText, MultipliesColoursToOpaqueOnes)
{
    // Red, green and blue are doubled, for example 0.4 to 0.8, while the alpha of 0.3 is replaced
    // by 1.
    EXPECT_EQ(vu::multipliedColor(Color(0.5, 0.4, 0.2, 0.3), 2), Color(1.0, 0.8, 0.4, 1));
}

} // namespace
