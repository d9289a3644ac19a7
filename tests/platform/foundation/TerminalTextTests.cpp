#include "platform/foundation/TerminalText.h"

#include <gtest/gtest.h>

namespace {

TEST(TerminalText, EscapesWhatCouldDriveTheTerminalAndKeepsTheRest)
{
    struct Case {
        std::string_view text;
        std::string_view shown;
    };
    const Case cases[] = {
        { "plain --option", "plain --option" },
        { "Grüße 😀", "Grüße 😀" },
        { "\x1b]0;pwned\x07", "\\x1b]0;pwned\\x07" },
        { "\x1b[2J\r\n", "\\x1b[2J\\x0d\\x0a" },
        { "del\x7f", "del\\x7f" },
        { "c1\xc2\x9b" "31m", "c1\\xc2\\x9b31m" },
        { "bad\xff\xfe utf8", "bad\\xff\\xfe utf8" },
        { "back\\slash", "back\\\\slash" },
        { "\xEF\xBF\xBD", "\xEF\xBF\xBD" },
    };
    for (const auto& testCase : cases)
        EXPECT_EQ(platform::terminalSafe(testCase.text), testCase.shown) << testCase.text;
}

} // namespace
