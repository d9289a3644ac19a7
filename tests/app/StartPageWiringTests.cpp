// The start page as the app wires it at start: the tab serves it through its schemes, and a page
// added from outside is a tile that the watch, the widgets and the address entry see.

#include "AppWiringTest.h"

#include "models/addressbar/entry/AddressEntryServices.h"
#include "app/PageStores.h"
#include "app/WidgetManager.h"
#include "browser/tab/BrowserTabView.h"
#include "ui/shell/TabServices.h"
#include "platform/foundation/URL.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/URLRequest.h"
#include "platform/web/WebView.h"
#include "platform/web/WebViewConfiguration.h"
#include "models/startpage/Quickstarter.h"
#include "platform/services/UserNotificationCenter.h"
#include "platform/ui/AlertController.h"
#include "support/RunUntil.h"
#include "support/ui/ScreenDriver.h"

#include <chrono>
#include "users/Settings.h"

namespace vu::test {

namespace {

    // The tests act through the app's shared services or a new tab and then look at the user's own
    // start page, its copy for the widgets, or the notices posted. An added page becomes a tile at
    // once, while the widgets' copy is read only after the test clock has moved on. Suggestions
    // arrive through a callback, so they are settled before they are read. Notices are caught by a
    // recorder that is the current notification centre for as long as it lives.
    class RecordingNotifications final : public platform::UserNotificationCenter {
    public:
        RecordingNotifications() { platform::UserNotificationCenter::setCurrent(this); }
        // Leaves no centre in place instead of the one before, so two recorders must not overlap.
        ~RecordingNotifications() override { platform::UserNotificationCenter::setCurrent(nullptr); }
        // Keeps the identifiers in the order they were posted. The removals below do nothing, so
        // the list only grows and its size counts every notice added.
        void add(platform::NotificationRequest request) override { identifiers.push_back(request.identifier); }
        void removeDeliveredNotifications(const std::vector<std::string>&) override { }
        void removePendingNotificationRequests(const std::vector<std::string>&) override { }
        void setBadgeCount(std::int64_t) override { }
        std::vector<std::string> identifiers;
    };

    class StartPageWiringTest : public AppWiringTest {
    protected:
        // The callback writes to a local by reference, so the answers have to arrive during
        // settle, before the function returns. Each answer clears the one before it, which leaves
        // the last one if several come.
        std::vector<std::string> suggestions(ItemsCollection& collection, std::string term)
        {
            std::vector<std::string> urls;
            collection.startSuggestions(term, 5, true, true, [&](ItemsCollection::Suggestions found) {
                urls.clear();
                for (const auto& record : found)
                    urls.emplace_back(record.at("url").stringValue());
            });
            settle();
            return urls;
        }
    };

} // namespace

TEST_F(StartPageWiringTest, EachSeamReachesTheUsersStartPage)
{
    auto& ann = addCustomUser();
    // The first two checks compare addresses, so both services have to hand out the user's own
    // object. The next two compare what the page stores answer with what the start page itself
    // gives.
    EXPECT_EQ(UserServices::current().collection(ann, UserStore::quickstarter), &ann.quickstarter());
    EXPECT_EQ(AddressEntryServices::current()->quickstarter(ann), &ann.quickstarter());
    EXPECT_EQ(PageStores::current()->quickstarterFolder(ann), ann.quickstarter().quickstarterFolder());
    EXPECT_EQ(PageStores::current()->quickstarterWatchItems(ann), ann.quickstarter().watchItems());
    // Without this, the comparison above would also pass with two empty lists.
    EXPECT_FALSE(ann.quickstarter().watchItems().empty()) << "the factory start page";
}

TEST_F(StartPageWiringTest, APageAddedFromOutsideIsATileTheWidgetsAndTheSuggestionsSee)
{
    auto& ann = addCustomUser();
    // Both settings are on before a page is added, so the save that follows already finds the
    // widgets enabled.
    for (auto key : { "userHasWidgetsOption", "quickstarterInWidgets" })
        ann.settings().setValue(platform::Value(true), key);
    PageStores::current()->addQuickstarterPage(ann, *platform::URL::create("https://outside.example/page"), "Outside");
    // The same page with another scheme and a www prefix. It has to count as a duplicate: the tile
    // keeps the title "Outside", and the suggestions below list one address, not two.
    PageStores::current()->addQuickstarterPage(ann, *platform::URL::create("http://www.outside.example/page"), "Again");

    auto& start = ann.quickstarter();
    auto found = start.findTile("https://outside.example/page");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->groupIndex, start.defaultIndex());
    EXPECT_EQ(recordText(found->tile, "title"), "Outside");

    // The save refreshes the widgets' copy of the tiles.
    for (auto seconds : { 2.1, 1.1 }) {
        // Settling after each step lets work that falls due at 2.1 seconds start a further delay,
        // which the next 1.1 seconds then cover. A single jump would not reach a delay that starts
        // only after it.
        m_clock.advance(std::chrono::duration<double>(seconds));
        settle();
    }
    // The widgets' copy is in the defaults suite of the app group, apart from the user's settings.
    auto written = platform::UserDefaults::suite(platform::Bundle::appGroupIdentifier())->objectForKey("widget_quickstarter");
    ASSERT_TRUE(written.array());
    // The tile is searched for because the factory tiles may be in the list as well.
    bool listed = false;
    for (const auto& element : *written.array())
        listed = listed || element["url"].stringValue() == "https://outside.example/page";
    EXPECT_TRUE(listed);
    EXPECT_EQ(suggestions(*AddressEntryServices::current()->quickstarter(ann), "outside"),
        std::vector<std::string> { "https://outside.example/page" });
}

TEST_F(StartPageWiringTest, ANewTabLoadsTheStartPageThroughItsOwnSchemes)
{
    auto& ann = addCustomUser();
    auto tab = BrowserTabView::create(&ann, {}, {});
    auto& configuration = tab->webView()->configuration();
    // Each scheme needs both a handler and the mark as local; the two are asked for separately, so
    // one without the other fails.
    for (auto scheme : { "quickstarter", "quickstartericon", "quickstarterimage" }) {
        EXPECT_TRUE(configuration.urlSchemeHandler(scheme)) << scheme;
        EXPECT_TRUE(configuration.isLocalURLScheme(scheme)) << scheme;
    }
    tab->webView()->loadRequest(platform::URLRequest(*platform::URL::create("quickstarter:")));
    // The title is awaited too, because a view that is not loading may simply not have begun.
    ASSERT_TRUE(runUntil([&] { return !tab->webView()->isLoading() && tab->webView()->title() == "Quickstarter"; }));
}

TEST_F(StartPageWiringTest, TheTabsCommandAddsItsPageAskingForTheGroupOnlyWhenThereAreSeveral)
{
    // Declared first, so it is in place before the command posts its notice and is destroyed after
    // the tab and the presenter.
    RecordingNotifications notifications;
    auto& ann = addCustomUser();
    auto& start = ann.quickstarter();
    // Replaces the factory content with a single empty group, the case in which no question is
    // asked.
    start.setItems({ platform::Value(platform::Dictionary { { "gid", platform::Value("unsorted") }, { "childs", platform::Value(platform::Array {}) } }) });
    auto presenter = std::make_shared<platform::ViewController>();
    ScreenDriver driver(presenter);
    auto tab = BrowserTabView::create(&ann, {}, {});
    // Waits for the title, since that is what the new tile takes its name from. A failed ASSERT in
    // here leaves only the lambda, and the test itself goes on.
    auto load = [&](std::string address, std::string title) {
        tab->loadHTMLString("<title>" + title + "</title>", platform::URL::create(address));
        ASSERT_TRUE(runUntil([&] { return !tab->webView()->isLoading() && tab->title() == title; }));
    };

    load("https://one.example/", "One");
    TabServices::current().addToQuickstarter(*tab, *presenter);
    ASSERT_TRUE(start.findTile("https://one.example/"));
    EXPECT_EQ(recordText(start.findTile("https://one.example/")->tile, "title"), "One");
    ASSERT_EQ(notifications.identifiers.size(), 1u) << "one group: no question, a notice";
    // Only the start is compared, as the identifier may carry more after it.
    EXPECT_TRUE(notifications.identifiers[0].starts_with(platform::Bundle::reverseDomainPrefix() + ".addquickstarter"));

    // The groups are now "unsorted" at index 0 and "Second" at index 1, which is the index
    // expected after the choice.
    start.addGroup("Second", std::nullopt);
    load("https://two.example/", "Two");
    TabServices::current().addToQuickstarter(*tab, *presenter);
    ASSERT_TRUE(driver.alert()) << "two groups: the user picks one";
    driver.chooseAlertAction("Second");
    EXPECT_EQ(start.findTile("https://two.example/")->groupIndex, 1);

    TabServices::current().addToQuickstarter(*tab, *presenter);
    EXPECT_FALSE(driver.alert()) << "a page already on the start page is not asked for again";
}

} // namespace vu::test
