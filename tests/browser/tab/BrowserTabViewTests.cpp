#include "browser/tab/BrowserTabTestSupport.h"

#include "platform/web/UserContentController.h"
#include "users/Settings.h"

using namespace vu;
using vu::test::BrowserTabTest;

TEST_P(BrowserTabTest, ANewTabGetsAFreshIdAndARestoredTabKeepsItsOwn)
{
    auto fresh = makeTab();
    auto emptyId = makeTab({ .id = std::string() });
    auto restored = makeTab({ .id = std::string("5F1C0C0A-1111-4222-8333-444455556666") });

    EXPECT_EQ(fresh->id().size(), 36u);
    EXPECT_EQ(emptyId->id().size(), 36u);
    EXPECT_NE(fresh->id(), emptyId->id());
    EXPECT_EQ(restored->id(), "5F1C0C0A-1111-4222-8333-444455556666");
    ASSERT_NE(fresh->webView(), nullptr);
}

TEST_P(BrowserTabTest, TheSessionRecordOfAHiddenPublicTabHoldsOnlyIdURLAndTitle)
{
    auto tab = makeTab();
    auto record = tab->sessionDictionary();
    EXPECT_EQ(record.size(), 3u);
    EXPECT_EQ(record["url"].stringValue(), "about:blank?empty");
    EXPECT_EQ(record["title"].stringValue(), "");

    ASSERT_TRUE(loadAndWait(*tab, "/page", "Page"));
    auto container = std::make_shared<platform::View>(platform::Rect { 0, 0, 800, 600 });
    tab->setPinned(true);
    tab->activate(container.get());
    record = tab->sessionDictionary();
    EXPECT_EQ(record["url"].stringValue(), url("/page"));
    EXPECT_EQ(record["title"].stringValue(), "Page");
    EXPECT_TRUE(record["active"].boolValue());
    EXPECT_TRUE(record["pinned"].boolValue());
    EXPECT_EQ(platform::find(record, "private"), nullptr);
}

TEST_P(BrowserTabTest, SettingTheHandlersReportsThePresentStateAtOnce)
{
    auto tab = makeTab();
    ASSERT_TRUE(loadAndWait(*tab, "/page", "Page"));
    std::vector<std::string> calls;
    tab->setHandlers({
        .urlUpdated = [&](const auto& address) { calls.push_back("url " + (address ? address->path() : "-")); },
        .progressUpdated = [&](bool loading, double) { calls.push_back(loading ? "progress loading" : "progress idle"); },
        .serverTrustUpdated = [&](const auto& trust) { calls.push_back(trust ? "trust" : "no trust"); },
        .navigationUpdated = [&](bool back, bool) { calls.push_back(back ? "back" : "no back"); },
        .favIconUpdated = [&](const auto&) { calls.push_back("favicon"); },
        .feedsUpdated = [&](const auto& feeds) { calls.push_back(feeds ? "feeds" : "no feeds"); },
        .backgroundChanged = [&](const auto&) { calls.push_back("background"); },
        .pageLoadFinished = [&] { calls.push_back("loaded"); },
    });
    EXPECT_EQ(calls, (std::vector<std::string> { "progress idle", "url /page", "no trust", "no back", "favicon", "loaded",
                         "no feeds", "background" }));

    calls.clear();
    tab->deactivate();
    ASSERT_TRUE(loadAndWait(*tab, "/second", "Second"));
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(tab->crashTitle(), "Second");
}

TEST_P(BrowserTabTest, TearDownRemovesHandlersScriptsAndDelegatesOnce)
{
    auto tab = makeTab();
    auto& controller = *tab->webView()->configuration().userContentController();
    EXPECT_EQ(controller.scriptMessageHandlers().size(), 2u);
    tab->tearDown();
    EXPECT_TRUE(controller.scriptMessageHandlers().empty());
    EXPECT_TRUE(controller.userScripts().empty());
    EXPECT_EQ(tab->webView()->navigationDelegate(), nullptr);
    tab->tearDown();
    EXPECT_TRUE(tab->isTornDown());
}

INSTANTIATE_TEST_SUITE_P(Backends, BrowserTabTest, ::testing::ValuesIn(vu::test::tabBackends()),
    [](const auto& info) { return info.param.name; });
