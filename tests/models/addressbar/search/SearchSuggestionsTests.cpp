/*
 * Checks search suggestions at three levels: reading the reply formats of the services, building
 * the request address, and the whole path from a typed text to a delivery. For the last one a
 * local HTTPS server takes the place of DuckDuckGo, and the query text selects its behaviour. The
 * server answers on its own threads, while suggestions arrive on the main loop, so the tests keep
 * that loop running until a condition holds and share the server's state under a mutex.
 */
#include "models/addressbar/search/SearchSuggestions.h"

#include "models/addressbar/AddressBarTestSupport.h"
#include "LocalServices.h"
#include "models/addressbar/search/SearchEngines.h"
#include "foundation/url/ServiceHosts.h"
#include "platform/runloop/WorkerPool.h"
#include "support/RunUntil.h"
#include "support/SourcePaths.h"
#include "users/Settings.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

namespace vu::test {

namespace {

using platform::Value;

std::string readFixture(std::string_view name)
{
    return readFile(fixturesDirectory() / "suggestions" / name);
}

// Takes the titles out and also checks that a suggestion holds nothing but its title.
std::vector<std::string> titles(const std::vector<platform::Dictionary>& suggestions)
{
    std::vector<std::string> result;
    for (const auto& suggestion : suggestions) {
        EXPECT_EQ(suggestion.size(), 1u);
        result.emplace_back(suggestion.at("title").stringValue());
    }
    return result;
}

std::vector<std::string> parsed(
    std::string_view body, int maximum = 10, const platform::TextEncoding& encoding = platform::TextEncoding::utf8())
{
    auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(body.data()), body.size());
    return titles(parseSuggestionReply(bytes, encoding, maximum));
}

using Titles = std::vector<std::string>;

TEST(SuggestionReply, ReadsEachReplyForm)
{
    struct Case {
        const char* fixture;
        int maximum;
        Titles titles;
    };
    // The limit is tested after a suggestion has been added, so a limit of 0 still gives "café".
    // Replies come as JSON, as a script call and as XML, and entities and escapes have to be
    // resolved in the titles.
    const Case cases[] = {
        { "duckduckgo.json", 10, { "café", "cafe racer", "caffeine" } },
        { "bing.json", 10, { "rust lang", "rust book", "rustacean" } },
        { "baidu.js", 10, { "北京", "北京时间", "背景图片" } }, { "baidu-empty.js", 10, {} },
        { "google-toolbar.xml", 3, { "tom & jerry", "tomato", "tomorrow" } },
        { "results.xml", 10, { "first", "second <b>", "third" } },
        { "escapes.json", 10, { "café", "\U0001F600 smile", "aéb", "plain" } },
        { "duckduckgo.json", 0, { "café" } }, // the limit is looked at after each suggestion
    };
    for (const auto& entry : cases)
        EXPECT_EQ(parsed(readFixture(entry.fixture), entry.maximum), entry.titles) << entry.fixture;

    EXPECT_EQ(parsed("<html>Service unavailable</html>"), Titles {});
    EXPECT_EQ(parsed(""), Titles {});
    EXPECT_EQ(parsed(R"(["q",["","a"]])", 1), Titles { "a" }) << "an empty suggestion does not count";
    EXPECT_EQ(parsed(R"(["q",["\u00e9\u"]])"), Titles { "é\\u" }) << "an escape without its digits stays";
}

TEST(SuggestionReply, DecodesTheRepliesEncoding)
{
    auto latin = readFixture("windows-1252.json");
    EXPECT_EQ(parsed(latin, 10, platform::TextEncoding::windowsLatin1()), (Titles { "café", "naïve" }));
    EXPECT_EQ(parsed(latin, 10, platform::TextEncoding::utf8()), (Titles { "café", "naïve" }))
        << "bytes that are no UTF-8 are read in the next likely encoding";
}

TEST(SuggestionRequest, AsksTheChosenServiceOverHTTPS)
{
    EXPECT_EQ(suggestionServiceFromSetting(0), SuggestionService::none);
    // The setting 2 stands for Google, and so does 9, a number without a service of its own. Only
    // the 0 tested above switches suggestions off.
    EXPECT_EQ(suggestionServiceFromSetting(2), SuggestionService::google);
    EXPECT_EQ(suggestionServiceFromSetting(9), SuggestionService::google);
    EXPECT_FALSE(suggestionRequestURL(SuggestionService::none, "x"));
    struct Case {
        SuggestionService service;
        const char* address;
    };
    const Case cases[] = {
        { SuggestionService::duckDuckGo, "https://duckduckgo.com/ac/?type=list&q=a%20b%26c" },
        { SuggestionService::google, "https://www.google.com/complete/search?output=toolbar&q=a%20b%26c" },
        { SuggestionService::bing, "https://api.bing.com/osjson.aspx?query=a%20b%26c" },
        { SuggestionService::baidu, "https://suggestion.baidu.com/su?p=3&cb=window.bdsug.sug&wd=a%20b%26c" },
    };
    for (const auto& entry : cases)
        EXPECT_EQ(suggestionRequestURL(entry.service, "a b&c")->absoluteString(), entry.address);
}

// The DuckDuckGo service, run locally: "/ac/" answers by the query.
class SuggestionServiceTest : public AddressBarTest {
protected:
    SuggestionServiceTest()
    {
        m_service.server().Get("/ac/", [this](const httplib::Request& request, httplib::Response& response) {
            auto query = request.get_param_value("q");
            {
                // The handler runs on a server thread while the test reads the count on the main
                // one.
                std::lock_guard lock(m_mutex);
                m_queries.push_back(query);
            }
            if (query == "slow") {
                // Holds this reply back until release() is called. Waiting gives up the mutex, so
                // other queries can still be recorded meanwhile, and the limit of 20 s ends the
                // wait if a test fails before releasing it.
                std::unique_lock lock(m_mutex);
                m_released.wait_for(lock, std::chrono::seconds(20), [this] { return m_isReleased; });
            }
            if (query == "error") {
                // The body is a well-formed reply on purpose, so that the status alone can be what
                // stops it.
                response.status = 500;
                response.set_content(R"(["error",["not","these"]])", "application/json");
                return;
            }
            if (query == "latin") {
                response.set_content(readFixture("windows-1252.json"), "application/json; charset=windows-1252");
                return;
            }
            response.set_content(
                "[\"" + query + "\",[\"" + query + " one\",\"" + query + " two\"]]", "application/json");
        });
        m_service.start();
        ServiceHosts hosts;
        hosts.duckDuckGoSuggestions = m_service.host();
        ServiceHosts::setCurrent(hosts);
        // Setting 1 selects DuckDuckGo, the one service whose host was replaced above.
        m_user->settings().setValue(Value(1), "searchSuggestions");
        m_engines = ItemsCollection::create<SearchEngines>(m_user.get(), userFolder());
        m_engines->setURLSession(LocalHTTPSService::trustingSession());
    }
    ~SuggestionServiceTest() override
    {
        // Comes first, so that a handler still holding the slow reply can finish before the server
        // goes. The hosts are global and are put back for the tests that follow.
        release();
        m_engines.reset();
        ServiceHosts::setCurrent({});
    }

    void fetch(std::string_view text, int maximum = 5)
    {
        m_engines->fetchSuggestions(
            text, maximum, [this](auto suggestions) { m_deliveries.push_back(titles(suggestions)); });
    }
    size_t queryCount()
    {
        std::lock_guard lock(m_mutex);
        return m_queries.size();
    }
    void release()
    {
        {
            // The flag changes under the mutex, so a handler that has just found it false can't
            // miss the notification.
            std::lock_guard lock(m_mutex);
            m_isReleased = true;
        }
        m_released.notify_all();
    }
    // Waits until the request has finished and a reply it read has been delivered.
    void settle()
    {
        // The order follows the path of a reply: the request ends, a worker reads the body, and
        // the main loop delivers the result. Stopping after an earlier step could miss a delivery
        // that is still on its way.
        ASSERT_TRUE(runUntil([this] { return !m_engines->hasRunningSuggestionRequest(); }));
        platform::WorkerPool::shared().waitUntilIdle();
        platform::RunLoop::main().runUntilIdle();
    }

    LocalHTTPSService m_service;
    std::unique_ptr<SearchEngines> m_engines;
    std::vector<Titles> m_deliveries;
    // Guards m_isReleased and m_queries, which the server threads use too. m_deliveries needs no
    // lock because it is filled on the main loop.
    std::mutex m_mutex;
    std::condition_variable m_released;
    bool m_isReleased { false };
    std::vector<std::string> m_queries;
};

TEST_F(SuggestionServiceTest, DeliversTheServicesSuggestionsOnTheMainLoop)
{
    fetch("caf", 1);
    ASSERT_TRUE(runUntil([this] { return !m_deliveries.empty(); }));
    EXPECT_EQ(m_deliveries, (std::vector<Titles> { { "caf one" } }));
    EXPECT_FALSE(m_engines->hasRunningSuggestionRequest());

    fetch("latin");
    ASSERT_TRUE(runUntil([this] { return m_deliveries.size() == 2; }));
    EXPECT_EQ(m_deliveries[1], (Titles { "café", "naïve" }));
}

TEST_F(SuggestionServiceTest, AnErrorStatusDeliversNothing)
{
    fetch("error");
    // The query must have reached the server and the request must be over. After settle() an empty
    // list then means that nothing was delivered, not that it is still to come.
    ASSERT_TRUE(runUntil([this] { return queryCount() == 1 && !m_engines->hasRunningSuggestionRequest(); }));
    settle();
    EXPECT_TRUE(m_deliveries.empty());
}

TEST_F(SuggestionServiceTest, TheNextKeystrokeCancelsASlowReply)
{
    fetch("slow");
    // The slow query has to be at the server before the next text is typed, or there would be no
    // running request to cancel.
    ASSERT_TRUE(runUntil([this] { return queryCount() == 1; }));
    fetch("slo");
    ASSERT_TRUE(runUntil([this] { return !m_deliveries.empty(); }));
    // Lets the old reply go out after the new one was delivered. If it were still accepted,
    // settle() would bring it in as a second delivery.
    release();
    settle();
    EXPECT_EQ(m_deliveries, (std::vector<Titles> { { "slo one", "slo two" } }));
}

TEST_F(SuggestionServiceTest, NoServiceNoRequest)
{
    m_user->settings().setValue(Value(0), "searchSuggestions");
    // With the service switched off the call reports that it started nothing, and the count below
    // confirms that no query reached the server.
    EXPECT_FALSE(m_engines->requestSuggestions("caf"));
    fetch("caf");
    EXPECT_FALSE(m_engines->hasRunningSuggestionRequest());
    EXPECT_EQ(queryCount(), 0u);
}

} // namespace

} // namespace vu::test
