/*
 * Checks how arbitrary text becomes a single file name: sanitizedFileName cleans and shortens by
 * characters, fileSystemName also limits bytes and never returns an empty name,
 * singleComponentName changes less, and numberedFileName adds a number.
 */
#include "foundation/text/FileNames.h"

#include <gtest/gtest.h>

namespace {

TEST(FileNames, MakesAnyTextOneFileNameComponent)
{
    struct Case {
        std::string_view text;
        std::string_view fileName;
    };
    // Separators go before the leading dot is handled: "../../etc/passwd" becomes "....etcpasswd",
    // and then its first dot turns into "_". "Inbox" is special only as the whole name in exactly
    // this case.
    const Case cases[] = {
        { "a/b:c\\d", "abcd" },
        { ".hidden", "_hidden" },
        { "..x", "_.x" },
        { "../../etc/passwd", "_...etcpasswd" },
        { "Inbox", "_Inbox" },
        { "inbox", "inbox" },
        { "Inbox2", "Inbox2" },
        { "line1\nline2", "line1line2" },
        { "tab\there\r\n\u2028x", "tabherex" },
        { "zero\u200Bwidth\u00ADsoft", "zerowidthsoft" }, // format characters
        { "bad\xEF\xBF\xBEnon", "badnon" }, // the non-character U+FFFE
        { ":/", "" },
        { "Café Menü.pdf", "Café Menü.pdf" },
        { "", "" },
    };
    for (const auto& testCase : cases)
        EXPECT_EQ(vu::sanitizedFileName(testCase.text), testCase.fileName) << testCase.text;
}

TEST(FileNames, CutsLongNamesTo250Characters)
{
    EXPECT_EQ(vu::sanitizedFileName(std::string(300, 'x')), std::string(250, 'x'));
    // Characters, not bytes: 300 two-byte letters keep 250 whole letters.
    std::string umlauts;
    for (int count = 0; count < 300; ++count)
        umlauts += "ä";
    // 250 letters of two bytes each make 500 bytes.
    EXPECT_EQ(vu::sanitizedFileName(umlauts).size(), 500u);
}

TEST(FileNames, NamesOnDiskAreOneComponentOfAtMost240BytesAndNeverEmpty)
{
    EXPECT_EQ(vu::fileSystemName(""), "Unnamed");
    // Sanitizing removes both characters, so the fallback name must be chosen after cleaning, not
    // before.
    EXPECT_EQ(vu::fileSystemName(":/"), "Unnamed");
    EXPECT_EQ(vu::fileSystemName("../../x"), "_...x");
    std::string umlauts;
    for (int count = 0; count < 130; ++count)
        umlauts += "ä";
    // 260 bytes: cut at 240, between two letters.
    EXPECT_EQ(vu::fileSystemName(umlauts), umlauts.substr(0, 240));
    // The one-byte "x" shifts the letters: 1 + 119 * 2 = 239 bytes, and one more letter would
    // reach 241.
    EXPECT_EQ(vu::fileSystemName("x" + umlauts).size(), 239u);

    // Unlike sanitizedFileName, this keeps the colon and drops only what would break a path
    // component.
    EXPECT_EQ(vu::singleComponentName("a:b"), "a:b");
    EXPECT_EQ(vu::singleComponentName(".."), "_.");
    EXPECT_EQ(vu::singleComponentName("a/b"), "ab");
    // The explicit length of 3 keeps the NUL in the string; without it the text would end after
    // "a".
    EXPECT_EQ(vu::singleComponentName(std::string("a\0b", 3)), "ab");

    // The number goes before the last extension only, and at the end when there is none.
    EXPECT_EQ(vu::numberedFileName("report.pdf", 2), "report.2.pdf");
    EXPECT_EQ(vu::numberedFileName("archive.tar.gz", 3), "archive.tar.3.gz");
    EXPECT_EQ(vu::numberedFileName("README", 2), "README.2");
}

} // namespace
