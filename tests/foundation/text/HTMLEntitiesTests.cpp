#include "foundation/text/HTMLEntities.h"

#include <gtest/gtest.h>

namespace {

TEST(HTMLEntities, DecodesNamedAndNumericReferences)
{
    struct Case {
        std::string_view text;
        std::string_view decoded;
    };
    const Case cases[] = {
        { "a&b", "a&b" },
        { "&lt;b&gt;", "<b>" },
        { "&amp;amp;", "&" }, // "&amp;" goes first, so the result is decoded once more
        { "&amp;lt;", "<" },
        { "&quot;x&quot;", "\"x\"" },
        { "x&eacute;y", "xéy" },
        { "&lt;", "<" },
        { "&lt", "&lt" },
        { "&#233;&#xE9;&#XE9;", "ééé" },
        { "&#x1F600;", "😀" },
        { "&#150;", "–" }, // the C1 range means Windows-1252
        { "&#0;&#xD800;&#1114112;&#99999999999999999999;", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD" },
        { "&NotEqualTilde;", "≂̸" }, // a name for two code points
        { "&nosuch; &#; &#x; &#12a;", "&nosuch; &#; &#x; &#12a;" },
        { "&copy 2024; &copy;", "&copy 2024; ©" }, // only references closed by ";"
        { "Tom & Jerry; &amp more", "Tom & Jerry; &amp more" },
        { "&&eacute;", "&é" },
    };
    for (const auto& testCase : cases)
        EXPECT_EQ(vu::decodingHTMLEntities(testCase.text), testCase.decoded) << testCase.text;
}

TEST(HTMLEntities, OnePassDecodesEachReferenceAsWritten)
{
    struct Case {
        std::string_view text;
        std::string_view decoded;
    };
    const Case cases[] = {
        { "&amp;amp;", "&amp;" },
        { "&amp;lt;", "&lt;" },
        { "A &amp; B &lt;b&gt; &quot;q&quot;", "A & B <b> \"q\"" },
        { "&#x1F600; &eacute; &#150;", "😀 é –" },
        { "Tom & Jerry; &nosuch;", "Tom & Jerry; &nosuch;" },
        { "abc", "abc" },
    };
    for (const auto& testCase : cases)
        EXPECT_EQ(vu::decodingHTMLEntities(testCase.text, vu::HTMLEntityPasses::once), testCase.decoded) << testCase.text;
}

TEST(HTMLEntities, NeverInterpretsMarkup)
{
    // An HTML import would drop the tags and run nothing; a pure decoder keeps every character.
    EXPECT_EQ(vu::decodingHTMLEntities("<b>bold</b> &amp; <script>alert(1)</script>"),
        "<b>bold</b> & <script>alert(1)</script>");
    EXPECT_EQ(
        vu::decodingHTMLEntities("&lt;img src=x onerror=alert(1)&gt; &eacute;"), "<img src=x onerror=alert(1)> é");
    EXPECT_EQ(vu::decodingHTMLEntities("a  \n  b &eacute;"), "a  \n  b é");
}

} // namespace
