/*
 * Drives a whole browser pane the way a user would, by commands, alert buttons and keys, and then
 * reads the outcome from the tab session, the settings, the downloads folder or the pane itself.
 * The fixture builds a pane and a screen driver around it for each test. Several tests concern
 * which keys the pane offers: the list is asked for again at each check, because focus, the
 * keyboard, a presented screen, fullscreen and the user's settings all change it. Anything that
 * depends on a loaded page waits on the run loop first.
 */
#include "browser/tab/BrowserTabView.h"
#include "browser/window/BrowserViewController.h"
#include "browser/window/BrowserWindowTestSupport.h"

#include "foundation/locale/LocalizedString.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/KeyCommand.h"
#include "platform/ui/TextField.h"
#include "platform/web/headless/HeadlessWebEngine.h"
#include "support/RunUntil.h"
#include "support/ui/ScreenDriver.h"
#include "models/tabs/store/TabSession.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace vu;

namespace {

// Owns the pane and the driver that shows it. The base fixture supplies the user, settings and
// engine the pane works with, so it is set up before them and torn down after them.
class PaneCommandsTest : public vu::test::BrowserWindowTest {
protected:
    void SetUp() override
    {
        BrowserWindowTest::SetUp();
        m_pane = makePane();
        m_screen = std::make_unique<vu::test::ScreenDriver>(m_pane);
    }
    void TearDown() override
    {
        // The driver was built around the pane and goes first; the pane follows while the base
        // fixture's objects still exist.
        m_screen.reset();
        m_pane.reset();
        BrowserWindowTest::TearDown();
    }

    // Null when nothing is presented and also when the presented screen is not an alert.
    platform::AlertController* alert() { return dynamic_cast<platform::AlertController*>(m_screen->presented()); }
    std::vector<std::string> choices()
    {
        std::vector<std::string> titles;
        if (auto* shown = alert()) {
            for (auto& action : shown->actions())
                titles.push_back(action->title().value_or(""));
        }
        return titles;
    }
    // Reads what the session stored for one group, so the tests see the filed tab and not just the
    // pane's view of it.
    std::optional<platform::Array> groupTabs(std::string_view group)
    {
        return user().tabSession().tabs("session-1", "pane-1", group, false, false);
    }

    std::shared_ptr<BrowserViewController> m_pane;
    std::unique_ptr<vu::test::ScreenDriver> m_screen;
};

} // namespace

TEST_F(PaneCommandsTest, ALinkGoesIntoTheGroupChosenFromTheSheet)
{
    user().tabSession().addGroup("Work");
    auto link = *platform::URL::create("https://news.example/a");
    m_pane->chooseTabGroup(link, false, nullptr, std::nullopt, false);
    // Separators carry no title and are not offered.
    EXPECT_EQ(choices(), (std::vector<std::string> { localizedString("Tabs"), "Work", localizedString("NewTabGroup"),
                             localizedString("Cancel") }));
    m_screen->chooseAlertAction("Work");
    // The one stored group is at index 0: the sheet's "Tabs" entry is a choice, not a group in
    // this list.
    auto work = user().tabSession().tabGroups()[0]["id"].stringValue();
    auto tabs = groupTabs(work);
    ASSERT_TRUE(tabs);
    ASSERT_EQ(tabs->size(), 1u);
    EXPECT_EQ((*tabs)[0]["url"].stringValue(), "https://news.example/a");
}

TEST_F(PaneCommandsTest, ANewGroupWithoutANameIsUntitledAndTakesTheLink)
{
    auto link = *platform::URL::create("https://news.example/b");
    // The last argument marks the link as private, which the stored tab has to show at the end.
    m_pane->chooseTabGroup(link, false, nullptr, std::nullopt, true);
    m_screen->chooseAlertAction(localizedString("NewTabGroup"));
    // Choosing the new group replaces the sheet with a second alert that asks for a name; it must
    // exist before its title is read.
    ASSERT_TRUE(alert());
    EXPECT_EQ(alert()->title(), localizedString("NewTabGroup"));
    // Confirmed without typing anything, which is what makes the group untitled.
    m_screen->chooseAlertAction(localizedString("OK"));
    auto& groups = user().tabSession().tabGroups();
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(user().tabSession().groupTitle(0), localizedString("Untitled"));
    auto tabs = groupTabs(groups[0]["id"].stringValue());
    ASSERT_TRUE(tabs);
    EXPECT_TRUE((*tabs)[0]["private"].boolValue());
}

TEST_F(PaneCommandsTest, CancellingTheGroupSheetFilesNothing)
{
    m_pane->chooseTabGroup(*platform::URL::create("https://news.example/c"), true, nullptr, std::nullopt, false);
    m_screen->chooseAlertAction(localizedString("Cancel"));
    // No group was created, and no follow-up question is left on screen.
    EXPECT_TRUE(user().tabSession().tabGroups().empty());
    EXPECT_FALSE(alert());
}

TEST_F(PaneCommandsTest, ConfirmingTheHomePageStoresItWithAScheme)
{
    // The cases run in order on the same settings. "home.example" is stored with https in front,
    // and the cancelled third case expects that value from the second to be still there.
    struct Case {
        std::string page;
        std::string button;
        std::optional<std::string> expected;
    } cases[] = {
        { "https://home.example/start", "OK", "https://home.example/start" },
        { "home.example", "OK", "https://home.example" },
        { "https://other.example/", "Cancel", "https://home.example" },
    };
    for (auto& test : cases) {
        m_pane->confirmHomepage(*platform::URL::create(test.page));
        m_screen->chooseAlertAction(localizedString(test.button));
        EXPECT_EQ(settings().stringForKey("homePage"), test.expected) << test.page;
    }
}

TEST_F(PaneCommandsTest, AnAddressOfThePageBecomesAContactCardInTheDownloads)
{
    // The card is read straight after the call, so the command has to write it before it returns.
    // The comma arrives escaped, as the card format requires.
    m_pane->performAddressAction("1 Main St, Springfield", ToolbarItemType::addContact);
    auto card = vu::test::readFile(*user().downloadsFolderURL() / "Contact.vcf");
    EXPECT_NE(card.find("ADR;TYPE=HOME:;;1 Main St\\, Springfield;;;;"), std::string::npos);
}

TEST_F(PaneCommandsTest, ScrollBarStepsThroughItsThreeSides)
{
    // Three steps from the starting value 0 go 1, 2 and back to 0, so the command wraps round.
    for (int expected : { 1, 2, 0 }) {
        m_pane->performWindowServiceCommand(ToolbarItemType::scrollBar, nullptr, std::nullopt, nullptr, std::nullopt);
        EXPECT_EQ(settings().hasScrollbar(), expected);
    }
    // Back at 0 the pane has no scroll bar, not one that is merely hidden.
    EXPECT_FALSE(m_pane->scrollbar());
}

// The command a key of the pane runs, or none when the pane offers no command for it.
static std::optional<ToolbarItemType> commandOfKey(
    BrowserViewController& pane, std::string_view input, platform::KeyModifierFlags modifiers = 0)
{
    // The first match decides, so a command listed earlier wins over a later one with the same
    // key.
    for (auto& command : pane.keyCommands()) {
        if (command->matches(input, modifiers))
            return ToolbarItemType::fromRawValue(command->propertyList().integerValue(-1));
    }
    return std::nullopt;
}

TEST_F(PaneCommandsTest, ShortcutsAreOfferedOnlyWhileNothingTakesTheKeys)
{
    // Stores a single shortcut, Ctrl+R. F5 and Alt+Left are not in it and come from the pane's own
    // keys.
    settings().setValue(platform::Array { platform::Dictionary {
                            { "type", ToolbarItemType(ToolbarItemType::reload).rawValue() },
                            { "key", "r" },
                            { "modifiers", static_cast<std::int64_t>(platform::kKeyModifierControl) } } },
        "keyboardCommands");
    // Asks the pane afresh at each use, as the answer changes through the test.
    auto ctrlR = [&] { return commandOfKey(*m_pane, "r", platform::kKeyModifierControl); };
    EXPECT_EQ(ctrlR(), ToolbarItemType::reload);

    // A text field of the pane with the focus takes the keys that type; a key that types
    // nothing still reloads.
    auto field = std::make_shared<platform::TextField>();
    m_pane->view().addSubview(field);
    field->becomeFirstResponder();
    EXPECT_FALSE(ctrlR());
    EXPECT_EQ(commandOfKey(*m_pane, platform::keyInputFunctionKey(5)), ToolbarItemType::reload);
    // Alt+Left, which otherwise goes back, is left to the text field too, so of the three keys
    // tried F5 alone gets through.
    EXPECT_FALSE(commandOfKey(*m_pane, platform::kKeyInputLeftArrow, platform::kKeyModifierAlternate));
    field->resignFirstResponder();
    field->removeFromSuperview();
    EXPECT_EQ(ctrlR(), ToolbarItemType::reload);

    // A screen shown over the pane takes them all.
    m_pane->confirmHomepage(*platform::URL::create("https://home.example/"));
    // Nothing is offered here, not even F5, unlike the text field case above.
    EXPECT_TRUE(m_pane->keyCommands().empty());
    m_screen->chooseAlertAction(localizedString("Cancel"));

    // A web page's question leaves them: the way out of a page that asks in a loop is the address bar.
    auto* tab = m_pane->activeTab();
    ASSERT_TRUE(tab);
    // A page that is still coming has its questions answered at once.
    ASSERT_TRUE(vu::test::runUntil([&] { return !tab->isLoading(); }));
    auto frame = platform::FrameInfo { true, platform::URLRequest(*platform::URL::create("https://ask.example/")),
        platform::SecurityOrigin { "https", "ask.example", 0 }, std::nullopt };
    tab->runJavaScriptAlertPanel(*tab->webView(), "Again", frame, [] {});
    // Lets the alert be presented before the pane is examined.
    m_screen->settle();
    // Makes sure a question really is showing; otherwise finding the shortcut would prove nothing.
    ASSERT_TRUE(m_pane->presentedViewController());
    EXPECT_EQ(ctrlR(), ToolbarItemType::reload);
    m_screen->chooseAlertAction(localizedString("OK"));

    // A pane without a user offers no keys at all, its own ones included.
    m_pane->setUser(nullptr);
    EXPECT_TRUE(m_pane->keyCommands().empty());
}

TEST_F(PaneCommandsTest, TheKeyboardOfThePanesWindowTakesTheShortcutsUntilItHides)
{
    settings().setValue(platform::Array { platform::Dictionary {
                            { "type", ToolbarItemType(ToolbarItemType::reload).rawValue() },
                            { "key", "r" },
                            { "modifiers", static_cast<std::int64_t>(platform::kKeyModifierControl) } } },
        "keyboardCommands");
    // No text field of the pane has the focus here, so the open keyboard alone withholds the
    // shortcut.
    m_screen->window().showKeyboard(300);
    EXPECT_TRUE(m_pane->isKeyboardOpen());
    EXPECT_FALSE(commandOfKey(*m_pane, "r", platform::kKeyModifierControl));
    m_screen->window().hideKeyboard();
    EXPECT_FALSE(m_pane->isKeyboardOpen());
    EXPECT_EQ(commandOfKey(*m_pane, "r", platform::kKeyModifierControl), ToolbarItemType::reload);
}

// The keys any browser on the desktop answers, where the user's shortcuts leave them free.
TEST_F(PaneCommandsTest, TheDesktopsOwnKeysActWhereTheUsersShortcutsLeaveThemFree)
{
    using T = ToolbarItemType;
    constexpr auto command = platform::kKeyModifierCommand;
    constexpr auto alt = platform::kKeyModifierAlternate;
    // The user's list holds the "+" key and nothing else, which leaves the remaining keys of the
    // table to the pane. That is why "-" zooms out while "+" changes the text size.
    settings().setValue(platform::Array { platform::Dictionary { { "type", T(T::fontsizeIncrease).rawValue() },
                            { "key", "+" }, { "modifiers", static_cast<std::int64_t>(command) } } },
        "keyboardCommands");
    struct Case {
        std::string input;
        platform::KeyModifierFlags modifiers;
        std::optional<ToolbarItemType> command;
    };
    for (auto& [input, modifiers, expected] : std::vector<Case> {
             { platform::keyInputFunctionKey(5), 0, T::reload },
             { platform::keyInputFunctionKey(11), 0, T::fullscreen },
             { std::string(platform::kKeyInputLeftArrow), alt, T::back },
             { std::string(platform::kKeyInputRightArrow), alt, T::forward },
             { "+", command, T::fontsizeIncrease },
             // Ctrl+= is Ctrl++ without Shift: it does what the user gave Ctrl++.
             { "=", command, T::fontsizeIncrease },
             { "-", command, T::zoomOut },
             { std::string(platform::kKeyInputEscape), 0, std::nullopt },
         }) {
        // Names the key in a failure, since the cases share one check.
        SCOPED_TRACE(input);
        EXPECT_EQ(commandOfKey(*m_pane, input, modifiers), expected);
    }
    // In fullscreen, Escape leaves it.
    m_pane->setFullscreen(true);
    EXPECT_EQ(commandOfKey(*m_pane, platform::kKeyInputEscape), T::normalMode);
    // Passes the bare command number, the same form a key's property list has. Once fullscreen is
    // left, Escape is free again.
    m_pane->performKeyCommand(platform::Value(T(T::normalMode).rawValue()));
    EXPECT_FALSE(m_pane->fullscreenMode());
    EXPECT_FALSE(commandOfKey(*m_pane, platform::kKeyInputEscape));
}

// Ctrl+0 gives the page its own size again where the user's shortcuts leave the key free (the
// standard ones give it the text size's reset).
TEST_F(PaneCommandsTest, CtrlZeroGivesThePageItsOwnSizeAgain)
{
    // An empty list means the user has no shortcuts, so the pane's own Ctrl+0 applies. This
    // differs from a null setting, used below, which brings back the standard shortcuts.
    settings().setValue(platform::Array {}, "keyboardCommands");
    auto* tab = m_pane->activeTab();
    ASSERT_NE(tab, nullptr);
    auto& scroll = tab->webView()->scrollView();
    // Gives the page room to be enlarged.
    scroll.setMaximumZoomScale(3);
    tab->zoom(ToolbarItemType::zoomIn);
    // Without a real enlargement the final check for 1 would pass even if the key did nothing.
    ASSERT_GT(scroll.zoomScale(), 1);
    // Returns a shared pointer, so the command outlives the list it was found in.
    auto ctrlZero = [&]() -> std::shared_ptr<platform::KeyCommand> {
        for (auto& command : m_pane->keyCommands()) {
            if (command->matches("0", platform::kKeyModifierCommand))
                return command;
        }
        return nullptr;
    };
    auto key = ctrlZero();
    ASSERT_TRUE(key);
    // Runs the handler the key carries, so the test covers its action and not just its presence.
    key->handler()(*key);
    EXPECT_EQ(scroll.zoomScale(), 1);

    using T = ToolbarItemType;
    settings().setValue(platform::Value(), "keyboardCommands");
    key = ctrlZero();
    ASSERT_TRUE(key);
    EXPECT_EQ(key->propertyList(), platform::Value(T(T::fontsizeReset).rawValue())) << "the user's command keeps its key";
}

TEST_F(PaneCommandsTest, ThePagesAccessKeysAreOfferedOnlyWithTheSupportOnAndGoToThePage)
{
    std::vector<std::string> scripts;
    // Stands in for the page's scripts. Each request is recorded, getAccessKeys() is answered with
    // one key, "k", and anything else gets an error.
    std::static_pointer_cast<platform::HeadlessWebEngine>(m_engine)->setScriptResponder(
        [&](platform::WebView&, const platform::HeadlessWebViewBackend::JavaScriptRequest& request)
            -> platform::Expected<platform::Value> {
            scripts.push_back(request.source);
            if (request.source == "getAccessKeys()")
                return platform::Value(platform::Array { platform::Value("k") });
            return platform::unexpectedError("test", 1, "no answer");
        });
    // A page's access key carries a string as its property list, while a command carries a number;
    // that tells the two apart.
    auto offeredKeys = [&] {
        std::vector<std::string> keys;
        for (auto& command : m_pane->keyCommands()) {
            if (command->propertyList().string())
                keys.push_back(command->input());
        }
        return keys;
    };
    // Waits for the expected title as well as the end of loading, since the previous page may
    // still be the one showing.
    auto showsPage = [&](const std::string& title) {
        return vu::test::runUntil([&] {
            auto* tab = m_pane->activeTab();
            return tab && !tab->isLoading() && tab->title() == title;
        });
    };

    settings().setValue(false, "accessKeySupport");
    m_pane->newTab(webURL("/b"), { .background = false });
    ASSERT_TRUE(showsPage("B"));
    // Runs what is pending, so that keys arriving late would be caught before the list is declared
    // empty.
    platform::RunLoop::main().runUntilIdle();
    EXPECT_TRUE(offeredKeys().empty());

    settings().setValue(true, "accessKeySupport");
    m_pane->newTab(webURL("/c"), { .background = false });
    ASSERT_TRUE(showsPage("C"));
    // The keys come from the page's answer to a script and may arrive after the load ends, so this
    // waits up to the limit of 5.
    ASSERT_TRUE(vu::test::runUntil([&] { return !offeredKeys().empty(); }, 5));
    EXPECT_EQ(offeredKeys(), std::vector<std::string> { "k" });

    m_pane->performKeyCommand(platform::Value("k"));
    platform::RunLoop::main().runUntilIdle();
    // The exact call is counted, so sending the key twice fails as well as not sending it.
    EXPECT_EQ(std::ranges::count(scripts, std::string(R"(handleAccessKey("k"))")), 1) << "the key goes to the page";

    // A screen over the pane takes the keys, the page's among them.
    m_pane->confirmHomepage(*platform::URL::create("https://home.example/"));
    EXPECT_TRUE(offeredKeys().empty());
}

TEST_F(PaneCommandsTest, AShortcutsAddressTemplateIsFilledWithThePage)
{
    // The template takes its values from the current page, so page A has to be loaded with its
    // title first.
    ASSERT_TRUE(vu::test::runUntil([&] {
        auto* tab = m_pane->activeTab();
        return tab && !tab->isLoading() && tab->title() == "A";
    }));
    auto openWebSite = [&](const std::string& parameter) {
        m_pane->performKeyCommand(platform::Dictionary {
            { "type", ToolbarItemType(ToolbarItemType::openWebSite).rawValue() }, { "param", parameter } });
    };
    // The braces go away together with the placeholder: "{%title%}" becomes "A", and "%host%" the
    // test server's host.
    openWebSite(url("/c") + "?from={%title%}&on=%host%");
    auto host = platform::URL::create(url("/"))->host().value_or("");
    auto expected = url("/c") + "?from=A&on=" + host;
    auto shown = [&] {
        auto address = m_pane->activeTab()->url();
        return address ? address->absoluteString() : std::string("-");
    };
    // The result of the wait is not used; if time runs out, the comparison below reports the
    // address that was reached.
    vu::test::runUntil([&] { return shown() == expected && !m_pane->activeTab()->isLoading(); }, 5);
    EXPECT_EQ(shown(), expected);
}

TEST_F(PaneCommandsTest, SwipesMoveTheFormFillPanelAndTheUserKeepsItsPlace)
{
    using FormFillPanel::Swipe;
    // The placement starts at 0. Horizontal swipes switch by 2 and vertical ones by 1, so it goes
    // 0, 2, 3, 1, and each step is kept in the user's settings.
    m_pane->moveFormFillPanel(Swipe::horizontal);
    EXPECT_EQ(settings().intForKey("formFillPanelPlacement"), 2);
    m_pane->moveFormFillPanel(Swipe::vertical);
    m_pane->moveFormFillPanel(Swipe::horizontal);
    EXPECT_EQ(settings().intForKey("formFillPanelPlacement"), 1);
    // The button row is made once and kept.
    auto* row = &m_pane->formFillAccessoryView();
    // Compares addresses: a second call has to return the same view, not an equal new one.
    EXPECT_EQ(row, &m_pane->formFillAccessoryView());
    EXPECT_EQ(row->subviews().size(), 3u);
    // The third of the three buttons starts at 88, after the two before it.
    EXPECT_EQ(row->subviews()[2]->frame().origin.x, 88);
}
