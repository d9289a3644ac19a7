// Content filtering through the app's own objects: the services the app installs at start answer
// a tab, the commands and the users with each user's filter engine.

#include "AppWiringTest.h"

#include "browser/tab/BrowserTabView.h"
#include "foundation/locale/LocalizedString.h"
#include "ui/shell/TabServices.h"
#include "ui/shell/CommandFilters.h"
#include "models/filters/CookieFilterManager.h"
#include "models/filters/FilterManager.h"
#include "models/filters/URLRewriteManager.h"
#include "models/loading/WebStorage.h"
#include "platform/foundation/PropertyList.h"
#include "platform/net/HTTPCookie.h"
#include "platform/web/HTTPCookieStore.h"
#include "platform/web/WebsiteDataStore.h"
#include "users/icloud/iCloudManager.h"
#include "platform/net/support/TestServers.h"
#include "platform/web/ContentRuleList.h"
#include "platform/web/UserContentController.h"
#include "platform/web/WebEngine.h"
#include "platform/web/WebView.h"
#include "platform/web/headless/HeadlessWebEngine.h"
#include "support/BusyWorkers.h"
#include "support/RunUntil.h"
#include "support/SourcePaths.h"
#include "users/Settings.h"

#include <httplib.h>

namespace vu::test {

namespace {

    // Serves two filter lists from a local server, so that subscribing goes through a real
    // download. The routes are set before the server starts, and its port is part of the addresses
    // the tests build.
    class FiltersWiringTest : public AppWiringTest {
    protected:
        FiltersWiringTest()
        {
            m_lists.server().Get("/easylist.txt", [](const httplib::Request&, httplib::Response& response) {
                response.set_content(readFile(fixturesDirectory() / "filters/easylist-sample.txt"), "text/plain");
            });
            m_lists.server().Get("/procedural.txt", [](const httplib::Request&, httplib::Response& response) {
                response.set_content("[Adblock Plus 2.0]\n! Title: Local\n||ads.example^\n127.0.0.1##div:has-text(Sponsored)\n", "text/plain");
            });
            m_lists.start();
        }

        TestHTTPServer m_lists;
    };

} // namespace

// Follows one subscription from download to the rule lists attached to a tab, then asks the same
// services about exceptions and imported files.
TEST_F(FiltersWiringTest, ATabGetsTheRuleListsOfASubscribedSample)
{
    auto& ann = addCustomUser();
    ann.settings().setValue(true, "filtersEnabled");
    ann.settings().setValue(true, "showImages");
    auto& services = TabServices::current();
    auto list = *platform::URL::create(m_lists.url("/easylist.txt"));
    EXPECT_TRUE(services.isFilterListFile(list));
    // The optional keeps "not answered yet" apart from a download that failed, so a failure ends
    // the wait and is reported by the check after it.
    std::optional<bool> added;
    services.downloadFilterList(ann, list, "EasyList", nullptr, [&](bool result) { added = result; });
    ASSERT_TRUE(runUntil([&] { return added.has_value(); }));
    ASSERT_TRUE(*added);
    settle();

    auto tab = BrowserTabView::create(&ann, {}, {});
    std::optional<std::string> key;
    // The call attaches the lists to the tab's content controller and then answers with their key.
    // The key has to equal the one the engine gives for the same two flags.
    services.ruleListsForPage(*tab, true, false, [&](std::string received) { key = std::move(received); });
    ASSERT_TRUE(runUntil([&] { return key.has_value(); }));
    EXPECT_EQ(*key, ann.filters().pageRuleListKey(true, false));
    std::vector<std::string> attached;
    for (auto& ruleList : tab->webView()->configuration().userContentController()->contentRuleLists())
        attached.push_back(ruleList->identifier());
    // Sorting leaves the order of attachment out of the comparison. The test subscribed to
    // EasyList alone; the "Basic Filters" list is there without its doing.
    std::ranges::sort(attached);
    EXPECT_EQ(attached, (std::vector<std::string> { "_abp_Basic Filters_url_", "_abp_EasyList_url_" }));

    // The rest of the tab's questions.
    ann.filters().addExceptionFilter(std::string("^https://blocked\\\\.example/"), 0);
    // The answer is 1 for an address an exception matches and 0 for one it does not. The pattern
    // above holds two backslashes before the dot, the same stored form that a custom filter made
    // from an address gets.
    for (auto [address, expected] : { std::pair { "https://blocked.example/x", 1 }, std::pair { "https://other.example/", 0 } }) {
        std::optional<int> decision;
        services.exceptionDecisionForURL(ann, *platform::URL::create(address), [&](int answer) { decision = answer; });
        EXPECT_EQ(decision, expected) << address << ": the filters are read, so the answer comes at once";
    }
    // The outer optional tells whether the callback came, the inner one holds the error. An outer
    // value with an empty inner one is thus a successful import.
    std::optional<std::optional<std::string>> imported;
    auto text = std::string("[Adblock Plus 2.0]\n! Title: Local\n||local.example^\n");
    services.importFilters(
        ann, platform::Data(text.begin(), text.end()), "local.txt", [&](auto error) { imported = error; });
    settle();
    ASSERT_TRUE(imported);
    EXPECT_FALSE(imported->has_value());
    // Cleared so that the first import's answer cannot pass for the second's. The single byte that
    // follows is no filter list and has to come back with an error.
    imported.reset();
    services.importFilters(ann, platform::Data { 'x' }, "x.txt", [&](auto error) { imported = error; });
    settle();
    ASSERT_TRUE(imported);
    EXPECT_TRUE(imported->has_value());
}

// The tab's question of the exception groups is answered once the user's filters are read, which
// a worker does: until then it waits, and the main loop goes on.
TEST_F(FiltersWiringTest, TheExceptionDecisionOfATabWaitsForTheFiltersToBeRead)
{
    // The exception file is written by hand before anything asks for this user's filters, so the
    // first question is what sets off reading it.
    auto& ann = addCustomUser();
    auto folder = *ann.folder();
    std::filesystem::create_directories(folder);
    ASSERT_TRUE(platform::writePropertyListFile(folder / "exception_filters.plist",
        platform::Array { platform::Dictionary { { "id", "E" }, { "title", "Mine" }, { "exception", true }, { "enabled", true },
            { "filters", platform::Array { FilterManager::newExceptionFilter(std::string("blocked")) } } } }));
    // Declared outside the inner block because the callback writes to it after that block has
    // ended.
    std::optional<int> decision;
    {
        // Holds the workers for the length of the block, so the file cannot be read yet. When the
        // block ends they are free again, and the answer can come.
        BusyWorkers workers;
        TabServices::current().exceptionDecisionForURL(
            ann, *platform::URL::create("https://blocked.example/"), [&](int answer) { decision = answer; });
        // Running the main loop until it is idle gives an early answer its chance to arrive. That
        // this returns at all shows the loop is not blocked by the wait.
        platform::RunLoop::main().runUntilIdle();
        EXPECT_FALSE(decision);
    }
    ASSERT_TRUE(runUntil([&] { return decision.has_value(); }));
    EXPECT_EQ(decision, 1);
}

// Visits the other ways to the engine in turn: the commands, an import that is too large, a
// guest's defaults, syncing and logout. They share one user, so the order matters, with the logout
// last.
TEST_F(FiltersWiringTest, TheCommandsUsersAndICloudReachTheFilterEngine)
{
    auto& ann = addCustomUser();
    auto* commands = CommandFilters::current();
    ASSERT_TRUE(commands);
    // Counted before adding, because the new rule's index equals the number of rules already
    // there: with n starter rules at 0 to n-1, the new one is at n.
    auto starterRules = ann.filters().groupFilterCount(0);
    EXPECT_EQ(commands->addCustomFilter(ann, std::string("https://a.example/ad.png"), 0), starterRules)
        << "after the starter group's rules";
    // The address is stored as a pattern. Both of its dots are escaped with two backslashes, so
    // they stand for dots and not for any character.
    EXPECT_EQ(
        ann.filters().customFilter(starterRules, 0)->at("filter"), platform::Value("https://a\\\\.example/ad\\\\.png"));

    // A file of filters that "filters.plist" could not hold, opened in a tab: refused with the
    // engine's reason, which names the size, rather than "could not be imported".
    auto filtersFile = *ann.filters().userFolder() / "filters.plist";
    // Marking a change and flushing puts the file on disk now. Resizing it throws if it does not
    // exist, and a write still pending could undo the new size.
    ann.filters().markFiltersChanged();
    ann.filters().flushStore();
    // Leaves room for 8 bytes below the limit, fewer than the two imported rules need, so the
    // refusal does not depend on how large the file was.
    std::filesystem::resize_file(filtersFile, platform::kMaximumPropertyListFileSize - 8);
    std::string text = "[Adblock Plus 2.0]\n! Title: Big\n||a.example^\n||b.example^\n";
    std::optional<std::optional<std::string>> reported;
    TabServices::current().importFilters(ann, platform::Data(text.begin(), text.end()), "big.txt",
        [&](std::optional<std::string> error) { reported = std::move(error); });
    ASSERT_TRUE(runUntil([&] { return reported.has_value(); }));
    EXPECT_EQ(*reported, localizedFormat("FilterImportTooLarge#", "256 MB"));
    // The padded file is no longer a proper property list, so it goes before the test continues
    // with the same user.
    std::filesystem::remove(filtersFile);

    // A guest's saved defaults come back with the rest of its stores.
    auto& guest = manager().guestUser();
    // The group is added before the defaults are saved and removed after, so finding it again can
    // come from the restore alone. Being added last, it sits at the number of collections minus
    // one.
    guest.filters().addFilterGroup("Saved");
    guest.settings().saveAsDefaults();
    guest.filters().removeFilterGroup(
        static_cast<int>(guest.filters().customCollections().size()) - 1, FilterCollectionKind::groups);
    guest.settings().restoreGuestDefaults();
    EXPECT_EQ(
        platform::find(*guest.filters().customCollections().back().dictionary(), "title")->stringValue(), "Saved");

    // The engine is one of the user's synced stores, and leaves with the others.
    auto* manager = dynamic_cast<iCloudManager*>(ann.icloudManager());
    // The user hands out its manager through a more general type, and the list of stores needs the
    // concrete one.
    ASSERT_TRUE(manager);
    auto stores = manager->syncStores();
    // The stores are compared as pointers to the sync interface. The cast matters because an
    // object's address can differ between its base classes.
    EXPECT_NE(std::ranges::find(stores, static_cast<iCloudSyncProtocol*>(&ann.filters())), stores.end());
    ann.logout(std::nullopt);
    settle();
    EXPECT_FALSE(ann.hasFilters());
}

} // namespace vu::test

namespace vu::test {

namespace {

    // Makes a cookie that lasts an hour, so it does not expire while a test runs. Creation can
    // fail and the result is used unchecked, so the name and domain have to be valid.
    platform::HTTPCookie wiringCookie(std::string name, std::string domain)
    {
        return *platform::HTTPCookie::create({ { platform::kHTTPCookieName, std::move(name) },
            { platform::kHTTPCookieValue, "v" }, { platform::kHTTPCookieDomain, std::move(domain) },
            { platform::kHTTPCookiePath, "/" },
            { platform::kHTTPCookieExpires, platform::Date::now().addingTimeInterval(3600) } });
    }

    // Gives the names in sorted order, so callers can compare them with a plain list. The callback
    // writes to a local, so the loop has to settle before the function returns.
    std::vector<std::string> storedCookieNames(User& user)
    {
        std::vector<std::string> names;
        LoadingStores::shared().webStorage(user).dataStore()->httpCookieStore().getAllCookies([&](auto all) {
            for (auto& entry : all)
                names.push_back(entry.name());
        });
        settle();
        std::ranges::sort(names);
        return names;
    }

} // namespace

// Follows two cookie rules through the background cleaner, the settings' delete action and the key
// of the page rule lists.
TEST_F(FiltersWiringTest, ACookieRuleReachesTheWebsiteDataAndTheSettings)
{
    auto& ann = addCustomUser();
    ann.loginExclusively("S1");
    settle();
    auto& storage = LoadingStores::shared().webStorage(ann);
    // One cookie for each outcome: "tracking" goes to the cleaner, "other" survives it but not the
    // deletion, and "kept" survives both.
    for (auto& entry : { wiringCookie("kept", ".keep.example"), wiringCookie("tracking", ".tracker.example"),
             wiringCookie("other", "other.example") })
        storage.dataStore()->httpCookieStore().setCookie(entry);
    settle();

    // The rules name their domains without the leading dot the cookies carry, and still have to
    // match them.
    ann.cookieFilters().addCookieFilter("tracker.example", 0);
    ann.cookieFilters().appendCookieFilter({ { "domain", "keep.example" }, { "type", 3 }, { "enabled", true } }, 0);
    ann.settings().setValue(true, "cookieFiltersEnabled");
    // The settings count the rules here, not the cookies: two rules were added, while three
    // cookies are stored.
    EXPECT_EQ(ann.settings().clearDataItems("CookieFilters"), "(2)");
    // The cleaner runs while there are rules, and takes the tracker's cookie stored for its domain.
    EXPECT_TRUE(storage.isCookieCleanerRunning());
    // The cleaner works on a timer, so the test's clock is moved past its delay instead of
    // waiting. Settling then lets the removal reach the store.
    m_clock.advance(platform::RunLoop::Duration(2));
    settle();
    EXPECT_EQ(storedCookieNames(ann), (std::vector<std::string> { "kept", "other" }));

    // Deleting all cookies spares the kept domain.
    bool cleared = false;
    // The action runs after the cleaner has taken its cookie, so what is deleted here is "other",
    // and "kept" stays through its rule.
    ann.settings().performAction("clearCookies", [&](bool done) { cleared = done; });
    settle();
    EXPECT_TRUE(cleared);
    EXPECT_EQ(storedCookieNames(ann), std::vector<std::string> { "kept" });

    // The engine's page rule lists carry the cookie rules' key.
    EXPECT_NE(ann.filters().pageRuleListKey(true, false).find("-_-" + ann.cookieFilters().ruleListHash()), std::string::npos);
}

// Uses a headless engine that records scripts instead of running them, so the test can count how
// often the filter script is sent and to which host.
TEST_F(FiltersWiringTest, APageOnAHostWithAProceduralRuleGetsItRunWhileItGrows)
{
    auto engine = std::make_shared<platform::HeadlessWebEngine>();
    std::vector<std::pair<std::string, std::string>> filterRuns;
    int finishedLoads = 0;
    engine->setScriptResponder([&](platform::WebView& webView, const platform::HeadlessWebViewBackend::JavaScriptRequest& request) {
        // The tab asks for the page's icon when a load has finished.
        if (request.source == "getFavIcon()")
            ++finishedLoads;
        // Records the host along with the script, so a run on the wrong page would show. A page
        // without an address or host is noted with an empty one.
        if (request.source.find("applyFilter(") != std::string::npos)
            filterRuns.emplace_back(webView.url() ? webView.url()->host().value_or("") : "", request.source);
        return platform::Expected<platform::Value>(platform::Value());
    });
    // The engine has to be in place before a tab is created, as the tab's web view takes the
    // default one.
    platform::WebEngine::setDefaultEngine(engine);
    // Puts the default engine back even when a fatal assertion leaves the test early. It is
    // declared after the counters the responder refers to, so it is destroyed before them.
    struct EngineReset {
        ~EngineReset() { platform::WebEngine::setDefaultEngine(nullptr); }
    } engineReset;
    auto& ann = addCustomUser();
    ann.settings().setValue(true, "filtersEnabled");
    std::optional<bool> added;
    TabServices::current().downloadFilterList(
        ann, *platform::URL::create(m_lists.url("/procedural.txt")), "Local", nullptr, [&](bool result) { added = result; });
    ASSERT_TRUE(runUntil([&] { return added.has_value(); }));
    ASSERT_TRUE(*added);
    settle();

    // Opens a page and brings it to the point where its delayed filter runs are over. It returns
    // the tab so that the caller keeps it alive.
    auto open = [&](const std::string& address) {
        auto tab = BrowserTabView::create(&ann, {}, {});
        // The count goes on across pages, so a finished load is recognised by its rise over this
        // value.
        auto loads = finishedLoads;
        tab->loadURL(*platform::URL::create(address));
        EXPECT_TRUE(runUntil([&] { return finishedLoads > loads; })) << address;
        // The first page after the subscription waits for the rules' table, which a worker builds.
        EXPECT_TRUE(runUntil([&] { return ann.filters().proceduralFilters().isBuilt(); }));
        // Settling first lets the finished table reach the waiting page. Moving the clock by a
        // second then sets off the delayed runs, and the second settling carries them out.
        settle();
        m_clock.advance(platform::RunLoop::Duration(1));
        settle();
        return tab;
    };
    auto filtered = open(m_lists.url("/easylist.txt"));
    // Once at the end of the load and twice more as the page may still be building its content.
    EXPECT_EQ(filterRuns, (std::vector<std::pair<std::string, std::string>>(3, { "127.0.0.1", R"js(applyFilter("div:has-text(Sponsored)");)js" })));

    filterRuns.clear();
    // The same server and port under another name, so the host alone differs. The first tab is
    // still open, so an empty record also shows that its repeats have ended.
    auto other = open(fmt::format("http://localhost:{}/easylist.txt", m_lists.port()));
    EXPECT_TRUE(filterRuns.empty()) << "another host has no such rule";
}

// Checks that the tab keeps the address it was given and offers the rewritten one beside it.
TEST_F(FiltersWiringTest, ARewriteReachesTheTab)
{
    auto& ann = addCustomUser();
    ann.urlRewrites().setItems({ platform::Dictionary { { "title", "Share" }, { "filter", "*://*/*" }, { "mode", 2 },
        { "enabled", true },
        { "rules",
            platform::Array { platform::Dictionary { { "action", 6 }, { "src", "utm_*" }, { "dest", "" } } } } } });
    auto tab = BrowserTabView::create(&ann, {}, {});
    auto page = *platform::URL::create(m_lists.url("/easylist.txt?utm_source=x&id=1"));
    tab->loadURL(page);
    ASSERT_TRUE(runUntil([&] { return tab->url() == page; }));
    EXPECT_EQ(tab->rewrittenURL(), platform::URL::create(m_lists.url("/easylist.txt?id=1")));
    // This has nothing to do with rewriting: it checks that the installed services can make the
    // controller for choosing an element to hide.
    EXPECT_TRUE(TabServices::current().makeHideElementSelectionController(0, 2, HideElementType::page, {}));
}

} // namespace vu::test
