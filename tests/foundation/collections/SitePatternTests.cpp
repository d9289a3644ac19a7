#include "foundation/collections/SitePattern.h"

#include <gtest/gtest.h>

namespace vu::test {
namespace {

TEST(SitePattern, TheAppsPatternsStandForTheSchemeAndAnyPortOfTheirHost)
{
    struct Case {
        const char* address;
        const char* pattern;
        bool matches;
    };
    const Case cases[] = {
        { "https://bank.example/login", "*://bank.example/*", true },
        { "https://other.example/?u=https://bank.example/", "*://bank.example/*", false },
        { "http://localhost:8080/page", "*://localhost/*", true },
        { "http://localhost:8080", "*://localhost/*", false },
        { "http://localhost:8080/page", "*://localhost/page", true },
        { "http://localhost:8080/page", "*://localhost:8080/*", true },
        { "http://localhost:9090/page", "*://localhost:8080/*", false },
        { "http://user:secret@localhost:8080/page", "*://user:secret@localhost/*", true },
        // (Brackets in a pattern are a set of characters: an IPv6 host is matched with "?".)
        { "http://[::1]:8080/page", "*://?::1?/*", true },
        { "http://localhost:80a/page", "*://localhost/*", false },
        { "http://localhost/x?next=a:80/", "*://localhost/*", true },
        { "http://localhost.evil:8080/page", "*://localhost/*", false },
        { "http://localhost:8080/page", "*localhost/*", false },
    };
    for (auto& testCase : cases) {
        SCOPED_TRACE(std::string(testCase.address) + " " + testCase.pattern);
        EXPECT_EQ(sitePatternMatches(testCase.address, testCase.pattern), testCase.matches);
    }
}

} // namespace
} // namespace vu::test
