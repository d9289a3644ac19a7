#include "foundation/text/FileNames.h"

#include <gtest/gtest.h>

namespace {

TEST(FileNames, MakesAnyTextOneFileNameComponent)
{
    struct Case {
        std::string_view text;
        std::string_view fileName;
    };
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
    EXPECT_EQ(vu::sanitizedFileName(umlauts).size(), 500u);
}

} // namespace
