/*
 * Exercises SiteInfoLookup at two levels: whole fetches against a loopback server, and
 * factFromAnswer alone on hand-written bodies and status codes. lookUpSiteInfo turns the callback
 * of a fetch into a return value by running the loop until the answer arrives.
 */
#include "browser/tab/SiteInfoLookup.h"

#include "platform/foundation/URL.h"
#include "platform/net/HTTPHeaderFields.h"
#include "platform/net/URLSession.h"
#include "platform/net/support/TestServers.h"
#include "support/Awaited.h"
#include "support/RunUntil.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>

using namespace vu;

namespace {

struct SiteInfoLookupAnswer {
    // Tells an answer without facts from no answer at all, since facts is empty in both cases.
    bool called { false };
    std::optional<platform::Dictionary> facts;
};

SiteInfoLookupAnswer lookUpSiteInfo(const std::string& pageURL, std::optional<platform::HTTPHeaderFields> headers)
{
    // Shared with the callback, so that an answer arriving after the wait has given up still
    // writes to live memory.
    auto answer = std::make_shared<SiteInfoLookupAnswer>();
    SiteInfoLookup::fetch(*platform::URL::create(pageURL), headers, *platform::URLSession::shared(),
        [answer](std::optional<platform::Dictionary> facts) {
            // The callback may come only once per fetch; a second call fails here.
            EXPECT_FALSE(answer->called);
            answer->called = true;
            answer->facts = std::move(facts);
        });
    // Has to be EXPECT, as ASSERT returns without a value and this function returns one. After a
    // timeout the caller gets called == false and no facts.
    EXPECT_TRUE(test::runUntil([&] { return answer->called; }));
    return *answer;
}

} // namespace

TEST(SiteInfoLookup, ReadsTheWellKnownFilesOfARealServer)
{
    test::TestHTTPServer site;
    // Atomic because the server's handlers run on other threads than the test that reads the
    // count.
    std::atomic<int> statusRequests { 0 };
    site.server().Get("/.well-known/gpc.json", [](const httplib::Request&, httplib::Response& response) {
        response.set_content(R"({"gpc": true, "lastUpdate": "2024-01-01"})", "application/json");
    });
    site.server().Get("/.well-known/apple-app-site-association", [](const httplib::Request&, httplib::Response& response) {
        // The "ulink" fact is expected to be true all the same: for this file a successful answer
        // is enough, whatever its body.
        response.set_content("not even JSON", "text/plain");
    });
    // Reached through the "Tk" value "?;dnt/status", whose part after the semicolon names the path
    // below "/.well-known/".
    site.server().Get("/.well-known/dnt/status", [&](const httplib::Request&, httplib::Response& response) {
        ++statusRequests;
        response.set_content(R"({"tracking": "N"})", "application/json");
    });
    site.start();

    auto answer = lookUpSiteInfo(site.url("/page"), platform::HTTPHeaderFields { { "Tk", "?;dnt/status" }, { "X-A", "1" } });
    ASSERT_TRUE(answer.facts);
    auto& facts = *answer.facts;
    EXPECT_EQ(facts.at("gpc"), platform::Value(true));
    EXPECT_EQ(facts.at("ulink"), platform::Value(true));
    EXPECT_EQ(facts.at("dnt"), platform::Value(true));
    EXPECT_EQ(facts.at("headers")["X-A"], platform::Value("1"));
    EXPECT_EQ(statusRequests.load(), 1);

    // A "Tk" value that says it all needs no third fetch.
    for (auto [tk, dnt] : { std::pair { "N", true }, std::pair { "T", false }, std::pair { "D;dnt/status", false } }) {
        auto direct = lookUpSiteInfo(site.url("/"), platform::HTTPHeaderFields { { "Tk", tk } });
        EXPECT_EQ(direct.facts->at("dnt"), platform::Value(dnt)) << tk;
    }
    // Still 1 after three more lookups, even though "D;dnt/status" names a status path too.
    EXPECT_EQ(statusRequests.load(), 1);
}

TEST(SiteInfoLookup, MissingAndBrokenAnswersGiveNoFact)
{
    test::TestHTTPServer site;
    site.server().Get("/.well-known/apple-app-site-association", [](const httplib::Request&, httplib::Response& response) {
        // The body is valid JSON, so only the status can spoil this answer. The other files have
        // no handler and end in 404.
        response.status = 500;
        response.set_content("{}", "application/json");
    });
    site.start();
    auto answer = lookUpSiteInfo(site.url("/"), std::nullopt);
    EXPECT_TRUE(answer.called);
    EXPECT_FALSE(answer.facts);

    // A dead host fails every lookup alike.
    test::TestHTTPServer closed;
    auto deadURL = closed.url("/");
    EXPECT_FALSE(lookUpSiteInfo(deadURL, std::nullopt).facts);
}

TEST(SiteInfoLookup, AnswersAreReadByTheirLookup)
{
    // The third field picks the reading. Without it the value is taken as a truth value, so "true"
    // and 1 give true and "yes please" gives false; with "N" the value must equal that text.
    SiteInfoLookup::Lookup gpc { "gpc.json", "gpc", std::nullopt, "gpc" };
    SiteInfoLookup::Lookup tracking { "s", "dnt", "N", "tracking" };
    auto data = [](std::string_view text) { return std::optional(platform::Data(text.begin(), text.end())); };
    EXPECT_EQ(SiteInfoLookup::factFromAnswer(gpc, data(R"({"gpc": "yes please"})"), 200), false);
    EXPECT_EQ(SiteInfoLookup::factFromAnswer(gpc, data(R"({"gpc": "true"})"), 200), true);
    EXPECT_EQ(SiteInfoLookup::factFromAnswer(gpc, data(R"({"gpc": 1})"), 204), true);
    // An object lacking the key gives false, whereas a body that is no object, does not parse or
    // is empty gives no fact.
    EXPECT_EQ(SiteInfoLookup::factFromAnswer(gpc, data(R"({})"), 200), false);
    EXPECT_EQ(SiteInfoLookup::factFromAnswer(gpc, data(R"([true])"), 200), std::nullopt);
    EXPECT_EQ(SiteInfoLookup::factFromAnswer(gpc, data(R"({"gpc": tr)"), 200), std::nullopt);
    EXPECT_EQ(SiteInfoLookup::factFromAnswer(gpc, data(R"({"gpc": true})"), 404), std::nullopt);
    EXPECT_EQ(SiteInfoLookup::factFromAnswer(gpc, data(""), 200), std::nullopt);
    EXPECT_EQ(SiteInfoLookup::factFromAnswer(tracking, data(R"({"tracking": "N"})"), 200), true);
    EXPECT_EQ(SiteInfoLookup::factFromAnswer(tracking, data(R"({"tracking": "T"})"), 200), false);
    EXPECT_EQ(SiteInfoLookup::factFromAnswer(tracking, data(R"({"tracking": ["N"]})"), 200), false);
}

TEST(SiteInfoLookup, PagesOffTheWebAreNotLookedUp)
{
    vu::test::Awaited<bool> called;
    // "Tk: N" settles the "dnt" fact without a fetch on a web page, so silence here comes from the
    // page's scheme.
    for (const char* page : { "file:///tmp/a.html", "quickstarter://home", "about:blank" })
        SiteInfoLookup::fetch(*platform::URL::create(page), platform::HTTPHeaderFields { { "Tk", "N" } },
            *platform::URLSession::shared(), [answer = called.receiver()](auto) { answer(true); });
    // Lets callbacks already queued on the main loop run first; otherwise the check below could
    // pass too early.
    platform::RunLoop::main().runUntilIdle();
    EXPECT_FALSE(called);
}
