/*
 * Checks two predicates that decide whether addresses belong together: one takes two URLs, the
 * second of which may be absent, and the other takes two host names. Both tests run a table
 * through a single loop and print the pair in the message, so a new rule is covered by adding a
 * row. The expectations record deliberate edges, such as ports, IP addresses and public suffixes,
 * rather than ordinary matches alone.
 */
#include "foundation/url/SameSite.h"

#include "platform/foundation/URL.h"

#include <gtest/gtest.h>

namespace {

TEST(SameSite, ComparesAddresses)
{
    struct Case {
        const char* first;
        const char* second; // nullptr: absent
        bool isSameSite;
    };
    const Case cases[] = {
        { "http://example.com/a", "https://www.example.com/b", true },
        { "https://example.com/", "https://example.com:443/", false },
        { "https://example.com:8443/", "https://example.com:8443/x", true },
        { "file:///a/b", "file:///c", true },
        { "data:text/plain,a", "DATA:text/html,b", true },
        { "about:blank", "https://example.com/", false },
        { "about:blank", nullptr, true },
        { "https://example.com/", nullptr, false },
        { "https://a.example.co.uk/", "https://b.example.co.uk/", true },
        { "https://a.co.uk/", "https://b.co.uk/", false },
        { "http://192.168.1.1/", "http://10.0.1.1/", false },
        { "http://127.0.0.1/", "http://127.0.0.1/x", true },
        { "http://[::1]/", "http://[::2]/", false },
        { "mailto:a@example.com", "https://example.com/", false },
    };
    for (auto entry : cases) {
        auto first = platform::URL::create(entry.first);
        // A null second text stays empty here and reaches the predicate as a null pointer.
        auto second = entry.second ? platform::URL::create(entry.second) : std::nullopt;
        EXPECT_EQ(vu::isSameSite(*first, second ? &*second : nullptr), entry.isSameSite)
            << entry.first << " " << (entry.second ? entry.second : "(none)");
    }
}

TEST(SameSite, ComparesRegistrableDomainsByThePublicSuffixTables)
{
    struct Case {
        const char* first;
        const char* second;
        bool isSame;
    };
    const Case cases[] = {
        { "www.example.com", "example.com", true }, // generic top level
        { "a.example.de", "b.example.de", true },
        { "EXAMPLE.com", "www.example.COM", true },
        { "example.com", "example.org", false },
        { "a.example.com", "b.other.com", false }, // only the last label
        { "a.co.uk", "b.co.uk", false }, // every second level of "uk" is public
        { "shop.a.co.uk", "www.a.co.uk", true }, // three trailing labels
        { "a.gov.xy", "b.gov.xy", false }, // generic second level
        { "a.tokyo.jp", "b.tokyo.jp", false }, // a city of the country table
        { "a.example.jp", "b.example.jp", true }, // not in the country row
        { "a.example.xy", "b.example.xy", true }, // no table knows the label
        { "www.example.com", "www.example.com", true },
        { "a.b.c.example.com", "x.b.c.example.com", true },
    };
    for (auto entry : cases)
        EXPECT_EQ(vu::isSameRegistrableDomain(entry.first, entry.second), entry.isSame)
            << entry.first << " " << entry.second;
}

} // namespace
