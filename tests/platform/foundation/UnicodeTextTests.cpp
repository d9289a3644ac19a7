/*
 * Checks the Unicode text helpers by feeding them short literals and comparing the exact results,
 * from splitting into characters and UTF-8 decoding to case folding, trimming and character
 * classes. The tests share no state. Many inputs are spelled as escaped bytes or code points,
 * because a composed and a decomposed letter look the same in an editor.
 */
#include "platform/foundation/UnicodeText.h"

#include <gtest/gtest.h>

namespace {

TEST(UnicodeText, SplitsUserPerceivedCharacters)
{
    using Clusters = std::vector<std::string_view>;
    EXPECT_EQ(platform::graphemeClusters(""), Clusters {});
    EXPECT_EQ(platform::graphemeClusters("ab"), (Clusters { "a", "b" }));
    // A combining accent, a CR LF pair and a flag each stay one character.
    EXPECT_EQ(platform::graphemeClusters("e\xCC\x81x"), (Clusters { "e\xCC\x81", "x" }));
    EXPECT_EQ(platform::graphemeClusters("a\r\nb"), (Clusters { "a", "\r\n", "b" }));
    // The flag is two regional indicators of four bytes each, and all eight bytes must come back
    // as one cluster.
    EXPECT_EQ(platform::graphemeClusters("\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA"), (Clusters { "🇩🇪" }));
}

TEST(UnicodeText, NormalizesToComposedForm)
{
    EXPECT_EQ(platform::normalizedNFC("e\xCC\x81"), "é");
    EXPECT_EQ(platform::normalizedNFC("plain"), "plain");
}

TEST(UnicodeText, ReadsMalformedUTF8AsReplacementCharacters)
{
    // 0xFF cannot occur in UTF-8, so it reads as one replacement character and costs one byte. The
    // index goes 0, 1, 2, 4, and the intact two-byte ä after it is still read.
    std::string_view text = "a\xFF\xC3\xA4";
    std::size_t index = 0;
    EXPECT_EQ(platform::nextCodePoint(text, index), U'a');
    EXPECT_EQ(platform::nextCodePoint(text, index), U'\uFFFD');
    EXPECT_EQ(platform::nextCodePoint(text, index), U'ä');
    EXPECT_EQ(index, text.size());

    std::string written;
    platform::appendUTF8(written, U'€');
    platform::appendUTF8(written, 0xD800); // a lone surrogate is no character
    EXPECT_EQ(written, "€\xEF\xBF\xBD");
}

TEST(UnicodeText, ComparesWithoutRegardToCase)
{
    struct Case {
        const char* text;
        const char* term;
        bool contains;
    };
    // The decomposed u plus U+0308 must match the composed Ü, and ß folds to two letters, so
    // matching texts may differ in length. The empty term is found in "News"; accents count, so
    // "Uber" does not contain "über".
    for (auto& [text, term, contains] : { Case { "Über uns", "über", true }, Case { "ÜBER", "u\u0308ber", true },
             Case { "Hauptstraße", "STRASSE", true }, Case { "ΣΟΦΙΑ", "σοφια", true }, Case { "News", "NEWS", true },
             Case { "News", "", true }, Case { "", "a", false }, Case { "Uber", "über", false } })
        EXPECT_EQ(platform::containsIgnoringCase(text, term), contains) << text << " / " << term;
    EXPECT_EQ(platform::caseFolded("Straße"), platform::caseFolded("STRASSE"));
}

TEST(UnicodeText, TrimsUnicodeWhiteSpaceAtBothEnds)
{
    struct Case {
        const char* text;
        const char* trimmed;
    };
    // White space between other characters stays, be it a plain space or U+00A0.
    for (auto& [text, trimmed] : { Case { "  a b \t\n", "a b" }, Case { "\u00a0\u2003ä\u00a0", "ä" },
             Case { "\u2028", "" }, Case { "", "" }, Case { "x\u00a0y", "x\u00a0y" } })
        EXPECT_EQ(platform::trimmingWhitespace(text), trimmed) << text;
}

TEST(UnicodeText, ClassifiesCharacters)
{
    EXPECT_TRUE(platform::isWhitespaceOrNewline(U' '));
    EXPECT_TRUE(platform::isWhitespaceOrNewline(U'\u00A0'));
    EXPECT_TRUE(platform::isWhitespaceOrNewline(U'\u2029'));
    EXPECT_FALSE(platform::isWhitespaceOrNewline(U'x'));

    EXPECT_TRUE(platform::isNewline(U'\u0085'));
    EXPECT_FALSE(platform::isNewline(U'\t'));

    EXPECT_TRUE(platform::isControlOrFormat(U'\t'));
    EXPECT_TRUE(platform::isControlOrFormat(U'\u200B')); // zero width space is a format character
    EXPECT_FALSE(platform::isControlOrFormat(U'a'));

    EXPECT_TRUE(platform::isIllegalCharacter(U'\uFFFE'));
    EXPECT_TRUE(platform::isIllegalCharacter(U'\uFDD0'));
    EXPECT_TRUE(platform::isIllegalCharacter(U'\U0001F600')); // assigned after Unicode 3.2
    EXPECT_FALSE(platform::isIllegalCharacter(U'é'));
    EXPECT_FALSE(platform::isIllegalCharacter(U'\u20AC'));
}

} // namespace
