#include "browser/window/BrowserWindowTestSupport.h"

#include "screens/addressbar/SuggestionsTextField.h"

#include "screens/commands/toolbar/ToolbarButton.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/runloop/RunLoop.h"
#include "platform/security/Trust.h"
#include "platform/ui/Button.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Control.h"
#include "platform/ui/Font.h"
#include "platform/ui/ProgressView.h"
#include "platform/ui/Window.h"
#include "support/RunUntil.h"
#include "screens/tabs/TabButton.h"
#include "screens/tabs/TabsToolbar.h"
#include "ui/controls/BrowserToolbar.h"
#include "ui/controls/TextField.h"
#include "users/commandlists/CommandLists.h"

#include <algorithm>

namespace vu::test {

namespace {

using T = ToolbarItemType;

} // namespace

class BrowserWindowLayoutTest : public BrowserWindowTest {
protected:
    // A pane shown in a window of its own, laid out.
    std::shared_ptr<BrowserViewController> shownPane(User* owner, bool fullscreen = false,
        platform::UserInterfaceIdiom idiom = platform::UserInterfaceIdiom::Pad, double width = 1000)
    {
        auto window = std::make_shared<platform::Window>(platform::Rect { 0, 0, width, 700 });
        window->setUserInterfaceIdiom(idiom);
        auto pane = BrowserViewController::make({ "pane-" + std::to_string(++m_count), "session-1", owner, fullscreen, 1 });
        window->setRootViewController(pane);
        window->makeKeyAndVisible();
        platform::RunLoop::main().runUntilIdle();
        window->layoutIfNeeded();
        m_windows.push_back(window);
        m_panes.push_back(pane);
        return pane;
    }

    void storeLists(std::vector<T> top, std::vector<T> bottom, bool strip, int arrangement)
    {
        CommandLists lists(settings());
        lists.storeToolbarItemsForLayout(top, "topToolbarItems", true);
        lists.storeToolbarItemsForLayout(bottom, "bottomToolbarItems", true);
        settings().setValue(platform::Value(strip), "hasTabsToolbarLarge");
        settings().setValue(platform::Value(std::int64_t { arrangement }), "browserLayoutLarge");
    }

    // The pane's rows from top to bottom by where the layout put them.
    static std::vector<std::string> rows(BrowserViewController& pane)
    {
        std::vector<std::pair<double, std::string>> found;
        auto add = [&](platform::View* view, std::string name) {
            if (view)
                found.emplace_back(view->frame().origin.y, std::move(name));
        };
        add(pane.topToolbar(), "top");
        add(pane.bottomToolbar(), "bottom");
        add(pane.tabsBar(), "strip");
        add(pane.tabContainer(), "tabs");
        std::ranges::stable_sort(found, {}, &std::pair<double, std::string>::first);
        std::vector<std::string> names;
        for (auto& [y, name] : found)
            names.push_back(name);
        return names;
    }

    static bool isEnabled(ToolbarElement* button)
    {
        auto* control = dynamic_cast<platform::Control*>(button->viewWithTag(ToolbarButton::tagOf(button->type())));
        return control && control->isEnabled();
    }

    int m_count { 0 };
    std::vector<std::shared_ptr<platform::Window>> m_windows;
};

TEST_F(BrowserWindowLayoutTest, TheArrangementsStackTheBarsAroundThePage)
{
    struct Case {
        int arrangement;
        std::vector<T> top;
        std::vector<T> bottom;
        bool strip;
        std::vector<std::string> rows;
    };
    std::vector<Case> cases {
        { 0, { T::back, T::addressField }, { T::settings }, true, { "top", "bottom", "strip", "tabs" } },
        { 1, { T::back, T::addressField }, { T::settings }, true, { "top", "strip", "tabs", "bottom" } },
        { 1, {}, { T::settings }, true, { "tabs", "strip", "bottom" } },
        { 2, { T::back, T::addressField }, { T::settings }, false, { "tabs", "top", "bottom" } },
    };
    for (auto& test : cases) {
        SCOPED_TRACE(test.arrangement);
        storeLists(test.top, test.bottom, test.strip, test.arrangement);
        auto pane = shownPane(&user());
        EXPECT_EQ(rows(*pane), test.rows);
        EXPECT_EQ(pane->topToolbar() != nullptr, !test.top.empty());
        ASSERT_NE(pane->statusbarView(), nullptr);
        EXPECT_EQ(pane->statusbarView()->frame().size.height, 0);
    }

    // Nothing but the page: the page is both ends of the stack.
    storeLists({}, {}, false, 0);
    auto pane = shownPane(&user());
    EXPECT_EQ(rows(*pane), (std::vector<std::string> { "tabs" }));
    EXPECT_EQ(pane->topToolbarView(), pane->tabContainer());
    EXPECT_EQ(pane->bottomToolbarView(), pane->tabContainer());
    // It fills the pane between its margins.
    EXPECT_GT(pane->tabContainer()->frame().size.height, 600);
}

TEST_F(BrowserWindowLayoutTest, WithoutAUserThePaneShowsTheDefaultBarsAndNoTabs)
{
    auto pane = shownPane(nullptr);
    EXPECT_TRUE(pane->tabs().empty());
    ASSERT_NE(pane->topToolbar(), nullptr);
    ASSERT_NE(pane->bottomToolbar(), nullptr);
    ASSERT_NE(pane->tabsBar(), nullptr);
    std::vector<T> top;
    for (auto& button : pane->topToolbar()->buttons())
        top.push_back(button->type());
    EXPECT_EQ(top, BrowserViewController::defaultTopToolbarItems(true));
    // On a tablet all three sit at the top.
    auto shown = rows(*pane);
    std::erase(shown, "tabs");
    EXPECT_EQ(shown, (std::vector<std::string> { "top", "bottom", "strip" }));
    EXPECT_EQ(pane->topToolbar()->frame().origin.y, 0);
}

TEST_F(BrowserWindowLayoutTest, FullscreenListsSetTheFullscreenIconsSettingTheyOffer)
{
    CommandLists lists(settings());
    lists.storeItems({ T::showFullscreenIcons }, "topFullscreenToolbarItems", "");
    lists.storeItems({ T::settings }, "bottomFullscreenToolbarItems", "");
    settings().setShowFullscreenIcons(false);
    shownPane(&user(), true);
    EXPECT_TRUE(settings().showFullscreenIcons());

    lists.storeItems({ T::showFullscreenIcons, T::hideFullscreenIcons }, "topFullscreenToolbarItems", "");
    settings().setShowFullscreenIcons(false);
    shownPane(&user(), true);
    EXPECT_FALSE(settings().showFullscreenIcons());
}

namespace {

bool isSpaceItem(ToolbarItemType type)
{
    return type == ToolbarItemType::flexibleSpace || type == ToolbarItemType::fixedSpace;
}

} // namespace

// In fullscreen the bars stand as the fullscreen arrangement of the window's size says, not as
// the normal arrangement or the other size's.
TEST_F(BrowserWindowLayoutTest, FullscreenStacksTheBarsByTheFullscreenArrangementOfTheWindowsSize)
{
    CommandLists lists(settings());
    lists.storeItems({ T::back }, "topFullscreenToolbarItems", "");
    lists.storeItems({ T::settings }, "bottomFullscreenToolbarItems", "");
    using I = platform::UserInterfaceIdiom;
    struct Case {
        I idiom;
        int fullscreenLarge, fullscreenSmall, normal;
        std::vector<std::string> rows;
    };
    for (auto& test : std::vector<Case> {
             { I::Pad, 2, 0, 0, { "tabs", "top", "bottom" } },
             { I::Pad, 0, 2, 2, { "top", "tabs", "bottom" } },
             { I::Phone, 0, 2, 0, { "tabs", "top", "bottom" } },
             { I::Phone, 2, 0, 2, { "top", "tabs", "bottom" } },
         }) {
        SCOPED_TRACE(::testing::Message() << (test.idiom == I::Pad ? "large " : "small ") << test.fullscreenLarge << test.fullscreenSmall);
        settings().setValue(platform::Value(std::int64_t { test.fullscreenLarge }), "fullscreenLayoutLarge");
        settings().setValue(platform::Value(std::int64_t { test.fullscreenSmall }), "fullscreenLayoutSmall");
        settings().setValue(platform::Value(std::int64_t { test.normal }), "browserLayoutLarge");
        settings().setValue(platform::Value(std::int64_t { test.normal }), "browserLayoutSmall");
        auto pane = shownPane(&user(), true, test.idiom);
        EXPECT_EQ(rows(*pane), test.rows);
        pane->tearDown();
    }
}

// A tab closed with the × of its button in the strip is among the closed tabs: the person can
// bring it back.
TEST_F(BrowserWindowLayoutTest, ATabClosedWithTheCrossOfItsStripButtonCanBeReopened)
{
    storeLists({ T::addressField }, { T::settings }, true, 0);
    auto pane = shownPane(&user());
    auto tab = pane->newTab(webURL("/b"), { .background = false });
    ASSERT_TRUE(runUntil([&] { return tab->title() == "B" && !tab->isLoading(); }));
    auto buttons = pane->tabsBar()->buttons();
    ASSERT_EQ(buttons.size(), 2u);
    ASSERT_NE(buttons[1]->closeButton(), nullptr);
    buttons[1]->closeButton()->tap();
    EXPECT_EQ(paths(*pane), (std::vector<std::string> { "/a" }));

    pane->performAction(T::reopenLastClosedTab);
    EXPECT_EQ(paths(*pane), (std::vector<std::string> { "/a", "/b" }));
}

TEST_F(BrowserWindowLayoutTest, FullscreenListsWithoutTheIconCommandsShowTheirIcons)
{
    // Nothing in such lists could bring hidden icons back.
    settings().setShowFullscreenIcons(true);
    auto pane = shownPane(&user(), true);
    ASSERT_NE(pane->bottomToolbar(), nullptr);
    for (auto* bar : { pane->topToolbar(), pane->bottomToolbar() }) {
        for (auto& button : bar->buttons())
            EXPECT_FALSE(button->isHidden() && !isSpaceItem(button->type())) << button->type().rawValue();
    }
    EXPECT_TRUE(settings().showFullscreenIcons());

    CommandLists lists(settings());
    lists.storeItems({ T::back, T::showFullscreenIcons, T::hideFullscreenIcons }, "topFullscreenToolbarItems", "");
    pane = shownPane(&user(), true);
    EXPECT_TRUE(pane->topToolbar()->buttons().front()->isHidden()) << "the icon commands hide them";
}

namespace {

// Where the active tab lays its page out, in the pane's coordinates.
platform::Rect pageInPane(BrowserViewController& pane)
{
    auto* webView = pane.activeTab()->webView();
    auto& page = webView->scrollView();
    return webView->convertRect(page.frame(), &pane.view());
}

// The shown buttons of the pane's bars that the page lies under.
std::vector<platform::Rect> buttonsOverPage(BrowserViewController& pane)
{
    std::vector<platform::Rect> covering;
    auto page = pageInPane(pane);
    for (auto* bar : { pane.topToolbar(), pane.bottomToolbar() }) {
        for (auto& button : bar ? bar->buttons() : std::vector<std::shared_ptr<ToolbarElement>> {}) {
            auto place = button->convertRect(button->bounds(), &pane.view());
            if (button->superview() && !button->isHidden() && place.intersects(page))
                covering.push_back(place);
        }
    }
    return covering;
}

} // namespace

// In fullscreen the tab container fills the pane and the bars lie over it: the active tab's page
// is laid out in the room the bars leave, at whichever edges the fullscreen arrangement puts
// them. Outside fullscreen the bars stand beside the pages and the page has the whole tab.
TEST_F(BrowserWindowLayoutTest, ThePageIsLaidOutClearOfTheFullscreenBarsOverIt)
{
    CommandLists lists(settings());
    lists.storeItems(
        { T::back, T::forward, T::flexibleSpace, T::hideFullscreenIcons }, "topFullscreenToolbarItems", "");
    lists.storeItems({ T::bookmarks, T::fullscreen }, "bottomFullscreenToolbarItems", "");
    struct Case {
        int arrangement;
        bool coversTop;
        bool coversBottom;
    };
    for (auto test : { Case { 0, true, false }, Case { 1, true, true }, Case { 2, false, true } }) {
        SCOPED_TRACE(test.arrangement);
        settings().setValue(platform::Value(std::int64_t { test.arrangement }), "fullscreenLayoutLarge");
        auto pane = shownPane(&user(), true);
        auto page = pageInPane(*pane);
        auto pages = pane->tabContainer()->frame();
        EXPECT_TRUE(buttonsOverPage(*pane).empty());
        EXPECT_EQ(page.minY() > pages.minY(), test.coversTop);
        EXPECT_EQ(page.maxY() < pages.maxY(), test.coversBottom);
        EXPECT_EQ(page.width(), pages.width());
        pane->tearDown();
    }

    settings().setValue(platform::Value(std::int64_t { 1 }), "fullscreenLayoutLarge");
    auto pane = shownPane(&user(), true);
    auto pages = pane->tabContainer()->frame();
    auto covered = pageInPane(*pane);
    // With the icons hidden the page has the whole pane; shown again they take their room back.
    pane->performAction(T::hideFullscreenIcons);
    EXPECT_EQ(pageInPane(*pane), pages);
    pane->performAction(T::showFullscreenIcons);
    EXPECT_EQ(pageInPane(*pane), covered);

    // A tab that becomes active is laid out clear of the bars too, a new one and one shown again.
    auto tab = pane->newTab(webURL("/b"), { .background = false });
    ASSERT_TRUE(runUntil([&] { return tab->title() == "B" && !tab->isLoading(); }));
    m_windows.back()->layoutIfNeeded();
    EXPECT_EQ(pageInPane(*pane), covered);
    pane->activateTab(0);
    EXPECT_EQ(pageInPane(*pane), covered);

    // Bars that slide out of the pane leave the page their room.
    auto* top = pane->topToolbar();
    auto* bottom = pane->bottomToolbar();
    pane->setToolbarsOffset(1, top->frame().height(), bottom->frame().height(), true);
    EXPECT_EQ(pageInPane(*pane), pages);
    pane->setToolbarsOffset(0, top->frame().height(), bottom->frame().height(), true);
    EXPECT_EQ(pageInPane(*pane).minY(), top->frame().maxY());
    EXPECT_EQ(pageInPane(*pane).maxY(), bottom->frame().minY());

    // Leaving fullscreen stacks the bars beside the pages.
    pane->performAction(T::normalMode);
    pane->view().layoutIfNeeded();
    EXPECT_EQ(pageInPane(*pane), pane->tabContainer()->frame());
    EXPECT_TRUE(buttonsOverPage(*pane).empty());
}

TEST_F(BrowserWindowLayoutTest, StatusBarHomeIndicatorAndScreenEdgesFollowTheUserAndDevice)
{
    struct Case {
        UserType kind;
        bool fullscreen;
        bool statusBarIsHidden;
        platform::UserInterfaceIdiom idiom;
        bool hidesStatusBar;
        bool hidesHomeIndicator;
    };
    using I = platform::UserInterfaceIdiom;
    for (auto& test : std::vector<Case> {
             { UserType::custom, true, true, I::Pad, true, true },
             { UserType::custom, true, true, I::Phone, false, false },
             { UserType::custom, false, true, I::Pad, false, false },
             { UserType::custom, true, false, I::Pad, false, false },
             { UserType::kiosk, false, false, I::Phone, false, true },
         }) {
        SCOPED_TRACE(static_cast<int>(test.kind) * 100 + test.fullscreen * 10 + test.statusBarIsHidden);
        User owner(User::makeIdentifier(), true, test.kind, "Kim");
        owner.settings().setValue(platform::Value(test.statusBarIsHidden), "statusBarIsHidden");
        auto pane = shownPane(&owner, test.fullscreen, test.idiom);
        EXPECT_EQ(pane->prefersStatusBarHidden(), test.hidesStatusBar);
        EXPECT_EQ(pane->prefersHomeIndicatorAutoHidden(), test.hidesHomeIndicator);
        EXPECT_EQ(pane->preferredScreenEdgesDeferringSystemGestures(), test.hidesHomeIndicator ? 13 : 0);
        pane->tearDown();
    }
}

TEST_F(BrowserWindowLayoutTest, TheBarsFollowTheActiveTab)
{
    storeLists({ T::back, T::forward, T::addressField, T::tabs }, { T::downloads, T::twinBrowser }, true, 0);
    auto pane = shownPane(&user());
    auto* back = pane->toolbarButtons(T::back).front();
    auto* tabsButton = pane->toolbarButtons(T::tabs).front();
    auto* address = pane->toolbarButtons(T::addressField).front();

    auto tab = pane->newTab(webURL("/b"), { .background = false });
    ASSERT_TRUE(runUntil([&] { return tab->title() == "B" && !tab->isLoading(); }));
    pane->newTab(webURL("/c"), { .background = false });
    ASSERT_TRUE(runUntil([&] { return pane->activeTab()->title() == "C" && !pane->activeTab()->isLoading(); }));
    tab->load(webURL("/d"));
    ASSERT_TRUE(runUntil([&] { return tab->title() == "D" && !tab->isLoading(); }));

    // The tab count, the strip and the address follow; a background tab's load does not reach the bars.
    EXPECT_EQ(std::get<int>(tabsButton->value()), 3);
    EXPECT_EQ(pane->tabsBar()->buttons().size(), 3u);
    EXPECT_EQ(std::get<platform::URL>(address->value()).absoluteString(), url("/c"));
    EXPECT_FALSE(isEnabled(back));
    // A plain http page carries no secure mark; a secure one does.
    auto* field = dynamic_cast<ToolbarButton*>(address);
    ASSERT_NE(field, nullptr);
    EXPECT_FALSE(field->isSecure());
    auto& reportTrust = pane->activeTab()->handlers().serverTrustUpdated;
    ASSERT_TRUE(reportTrust);
    reportTrust(platform::Trust::create({}, "127.0.0.1"));
    EXPECT_TRUE(field->isSecure());
    reportTrust(nullptr);
    EXPECT_FALSE(field->isSecure());

    // Switching shows the other tab's state at once.
    pane->activateTab(1);
    EXPECT_EQ(std::get<platform::URL>(address->value()).absoluteString(), url("/d"));
    EXPECT_TRUE(isEnabled(back));
    EXPECT_EQ(std::get<int>(pane->toolbarButtons(T::twinBrowser).front()->value()), 0);

    // Download progress of another user changes nothing; an integer of this user's does.
    auto* downloads = pane->toolbarButtons(T::downloads).front();
    User other(User::makeIdentifier(), true, UserType::custom, "Bo");
    platform::Dictionary info;
    info["progress"] = platform::Value(std::int64_t { 42 });
    platform::NotificationCenter::defaultCenter().post("downloadProgressUpdate", &other, info);
    EXPECT_FALSE(std::holds_alternative<int>(downloads->value()));
    // A notice about something that is no user is no user's either, and is never read as one.
    const std::int64_t notAUser = 7;
    platform::NotificationCenter::defaultCenter().post("downloadProgressUpdate", &notAUser, info);
    platform::NotificationCenter::defaultCenter().post("downloadProgressUpdate", std::string("not-a-user"), info);
    EXPECT_FALSE(std::holds_alternative<int>(downloads->value()));
    platform::NotificationCenter::defaultCenter().post("downloadProgressUpdate", user().id(), info);
    EXPECT_EQ(std::get<int>(downloads->value()), 42);
    info["progress"] = platform::Value(std::int64_t { 43 });
    platform::NotificationCenter::defaultCenter().post("downloadProgressUpdate", &user(), info);
    EXPECT_EQ(std::get<int>(downloads->value()), 43);
}

TEST_F(BrowserWindowLayoutTest, WithoutAnAddressFieldThePaneShowsItsOwnProgressBar)
{
    storeLists({ T::back }, { T::settings }, false, 0);
    auto pane = shownPane(&user());
    pane->updateProgress(true, 0.4);
    ASSERT_NE(pane->progressView(), nullptr);
    EXPECT_FLOAT_EQ(pane->progressView()->progress(), 0.4f);
    pane->updateProgress(false, 1);
    EXPECT_EQ(pane->progressView(), nullptr);

    storeLists({ T::back, T::addressField }, { T::settings }, false, 0);
    auto withField = shownPane(&user());
    withField->updateProgress(true, 0.4);
    EXPECT_EQ(withField->progressView(), nullptr);
    auto* field = dynamic_cast<ToolbarButton*>(withField->toolbarButtons(T::addressField).front());
    ASSERT_NE(field, nullptr);
    EXPECT_TRUE(field->isLoading());
    withField->updateProgress(false, 0.7);
    EXPECT_FALSE(field->isLoading());
    EXPECT_EQ(field->progress(), 0);
}

TEST_F(BrowserWindowLayoutTest, TheStripsHandlersActOnThePane)
{
    settings().setValue(platform::Value(true), "openTabInBackground");
    storeLists({ T::addressField }, { T::settings }, true, 0);
    auto pane = shownPane(&user());
    auto* strip = pane->tabsBar();
    ASSERT_NE(strip, nullptr);

    // The add button opens in the foreground whatever the setting says.
    strip->addAction();
    ASSERT_EQ(pane->tabs().size(), 2u);
    EXPECT_EQ(pane->activeTabIndex(), 1);

    // A long press asks for the tab's menu and never activates the tab.
    auto buttons = strip->buttons();
    ASSERT_EQ(buttons.size(), 2u);
    auto selected = pane->tabSelectHandler();
    selected(*buttons[0], 0, true);
    EXPECT_EQ(pane->activeTabIndex(), 1);
    selected(*buttons[0], 0, false);
    EXPECT_EQ(pane->activeTabIndex(), 0);

    // Closing by the strip keeps the window from going empty.
    pane->tabCloseHandler()(0);
    pane->tabCloseHandler()(0);
    EXPECT_EQ(pane->tabs().size(), 1u);

    // A handler outliving its pane does nothing.
    auto add = pane->tabAddHandler();
    pane->tearDown();
    m_panes.clear();
    m_windows.clear();
    pane.reset();
    add(false);
}

// Each of the pane's tabs shows in the strip as a button in its own room, with its title,
// after tabs are added and the strip is reloaded (the buttons move between reused cells).
TEST_F(BrowserWindowLayoutTest, EveryTabShowsItsButtonWithItsTitleInTheStrip)
{
    storeLists({ T::addressField }, { T::settings }, true, 0);
    auto pane = shownPane(&user());
    auto* strip = pane->tabsBar();
    ASSERT_NE(strip, nullptr);
    auto& window = *pane->view().window();
    for (int added = 1; added <= 3; ++added) {
        strip->addAction();
        platform::RunLoop::main().runUntilIdle();
        window.layoutIfNeeded();
        SCOPED_TRACE(added);
        auto* collection = strip->collectionView();
        ASSERT_NE(collection, nullptr);
        auto& buttons = strip->buttons();
        ASSERT_EQ(buttons.size(), pane->tabs().size());
        auto visible = collection->convertRect(collection->bounds(), nullptr);
        for (std::size_t index = 0; index < buttons.size(); ++index) {
            SCOPED_TRACE(index);
            auto& button = *buttons[index];
            ASSERT_EQ(button.window(), &window);
            EXPECT_FALSE(button.isHidden());
            auto shown = button.convertRect(button.bounds(), nullptr);
            EXPECT_GT(shown.width(), 20);
            EXPECT_GE(shown.minY(), visible.minY() - 1e-6);
            EXPECT_LE(shown.maxY(), visible.maxY() + 1e-6);
            auto* title = button.titleLabel();
            ASSERT_NE(title, nullptr);
            EXPECT_FALSE(title->text().value_or("").empty());
            auto titleRect = title->convertRect(title->bounds(), nullptr);
            EXPECT_GT(titleRect.width(), 0);
            EXPECT_GE(titleRect.minX(), shown.minX() - 1e-6);
            EXPECT_LE(titleRect.maxX(), shown.maxX() + 1e-6);
        }
    }
}

} // namespace vu::test

namespace vu::test {

// The bars as the interface layer lays them out: every element gets the width the bar gave it,
// side by side from margin to margin, and the controls inside fill their elements.
TEST_F(BrowserWindowLayoutTest, TheBarsPlaceEveryElementInItsRoomAtEachWindowWidth)
{
    constexpr double kMargin = 6;
    for (double width : { 1000.0, 700.0, 420.0, 250.0 }) {
        SCOPED_TRACE(width);
        auto pane = shownPane(&user(), false, platform::UserInterfaceIdiom::Pad, width);
        for (auto* bar : { pane->topToolbar(), pane->bottomToolbar() }) {
            ASSERT_NE(bar, nullptr);
            EXPECT_EQ(bar->frame().size.width, width);
            std::vector<ToolbarElement*> placed;
            for (auto& subview : bar->subviews()) {
                if (auto* element = dynamic_cast<ToolbarElement*>(subview.get()); element && !element->isHidden())
                    placed.push_back(element);
            }
            ASSERT_FALSE(placed.empty());
            EXPECT_NEAR(placed.front()->frame().minX(), kMargin, 1e-6);
            EXPECT_NEAR(placed.back()->frame().maxX(), width - kMargin, 1e-6);
            for (std::size_t index = 0; index < placed.size(); ++index) {
                auto frame = placed[index]->frame();
                SCOPED_TRACE(static_cast<int>(placed[index]->type().rawValue()));
                ASSERT_TRUE(placed[index]->width());
                EXPECT_NEAR(frame.width(), *placed[index]->width(), 1e-6);
                EXPECT_GT(frame.width(), 0);
                EXPECT_NEAR(frame.height(), BrowserToolbar::elementHeight(), 1e-6);
                if (index > 0)
                    EXPECT_GE(frame.minX(), placed[index - 1]->frame().maxX() - 1e-6);
                // The control a person touches fills its element, less the element's padding.
                auto* control = placed[index]->viewWithTag(ToolbarButton::tagOf(placed[index]->type()));
                if (control && control != placed[index])
                    EXPECT_GE(control->frame().width(), frame.width() - 16);
            }
        }
        // The address field takes what the buttons leave: the widest element of its bar.
        auto fields = pane->toolbarButtons(T::addressField);
        if (width >= 420) {
            ASSERT_EQ(fields.size(), 1u);
            for (auto& element : pane->topToolbar()->buttons())
                EXPECT_LE(element->frame().width(), fields.front()->frame().width());
        }
    }
}

// The address entry screen: the text field spans the room between the engine icon and the close
// button, as high as a line of text, at every width.
TEST_F(BrowserWindowLayoutTest, TheAddressEntryFieldSpansTheRoomBetweenItsIconAndCloseButton)
{
    for (double width : { 1000.0, 420.0 }) {
        SCOPED_TRACE(width);
        auto pane = shownPane(&user(), false, platform::UserInterfaceIdiom::Pad, width);
        auto* address = pane->toolbarButtons(T::addressField).front();
        pane->performAction(address, std::nullopt, { .sender = address });
        platform::RunLoop::main().runUntilIdle();
        pane->view().window()->layoutIfNeeded();
        auto* entry = pane->addressTextField();
        ASSERT_NE(entry, nullptr);
        auto field = entry->textField()->frame();
        auto icon = entry->engineIconContainer()->frame();
        auto close = entry->dismissButton()->frame();
        EXPECT_EQ(entry->frame().size.width, width);
        EXPECT_GT(icon.width(), 0);
        EXPECT_NEAR(field.minX(), icon.maxX(), 1e-6);
        EXPECT_GT(close.width(), 0);
        EXPECT_LT(close.width(), 60);
        EXPECT_LE(field.maxX(), close.minX());
        EXPECT_LE(close.maxX(), width);
        EXPECT_GT(field.width(), width - 150);
        EXPECT_NEAR(field.height(), 2 * platform::Font::preferredFont(platform::Font::TextStyle::Body).pointSize, 1e-6);
        EXPECT_NEAR(close.midY(), field.midY(), 1e-6);
        EXPECT_NEAR(icon.midY(), field.midY(), 1e-6);
    }
}


// The pane's shortcuts reach it again once the address entry is gone, by Return or by its close
// button: on a desktop no on-screen keyboard hides, which is when the pane otherwise takes the keys
// (Ctrl+T did nothing after an address was typed).
TEST_F(BrowserWindowLayoutTest, ShortcutsReachThePaneAfterTheAddressEntryCloses)
{
    auto pane = shownPane(&user());
    auto& window = *pane->view().window();
    for (bool byReturn : { true, false }) {
        SCOPED_TRACE(byReturn);
        auto* address = pane->toolbarButtons(T::addressField).front();
        pane->performAction(address, std::nullopt, { .sender = address });
        auto* entry = pane->addressTextField();
        ASSERT_NE(entry, nullptr);
        ASSERT_TRUE(runUntil([&] { return entry->textField()->isFirstResponder(); }));
        if (byReturn)
            entry->textField()->userPressReturn();
        else
            entry->dismissButton()->sendActions(platform::kControlEventTouchUpInside);
        ASSERT_TRUE(runUntil([&] { return !pane->addressTextField(); }));
        // The presenter lays the window out after every change it shows.
        window.layoutIfNeeded();
        // Keys go up the chain from the first responder: the pane's shortcuts need it there.
        EXPECT_EQ(window.firstResponder(), static_cast<platform::Responder*>(pane.get()));
    }
}
} // namespace vu::test
