// Content filtering through the app's own objects: the services the app installs at start answer
// a tab, the commands and the users with each user's filter engine.

#include "AppWiringTest.h"

#include "browser/tab/BrowserTabView.h"
#include "browser/tab/TabServices.h"
#include "commands/menus/CommandFilters.h"
#include "filters/FilterManager.h"
#include "foundation/icloud/iCloudManager.h"
#include "platform/net/support/TestServers.h"
#include "platform/web/ContentRuleList.h"
#include "platform/web/UserContentController.h"
#include "platform/web/WebView.h"
#include "support/RunUntil.h"
#include "support/SourcePaths.h"
#include "users/Settings.h"

#include <httplib.h>

namespace vu::test {

namespace {

    class FiltersWiringTest : public AppWiringTest {
    protected:
        FiltersWiringTest()
        {
            m_lists.server().Get("/easylist.txt", [](const httplib::Request&, httplib::Response& response) {
                response.set_content(readFile(fixturesDirectory() / "filters/easylist-sample.txt"), "text/plain");
            });
            m_lists.start();
        }

        TestHTTPServer m_lists;
    };

} // namespace

TEST_F(FiltersWiringTest, ATabGetsTheRuleListsOfASubscribedSample)
{
    auto& ann = addCustomUser();
    ann.settings().setValue(true, "filtersEnabled");
    ann.settings().setValue(true, "showImages");
    auto& services = TabServices::current();
    auto list = *platform::URL::create(m_lists.url("/easylist.txt"));
    EXPECT_TRUE(services.isFilterListFile(list));
    std::optional<bool> added;
    services.downloadFilterList(ann, list, "EasyList", nullptr, [&](bool result) { added = result; });
    ASSERT_TRUE(runUntil([&] { return added.has_value(); }));
    ASSERT_TRUE(*added);
    settle();

    auto tab = BrowserTabView::create(&ann, {}, {});
    std::optional<std::string> key;
    services.ruleListsForPage(*tab, true, false, [&](std::string received) { key = std::move(received); });
    ASSERT_TRUE(runUntil([&] { return key.has_value(); }));
    EXPECT_EQ(*key, ann.filters().pageRuleListKey(true, false));
    std::vector<std::string> attached;
    for (auto& ruleList : tab->webView()->configuration().userContentController()->contentRuleLists())
        attached.push_back(ruleList->identifier());
    std::ranges::sort(attached);
    EXPECT_EQ(attached, (std::vector<std::string> { "_abp_Basic Filters_url_", "_abp_EasyList_url_" }));

    // The rest of the tab's questions.
    ann.filters().addExceptionFilter(std::string("^https://blocked\\\\.example/"), 0);
    EXPECT_EQ(services.exceptionDecisionForURL(ann, *platform::URL::create("https://blocked.example/x")), 1);
    EXPECT_EQ(services.exceptionDecisionForURL(ann, *platform::URL::create("https://other.example/")), 0);
    std::optional<std::optional<std::string>> imported;
    auto text = std::string("[Adblock Plus 2.0]\n! Title: Local\n||local.example^\n");
    services.importFilters(
        ann, platform::Data(text.begin(), text.end()), "local.txt", [&](auto error) { imported = error; });
    settle();
    ASSERT_TRUE(imported);
    EXPECT_FALSE(imported->has_value());
    services.importFilters(ann, platform::Data { 'x' }, "x.txt", [&](auto error) { imported = error; });
    ASSERT_TRUE(imported->has_value());
}

TEST_F(FiltersWiringTest, TheCommandsUsersAndICloudReachTheFilterEngine)
{
    auto& ann = addCustomUser();
    auto* commands = CommandFilters::current();
    ASSERT_TRUE(commands);
    auto starterRules = FilterManager::filterCountOfCollection(0, ann.filters().customCollections());
    EXPECT_EQ(commands->addCustomFilter(ann, std::string("https://a.example/ad.png"), 0), starterRules)
        << "after the starter group's rules";
    EXPECT_EQ(
        ann.filters().customFilter(starterRules, 0)->at("filter"), platform::Value("https://a\\\\.example/ad\\\\.png"));

    // A guest's saved defaults come back with the rest of its stores.
    auto& guest = manager().guestUser();
    guest.filters().addFilterGroup("Saved");
    guest.settings().saveAsDefaults();
    guest.filters().removeFilterGroup(
        static_cast<int>(guest.filters().customCollections().size()) - 1, FilterCollectionKind::groups);
    guest.settings().restoreGuestDefaults();
    EXPECT_EQ(
        platform::find(*guest.filters().customCollections().back().dictionary(), "title")->stringValue(), "Saved");

    // The engine is one of the user's synced stores, and leaves with the others.
    auto* manager = dynamic_cast<iCloudManager*>(ann.icloudManager());
    ASSERT_TRUE(manager);
    auto stores = manager->syncStores();
    EXPECT_NE(std::ranges::find(stores, static_cast<iCloudSyncProtocol*>(&ann.filters())), stores.end());
    ann.logout(std::nullopt);
    settle();
    EXPECT_FALSE(ann.hasFilters());
}

} // namespace vu::test
