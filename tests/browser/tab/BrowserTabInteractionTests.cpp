/*
 * Checks how a tab answers touches, from the long press that opens the page menu to finger taps
 * and access keys, along with element menus, memory warnings and app address templates. A touch
 * reaches the tab as a notification from its window; the tab then asks the page by script what
 * lies at that point and shows a menu built from the reply. Many tests script that reply and step
 * a manual clock, so they run headless only, while the element script itself is tried in the real
 * engine. InteractionTabWindow supplies the window and container, so it is set up before the first
 * touch is posted.
 */
#include "browser/tab/BrowserTabTestSupport.h"

#include "browser/tab/AppURLTemplate.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/runloop/ManualClock.h"
#include "platform/services/ScreenReader.h"
#include "platform/services/SystemSound.h"
#include "platform/ui/Action.h"
#include "platform/ui/Command.h"
#include "platform/ui/ContextMenuConfiguration.h"
#include "platform/ui/KeyCommand.h"
#include "platform/ui/Menu.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "platform/web/headless/HeadlessWebEngine.h"
#include "screens/tabs/BrowserPreviewController.h"
#include "screens/tabs/PreviewTab.h"
#include "support/Awaited.h"
#include "support/RunUntil.h"
#include "ui/tables/ContextualMenuViewController.h"

using namespace vu;
using vu::test::Awaited;
using vu::test::BrowserTabTest;
using vu::test::runUntil;
using platform::Value;

namespace {

// A window whose root controller's view holds the tab, as a pane shows its active tab.
struct InteractionTabWindow {
    std::shared_ptr<platform::Window> window = std::make_shared<platform::Window>(platform::Rect { 0, 0, 800, 600 });
    std::shared_ptr<platform::ViewController> root = std::make_shared<platform::ViewController>();

    explicit InteractionTabWindow(BrowserTabView& tab)
    {
        window->setRootViewController(root);
        window->makeKeyAndVisible();
        root->view().setFrame({ 0, 0, 800, 600 });
        // The tab fills the window from its origin, so window points and page points are the same:
        // a touch at { 120, 455 } is asked about as contextualMenuItemsAt(120,455).
        tab.setFrame({ 0, 0, 800, 600 });
        tab.activate(&root->view());
        window->layoutIfNeeded();
    }

    // Posts the touch with this window as sender, which is how the tab tells its own touches from
    // those of other windows. count is the number of fingers, and isDirect is false for a mouse
    // button.
    void touch(std::string_view name, platform::Point location, int count = 1, bool isDirect = true)
    {
        platform::NotificationCenter::defaultCenter().post(name, window.get(),
            { { "x", location.x }, { "y", location.y }, { "touchCount", count }, { "isDirect", isDirect } });
    }

    // Looks inside a navigation controller if there is one. The result is null both when nothing
    // is presented and when something other than the page menu is.
    ContextualMenuViewController* shownPageMenu() const
    {
        auto* presented = root->presentedViewController();
        if (auto* navigation = dynamic_cast<platform::NavigationController*>(presented))
            presented = navigation->topViewController();
        return dynamic_cast<ContextualMenuViewController*>(presented);
    }
};

// Builds the reply of the element script. Kinds of element that were not found are present as
// empty strings, not left out.
Value interactionElementReply(std::string link, std::string image = {}, std::string button = {})
{
    return Value(platform::Dictionary { { "linkURL", Value(std::move(link)) }, { "imageURL", Value(std::move(image)) },
        { "videoURL", Value("") }, { "buttonPath", Value(std::move(button)) } });
}

// Flattens a menu so that its grouping can be compared as a list. An untitled submenu is a group
// and is written between brackets, while a titled one appears by its title alone, without its
// entries.
std::vector<std::string> interactionMenuTitles(const platform::Menu& menu)
{
    std::vector<std::string> titles;
    for (const auto& child : menu.children()) {
        if (auto* submenu = dynamic_cast<const platform::Menu*>(child.get()); submenu && submenu->title().empty()) {
            titles.push_back("[");
            for (auto& title : interactionMenuTitles(*submenu))
                titles.push_back(title);
            titles.push_back("]");
        } else {
            titles.push_back(child->title());
        }
    }
    return titles;
}

} // namespace

// MARK: - Touches and the page menu

// Counts the sounds played.
class CountingSystemSound final : public platform::SystemSound {
public:
    int played { 0 };
    // One id serves for all sounds, so the count does not depend on which sound is played.
    SoundID createSound(const std::filesystem::path&) override { return 1; }
    void play(SoundID) override { ++played; }
};

TEST_P(BrowserTabTest, ALoadingPageTicksOnlyWhileTheScreenReaderRuns)
{
    if (!isHeadless())
        GTEST_SKIP() << "the ticks follow the test's clock, the same on every engine";
    auto& clock = manualClock();
    CountingSystemSound sound;
    // The shared sound now points at a local object, so it is cleared again before the test
    // returns.
    platform::SystemSound::setShared(&sound);
    auto silent = makeTab();
    // The start of the navigation is reported by hand, with no transfer behind it that could end
    // the load while the clock moves.
    silent->didStartProvisionalNavigation(*silent->webView(), nullptr);
    clock.advance(platform::RunLoop::Duration(1.0));
    EXPECT_EQ(sound.played, 0) << "a loading page is silent without a screen reader";
    // Torn down so that the ticks counted below come from the second tab alone.
    silent->tearDown();

    auto tab = makeTab();
    auto announce = [](bool running) {
        platform::NotificationCenter::defaultCenter().post(
            platform::ScreenReader::kScreenReaderStatusDidChangeNotification, {}, platform::Dictionary { { "running", running } });
    };
    announce(true);
    EXPECT_TRUE(tab->voiceOverEnabled());
    tab->didStartProvisionalNavigation(*tab->webView(), nullptr);
    // One second holds two ticks, at 0.5 and 1.0 s; the one due exactly at the end is included.
    clock.advance(platform::RunLoop::Duration(1.0));
    EXPECT_EQ(sound.played, 2) << "one tick each half second";

    // Also leaves the reader reported as off for whatever runs next.
    announce(false);
    EXPECT_FALSE(tab->voiceOverEnabled());
    platform::SystemSound::setShared(nullptr);
}

TEST_P(BrowserTabTest, ALongPressAsksThePageAfterItsDelayAndShowsThePageMenuAfterTheReply)
{
    if (!isHeadless())
        GTEST_SKIP() << "the page's answers are scripted headless";
    auto& clock = manualClock();
    m_scriptAnswer = [](const std::string& source) -> platform::Expected<Value> {
        if (source.starts_with("contextualMenuItemsAt("))
            return interactionElementReply("https://example.org/linked");
        return platform::unexpectedError("test", 1, "no answer");
    };
    for (bool dragging : { false, true }) {
        settings().setValue(Value(dragging), "supportDragForBrowser");
        auto tab = makeTab();
        InteractionTabWindow shown(*tab);
        // Scripts run while the tab was being set up are dropped, so the list compared below holds
        // the menu query alone.
        m_scripts.clear();
        clock.advance(platform::RunLoop::Duration(0.3));
        shown.touch(BrowserTabView::kTouchDownEvent, { 120, 455 });
        ASSERT_TRUE(tab->touchPoint());
        EXPECT_EQ(*tab->touchPoint(), (platform::Point { 120, 455 }));

        // The question and the menu have a delay each. From touch to menu this makes 0.7 + 0.3 =
        // 1.0 s, or 1.45 + 1.05 = 2.5 s when dragging is supported.
        double askDelay = dragging ? 1.45 : 0.7;
        double showDelay = dragging ? 1.05 : 0.3;
        // Stopping 0.01 s short and then stepping onto the mark pins the delay from both sides:
        // nothing is asked at 0.69 s, and the question is out at 0.70 s.
        clock.advance(platform::RunLoop::Duration(askDelay - 0.01));
        EXPECT_TRUE(m_scripts.empty()) << dragging;
        clock.advance(platform::RunLoop::Duration(0.01));
        ASSERT_EQ(m_scripts, std::vector<std::string> { "contextualMenuItemsAt(120,455)" }) << dragging;
        EXPECT_TRUE(tab->hasPendingPageMenu());
        // The reply alone does not bring up the menu; the second delay, counted from the question,
        // has to run out too.
        clock.advance(platform::RunLoop::Duration(showDelay - 0.01));
        EXPECT_EQ(shown.shownPageMenu(), nullptr);
        clock.advance(platform::RunLoop::Duration(0.01));
        EXPECT_NE(shown.shownPageMenu(), nullptr) << dragging;
        shown.root->dismiss(false);
    }
}

TEST_P(BrowserTabTest, WhileThePageMenuShowsThePageFollowsNoLinkAndGetsNoEditMenu)
{
    if (!isHeadless())
        GTEST_SKIP() << "the page's answers are scripted headless";
    m_scriptAnswer = [](const std::string& source) -> platform::Expected<Value> {
        if (source.starts_with("contextualMenuItemsAt("))
            return interactionElementReply("https://example.org/linked");
        return platform::unexpectedError("test", 1, "no answer");
    };
    auto tab = makeTab();
    InteractionTabWindow shown(*tab);
    ASSERT_TRUE(loadAndWait(*tab, "/page", "Page"));
    auto& clock = manualClock();
    // Puts a link click to the tab's navigation policy without loading anything, so the same
    // question can be asked with the menu open and after it has closed. The loop is run because
    // the decision arrives through a callback.
    auto linkDecision = [&] {
        platform::NavigationAction link { platform::NavigationType::LinkActivated, platform::URLRequest(*platform::URL::create(url("/second"))) };
        Awaited<platform::NavigationActionPolicy> decided;
        tab->decidePolicyForNavigationAction(*tab->webView(), link, {},
            [decide = decided.receiver()](platform::NavigationActionPolicy policy, platform::WebpagePreferences) { decide(policy); });
        platform::RunLoop::main().runUntilIdle();
        return decided.value();
    };
    // Offers the tab a root menu with a single Copy command and counts what is left after the tab
    // has edited it. Zero means that the tab emptied the menu.
    auto editMenuEntries = [&] {
        platform::MenuBuilder builder(platform::Menu::make("", { platform::Command::make("Copy", "copy:", {}) }, "root"));
        tab->buildMenuWithBuilder(builder);
        return builder.root()->children().size();
    };
    EXPECT_FALSE(tab->isContextualMenuShown());
    EXPECT_NE(editMenuEntries(), 0u);

    clock.advance(platform::RunLoop::Duration(1));
    shown.touch(BrowserTabView::kTouchDownEvent, { 30, 30 });
    // With dragging not switched on, 0.7 s to the question and 0.3 s to the menu make exactly this
    // second.
    clock.advance(platform::RunLoop::Duration(1.0));
    ASSERT_NE(shown.shownPageMenu(), nullptr);
    EXPECT_TRUE(tab->isContextualMenuShown());
    EXPECT_EQ(editMenuEntries(), 0u) << "no edit menu over the browser's menu";
    EXPECT_EQ(linkDecision(), platform::NavigationActionPolicy::Cancel) << "a link under the menu is not followed";

    shown.root->dismiss(false);
    EXPECT_FALSE(tab->isContextualMenuShown()) << "the menu gone, nothing remembers it";
    EXPECT_NE(editMenuEntries(), 0u);
    // The policy depends on whether the menu is showing at that moment, so the link refused above
    // is allowed once the menu is dismissed.
    EXPECT_EQ(linkDecision(), platform::NavigationActionPolicy::Allow);
}

TEST_P(BrowserTabTest, MovingLiftingOrScrollingCancelsTheLongPressAndOtherWindowsChangeNothing)
{
    if (!isHeadless())
        GTEST_SKIP() << "the page's answers are scripted headless";
    auto& clock = manualClock();
    m_scriptAnswer = [](const std::string&) -> platform::Expected<Value> { return interactionElementReply("https://example.org/"); };
    auto tab = makeTab();
    InteractionTabWindow shown(*tab);
    platform::Window other({ 0, 0, 100, 100 });
    clock.advance(platform::RunLoop::Duration(1));

    // Another window's touch leaves this tab alone.
    platform::NotificationCenter::defaultCenter().post(BrowserTabView::kTouchDownEvent, &other,
        { { "x", 5.0 }, { "y", 5.0 }, { "touchCount", 1 }, { "isDirect", true } });
    EXPECT_FALSE(tab->touchPoint());

    using Cancel = std::function<void()>;
    // Four ways to drop a pending menu, all run on the same tab. The move goes 20 points in both
    // directions, the lift happens on the spot, and the scroll changes the offset with no touch
    // event at all.
    std::vector<std::pair<std::string, Cancel>> cancellations {
        { "move", [&] { shown.touch(BrowserTabView::kTouchMoveEvent, { 60, 60 }); } },
        { "lift", [&] { shown.touch(BrowserTabView::kTouchUpEvent, { 40, 40 }); } },
        { "scroll", [&] { tab->webView()->scrollView().setContentOffset({ 0, 30 }); } },
        { "new load",
            [&] {
                tab->load(*WebURL::create(url("/second")));
                platform::RunLoop::main().runUntilIdle();
            } },
    };
    for (auto& [name, cancel] : cancellations) {
        // The tab is reused, so each round starts from an empty script list and a new touch.
        m_scripts.clear();
        shown.touch(BrowserTabView::kTouchDownEvent, { 40, 40 });
        // 0.8 s lies between the question at 0.7 s and the menu at 1.0 s, the stretch in which a
        // menu is pending.
        clock.advance(platform::RunLoop::Duration(0.8));
        // The reply is pending; anything that moves the page or the finger now drops it.
        ASSERT_TRUE(tab->hasPendingPageMenu()) << name;
        cancel();
        EXPECT_FALSE(tab->hasPendingPageMenu()) << name;
        // Goes well past the moment the menu would have appeared, which shows that it was
        // cancelled and not merely late.
        clock.advance(platform::RunLoop::Duration(2));
        EXPECT_EQ(shown.shownPageMenu(), nullptr) << name;
        clock.advance(platform::RunLoop::Duration(1));
    }
}

TEST_P(BrowserTabTest, TheLongPressMenuIsRefusedRightAfterALiftInEditModeAndWithTheKeyboard)
{
    if (!isHeadless())
        GTEST_SKIP() << "the page's answers are scripted headless";
    auto& clock = manualClock();
    auto tab = makeTab();
    InteractionTabWindow shown(*tab);
    // The answer comes through a callback that may need a turn of the run loop, so the loop runs
    // until idle before the value is read.
    auto allowed = [&] {
        Awaited<bool> answer;
        tab->contextMenuAllowed(answer.receiver());
        platform::RunLoop::main().runUntilIdle();
        return answer.value();
    };
    clock.advance(platform::RunLoop::Duration(1));
    EXPECT_EQ(allowed(), true);
    shown.touch(BrowserTabView::kTouchUpEvent, { 1, 1 });
    // A menu is refused 0.1 s after the lift and allowed again at 0.1 + 0.2 = 0.3 s, so the
    // refusal ends somewhere between the two.
    clock.advance(platform::RunLoop::Duration(0.1));
    EXPECT_EQ(allowed(), false);
    clock.advance(platform::RunLoop::Duration(0.2));
    EXPECT_EQ(allowed(), true);
    // A mouse button let go lifts no finger: the engine asks for a secondary click's menu after
    // its release.
    shown.touch(BrowserTabView::kTouchUpEvent, { 1, 1 }, 1, false);
    EXPECT_EQ(allowed(), true);
    m_controller->keyboardOpen = true;
    EXPECT_EQ(allowed(), false);
    // The keyboard is closed again first, so the last refusal is due to the hidden tab alone.
    m_controller->keyboardOpen = false;
    tab->setHidden(true);
    EXPECT_EQ(allowed(), false);
}

TEST_P(BrowserTabTest, AReplyFromASubframeIsAskedAgainInsideThatFrame)
{
    if (!isHeadless())
        GTEST_SKIP() << "frames are listed headless";
    std::vector<std::pair<std::string, bool>> asked;
    auto engine = std::dynamic_pointer_cast<platform::HeadlessWebEngine>(m_engine);
    // The responder is set on the engine itself because it has to see which frame each request is
    // meant for.
    engine->setScriptResponder([&](platform::WebView&, const platform::HeadlessWebViewBackend::JavaScriptRequest& request)
                                   -> platform::Expected<Value> {
        // A request without a frame counts as one to the main frame, the same as one that names
        // it.
        bool inFrame = request.frame && !request.frame->isMainFrame;
        asked.emplace_back(request.source, inFrame);
        if (!inFrame)
            return Value(platform::Dictionary { { "linkURL", Value("") },
                { "iframeData", Value("https://frame.example/inner\t100\t40\t2") } });
        return interactionElementReply("https://frame.example/link");
    });
    auto tab = makeTab();
    InteractionTabWindow shown(*tab);
    auto frame = [](std::string address) {
        return platform::FrameInfo { false, platform::URLRequest(*platform::URL::create(address)), {} };
    };
    // The position in this list is the index that iframeData uses. The main frame takes place 0 as
    // an empty entry, so index 2 is frame.example.
    tab->allFrames() = { std::nullopt, frame("https://other.example/"), frame("https://frame.example/inner") };
    shown.touch(BrowserTabView::kTouchDownEvent, { 130, 90 });

    Awaited<BrowserTabView::ElementReply> reply;
    ASSERT_TRUE(tab->queryPageMenuItems(true, [receive = reply.receiver()](platform::Expected<Value> answer) {
        if (auto element = BrowserTabView::elementReply(answer))
            receive(std::move(*element));
    }));
    platform::RunLoop::main().runUntilIdle();
    ASSERT_EQ(asked.size(), 2u);
    // The point is moved into the frame's own coordinates: 130 - 100 = 30 and 90 - 40 = 50. The
    // frame's index travels along in the last argument.
    EXPECT_EQ(asked[1], std::make_pair(std::string("contextualMenuItemsAt(30,50,'IFRAME|2:')"), true));
    ASSERT_TRUE(reply);
    EXPECT_EQ((*reply)["linkURL"], "https://frame.example/link");

    // An index outside the list falls back to the frame's address; an unknown one passes the
    // first reply on.
    engine->setScriptResponder([&](platform::WebView&, const platform::HeadlessWebViewBackend::JavaScriptRequest& request)
                                   -> platform::Expected<Value> {
        asked.emplace_back(request.source, request.frame && !request.frame->isMainFrame);
        return Value(platform::Dictionary { { "iframeData", Value("https://frame.example/inner\t0\t0\t9") } });
    });
    auto second = makeTab();
    InteractionTabWindow secondShown(*second);
    // Index 9 is past the end of this list of two, so the frame has to be found by its address.
    // The offsets are 0, which leaves the point at 10,10, and the script still carries the 9.
    second->allFrames() = { std::nullopt, frame("https://frame.example/inner") };
    secondShown.touch(BrowserTabView::kTouchDownEvent, { 10, 10 });
    asked.clear();
    second->queryPageMenuItems(true, [](platform::Expected<Value>) { });
    platform::RunLoop::main().runUntilIdle();
    // The subframe's reply names a frame once more, yet no third request goes out: the question is
    // passed down a single level.
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[1].first, "contextualMenuItemsAt(10,10,'IFRAME|9:')");

    EXPECT_FALSE(second->queryPageMenuItems(false, [](platform::Expected<Value>) { }));
}

// MARK: - Context menus

TEST_P(BrowserTabTest, TheElementMenuFollowsTheUsersListsWithGroupsAndSubmenus)
{
    auto tab = makeTab();
    // Each section lists the entries of one menu, and an entry such as sharingMenu stands for the
    // section of that type. The doubled separator makes one break between groups, not an empty
    // group.
    ContextualMenuSections sections {
        { ToolbarItemType::rootMenu,
            { ToolbarItemType::openInTab, ToolbarItemType::separatorLine, ToolbarItemType::separatorLine,
                ToolbarItemType::copyAddress, ToolbarItemType::sharingMenu, ToolbarItemType::photoMenu,
                ToolbarItemType::separatorLine } },
        { ToolbarItemType::sharingMenu, { ToolbarItemType::sharesheet, ToolbarItemType::separatorLine, ToolbarItemType::shareByMail } },
        { ToolbarItemType::photoMenu, {} },
    };
    auto link = platform::URL::create("https://example.org/a");
    auto menu = tab->makeElementMenu(sections, "example.org/a", link, std::nullopt, std::nullopt, std::nullopt);
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->title(), "example.org/a");
    // A trailing separator leaves no empty group, an empty submenu is left out.
    auto titles = interactionMenuTitles(*menu);
    std::vector<std::string> expected { "[", ToolbarItemType(ToolbarItemType::openInTab).listTitle(), "]", "[",
        ToolbarItemType(ToolbarItemType::copyAddress).listTitle(), ToolbarItemType(ToolbarItemType::sharingMenu).listTitle(), "]" };
    EXPECT_EQ(titles, expected);
    // The path follows the expected list: the second group, then its second entry after
    // copyAddress.
    auto* sharing = dynamic_cast<platform::Menu*>(
        dynamic_cast<platform::Menu&>(*menu->children()[1]).children()[1].get());
    ASSERT_TRUE(sharing);
    // The separator in the sharing section divides its two entries and adds no child of its own.
    ASSERT_EQ(sharing->children().size(), 2u);

    auto* open = dynamic_cast<platform::Action*>(dynamic_cast<platform::Menu&>(*menu->children()[0]).children()[0].get());
    ASSERT_TRUE(open);
    // Performing the entry reaches the controller, which records the number of the command.
    open->perform();
    EXPECT_EQ(m_controller->performed, std::vector<int> { ToolbarItemType::openInTab });
    // A root list without entries gives no menu at all, not an empty one.
    EXPECT_FALSE(tab->makeElementMenu({ { ToolbarItemType::rootMenu, {} } }, "", link, std::nullopt, std::nullopt, std::nullopt));
}

TEST_P(BrowserTabTest, WithoutAPreviewTheEngineShowsNothingAndThePageMenuFollows)
{
    if (!isHeadless())
        GTEST_SKIP() << "the page's answers are scripted headless";
    auto& clock = manualClock();
    m_scriptAnswer = [](const std::string&) -> platform::Expected<Value> { return interactionElementReply("", "https://example.org/i.png"); };
    auto tab = makeTab();
    InteractionTabWindow shown(*tab);
    clock.advance(platform::RunLoop::Duration(1));
    shown.touch(BrowserTabView::kTouchDownEvent, { 10, 10 });
    shown.touch(BrowserTabView::kTouchUpEvent, { 10, 10 });
    // The engine's request follows a second touch, 0.5 s after the lift. That is past the short
    // time after a lift in which a menu is refused.
    clock.advance(platform::RunLoop::Duration(0.5));
    shown.touch(BrowserTabView::kTouchDownEvent, { 10, 10 });

    platform::ContextMenuElementInfo info { platform::URL::create(url("/second")) };
    Awaited<std::shared_ptr<platform::Menu>> engineMenu;
    // This comes right after the touch, well before the tab's own 0.7 s are up. The request itself
    // sets off the question to the page, so the menu needs just the 0.3 s that follow.
    tab->webView()->requestContextMenu(info, engineMenu.receiver());
    platform::RunLoop::main().runUntilIdle();
    // Two things are checked apart: that the engine got an answer, and that this answer is a null
    // menu.
    ASSERT_TRUE(engineMenu);
    EXPECT_EQ(*engineMenu, nullptr);
    EXPECT_TRUE(tab->hasPendingPageMenu());
    clock.advance(platform::RunLoop::Duration(0.3));
    EXPECT_NE(shown.shownPageMenu(), nullptr);
    shown.root->dismiss(false);

    // With the preview on, the page menu of a web link shows the linked page above its entries;
    // a tap on the preview closes the menu, tears the preview's tab down and opens the link here.
    BrowserTabView::installPreviewFactory();
    settings().setValue(Value(true), "contextualMenuHasPreview");
    // Forgets the first answer, so the check below cannot pass on it. No new touch is posted, and
    // the request uses the one from above.
    engineMenu.reset();
    tab->webView()->requestContextMenu(info, engineMenu.receiver());
    platform::RunLoop::main().runUntilIdle();
    ASSERT_TRUE(engineMenu);
    EXPECT_EQ(*engineMenu, nullptr) << "the engine's menu has no room for the preview";
    clock.advance(platform::RunLoop::Duration(0.3));
    auto* menu = shown.shownPageMenu();
    ASSERT_NE(menu, nullptr);
    auto* preview = dynamic_cast<BrowserPreviewController*>(menu->preview());
    ASSERT_NE(preview, nullptr);
    // Holds the preview's tab by a shared pointer, so it can still be asked whether it was torn
    // down after the menu that showed it is gone.
    auto previewTab = std::dynamic_pointer_cast<BrowserTabView>(preview->browser());
    ASSERT_NE(previewTab, nullptr);
    EXPECT_TRUE(waitForTitle(*previewTab, "Second")) << "the preview shows the linked page";
    EXPECT_TRUE(previewTab->isDescendant(menu->view())) << "inside the menu";
    // The preview loads in a tab of its own, so looking at a link does not navigate the page
    // underneath.
    EXPECT_NE(tab->title(), "Second") << "the tab itself stays where it was";

    menu->commitPreview();
    platform::RunLoop::main().runUntilIdle();
    EXPECT_EQ(shown.shownPageMenu(), nullptr);
    EXPECT_TRUE(previewTab->isTornDown());
    // A load the navigation policy issues again goes 0.05 s later.
    clock.advance(platform::RunLoop::Duration(0.1));
    EXPECT_TRUE(waitForTitle(*tab, "Second"));
    // The factory is set for the whole process; taking it out lets later tests start without
    // previews.
    PreviewTabFactory::setCurrent(nullptr);
}

TEST_P(BrowserTabTest, TheStartPageInEditModeGetsNoLongPressMenu)
{
    if (!isHeadless())
        GTEST_SKIP() << "the page's answers are scripted headless";
    auto tab = makeTab();
    InteractionTabWindow shown(*tab);
    // The page's address is what marks it as the start page; the tab then asks its editMode before
    // allowing a menu.
    tab->loadHTMLString("<title>Start</title>", platform::URL::create("quickstarter://start"));
    waitUntilIdle(*tab);
    // Only a real boolean true refuses the menu. The text "yes" is no boolean and counts as not
    // being in edit mode.
    for (auto [answer, allowed] : { std::pair { Value(true), false }, std::pair { Value(false), true },
             std::pair { Value("yes"), true } }) {
        m_scriptAnswer = [answer](const std::string& source) -> platform::Expected<Value> {
            if (source == "editMode")
                return answer;
            return platform::unexpectedError("test", 1, "no answer");
        };
        Awaited<bool> decided;
        tab->contextMenuAllowed(decided.receiver());
        platform::RunLoop::main().runUntilIdle();
        EXPECT_EQ(decided.value(), allowed);
    }
}

// MARK: - Gestures

TEST_P(BrowserTabTest, ATwoFingerTapRunsItsCommandOnlySoonAfterTheTouchAndWithoutMoving)
{
    auto& clock = manualClock();
    // The setting's key joins the number of fingers with the kind of gesture. It is written before
    // the tab is made, so the recognizer is there to be looked up.
    settings().setValue(Value(std::int64_t(ToolbarItemType::reload)), Settings::gestureKey(2, GestureType::tap));
    auto tab = makeTab();
    InteractionTabWindow shown(*tab);
    // Recognizers are stored under the gesture's number, a dash and the number of fingers. A
    // missing key makes at() throw, which fails the test here.
    auto tap = tab->customGestureRecognizers().at(std::to_string(static_cast<int>(GestureType::tap)) + "-2");
    ASSERT_TRUE(tap);

    shown.touch(BrowserTabView::kTouchDownEvent, { 10, 10 }, 2);
    // Half a second after the touch is still soon enough, while the 1.1 s used further down is too
    // late.
    clock.advance(platform::RunLoop::Duration(0.5));
    tap->recognize({ 10, 10 });
    EXPECT_EQ(m_controller->performed, std::vector<int> { ToolbarItemType::reload });
    // The confirmation square sits in the tab's container and goes again.
    EXPECT_EQ(shown.root->view().subviews().size(), 2u);
    // The tab and the square make two subviews; one second later the tab is left alone.
    clock.advance(platform::RunLoop::Duration(1.0));
    EXPECT_EQ(shown.root->view().subviews().size(), 1u);

    shown.touch(BrowserTabView::kTouchDownEvent, { 10, 10 }, 2);
    clock.advance(platform::RunLoop::Duration(1.1));
    tap->recognize({ 10, 10 });
    // A new touch restarts the time, so the second refusal comes from the move of 40 points in
    // both directions and not from the delay.
    shown.touch(BrowserTabView::kTouchDownEvent, { 10, 10 }, 2);
    shown.touch(BrowserTabView::kTouchMoveEvent, { 50, 50 }, 2);
    tap->recognize({ 50, 50 });
    // Still the one command from the first tap, so neither the late tap nor the moved one ran
    // anything.
    EXPECT_EQ(m_controller->performed.size(), 1u);
}

TEST_P(BrowserTabTest, AMemoryWarningFreesOnlyHiddenTabsWhenTheUserWantsIt)
{
    struct Case {
        bool setting;
        bool hidden;
        bool freed;
    };
    // The windows are kept until the test ends, so a tab's window does not go away while the next
    // case runs.
    std::vector<std::unique_ptr<InteractionTabWindow>> windows;
    // Content is freed when the setting is on and the tab is hidden. Take away either one and the
    // tab keeps its page.
    for (auto [setting, hidden, freed] : { Case { true, true, true }, Case { true, false, false }, Case { false, true, false } }) {
        settings().setValue(Value(setting), "lowMemoryFreeTabContent");
        auto tab = makeTab();
        // The page has to be loaded first, or there would be no content whose loss could be seen.
        ASSERT_TRUE(loadAndWait(*tab, "/page", "Page"));
        windows.push_back(std::make_unique<InteractionTabWindow>(*tab));
        tab->setHidden(hidden);
        platform::NotificationCenter::defaultCenter().post(BrowserTabView::kMemoryWarning);
        EXPECT_EQ(tab->isPurged(), freed) << setting << hidden;
    }
}

// Covers both forms of a placeholder: {%name%} puts in the value percent-encoded, and %name% puts
// it in as it is.
TEST(AppURLTemplate, FillsEncodedAndRawValuesAndEncodesPlus)
{
    auto page = platform::URL::create("https://example.org/a%20b?q=1");
    struct Case {
        std::string pattern;
        std::string selection;
        std::string expected;
    };
    // In the first row the plus becomes %2B, the space %20, the ampersand %26 and the equals sign
    // %3D, so the selection stays a single query value. In the second, ü becomes its two UTF-8
    // bytes, %C3%BC. In the third, the path comes out decoded as "/a b" while the whole address
    // keeps its %20, and the specifier is what follows "https:". The last row shows that names are
    // case-sensitive and that a placeholder without its closing percent sign is left as text.
    std::vector<Case> cases {
        { "app://x?s={%selection%}", "C++ & more=yes", "app://x?s=C%2B%2B%20%26%20more%3Dyes" },
        { "app://%host%/{%title%}", "", "app://example.org/T%C3%BCtel" },
        { "%url%|%path%|%query%|%specifier%", "", "https://example.org/a%20b?q=1|/a b|q=1|//example.org/a%20b?q=1" },
        { "{%SELECTION%} %selection", "x", "{%SELECTION%} %selection" },
    };
    for (const auto& [pattern, selection, expected] : cases)
        EXPECT_EQ(expandAppURLTemplate(pattern, page, "Tütel", selection), expected) << pattern;
    // Without a page the template stays as it is but for the values it has.
    EXPECT_EQ(expandAppURLTemplate("app://open?u={%url%}", std::nullopt, "", ""), "app://open?u=");
}

// MARK: - The page scripts on the real engine

TEST_P(BrowserTabTest, TheElementScriptFindsLinksImagesAndButtonsAtAPointOfTheRealPage)
{
    if (isHeadless())
        GTEST_SKIP() << "the element script runs in the real engine";
    // Switched on before the tab is made and its page loaded, since the end of the test needs the
    // page's access keys.
    settings().setValue(Value(true), "accessKeySupport");
    auto tab = makeTab();
    InteractionTabWindow shown(*tab);
    // Without a margin and with absolute positions the points are known beforehand: the link
    // covers y 0 to 40, the image 100 to 150 and the button 200 to 240. The base address lets the
    // relative link and image come back as full addresses on the test server.
    tab->loadHTMLString("<html><head><title>Elements</title><style>body{margin:0} a,button,img{position:absolute;display:block}"
                        "</style></head><body>"
                        "<a href='/linked?a=1' style='left:0;top:0;width:100px;height:40px'>link</a>"
                        "<img src='/picture.png' style='left:0;top:100px;width:50px;height:50px'>"
                        "<button accesskey='s' onclick=\"document.title='Clicked'\" style='left:0;top:200px;width:120px;height:40px'>"
                        "Accept   all</button></body></html>",
        platform::URL::create(url("/base/")));
    ASSERT_TRUE(waitForTitle(*tab, "Elements"));

    // The query takes no point of its own and uses the last touch, so the touch is posted first.
    // If no usable reply comes, an empty one is returned, and the checks that follow fail by
    // comparison.
    auto elementAt = [&](platform::Point point) {
        shown.touch(BrowserTabView::kTouchDownEvent, point);
        Awaited<std::optional<BrowserTabView::ElementReply>> reply;
        tab->queryPageMenuItems(
            true, [receive = reply.receiver()](platform::Expected<Value> answer) { receive(BrowserTabView::elementReply(answer)); });
        EXPECT_TRUE(reply.wait());
        return reply && *reply ? **reply : BrowserTabView::ElementReply {};
    };
    auto link = elementAt({ 10, 10 });
    EXPECT_EQ(link["linkURL"], url("/linked?a=1"));
    EXPECT_EQ(link["imageURL"], "");
    EXPECT_EQ(elementAt({ 10, 120 })["imageURL"], url("/picture.png"));
    auto button = elementAt({ 10, 210 });
    // The button's path ends with three section signs and then its label, with runs of spaces
    // reduced to one: "Accept   all" becomes "Accept all".
    EXPECT_TRUE(button["buttonPath"].ends_with("\u00a7\u00a7\u00a7Accept all")) << button["buttonPath"];
    // Nothing lies at this point, yet the script still replies, with an empty link.
    EXPECT_EQ(elementAt({ 500, 500 })["linkURL"], "");

    // The page's access key is offered and works.
    ASSERT_TRUE(runUntil([&] { return tab->accessKeyCommands().has_value(); }));
    // Just the button has an accesskey attribute, so there is one command, and its input is the
    // attribute's value.
    ASSERT_EQ(tab->accessKeyCommands()->size(), 1u);
    EXPECT_EQ((*tab->accessKeyCommands())[0]->input(), "s");
    // The key must set off the button's click handler, which changes the title, so the new title
    // proves that the click reached the page.
    tab->triggerAccessKey("s");
    EXPECT_TRUE(waitForTitle(*tab, "Clicked"));
}
