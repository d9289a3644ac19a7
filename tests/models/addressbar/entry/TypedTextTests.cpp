/*
 * Checks how text typed by the user is told apart as an address or a search. A table feeds
 * typedAddress with inputs and the address each should open, or none for a search. A second test
 * covers trimming of blanks at both ends and the two log commands, which are separate functions
 * that typedAddress is not tested together with.
 */
#include "models/addressbar/entry/TypedText.h"

#include <gtest/gtest.h>

namespace vu::test {

namespace {

TEST(TypedText, DecidesBetweenAnAddressAndASearch)
{
    struct Case {
        const char* typed;
        const char* address; // nullptr: searched
    };
    // Neighbouring rows mark the borders. "localhost:3000" and "define:x" both have a colon, but
    // only digits after it make a port; "hello world.com" has a dot, but its space makes it a
    // search.
    const Case cases[] = {
        // Typed schemes, in any case, with their spaces written "%20".
        { "https://example.com/a b", "https://example.com/a%20b" },
        { "HTTP://Example.COM", "http://example.com" },
        { "javascript:alert(1)", "javascript:alert(1)" },
        { "about:blank", "about:blank" },
        { "data:text/plain,hi there", "data:text/plain,hi%20there" },
        { "http:example", nullptr }, // a web address needs a host
        // URLs that say they are: "://", mail, telephone, the app's schemes.
        { "mailto:ann@example.com", "mailto:ann@example.com" },
        { "tel:+4930123", "tel:+4930123" },
        { "vureduvarazs://example.com/", "vureduvarazs://example.com/" },
        { "webcal://example.com/cal.ics", "webcal://example.com/cal.ics" },
        { "ftp://files.example/a", "ftp://files.example/a" },
        // Hosts with a numeric port open over http.
        { "10.0.0.1:8080", "http://10.0.0.1:8080" },
        { "localhost:3000", "http://localhost:3000" },
        { "localhost:3000/app", "http://localhost:3000/app" },
        { "example.com:8080/x", "http://example.com:8080/x" },
        // Dotted texts without spaces open over http.
        { "example.com", "http://example.com" },
        { "example.com/a?b=c", "http://example.com/a?b=c" },
        { "ann@example.com", "http://ann@example.com" },
        { "bücher.de", "http://xn--bcher-kva.de/" },
        // Everything else is searched.
        { "site:example.com", nullptr },
        { "define:x", nullptr },
        { "Log:start", nullptr },
        { "localhost", nullptr },
        { "hello world.com", nullptr },
        { "what is 1.5 kg", nullptr },
        { "c++", nullptr },
    };
    for (const auto& entry : cases) {
        auto url = typedAddress(entry.typed);
        // The continue keeps a null address from reaching the comparison below.
        if (!entry.address) {
            EXPECT_FALSE(url) << entry.typed << " gave " << (url ? url->absoluteString() : "");
            continue;
        }
        // Stops the whole test, because the next line dereferences the URL.
        ASSERT_TRUE(url) << entry.typed;
        EXPECT_EQ(url->absoluteString(), entry.address) << entry.typed;
    }
}

TEST(TypedText, TrimsBlanksAndReadsLogCommands)
{
    EXPECT_EQ(trimmedTypedText("  \n log:start \t\r\n"), "log:start");
    // The no-break space and the ideographic space take several bytes in UTF-8, so trimming must
    // know them as characters.
    EXPECT_EQ(trimmedTypedText("\u00A0example.com\u3000"), "example.com");
    EXPECT_EQ(trimmedTypedText(" \n "), "");
    EXPECT_EQ(trimmedTypedText("a b"), "a b");
    EXPECT_EQ(typedLogCommand("log:start"), LogCommand::start);
    EXPECT_EQ(typedLogCommand("log:stop"), LogCommand::stop);
    // Commands match whole and in lower case only.
    EXPECT_FALSE(typedLogCommand("Log:start"));
    EXPECT_FALSE(typedLogCommand("log:starts"));
}

} // namespace

} // namespace vu::test
