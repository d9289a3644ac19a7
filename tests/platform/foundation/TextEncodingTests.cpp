#include "platform/foundation/TextEncoding.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>

using platform::TextEncoding;

namespace {

struct DecodingCase {
    const char* charset;
    std::string_view bytes;
    std::string_view text;
};

// Charset names as pages and HTTP headers write them, with text real pages hold.
const DecodingCase kDecodingCases[] = {
    { "utf-8", "caf\xC3\xA9 \xE2\x82\xAC", "café €" },
    { "utf-8", "\xEF\xBB\xBFmark \xF0\x9F\x98\x80", "\xEF\xBB\xBFmark 😀" },
    { "UTF8", "\xE6\x97\xA5\xE6\x9C\xAC", "日本" },
    { "windows-1252", "\x80 caf\xE9 \x93quoted\x94", "€ café “quoted”" },
    { "iso-8859-1", "caf\xE9 \xA9", "café ©" },
    { "latin1", "\xFC", "ü" },
    { "shift_jis", "\x93\xFA\x96\x7B\x8C\xEA", "日本語" },
    { "Shift_JIS", "abc", "abc" },
    { "euc-jp", "\xC6\xFC\xCB\xDC\xB8\xEC", "日本語" },
    { "gb18030", "\xD6\xD0\xCE\xC4", "中文" },
    { "iso-2022-jp", "\x1B$BF|K\\\x1B(B", "日本" },
    { "utf-16", std::string_view("\xFF\xFE\xE4\x00", 4), "ä" },
    { "us-ascii", "plain", "plain" },
};

TEST(TextEncoding, DecodesTheCharsetsRealPagesUse)
{
    for (const auto& testCase : kDecodingCases) {
        auto encoding = TextEncoding::named(testCase.charset);
        EXPECT_TRUE(encoding.isKnown()) << testCase.charset;
        EXPECT_EQ(encoding.decode(testCase.bytes), std::string(testCase.text)) << testCase.charset;
    }
}

TEST(TextEncoding, FailsInsteadOfSubstitutingBytesTheCharsetLacks)
{
    struct Case {
        TextEncoding encoding;
        std::string_view bytes;
    };
    const Case cases[] = {
        { TextEncoding::utf8(), "caf\xE9" }, // Latin-1 byte alone
        { TextEncoding::utf8(), "\xE6\x97" }, // cut inside a character
        { TextEncoding::utf8(), "\xC0\xAF" }, // an overlong form of "/"
        { TextEncoding::utf8(), "\xED\xA0\x80" }, // a surrogate
        { TextEncoding::utf8(), "\xF4\x90\x80\x80" }, // past U+10FFFF
        { TextEncoding::ascii(), "caf\xC3\xA9" },
        { TextEncoding::shiftJIS(), "\x93" }, // lead byte without its trail byte
    };
    for (const auto& testCase : cases)
        EXPECT_EQ(testCase.encoding.decode(testCase.bytes), std::nullopt) << testCase.encoding.name();
    EXPECT_EQ(TextEncoding::isoLatin1().decode("\x81"), std::string("\xC2\x81"));
}

// A large text is checked in parts that never cut a character, with a give-up asked before each.
TEST(TextEncoding, ALargeTextIsCheckedInPartsThatAskForAGiveUp)
{
    // "€" (three bytes) from start to end: characters stand across every MiB's end.
    std::string text;
    while (text.size() < 3 * (1 << 20) + 5)
        text += "\xE2\x82\xAC";
    auto bytes = [](const std::string& text) { return std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()); };
    int asks = 0;
    auto counted = [&] { ++asks; return false; };
    EXPECT_EQ(platform::isValidUTF8(bytes(text), counted), true);
    EXPECT_EQ(asks, 4);

    auto damaged = text;
    damaged[damaged.size() - 2] = 'x';
    EXPECT_EQ(platform::isValidUTF8(bytes(damaged), counted), false);
    auto cut = text.substr(0, text.size() - 1);
    EXPECT_EQ(platform::isValidUTF8(bytes(cut), counted), false);

    asks = 0;
    EXPECT_EQ(platform::isValidUTF8(bytes(text), [&] { return ++asks == 2; }), std::nullopt);
    EXPECT_EQ(asks, 2) << "no part after the give-up";
}

TEST(TextEncoding, AnUnknownNameMakesAnEncodingThatDecodesNothing)
{
    for (std::string_view name : { "x-no-such-charset", "", "utf-8,swaplfnl", "utf 8" }) {
        auto encoding = TextEncoding::named(name);
        EXPECT_FALSE(encoding.isKnown()) << name;
        EXPECT_EQ(encoding.decode("abc"), std::nullopt) << name;
    }
}

TEST(TextEncoding, NamesOfTheSameCharsetAreTheSameEncoding)
{
    EXPECT_EQ(TextEncoding::named("latin1"), TextEncoding::isoLatin1());
    EXPECT_EQ(TextEncoding::named("UTF8"), TextEncoding::utf8());
    EXPECT_EQ(TextEncoding::named("Shift_JIS"), TextEncoding::named("shift_jis"));
    EXPECT_NE(TextEncoding::windowsLatin1(), TextEncoding::isoLatin1());
    EXPECT_EQ(TextEncoding::utf8().decode(""), std::string());
}

} // namespace
