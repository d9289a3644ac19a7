/*
 * Checks where a browser pane puts an address for a given URLDestionation, and what it asks the
 * user first when the destination calls for a question. The tests share one path: build a two-tab
 * pane showing /b in front of /c, tag an address with its destination, pass it to openURL, let the
 * pane settle, then compare tab paths and the active index. Destinations that leave the tabs alone
 * are observed through recorded service calls, opened addresses, presented screens or the
 * pasteboard.
 */
#include "browser/window/DispatchTestSupport.h"

#include "ui/shell/CommandScreenMakers.h"
#include "ui/menus/PopupMenuController.h"
#include "foundation/locale/LocalizedString.h"
#include "platform/ui/PopoverPresentationController.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Pasteboard.h"

namespace vu::test {

class BrowserWindowLinkOpeningTest : public BrowserWindowCommandsTest {
protected:
    // The same page on the loopback host by another name: another site.
    std::string elsewhere(const std::string& path) const
    {
        auto address = url(path);
        auto at = address.find("127.0.0.1");
        return at == std::string::npos ? address : address.replace(at, 9, "localhost");
    }

    WebURL to(const std::string& address, URLDestionation destination)
    {
        // The result of create is dereferenced unchecked, so the address has to parse.
        auto url = *WebURL::create(address);
        url.setDestination(destination);
        return url;
    }

    // Opens the address and lets every load finish.
    void open(BrowserViewController& pane, WebURL url, platform::View* source = nullptr,
        std::optional<bool> isPrivate = std::nullopt)
    {
        // A null source means there is no view to point at, and an empty isPrivate leaves the
        // choice of privacy to the pane.
        pane.openURL(std::move(url), source, std::nullopt, isPrivate);
        settle(pane);
    }
};

TEST_F(BrowserWindowLinkOpeningTest, EachDestinationSendsTheAddressWhereItBelongs)
{
    using enum URLDestionation;
    struct Case {
        URLDestionation destination;
        std::optional<bool> isPrivate;
        std::string expected;
    };
    // In the expected text * follows the active tab and ~ a private one. So "/b /c /d*~" is a
    // private third tab in front, while loading into the current tab with isPrivate true leaves
    // that tab unmarked. An empty text means nothing observable changed.
    const Case cases[] = {
        { standard, std::nullopt, "tabs: /b* /c -> /d* /c" },
        { currentTab, true, "tabs: /b* /c -> /d* /c" },
        { newTab, true, "tabs: /b* /c -> /b /c /d*~" },
        { backgroundTab, std::nullopt, "tabs: /b* /c -> /b* /c /d" },
        { download, std::nullopt, "services:  -> downloadURL {d} tab" },
        { defaultBrowser, std::nullopt, "opened:  -> {d}" },
        // Without a window of two panes there is no other pane to open in.
        { newTabInTwin, std::nullopt, "" },
        { backgroundTabInTwin, std::nullopt, "" },
        // These need a view to point at.
        { qrCode, std::nullopt, "" },
        { sharesheet, std::nullopt, "" },
        { editBookmark, std::nullopt, "" },
    };
    for (auto& test : cases) {
        SCOPED_TRACE(static_cast<int>(test.destination));
        auto pane = twoTabPane();
        // The recorders belong to the fixture and outlive one pass of the loop, so they are
        // emptied before the snapshot that the case is measured against.
        m_services.calls.clear();
        m_opener.opened.clear();
        auto before = snapshot(*pane);
        open(*pane, to(url("/d"), test.destination), nullptr, test.isPrivate);
        auto after = snapshot(*pane);
        // Loading state is copied over so that it cannot show up as a difference; only the effect
        // of the destination is compared.
        after["loading"] = before["loading"];
        // The server's address is known only at run time, so {d} in the expected text is filled in
        // here. Texts without {d} pass through as they are.
        EXPECT_EQ(difference(before, after), fmt::format(fmt::runtime(test.expected), fmt::arg("d", url("/d"))));
    }
}

TEST_F(BrowserWindowLinkOpeningTest, APinnedTabKeepsItsSiteAndOpensOtherSitesBesideIt)
{
    auto pane = twoTabPane();
    pane->setTabPinned(*pane->activeTab(), true);

    open(*pane, to(url("/d"), URLDestionation::standard));
    EXPECT_EQ(paths(*pane), (std::vector<std::string> { "/d", "/c" })) << "same site: the pinned tab loads it";

    open(*pane, to(elsewhere("/e"), URLDestionation::standard));
    ASSERT_EQ(pane->tabs().size(), 3u) << "another site opens in a new tab";
    EXPECT_EQ(pane->activeTabIndex(), 2);
    EXPECT_EQ(paths(*pane)[0], "/d");

    settings().setBool(true, "openTabInBackground");
    // The previous open left the new tab at index 2 in front, so the pinned tab has to be shown
    // again before it can be the one asked to navigate.
    pane->activateTab(0);
    // Even an explicit currentTab does not take a pinned tab to another site: the count goes from
    // 3 to 4.
    open(*pane, to(elsewhere("/a"), URLDestionation::currentTab));
    ASSERT_EQ(pane->tabs().size(), 4u);
    EXPECT_EQ(pane->activeTabIndex(), 0) << "the background setting keeps the pinned tab in front";
}

TEST_F(BrowserWindowLinkOpeningTest, ActivatingATabByIdFallsBackToTheFirstTab)
{
    auto pane = twoTabPane();
    // Opened in the background, so index 0 stays active and the move to 2 below proves the lookup
    // by id.
    pane->newTab(webURL("/d"), { .background = true });
    auto third = pane->tabs()[2]->id();
    open(*pane, to("tab:" + third, URLDestionation::activateTab));
    EXPECT_EQ(pane->activeTabIndex(), 2);
    // Tab 2 is active at this point, so ending at 0 shows a real fallback and not merely that
    // nothing happened.
    open(*pane, to("tab:unknown", URLDestionation::activateTab));
    EXPECT_EQ(pane->activeTabIndex(), 0);
}

TEST_F(BrowserWindowLinkOpeningTest, AskingTheUserOpensWhereTheAnswerSaysAndCancelOpensNothing)
{
    struct Case {
        // Index of the alert's action: 0 current tab, 1 new tab, 2 background tab. Empty stands
        // for Cancel, which is action 3.
        std::optional<int> answer;
        std::vector<std::string> expected;
        int active;
    };
    const Case cases[] = {
        { 0, { "/d", "/c" }, 0 },
        { 1, { "/b", "/c", "/d" }, 2 },
        { 2, { "/b", "/c", "/d" }, 0 },
        { std::nullopt, { "/b", "/c" }, 0 },
    };
    for (auto& test : cases) {
        auto pane = twoTabPane();
        // Called directly instead of through open, because the alert must be answered before there
        // is a load to wait for.
        pane->openURL(to(url("/d"), URLDestionation::askUser), nullptr, std::nullopt, std::nullopt);
        auto* alert = dynamic_cast<platform::AlertController*>(pane->presentedViewController());
        ASSERT_NE(alert, nullptr);
        ASSERT_EQ(alert->actions().size(), 4u) << "three places and Cancel";
        alert->tapAction(*alert->actions()[test.answer.value_or(3)]);
        settle(*pane);
        EXPECT_EQ(paths(*pane), test.expected);
        EXPECT_EQ(pane->activeTabIndex(), test.active);
    }
}

TEST_F(BrowserWindowLinkOpeningTest, AfterATouchInThePageTheQuestionPointsAtTheTouchedPlace)
{
    for (int answer : { 0, 1, 2 }) {
        SCOPED_TRACE(answer);
        auto pane = twoTabPane();
        auto* tab = pane->activeTab();
        // The touch point makes the difference from the alert case: with it the question comes as
        // a popover menu anchored at that place in the tab.
        tab->setTouchPoint(platform::Point { 40, 60 });
        auto link = to(url("/d"), URLDestionation::askUser);
        // The leading slashes do not appear in the menu's title, which is checked below.
        link.setTitle("//Shown title");
        pane->openURL(link, nullptr, std::nullopt, std::nullopt);

        // A titled menu comes in a navigation controller.
        auto* navigation = dynamic_cast<platform::NavigationController*>(pane->presentedViewController());
        ASSERT_NE(navigation, nullptr);
        auto* menu = dynamic_cast<PopupMenuController*>(navigation->topViewController());
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(menu->title(), localizedString("OpenLink") + "\nShown title");
        std::vector<std::string> titles;
        for (auto& item : menu->items())
            titles.push_back(item.title.value_or("-"));
        EXPECT_EQ(titles, (std::vector<std::string> { localizedString("CurrentTab"), localizedString("NewTab"),
                              localizedString("BackgroundTab") }));
        EXPECT_EQ(menu->selection(), PopupMenuController::Selection { -1 }) << "no entry is marked";
        auto* popover = navigation->popoverPresentationController();
        ASSERT_NE(popover, nullptr);
        EXPECT_EQ(popover->sourceView(), tab);
        EXPECT_EQ(popover->sourceRect().origin, (platform::Point { 40, 60 }));

        // Menu rows have the same order as the titles checked above, so the answer doubles as the
        // row number.
        menu->tableView().userTapRow({ 0, answer });
        settle(*pane);
        const std::vector<std::string> expected[] = { { "/d", "/c" }, { "/b", "/c", "/d" }, { "/b", "/c", "/d" } };
        EXPECT_EQ(paths(*pane), expected[answer]);
        // Only the new tab, answer 1, comes to the front at index 2; the other two answers leave
        // index 0 active.
        EXPECT_EQ(pane->activeTabIndex(), answer == 1 ? 2 : 0);
    }
}

TEST_F(BrowserWindowLinkOpeningTest, ShareOffersTheLinkInTheShareMenu)
{
    auto pane = twoTabPane();
    auto source = std::make_shared<platform::View>();
    pane->view().addSubview(source);

    open(*pane, to(url("/d"), URLDestionation::sharesheet), source.get());
    auto* sheet = dynamic_cast<PopupMenuController*>(pane->presentedViewController());
    ASSERT_NE(sheet, nullptr);
    // The row is found by its title, so the test does not depend on where Copy stands in the menu.
    std::optional<int> copy;
    for (int row = 0; row < static_cast<int>(sheet->items().size()); ++row) {
        if (sheet->items()[row].title == localizedString("Copy"))
            copy = row;
    }
    ASSERT_TRUE(copy);
    sheet->tableView().userTapRow({ 0, *copy });
    settle(*pane);
    EXPECT_EQ(platform::Pasteboard::general().strings(), std::vector<std::string> { url("/d") });
}

TEST_F(BrowserWindowLinkOpeningTest, TheQRCodeAndTheBookmarkEditorPointAtTheSourceView)
{
    auto& makers = commandScreenMakers();
    std::vector<std::string> codes;
    // Replaces the real QR screen with an empty controller and keeps the text it was asked to
    // encode.
    makers.qrCode = [&](User&, std::string text, CommandScreenMakers::SaveImageHandler) {
        codes.push_back(text);
        return std::make_shared<platform::ViewController>();
    };
    auto pane = twoTabPane();
    auto source = std::make_shared<platform::View>();
    pane->view().addSubview(source);

    open(*pane, to(url("/d"), URLDestionation::qrCode), source.get());
    EXPECT_EQ(codes, std::vector<std::string> { url("/d") });
    EXPECT_NE(pane->presentedViewController(), nullptr);
    // Takes the QR screen down before the bookmark editor is asked for on the same pane.
    pane->presentedViewController()->dismiss(false);

    auto edit = to(url("/d"), URLDestionation::editBookmark);
    edit.setTitle("known");
    open(*pane, edit, source.get());
    // The same link without a source view must add no second call to the record.
    open(*pane, edit);
    EXPECT_EQ(m_services.calls, std::vector<std::string> { "editBookmark known" }) << "not without a source view";
    // The maker captures the local codes by reference, so it must not stay installed after this
    // test returns.
    makers.qrCode = nullptr;
}

} // namespace vu::test
