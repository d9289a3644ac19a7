#include "browser/window/BrowserViewController.h"

#include "app/AppDelegate.h"
#include "app/AppWiringTest.h"
#include "app/LaunchSettings.h"
#include "app/SceneDelegate.h"
#include "app/ViewController.h"
#include "foundation/url/WebURL.h"
#include "browser/tab/BrowserTabView.h"
#include "models/bookmarks/Bookmarks.h"
#include "models/bookmarks/ReadingList.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/support/TestServers.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Application.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "screens/settings/SettingsRootViewController.h"
#include "models/tabs/history/TabsHistory.h"
#include "models/tabs/store/TabSession.h"
#include "ui/controls/AlertServices.h"
#include "models/startpage/Quickstarter.h"
#include "ui/controls/BrowserToolbar.h"
#include "users/UserServices.h"
#include "users/Settings.h"
#include "users/UserManager.h"

#include <httplib.h>

namespace vu::test {
namespace {

using T = ToolbarItemType;

// Whether the bookmarks hold the address, in any folder.
bool PaneWindowBookmarksHold(const platform::Array& nodes, const std::string& address)
{
    for (const auto& node : nodes) {
        auto* record = node.dictionary();
        if (!record)
            continue;
        if (auto* url = platform::find(*record, "url"); url && url->string() && *url->string() == address)
            return true;
        auto* children = platform::find(*record, "childs");
        if (children && children->array() && PaneWindowBookmarksHold(*children->array(), address))
            return true;
    }
    return false;
}

// A window of the app as it starts: the app delegate, the root controller and real browser panes,
// with the administrator logged in, and pages on a loopback server.
class PaneWindowTest : public AppWiringTest {
protected:
    PaneWindowTest()
        : m_delegate({ .paneFactory = BrowserViewController::paneFactory(), .sessionsFile = m_root / "Sessions.plist" })
    {
        m_server.server().Get(R"(/(\w+))", [this](const httplib::Request& request, httplib::Response& response) {
            ++m_requests;
            response.set_content("<title>" + request.matches[1].str() + "</title>", "text/html");
        });
        m_server.start();
        platform::Application::shared().setDelegate(&m_delegate);
        platform::UserDefaults::standard().setObject("knownAppVersion", 6);
        m_scene = &platform::Application::shared().connectScene({});
        m_scene->enterForeground();
        m_scene->activate();
        settle();
    }
    ~PaneWindowTest() override
    {
        // Panes made in a test start restoring their tabs on the main loop: that ends while the
        // users still exist.
        settle();
        platform::Application::shared().reset();
    }

    ViewController& root() { return *SceneDelegate::rootController(*m_scene); }
    User& user() { return *root().user(); }
    std::vector<BrowserViewController*> panes()
    {
        std::vector<BrowserViewController*> result;
        for (auto* pane : root().panes())
            result.push_back(dynamic_cast<BrowserViewController*>(pane));
        return result;
    }
    BrowserViewController& pane(std::size_t index) { return *panes().at(index); }
    std::optional<std::int64_t> stored(std::string_view key) { return user().settings().intForKey(key); }
    // The alert on top of whatever the window presents.
    platform::AlertController* alert()
    {
        auto* top = root().presentedViewController();
        while (top && top->presentedViewController())
            top = top->presentedViewController();
        return dynamic_cast<platform::AlertController*>(top);
    }
    // Answers the password prompt over the window.
    void answerPassword(std::optional<std::string> entry)
    {
        auto* prompt = alert();
        ASSERT_TRUE(prompt && !prompt->textFields().empty()) << "no password prompt";
        prompt->textFields().front()->setText(entry.value_or(""));
        for (auto& action : prompt->actions()) {
            if (action->title() == localizedString(entry ? "OK" : "Cancel")) {
                prompt->tapAction(*action);
                break;
            }
        }
        settle();
    }

    // A wrong password, and the message that reports it closed.
    void answerWrongPassword()
    {
        answerPassword("guess");
        auto* message = alert();
        ASSERT_TRUE(message && message->textFields().empty()) << "the wrong password is reported";
        message->tapAction(*message->actions().front());
        settle();
    }
    void needAppPassword()
    {
        user().setLoginPassword("secret");
        user().setValue(static_cast<int>(AuthenticationMethod::appPassword), "protected");
        user().settings().setValue(true, "appAuthentication");
        platform::UserDefaults::standard().setObject("taskSwitcherScreenshotNormalMode", 0);
    }

    // Returns to the app, answers the prompts as `answers` does and expects the logout, with the
    // shield over the pane until the logout has finished.
    void expectLockOutAfter(const std::function<void()>& answers)
    {
        needAppPassword();
        // The window lets go of its user when the user logs out.
        auto& person = user();
        auto shown = std::static_pointer_cast<BrowserViewController>(pane(0).sharedController());
        std::optional<bool> shieldAtLogout;
        auto observer = platform::NotificationCenter::defaultCenter().addObserver(
            std::string(UserManager::kUserLogoutNotification),
            [&](auto&) { shieldAtLogout = shown->privacyShieldView() != nullptr; });
        m_scene->deactivate();
        m_scene->enterBackground();
        m_scene->enterForeground();
        settle();
        ASSERT_TRUE(shown->privacyShieldView());
        answers();
        EXPECT_EQ(shieldAtLogout, true) << "the shield covers the pane while the user logs out";
        EXPECT_FALSE(person.isLoggedIn());
        EXPECT_FALSE(shown->privacyShieldView()) << "the finished logout takes the shield away";
    }

    WebURL page(const std::string& path) { return *WebURL::create(m_server.url(path)); }
    // The addresses the pane's tabs show or are loading.
    std::vector<std::string> tabAddresses(BrowserViewController& shown)
    {
        std::vector<std::string> addresses;
        for (auto* tab : shown.tabs())
            addresses.push_back(tab->url() ? tab->url()->absoluteString() : "-");
        return addresses;
    }
    // Leaving the app and coming back to its window, as the person does.
    void returnToTheApp()
    {
        m_scene->deactivate();
        m_scene->enterBackground();
        m_scene->enterForeground();
        m_scene->activate();
        settle();
    }
    std::vector<std::string> closedTabs()
    {
        std::vector<std::string> addresses;
        auto& closed = user().tabsHistory();
        for (int index = 0; index < closed.count(); ++index)
            addresses.push_back(closed.closedTab(index)->url.absoluteString());
        return addresses;
    }

    TestHTTPServer m_server;
    // Of the server's pages, on its thread.
    std::atomic<int> m_requests { 0 };
    AppDelegate m_delegate;
    platform::WindowScene* m_scene { nullptr };
};

TEST_F(PaneWindowTest, TwinOnMakesTheSecondPaneAndOffRemovesTheOtherPaneWithItsSession)
{
    ASSERT_EQ(panes().size(), 1u);
    auto& first = pane(0);
    user().settings().setValue(0, "preferredTwinMode");
    first.toggleTwinMode();
    ASSERT_EQ(panes().size(), 2u);
    EXPECT_EQ(root().twinOrientation(), TwinBrowserMode::off);
    EXPECT_EQ(stored("twinMode2"), 0);
    auto& second = pane(1);
    EXPECT_EQ(second.twinIndex(), 2);
    EXPECT_EQ(second.user(), &user());
    EXPECT_EQ(second.sessionId(), first.sessionId());
    EXPECT_NE(second.browserId(), first.browserId());

    // An arrangement of two panes only arranges them.
    second.setTwinMode(TwinBrowserMode::horizontal, TwinBrowserAspectRatio::ratio21);
    EXPECT_EQ(panes().size(), 2u);
    EXPECT_EQ(root().twinOrientation(), TwinBrowserMode::horizontal);
    EXPECT_EQ(root().twinAspectRatio(), TwinBrowserAspectRatio::ratio21);
    EXPECT_EQ(stored("twinModeRatio"), 21);
    EXPECT_EQ(stored("preferredTwinMode"), 1);

    // Off on the second pane removes the first, whose part of the window session goes.
    auto& session = user().tabSession();
    auto sessionId = root().sceneSessionId();
    auto firstId = first.browserId();
    auto keptAlive = std::static_pointer_cast<BrowserViewController>(first.shared_from_this());
    user().settings().setValue(20, "tabHistorySize");
    settle();
    first.newTab(page("/b"), { .background = false });
    first.newTab(page("/c"), { .background = false, .isPrivate = true });
    first.newTab(page("/d"), { .background = true });
    settle();
    first.saveTabs();
    ASSERT_TRUE(session.browserIds(sessionId));
    ASSERT_TRUE(closedTabs().empty());
    second.setTwinMode(TwinBrowserMode::off, user().settings().twinModeRatio());
    ASSERT_EQ(panes().size(), 1u);
    EXPECT_EQ(&pane(0), &second);
    EXPECT_EQ(keptAlive->user(), nullptr);
    EXPECT_EQ(keptAlive->parent(), nullptr);
    auto ids = session.browserIds(sessionId);
    EXPECT_TRUE(!ids || std::ranges::find(*ids, firstId) == ids->end());
    // Its tabs are closed tabs now, in strip order; the private one is not kept.
    EXPECT_EQ(closedTabs(), (std::vector { m_server.url("/b"), m_server.url("/d") }));
    EXPECT_EQ(stored("twinMode2"), 0);
    EXPECT_EQ(stored("preferredTwinMode"), 1) << "off is not a preferred arrangement";
}

TEST_F(PaneWindowTest, SwappingNeedsTwoPanesAndTheSecondPaneOnDemandIsMadeOnce)
{
    auto& first = pane(0);
    first.swapTwinPanes();
    EXPECT_EQ(panes().size(), 1u);

    // A pane outside a window's root controller has no twin.
    auto loose = BrowserViewController::make({ .user = &user(), .twinIndex = 1 });
    EXPECT_EQ(loose->twinBrowserController(), nullptr);

    auto* twin = first.twinBrowserController();
    ASSERT_TRUE(twin);
    EXPECT_EQ(panes().size(), 2u);
    EXPECT_EQ(twin->twinIndex(), 2);
    EXPECT_EQ(first.twinBrowserController(), twin);
    EXPECT_EQ(twin->twinBrowserController(), &first);
    EXPECT_EQ(panes().size(), 2u);

    first.swapTwinPanes();
    EXPECT_EQ(panes(), (std::vector<BrowserViewController*> { twin, &first }));
}

TEST_F(PaneWindowTest, FullscreenIsStoredOnChangeAndASecondPaneStartsWithTheStoredMode)
{
    auto& first = pane(0);
    first.setFullscreen(true);
    EXPECT_TRUE(first.fullscreenMode());
    EXPECT_TRUE(user().settings().boolForKey("fullscreenMode"));

    // Already in fullscreen: nothing is stored.
    user().settings().setValue(false, "fullscreenMode");
    first.setFullscreen(true);
    EXPECT_FALSE(user().settings().boolForKey("fullscreenMode"));
    first.toggleFullscreenMode();
    EXPECT_FALSE(first.fullscreenMode());

    user().settings().setValue(true, "fullscreenMode");
    first.setTwinMode(TwinBrowserMode::vertical, TwinBrowserAspectRatio::ratio11);
    ASSERT_EQ(panes().size(), 2u);
    EXPECT_TRUE(pane(1).fullscreenMode());
    EXPECT_FALSE(first.fullscreenMode());
}

TEST_F(PaneWindowTest, TheBackgroundShieldFollowsTheSettingAndGoesOnReturnWithoutAuthentication)
{
    user().settings().setValue(0, "privateMode");
    platform::UserDefaults::standard().setObject("taskSwitcherScreenshotNormalMode", 3);
    pane(0).toggleTwinMode();
    settle();
    ASSERT_EQ(panes().size(), 2u);

    m_scene->deactivate();
    m_scene->enterBackground();
    settle();
    for (auto* each : panes()) {
        ASSERT_TRUE(each->privacyShieldView());
        EXPECT_EQ(each->privacyShieldView()->backgroundColor(), platform::Color::black());
        EXPECT_EQ(each->view().subviews().back().get(), each->privacyShieldView());
        EXPECT_TRUE(each->hasPrivacyShield());
    }

    m_scene->enterForeground();
    settle();
    for (auto* each : panes())
        EXPECT_FALSE(each->privacyShieldView());

    // Stored 0: no shield for the task switcher.
    platform::UserDefaults::standard().setObject("taskSwitcherScreenshotNormalMode", 0);
    m_scene->enterBackground();
    settle();
    EXPECT_FALSE(pane(0).privacyShieldView());
}

TEST_F(PaneWindowTest, AReturnThatNeedsTheAppPasswordGivesThreeTriesAndUnlocksOnTheRightPassword)
{
    needAppPassword();
    m_scene->deactivate();
    m_scene->enterBackground();
    settle();
    EXPECT_FALSE(pane(0).privacyShieldView()) << "no shield for the task switcher";

    m_scene->enterForeground();
    settle();
    auto* shield = pane(0).privacyShieldView();
    ASSERT_TRUE(shield) << "the return needs the password: the blur covers the pane";
    EXPECT_EQ(shield->backgroundColor(), platform::Color::clear());

    for (int attempt = 1; attempt <= 2; ++attempt) {
        SCOPED_TRACE(attempt);
        answerWrongPassword();
        EXPECT_TRUE(pane(0).privacyShieldView()) << "a wrong password leaves the content covered";
    }
    answerPassword("secret");
    EXPECT_FALSE(pane(0).privacyShieldView()) << "the third try still unlocks";
    EXPECT_TRUE(user().isLoggedIn());
    EXPECT_FALSE(alert());
}

// The next start of a user who must give the app password: until it is given nothing of the
// restored tab shows, neither in the pane (the shield covers all of it, the bars laid out after it
// too, an address entry opened meanwhile draws nothing) nor in the window's title, which says only
// that the user is locked, and nothing of it is fetched with the user's cookies: the page waits as
// a delayed tab's does. The tab is restored all the same, with its address, and loads and shows
// once the password is given. The What's New sheet, due at this start, waits under the password.
TEST_F(PaneWindowTest, AProtectedUsersRestoredTabShowsNothingBeforeThePasswordIsGiven)
{
    needAppPassword();
    pane(0).newTab(page("/secret"), { .background = false });
    ASSERT_TRUE(runUntil([&] {
        settle();
        return pane(0).activeTab() && pane(0).activeTab()->title() == "secret";
    }));
    user().flushStores();
    m_scene->deactivate();
    m_scene->enterBackground();
    settle();

    // A new process on the same data.
    platform::Application::shared().reset();
    UserManager::resetShared();
    m_requests = 0;
    AppDelegate next({ .paneFactory = BrowserViewController::paneFactory(), .sessionsFile = m_root / "Sessions.plist" });
    platform::Application::shared().setDelegate(&next);
    struct Quit {
        ~Quit() { platform::Application::shared().reset(); }
    } quitBeforeTheDelegateGoes;
    next.reconnectSessions(platform::Application::shared());
    auto scenes = platform::Application::shared().connectedScenes();
    ASSERT_EQ(scenes.size(), 1u);
    m_scene = scenes[0];
    m_scene->enterForeground();
    m_scene->activate();
    settle();

    ASSERT_EQ(root().panes().size(), 1u);
    auto& shown = pane(0);
    ASSERT_TRUE(alert()) << "the password is asked";
    auto* shield = shown.privacyShieldView();
    ASSERT_TRUE(shield);
    EXPECT_EQ(shown.view().subviews().back().get(), shield) << "nothing of the pane stands over the shield";
    shown.view().addSubview(std::make_shared<platform::View>());
    EXPECT_EQ(shown.view().subviews().back().get(), shield) << "what the pane adds later goes under it";
    EXPECT_EQ(shield->frame(), shown.view().bounds());
    EXPECT_GT(shield->frame().size.height, 0);
    EXPECT_EQ(m_scene->subtitle(), localizedString("LockedUntilAuthentication"));
    EXPECT_EQ(m_scene->subtitle().find("secret"), std::string::npos);
    EXPECT_EQ(tabAddresses(shown).back(), m_server.url("/secret")) << "restored with its address";
    shown.performAction(ToolbarItemType::addressButton);
    settle();
    ASSERT_TRUE(shown.addressTextField());
    EXPECT_EQ(shown.addressTextField()->alpha(), 0) << "an address entry opened over the covered pane draws nothing";
    showNewInApp();
    settle();
    EXPECT_TRUE(alert() && !alert()->textFields().empty()) << "What's New waits under the password";
    EXPECT_EQ(m_requests, 0) << "nothing fetched before the password";

    answerPassword("secret");
    EXPECT_FALSE(shown.privacyShieldView());
    EXPECT_EQ(tabAddresses(shown).back(), m_server.url("/secret")) << "the tab was restored meanwhile";
    EXPECT_TRUE(runUntil([&] {
        settle();
        return m_requests > 0;
    })) << "the page loads once the password is given";
    EXPECT_NE(m_scene->subtitle().find("secret"), std::string::npos) << m_scene->subtitle();
    EXPECT_TRUE(root().presentedViewController()) << "What's New shows once the password is given";
}

// In twin panes the return asks once, both panes covered meanwhile, and the password unlocks both.
TEST_F(PaneWindowTest, TheReturnToTwinPanesAsksOnceAndThePasswordUnlocksBoth)
{
    pane(0).newTab(page("/first"), { .background = false });
    pane(0).toggleTwinMode();
    ASSERT_EQ(panes().size(), 2u);
    settle();
    needAppPassword();
    m_scene->deactivate();
    m_scene->enterBackground();
    settle();
    m_scene->enterForeground();
    settle();
    ASSERT_TRUE(alert() && !alert()->textFields().empty());
    for (auto* shown : panes())
        EXPECT_TRUE(shown->privacyShieldView()) << "both panes are covered";

    answerPassword("secret");
    EXPECT_FALSE(alert()) << "one prompt";
    for (auto* shown : panes())
        EXPECT_FALSE(shown->privacyShieldView()) << "both panes are unlocked";
}

// A pane added beside a covered one of its user (a hand-over of twin tabs while the password is
// asked) is covered before it makes its tabs: nothing of it is fetched, and the one password
// unlocks both.
TEST_F(PaneWindowTest, APaneAddedBesideACoveredOneOfItsUserIsCoveredBeforeItsTabs)
{
    user().settings().setValue(platform::Value(m_server.url("/home")), "homePage");
    user().settings().setValue(platform::Value(std::int64_t { 1 }), "contentForTab");
    needAppPassword();
    returnToTheApp();
    ASSERT_TRUE(pane(0).privacyShieldView());
    m_requests = 0;

    ASSERT_TRUE(root().addPane(2));
    settle();
    ASSERT_EQ(panes().size(), 2u);
    EXPECT_TRUE(pane(1).privacyShieldView()) << "covered before its tabs";
    ASSERT_FALSE(pane(1).tabs().empty());
    EXPECT_TRUE(pane(1).tabs().front()->isLoadHeld());
    EXPECT_EQ(m_requests, 0);

    answerPassword("secret");
    EXPECT_FALSE(pane(1).privacyShieldView()) << "the one password unlocks both";
    EXPECT_TRUE(runUntil([&] {
        settle();
        return m_requests > 0;
    })) << "its page loads";
}

TEST_F(PaneWindowTest, AThirdWrongPasswordLogsOutAndTheShieldStaysUntilTheLogoutEnded)
{
    expectLockOutAfter([this] {
        for (int attempt = 1; attempt <= 3; ++attempt)
            answerWrongPassword();
    });
}

// A sheet the locked window asks to show while the password is asked waits behind the prompt, the
// wrong password's message and the prompt asked again, and never comes: the lock-out drops it.
TEST_F(PaneWindowTest, WhatTheLockedWindowAskedToShowNeverComesBeforeOrAfterTheLockOut)
{
    struct Sheet : platform::ViewController {
        int appearances = 0;
        void viewWillAppear(bool) override { ++appearances; }
    };
    auto sheet = std::make_shared<Sheet>();
    expectLockOutAfter([&] {
        ASSERT_TRUE(alert());
        EXPECT_TRUE(alert()->present(sheet, false));
        for (int attempt = 1; attempt <= 3; ++attempt) {
            answerWrongPassword();
            EXPECT_EQ(sheet->appearances, 0) << "attempt " << attempt;
        }
    });
    settle();
    EXPECT_EQ(sheet->appearances, 0);
    EXPECT_FALSE(sheet->isWaitingToBePresented());
}

TEST_F(PaneWindowTest, ACancelledPromptClosesTheSheetAndThenLogsOut)
{
    pane(0).present(std::make_shared<platform::ViewController>(), false);
    settle();
    ASSERT_TRUE(pane(0).presentedViewController());
    auto shown = std::static_pointer_cast<BrowserViewController>(pane(0).sharedController());
    expectLockOutAfter([&] {
        answerWrongPassword();
        answerPassword(std::nullopt);
        EXPECT_FALSE(shown->presentedViewController()) << "the sheet closed before the logout";
    });
}

TEST_F(PaneWindowTest, TheSettingsCommandOpensTheWindowWhoseClosingLaysOutOnlyThatUsersWindows)
{
    auto& bea = addCustomUser("Bea");
    auto& otherScene = platform::Application::shared().connectScene({});
    otherScene.enterForeground();
    settle();
    auto& otherRoot = *SceneDelegate::rootController(otherScene);
    otherRoot.loginChosenUser(bea);
    settle();
    ASSERT_EQ(otherRoot.user(), &bea);
    auto* otherPane = dynamic_cast<BrowserViewController*>(otherRoot.panes().front());
    ASSERT_TRUE(otherPane);

    // Both users ask for a scroll bar behind their windows' backs; only a new layout shows it.
    user().settings().setHasScrollbar(1);
    bea.settings().setHasScrollbar(1);
    ASSERT_FALSE(pane(0).scrollbar());
    pane(0).performAction(ToolbarItemType::settings);
    settle();
    auto* window = dynamic_cast<SettingsRootViewController*>(root().presentedViewController());
    ASSERT_TRUE(window);
    EXPECT_EQ(window->user(), &user());
    EXPECT_FALSE(pane(0).scrollbar()) << "nothing is laid out while the settings are open";
    window->dismiss(false);
    settle();
    EXPECT_TRUE(pane(0).scrollbar());
    EXPECT_FALSE(otherPane->scrollbar()) << "another user's window is left alone";
}

// A widget's buttons open what they say: a new tab, or a new private tab.
TEST_F(PaneWindowTest, TheWidgetsNewTabAndNewPrivateTabButtonsOpenThatKindOfTab)
{
    auto& shown = pane(0);
    for (auto [shortcut, isPrivate] : { std::pair { "newtab", false }, std::pair { "newprivatetab", true } }) {
        SCOPED_TRACE(shortcut);
        auto before = shown.tabs().size();
        root().addWidgetTask(std::nullopt, std::string(shortcut));
        settle();
        ASSERT_EQ(shown.tabs().size(), before + 1);
        ASSERT_NE(shown.activeTab(), nullptr);
        EXPECT_EQ(shown.activeTab()->isPrivate(), isPrivate);
    }
}

// A page shared from another app goes where the person sent it, and nowhere else: the
// bookmarks, the reading list, a tab of the window or the start page.
TEST_F(PaneWindowTest, ASharedPageLandsWhereThePersonSentIt)
{
    auto* suite = platform::UserDefaults::suite(platform::Bundle::appGroupIdentifier());
    ASSERT_TRUE(suite);
    auto bookmarked = [&](const std::string& address) {
        return PaneWindowBookmarksHold(user().bookmarks().collectBookmarks(2), address);
    };
    for (int destination : { 0, 1, 2, 3 }) {
        SCOPED_TRACE(destination);
        auto address = m_server.url("/shared" + std::to_string(destination));
        suite->setObject("shareExtensionItems",
            platform::Dictionary { { "url", address }, { "title", "Shared" }, { "destination", destination } });
        returnToTheApp();
        // A page for a tab opens a moment after the return.
        m_clock.advance(platform::RunLoop::Duration(1.0));
        settle();
        auto tabs = tabAddresses(pane(0));
        std::vector<bool> places { bookmarked(address), user().readingList().findItem(address, std::nullopt).has_value(),
            std::ranges::find(tabs, address) != tabs.end(), user().quickstarter().findTile(address).has_value() };
        std::vector<bool> expected(4, false);
        expected[destination] = true;
        EXPECT_EQ(places, expected) << "bookmarks, reading list, tab, start page";
        EXPECT_FALSE(suite->objectForKey("shareExtensionItems").dictionary()) << "taken once";
    }
}

// A quick action of the desktop entry runs once in the window of a logged-in user; coming back
// to the app later does not run it again.
TEST_F(PaneWindowTest, AQuickActionRunsOnceWhenAUserIsLoggedIn)
{
    auto& shown = pane(0);
    auto before = shown.tabs().size();
    bool handled = false;
    m_scene->delegate()->performActionForShortcutItem(
        *m_scene, platform::ShortcutItem { "NewTab", "", {} }, [&](bool done) { handled = done; });
    settle();
    EXPECT_TRUE(handled);
    EXPECT_EQ(shown.tabs().size(), before + 1);
    returnToTheApp();
    EXPECT_EQ(shown.tabs().size(), before + 1) << "the action is not kept for later";
}

// The appearance setting makes the window light or dark, or gives it back the desktop's style
// (light without a desktop), and the toolbar takes the user's colour of the appearance shown.
TEST_F(PaneWindowTest, TheAppearanceSettingChoosesTheWindowsStyleAndTheToolbarTakesItsColour)
{
    using S = platform::UserInterfaceStyle;
    auto& settings = user().settings();
    const platform::Color light { 1, 0, 0 }, dark { 0, 0, 1 };
    settings.setValue("#ff0000", "toolbarColorLightMode");
    settings.setValue("#0000ff", "toolbarColorDarkMode");
    auto& window = *m_scene->windows().front();
    struct Case {
        int appearance;
        S shown;
    };
    for (auto [appearance, shown] : { Case { 2, S::Dark }, Case { 1, S::Light }, Case { 2, S::Dark }, Case { 0, S::Light } }) {
        SCOPED_TRACE(appearance);
        settings.setValue(appearance, "appearance");
        UserServices::current().applyWindowAppearance();
        settle();
        window.layoutIfNeeded();
        EXPECT_EQ(window.traitCollection().userInterfaceStyle, shown);
        auto* toolbar = pane(0).topToolbar();
        ASSERT_TRUE(toolbar);
        auto* bar = toolbar->viewWithTag(BrowserToolbar::kBackgroundBarTag);
        ASSERT_TRUE(bar);
        EXPECT_EQ(bar->backgroundColor(), shown == S::Dark ? dark : light);
    }
}

} // namespace
} // namespace vu::test
