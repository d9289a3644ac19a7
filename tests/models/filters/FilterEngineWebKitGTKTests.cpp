// The filter engine with the real web engine: the sample lists compile in it through the
// rule-list store, and a local page loaded after a tab's rule lists were put in place shows a
// sample rule's image blocked and a generic hiding rule's element hidden.

#if VU_HAS_WEBKITGTK

#include "models/filters/CookieFilterManager.h"
#include "FilterTestSupport.h"
#include "models/loading/LoadingStores.h"
#include "models/filters/FilterTestSupport.h"
#include "models/loading/WebStorage.h"
#include "platform/web/WebsiteDataStore.h"

#include "platform/net/support/TestServers.h"
#include "platform/web/UserContentController.h"
#include "platform/web/WebEngine.h"
#include "platform/web/webkitgtk/support/WebKitGTKTest.h"
#include "support/RunUntil.h"
#include "support/TemporaryFolder.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <filesystem>
#include <ranges>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <map>
#include <mutex>

namespace vu::test {

namespace {

    constexpr const char* kPage = R"(<html><head><title>Page</title></head><body>
<div id="AD_300">advertisement</div><div id="content">article</div>
<div class="teaser">Sponsored offer</div><div class="teaser">News</div>
<img id="banner" src="/adbanners/top.gif"><img id="photo" src="/images/photo.gif">
</body></html>)";

    // The user's engine, with the test's own data root, on WebKitGTK.
    class FilterEngineWebKitGTK : public WebKitGTKTest {
    protected:
        void setUpWithEngine() override
        {
            platform::WebEngine::setDefaultEngine(m_engine);
            m_filters = std::make_unique<FilterDataRoot>(false);
            auto image = readFixture("images/two-rows.gif");
            m_server.server().Get("/page.html",
                [](const httplib::Request&, httplib::Response& response) { response.set_content(kPage, "text/html"); });
            for (auto* sample : { "easylist-sample.txt", "easyprivacy-sample.txt" }) {
                m_server.server().Get(std::string("/") + sample,
                    [text = readFixture(std::string("filters/") + sample)](const httplib::Request&,
                        httplib::Response& response) { response.set_content(text, "text/plain"); });
            }
            for (auto* path : { "/adbanners/top.gif", "/images/photo.gif" }) {
                m_server.server().Get(path, [this, path, image](const httplib::Request&, httplib::Response& response) {
                    if (std::string_view(path) == "/adbanners/top.gif")
                        ++m_blockedRequests;
                    response.set_content(image, "image/gif");
                });
            }
            addCookieRoutes();
            m_server.start();
        }
        // The server reads its routes without a lock once it serves: every test's route is added here.
        void addCookieRoutes()
        {
            m_server.server().Get("/set", [](const httplib::Request&, httplib::Response& response) {
                response.set_header("Set-Cookie", "kept=1; Path=/; Max-Age=3600");
                response.set_content("<html><head><title>Set</title></head></html>", "text/html");
            });
            m_server.server().Get("/site", [this](const httplib::Request&, httplib::Response& response) {
                response.set_header("Set-Cookie", "own=1; Path=/; Max-Age=3600");
                response.set_content(fmt::format(R"(<html><head><title>Site</title></head><body>
<iframe src="http://localhost:{}/framed" onload="document.title = 'Framed'"></iframe></body></html>)",
                                         m_server.port()),
                    "text/html");
            });
            m_server.server().Get("/framed", [](const httplib::Request&, httplib::Response& response) {
                response.set_header("Set-Cookie", "framed=1; Path=/; Max-Age=3600");
                response.set_content("<html><body>frame</body></html>", "text/html");
            });
            // Titled after the host asked, so that each load waits for its own page.
            m_server.server().Get("/check", [this](const httplib::Request& request, httplib::Response& response) {
                auto host = request.get_header_value("Host");
                host.resize(host.find(':'));
                {
                    std::lock_guard lock(m_cookiesMutex);
                    m_cookiesSeen[host] = request.get_header_value("Cookie");
                }
                response.set_content(fmt::format("<html><head><title>{}</title></head></html>", host), "text/html");
            });
        }
        void TearDown() override
        {
            m_filters.reset();
            platform::WebEngine::setDefaultEngine(nullptr);
            WebKitGTKTest::TearDown();
        }

        FilterManager& filters() { return m_filters->filters(); }

        // The engine's compiled forms in the user's store, by name, with the file each is.
        std::map<std::string, ino_t> engineForms() const
        {
            std::map<std::string, ino_t> forms;
            std::error_code error;
            auto folder = m_filters->userFolder() / "ContentRuleLists" / "WebKitGTK";
            for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
                auto name = entry->path().filename().string();
                struct stat status {};
                if (name.starts_with("ContentRuleList-") && stat(entry->path().c_str(), &status) == 0)
                    forms.emplace(name.substr(std::string_view("ContentRuleList-").size()), status.st_ino);
            }
            return forms;
        }
        // The names of the pieces of the texts whose pieces are named beside their forms.
        std::vector<std::set<std::string>> namedTexts() const
        {
            std::vector<std::set<std::string>> texts;
            std::error_code error;
            auto folder = m_filters->userFolder() / "ContentRuleLists" / "WebKitGTK";
            for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
                if (entry->path().extension() != ".pieces")
                    continue;
                std::set<std::string> names;
                std::istringstream lines(readFile(entry->path()));
                for (std::string line; std::getline(lines, line);)
                    names.insert(line);
                texts.push_back(std::move(names));
            }
            return texts;
        }
        // Waits until the forms are those of one text of many pieces: its own, and no other.
        std::map<std::string, ino_t> settledForms()
        {
            std::map<std::string, ino_t> forms;
            EXPECT_TRUE(runUntil([&] {
                forms = engineForms();
                auto texts = namedTexts();
                return texts.size() == 1 && std::ranges::equal(texts[0], forms | std::views::keys);
            }, 300)) << forms.size() << " forms";
            return forms;
        }
        static platform::Array group(int count, std::string_view pattern = "ad{}-example")
        {
            platform::Array records;
            for (int index = 0; index < count; ++index)
                records.emplace_back(platform::Dictionary { { "enabled", true }, { "filter", fmt::format(fmt::runtime(pattern), index) } });
            return platform::Array { platform::Dictionary { { "id", "G" }, { "title", "G" }, { "enabled", true }, { "filters", records } } };
        }

        // Subscribes to a sample on the local server and waits until its rule list is compiled.
        void subscribe(const char* sample)
        {
            std::optional<bool> done;
            filters().downloadFilterList(*platform::URL::create(m_server.url(std::string("/") + sample)), std::nullopt,
                0, true, [&](bool imported) { done = imported; });
            ASSERT_TRUE(runUntil([&] { return done.has_value(); }, 120)) << sample;
            ASSERT_TRUE(*done) << sample;
        }

        // The cookie each host sent to "/check" last; written on the server's thread.
        std::string cookieSeenBy(const std::string& host)
        {
            std::lock_guard lock(m_cookiesMutex);
            return m_cookiesSeen[host];
        }
        void forgetCookiesSeen()
        {
            std::lock_guard lock(m_cookiesMutex);
            m_cookiesSeen.clear();
        }

        std::unique_ptr<FilterDataRoot> m_filters;
        std::atomic<int> m_blockedRequests { 0 };
        std::mutex m_cookiesMutex;
        std::map<std::string, std::string> m_cookiesSeen;
        // Last, so it stops before what its handler writes goes.
        TestHTTPServer m_server;
    };

} // namespace

TEST_F(FilterEngineWebKitGTK, EverySampleListCompilesInTheEngine)
{
    for (auto* sample : { "easylist-sample.txt", "easyprivacy-sample.txt" })
        subscribe(sample);
    auto& lists = filters().listCollections();
    ASSERT_EQ(lists.size(), 2u);
    for (auto& list : lists) {
        auto& record = *list.dictionary();
        EXPECT_TRUE(platform::find(record, "enabled")->boolValue())
            << platform::find(record, "id")->stringValue() << " was refused";
    }
    EXPECT_EQ(engineForms().size(), 2u);
}

// Only the newest compilation of a list is kept, whichever the engine finishes last: a group of
// many rules replaced straight away by one of a single rule keeps the single rule, in this run and
// the next, and the caller of each compilation hears of the list that stays.
TEST_F(FilterEngineWebKitGTK, TheNewestCompilationOfAListIsKept)
{
    int imports = 0;
    filters().importFilterGroups(group(20000), true, [&](bool) { ++imports; });
    filters().importFilterGroups(group(1), true, [&](bool) { ++imports; });
    ASSERT_TRUE(runUntil([&] { return imports == 2; }, 120));
    auto keptRules = [&] {
        std::optional<std::size_t> rules;
        filters().ruleListStore()->lookUpContentRuleList("G", [&](auto list) { rules = list ? (*list)->ruleCount() : 0; });
        EXPECT_TRUE(runUntil([&] { return rules.has_value(); }));
        return rules.value_or(0);
    };
    EXPECT_EQ(keptRules(), 1u);
    EXPECT_EQ(platform::find(*filters().customCollections().back().dictionary(), "enabled")->boolValue(), true);
    // The engine's forms are the newest text's alone, whenever the older one's pieces ended.
    EXPECT_TRUE(runUntil([&] { return engineForms().size() == 1 && namedTexts().empty(); }, 120)) << engineForms().size();
    m_filters->m_user->releaseStores({});
    EXPECT_EQ(keptRules(), 1u) << "after a restart";
}

// One rule switched in a group of several pieces compiles the one piece it stands in again; the
// others are loaded as they were kept, and the piece of its old text goes.
TEST_F(FilterEngineWebKitGTK, ARuleSwitchedInALargeGroupRecompilesOnlyItsPiece)
{
    int imports = 0;
    filters().importFilterGroups(group(12000), true, [&](bool) { ++imports; });
    ASSERT_TRUE(runUntil([&] { return imports == 1; }, 300));
    auto before = settledForms();
    ASSERT_GT(before.size(), 3u);
    auto oldTexts = namedTexts();
    filters().setCustomFilterEnabled(0, 6000, false, false);
    ASSERT_TRUE(runUntil([&] { return namedTexts() != oldTexts; }, 300));
    auto after = settledForms();
    EXPECT_EQ(after.size(), before.size());
    int compiled = 0;
    for (auto& [name, file] : after)
        compiled += !before.contains(name) || before[name] != file;
    EXPECT_EQ(compiled, 1) << "pieces compiled again";
}

// A group deleted, or one whose rules are all switched off (its text compiles to nothing), leaves
// none of its compiled forms behind.
TEST_F(FilterEngineWebKitGTK, AGroupDeletedOrEmptiedLeavesNoForm)
{
    for (bool isDeleted : { true, false }) {
        SCOPED_TRACE(isDeleted);
        int imports = 0;
        filters().importFilterGroups(group(6000), false, [&](bool) { ++imports; });
        ASSERT_TRUE(runUntil([&] { return imports == 1; }, 300));
        ASSERT_FALSE(settledForms().empty());
        if (isDeleted)
            filters().removeFilterGroup(0, FilterCollectionKind::groups);
        else
            filters().setCustomFilterEnabled(0, 0, true, false);
        EXPECT_TRUE(runUntil([&] { return engineForms().empty() && namedTexts().empty(); }, 120)) << engineForms().size();
    }
}

TEST_F(FilterEngineWebKitGTK, APageGetsTheSampleRulesBeforeItLoads)
{
    m_filters->settings().setValue(true, "filtersEnabled");
    m_filters->settings().setValue(true, "showImages");
    subscribe("easylist-sample.txt");
    auto controller = std::make_shared<platform::UserContentController>();
    std::optional<std::string> key;
    filters().ruleListsForPage(true, false, {}, controller, [&](std::string received) { key = std::move(received); });
    ASSERT_TRUE(runUntil([&] { return key.has_value(); }));
    ASSERT_FALSE(controller->contentRuleLists().empty());

    m_webView = makeWebView(controller);
    loadURL(*m_webView, m_server.url("/page.html"), "Page");
    // A copy: the text must outlive the evaluated value it was read from.
    auto display = [&](const char* selector) -> std::string {
        return std::string(evaluate(*m_webView, fmt::format("getComputedStyle(document.querySelector('{}')).display", selector))
                .value_or(platform::Value())
                .stringValue());
    };
    EXPECT_EQ(display("#AD_300"), "none");
    EXPECT_EQ(display("#content"), "block");
    auto loadedWidth = [&](const char* id) {
        std::string script = fmt::format(
            "document.getElementById('{}').complete ? document.getElementById('{}').naturalWidth : -1", id, id);
        std::int64_t width = -1;
        runUntil([&] {
            width = evaluate(*m_webView, script).value_or(platform::Value()).integerValue(-1);
            return width >= 0;
        });
        return width;
    };
    EXPECT_GT(loadedWidth("photo"), 0);
    EXPECT_EQ(loadedWidth("banner"), 0);
    EXPECT_EQ(m_blockedRequests.load(), 0);

    // The page script hides what the engine's rules cannot express.
    auto script = readFile(sourceDirectory() / "resources" / "procedualfilters.js");
    ASSERT_TRUE(evaluate(
        *m_webView, script + "; applyFilter('div.teaser:has-text(Sponsored)'); applyFilter('div:has-text(('); 1"));
    EXPECT_EQ(
        evaluate(*m_webView, "[...document.querySelectorAll('.teaser')].map(e => getComputedStyle(e).display).join()")
            .value_or(platform::Value())
            .stringValue(),
        "none,block");
}

// The cookie rules compiled into the engine's list decide whether the server sees its cookie
// again: a blocking rule for the page's host keeps it from being stored and sent.
TEST_F(FilterEngineWebKitGTK, CookieRulesDecideWhichCookiesTheServerSeesAgain)
{
    CookieFilterManager::install();
    auto& user = *m_filters->m_user;
    user.settings().setValue(true, "cookieFiltersEnabled");
    struct Case {
        const char* domain;
        bool cookieSeen;
    };
    const Case cases[] = { { "127.0.0.1", false }, { "*.other.example", true } };
    for (auto& entry : cases) {
        SCOPED_TRACE(entry.domain);
        user.cookieFilters().mutableCookieCollections().clear();
        user.cookieFilters().addCookieFilter(entry.domain, 0);
        auto controller = std::make_shared<platform::UserContentController>();
        std::optional<std::string> key;
        filters().ruleListsForPage(true, false, {}, controller, [&](std::string received) { key = std::move(received); });
        ASSERT_TRUE(runUntil([&] { return key.has_value(); }));
        ASSERT_FALSE(controller->contentRuleLists().empty());
        m_webView = makeWebView(controller);
        loadURL(*m_webView, m_server.url("/set"), "Set");
        forgetCookiesSeen();
        loadURL(*m_webView, m_server.url("/check"), "127.0.0.1");
        EXPECT_EQ(cookieSeenBy("127.0.0.1").find("kept=1") != std::string::npos, entry.cookieSeen);
    }
    LoadingStores::shared().reset();
}

// The cookie policy reaches the engine as a rule list of the page, over the user's own website
// data, which itself accepts every cookie: blocking all keeps the page's cookie from coming back,
// blocking third-party cookies keeps a frame of another site from setting one while the page's
// own stays; accepting all keeps both.
TEST_F(FilterEngineWebKitGTK, TheCookiePolicyDecidesWhichCookiesComeBack)
{
    platform::WebsiteDataStore::setStoresFolder(engineStoresFolder());
    struct Case {
        const char* name;
        int policy;
        bool ownCookieBack;
        bool frameCookieBack;
    };
    const Case cases[] = {
        { "accept all", 0, true, true },
        { "block all", 1, false, false },
        { "block third-party", 2, true, false },
    };
    for (auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        // A user of its own each time: nothing stored or compiled carries over.
        m_webView.reset();
        m_filters.reset();
        LoadingStores::shared().reset();
        m_filters = std::make_unique<FilterDataRoot>(false);
        CookieFilterManager::install();
        auto& user = *m_filters->m_user;
        user.settings().setValue(entry.policy, "cookieAccept");
        auto& storage = LoadingStores::shared().webStorage(user);
        bool opened = false;
        storage.websiteDataStore([&] { opened = true; });
        ASSERT_TRUE(runUntil([&] { return opened; }));

        auto controller = std::make_shared<platform::UserContentController>();
        std::optional<std::string> key;
        filters().ruleListsForPage(true, false, {}, controller, [&](std::string received) { key = std::move(received); });
        ASSERT_TRUE(runUntil([&] { return key.has_value(); }));
        platform::WebViewConfiguration configuration;
        configuration.setWebsiteDataStore(storage.dataStore());
        configuration.setUserContentController(controller);
        m_webView = makeWebView(std::move(configuration));
        // The frame tells the page once its own answer is in.
        loadURL(*m_webView, m_server.url("/site"), "Framed");
        loadURL(*m_webView, m_server.url("/check"), "127.0.0.1");
        loadURL(*m_webView, fmt::format("http://localhost:{}/check", m_server.port()), "localhost");

        auto own = cookieSeenBy("127.0.0.1");
        auto framed = cookieSeenBy("localhost");
        EXPECT_EQ(own.find("own=1") != std::string::npos, entry.ownCookieBack) << own;
        EXPECT_EQ(framed.find("framed=1") != std::string::npos, entry.frameCookieBack) << framed;
        forgetCookiesSeen();
    }
    m_webView.reset();
    LoadingStores::shared().reset();
}

} // namespace vu::test

#endif
