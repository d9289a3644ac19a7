/*
 * Checks what a tab does with selected text, with a page's access keys and with printing. Most
 * tests run headless: m_scriptAnswer plays the page and answers the scripts the tab sends,
 * m_scripts keeps their text, and the run loop has to turn before an answer arrives. Results are
 * read where they end up, in the pasteboard, the controller's opened addresses, a local
 * translation service, the presented popover or the recorded print jobs. The menu tests instead
 * let the tab reshape an engine menu and compare what is left.
 */
#include "browser/tab/BrowserTabTestSupport.h"
#include "app/AppTabServices.h"

#include "ui/shell/TabServices.h"
#include "foundation/locale/LocalizedString.h"
#include "platform/runloop/ManualClock.h"
#include "platform/ui/Command.h"
#include "platform/ui/KeyCommand.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Menu.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "platform/web/headless/HeadlessWebViewBackend.h"
#include "screens/siterules/TranslationViewController.h"
#include "support/RunUntil.h"
#include "users/commandlists/CommandLists.h"

#include <httplib.h>

using namespace vu;
using vu::test::BrowserTabTest;
using vu::test::runUntil;
using vu::test::TestHTTPServer;
using platform::Value;

namespace {

// The engine's edit menu over selected text, as the engine offers it.
std::shared_ptr<platform::Menu> selectionEngineEditMenu()
{
    // The tests compare the action names, not the titles, so the names have to be those the tab
    // knows the engine's commands by.
    auto command = [](std::string title, std::string action) {
        return platform::Command::make(std::move(title), std::move(action), {});
    };
    return platform::Menu::make("", { command("Copy", "copy:"), command("Find Selection", "_findSelected:"),
        command("Translate", "_translate:"), command("Share", "_share:"), command("Look Up", "_define:"),
        command("Speak", "_speak:") }, "root");
}

// The titles of the engine's commands left, then those of the browser's entries.
std::pair<std::vector<std::string>, std::vector<std::string>> selectionShapedMenu(BrowserTabView& tab)
{
    // Each call starts from a fresh engine menu, so one shaping does not build on the one before
    // and the tests can call this as often as settings change.
    platform::MenuBuilder builder(selectionEngineEditMenu());
    tab.buildMenuWithBuilder(builder);
    std::vector<std::string> system;
    std::vector<std::string> entries;
    // Submenus are opened out in place, which keeps the order but drops the nesting. The lambda
    // calls itself and therefore needs a std::function with a name.
    std::function<void(const platform::Menu&)> walk = [&](const platform::Menu& menu) {
        for (const auto& child : menu.children()) {
            // What is neither a menu nor a command counts as an entry of the browser. Its text
            // tells title and image apart: "+icon" alone is an entry with an image and no title, a
            // bare title one without an image.
            if (auto* submenu = dynamic_cast<const platform::Menu*>(child.get()))
                walk(*submenu);
            else if (auto* command = dynamic_cast<const platform::Command*>(child.get()))
                system.push_back(command->actionName());
            else
                entries.push_back(child->title() + (child->image() ? "+icon" : ""));
        }
    };
    walk(*builder.root());
    return { system, entries };
}

// The translation popover the root screen shows, if any.
std::shared_ptr<TranslationViewController> shownTranslation(platform::ViewController& root)
{
    // Goes from the presented controller through its navigation controller to the top screen. A
    // null at one step leads to null at the end, so callers can poll this while nothing is shown
    // yet.
    auto* navigation = dynamic_cast<platform::NavigationController*>(root.presentedViewController());
    auto* top = navigation ? navigation->topViewController() : nullptr;
    auto* shown = dynamic_cast<TranslationViewController*>(top);
    return shown ? std::static_pointer_cast<TranslationViewController>(shown->shared_from_this()) : nullptr;
}

// Finds the place of a language code in the popover's menu, where the code is the second half of
// each pair. chooseLanguage takes such a place; -1 means the language is not offered.
int languagePosition(const TranslationViewController& screen, std::string_view code)
{
    auto& menu = screen.menu();
    auto found = std::ranges::find(menu, code, &std::pair<std::string, std::string>::second);
    return found == menu.end() ? -1 : static_cast<int>(found - menu.begin());
}

} // namespace

// MARK: - The text-selection menu

TEST_P(BrowserTabTest, TheSelectionMenuKeepsTheListedEngineCommandsAndAddsTheBrowsersEntriesOnce)
{
    auto tab = makeTab();
    std::string search = localizedString("SearchSelection");
    std::string hide = localizedString("Hide");

    // The factory list: copy, translate, look up and share stay; speaking and finding go.
    auto [system, entries] = selectionShapedMenu(*tab);
    EXPECT_EQ(system, (std::vector<std::string> { "copy:", "_translate:", "_share:", "_define:" }));
    std::vector<std::string> expected { search, "+icon", "+icon", "+icon", "+icon", "+icon", "+icon", hide };
    EXPECT_EQ(entries, expected) << "a finger gets titles and marker swatches without titles";

    CommandLists lists(settings());
    // The search stands in the list twice and must come out once. With the separator that leaves
    // two entries of the browser, and copy as the one engine command.
    lists.setItems({ ToolbarItemType::textSelectionSearchSelection, ToolbarItemType::textSelectionCopy,
                       ToolbarItemType::textSelectionSearchSelection, ToolbarItemType::separatorLine },
        "textSelectionMenu", "");
    std::tie(system, entries) = selectionShapedMenu(*tab);
    EXPECT_EQ(system, std::vector<std::string> { "copy:" });
    ASSERT_EQ(entries.size(), 2u) << "each command once, the separator as an entry of its own";
    EXPECT_EQ(entries[0], search);

    // An empty list is a choice of its own: it removes the engine's commands too and does not
    // bring back the factory list.
    lists.setItems({}, "textSelectionMenu", "");
    std::tie(system, entries) = selectionShapedMenu(*tab);
    EXPECT_TRUE(system.empty());
    EXPECT_TRUE(entries.empty());

    // Icons instead of titles for fingers when the user wants them; both for a pointer.
    lists.setItems({ ToolbarItemType::textSelectionSearchSelection }, "textSelectionMenu", "");
    settings().setValue(Value(true), "textSelectionMenuUsesIcons");
    EXPECT_EQ(selectionShapedMenu(*tab).second, std::vector<std::string> { "+icon" });
    auto window = std::make_shared<platform::Window>(platform::Rect { 0, 0, 800, 600 });
    window->addSubview(tab->sharedView());
    // Tells the tab by notification that the last touch was not a direct one, which is how it
    // knows a pointer from a finger. The tab's view has to be in the window the notification
    // names. The icon setting stays on, yet the title comes back.
    platform::NotificationCenter::defaultCenter().post(BrowserTabView::kTouchDownEvent, window.get(),
        { { "x", 1.0 }, { "y", 1.0 }, { "touchCount", 2 }, { "isDirect", false } });
    EXPECT_EQ(selectionShapedMenu(*tab).second, std::vector<std::string> { search + "+icon" });

    // With the keyboard open only the find command goes.
    m_controller->keyboardOpen = true;
    // The stored list still names the search alone, so by the list every engine command would go.
    // Five of the six staying shows that the list is not applied while the keyboard is open.
    EXPECT_EQ(selectionShapedMenu(*tab).first.size(), 5u);
}

// MARK: - Selection actions

TEST_P(BrowserTabTest, CopyWithAddressAndSearchUseTheSelection)
{
    if (!isHeadless())
        GTEST_SKIP() << "the selection is scripted headless";
    // Answers the one script that reads the selection and fails all others, so the test also shows
    // that copying and searching get by without them.
    m_scriptAnswer = [](const std::string& source) -> platform::Expected<Value> {
        if (source == "getTextSelection()")
            return Value("C++ tips");
        return platform::unexpectedError("test", 1, "no answer");
    };
    auto tab = makeTab();
    tab->copySelectionWithAddress();
    platform::RunLoop::main().runUntilIdle();
    // No page is loaded yet, so the address is empty while the line breaks that part it from the
    // text remain.
    EXPECT_EQ(platform::Pasteboard::general().string(), "\r\n\r\nC++ tips");

    ASSERT_TRUE(loadAndWait(*tab, "/page", "Page"));
    auto& clock = manualClock();
    tab->copySelectionWithAddress();
    platform::RunLoop::main().runUntilIdle();
    EXPECT_EQ(platform::Pasteboard::general().string(), url("/page") + "\r\n\r\nC++ tips");

    settings().setValue(Value(true), "openSearchesInNewTab");
    tab->searchSelection();
    // The search is looked for after 0.05 seconds on the manual clock, not straight after the
    // call.
    clock.advance(platform::RunLoop::Duration(0.05));
    ASSERT_EQ(m_controller->opened.size(), 1u);
    EXPECT_EQ(m_controller->opened[0].destination, URLDestionation::newTab);
    // A bare plus in a query is read as a space, so "C++" has to travel as "C%2B%2B" or the search
    // would lose it.
    EXPECT_NE(m_controller->opened[0].url.find("C%2B%2B"), std::string::npos) << m_controller->opened[0].url;
    EXPECT_EQ(tab->webView()->title(), "Page");
}

// Follows a selection all the way: read by script, sent to a local service as a query, the answer
// taken out of its markup and shown in a popover. A second language is then chosen there, which
// sends a new query with a longer selection.
TEST_P(BrowserTabTest, ATranslationSendsTheSelectionEncodedAndShowsTheResult)
{
    if (!isHeadless())
        GTEST_SKIP() << "the selection is scripted headless";
    // The service answers on a thread of its own while the test reads the queries, so both sides
    // take this lock.
    std::mutex lock;
    std::vector<httplib::Params> queries;
    TestHTTPServer service;
    service.server().Get("/m", [&](const httplib::Request& request, httplib::Response& response) {
        std::lock_guard guard(lock);
        queries.push_back(request.params);
        response.set_content("<html><body><div class=\"result-container\">Hallo &amp; mehr</div></body></html>",
            "text/html; charset=utf-8");
    });
    service.start();
    AppTabServices services;
    // The tab finds the app's services through this pointer. The object is a local one, so the
    // pointer is cleared at the end of the test.
    TabServices::setCurrent(&services);
    settings().setValue(Value(service.url("")), "translationServiceAddress");
    settings().setValue(Value("de"), "translateLanguage");

    // The script answer refers to this variable and does not copy it, so changing it later changes
    // what the page seems to have selected.
    std::string selection = "C++ & a=b";
    m_scriptAnswer = [&](const std::string& source) -> platform::Expected<Value> {
        if (source == "getTextSelection()")
            return Value(selection);
        return platform::unexpectedError("test", 1, "no answer");
    };
    auto tab = makeTab();
    auto window = std::make_shared<platform::Window>(platform::Rect { 0, 0, 800, 600 });
    // The popover is presented by the window's root controller, so the tab has to sit in a window
    // that has one; shownTranslation looks there too.
    auto root = std::make_shared<platform::ViewController>();
    window->setRootViewController(root);
    root->view().addSubview(tab->sharedView());

    tab->translateSelection();
    ASSERT_TRUE(runUntil([&] { return shownTranslation(*root) != nullptr; }));
    auto popover = shownTranslation(*root);
    // The service sent "&amp;" inside a div; the popover has to show the character itself and none
    // of the tags.
    EXPECT_TRUE(popover->text().starts_with("Hallo & mehr\n\n\n")) << popover->text();
    EXPECT_EQ(popover->language(), "de");
    ASSERT_FALSE(popover->navigationItem().rightBarButtonItems().empty());
    EXPECT_EQ(popover->navigationItem().rightBarButtonItems()[0]->title(), "German");
    {
        std::lock_guard guard(lock);
        ASSERT_EQ(queries.size(), 1u);
        // The number of parameters matters as much as their values. Left unencoded, the "&" in
        // "C++ & a=b" would end q early and make "a" a parameter of its own, and the pluses would
        // arrive as spaces.
        EXPECT_EQ(queries[0].size(), 5u);
        EXPECT_EQ(queries[0].find("q")->second, "C++ & a=b");
        EXPECT_EQ(queries[0].find("tl")->second, "de");
    }

    // The same language asks nothing; another is stored and asked for.
    popover->chooseLanguage(languagePosition(*popover, "de"));
    platform::RunLoop::main().runUntilIdle();
    EXPECT_FALSE(shownTranslation(*root)) << "a choice closes the popover";
    // 1023 letters, one letter of two bytes and a "y" make 1025 characters in 1026 bytes. Cut at
    // 1024 characters the two-byte letter stays whole and the "y" goes; a cut at 1024 bytes would
    // have split that letter.
    selection = std::string(1023, 'x') + "\xc3\xa4" + "y";
    popover->chooseLanguage(languagePosition(*popover, "fr"));
    ASSERT_TRUE(runUntil([&] { return shownTranslation(*root) != nullptr; }));
    EXPECT_EQ(shownTranslation(*root)->language(), "fr");
    EXPECT_EQ(settings().translateLanguage(), "fr");
    std::lock_guard guard(lock);
    // Two queries in all: the first translation and the one for French. Choosing German again sent
    // none.
    ASSERT_EQ(queries.size(), 2u);
    EXPECT_EQ(queries[1].find("q")->second, std::string(1023, 'x') + "\xc3\xa4") << "cut at 1024 characters";
    TabServices::setCurrent(nullptr);
}

// MARK: - Access keys

TEST_P(BrowserTabTest, AccessKeysBecomeOptionKeyCommandsOnlyWhenSwitchedOnAndReadable)
{
    if (!isHeadless())
        GTEST_SKIP() << "the keys are scripted headless";
    Value answer;
    m_scriptAnswer = [&](const std::string& source) -> platform::Expected<Value> {
        if (source == "getAccessKeys()")
            return answer;
        return Value(true);
    };
    auto tab = makeTab();
    struct Case {
        bool enabled;
        Value keys;
        std::size_t commands;
    };
    // One value that is no string spoils the whole list, and a bare string is no list. The empty
    // list comes after the case that makes two commands on the same tab, so it also shows that old
    // commands are dropped.
    std::vector<Case> cases {
        { false, Value(platform::Array { Value("s") }), 0 },
        { true, Value(platform::Array { Value("s"), Value("'") }), 2 },
        { true, Value(platform::Array {}), 0 },
        { true, Value(platform::Array { Value("s"), Value(std::int64_t(1)) }), 0 },
        { true, Value("s"), 0 },
    };
    for (const auto& [enabled, keys, commands] : cases) {
        settings().setValue(Value(enabled), "accessKeySupport");
        answer = keys;
        tab->loadAccessKeys();
        platform::RunLoop::main().runUntilIdle();
        if (!commands) {
            // No commands means no list at all, not an empty one.
            EXPECT_FALSE(tab->accessKeyCommands().has_value()) << enabled;
            continue;
        }
        ASSERT_TRUE(tab->accessKeyCommands());
        const auto& made = *tab->accessKeyCommands();
        ASSERT_EQ(made.size(), commands);
        // The command carries its key twice: as the input the keyboard matches and as the property
        // list, from which the action can learn which key was meant.
        EXPECT_EQ(made[1]->input(), "'");
        EXPECT_EQ(made[1]->modifierFlags(), platform::kKeyModifierAlternate);
        EXPECT_EQ(made[1]->propertyList(), Value("'"));
        EXPECT_EQ(made[1]->actionName(), "keyAction:");
        EXPECT_TRUE(made[1]->wantsPriorityOverSystemBehavior());
    }
    m_scripts.clear();
    tab->triggerAccessKey("'\\");
    platform::RunLoop::main().runUntilIdle();
    // The key goes into the script as a quoted literal. The backslash has to be doubled, or it
    // would escape the closing quote; the apostrophe needs nothing inside double quotes.
    EXPECT_EQ(m_scripts, std::vector<std::string> { "handleAccessKey(\"'\\\\\")" });
}

// MARK: - Printing

TEST_P(BrowserTabTest, PrintingTellsThePageItsColourModeAndKeepsTheOptionsOfAFinishedJob)
{
    if (!isHeadless())
        GTEST_SKIP() << "the print dialog is recorded headless";
    // Hands out the recorded jobs by reference, so that a test can finish a dialog itself. The
    // cast throws on another backend, so it may be used only after the headless check above.
    auto jobs = [](BrowserTabView& tab) -> std::vector<platform::HeadlessWebViewBackend::PrintJob>& {
        return dynamic_cast<platform::HeadlessWebViewBackend&>(tab.webView()->backend()).printJobs();
    };
    m_scriptAnswer = [](const std::string&) -> platform::Expected<Value> { return platform::unexpectedError("test", 1, "no head"); };
    auto tab = makeTab();
    tab->printPage();
    platform::RunLoop::main().runUntilIdle();
    ASSERT_EQ(jobs(*tab).size(), 1u) << "a failing style script still opens the dialog";
    EXPECT_NE(m_scripts.back().find("-webkit-print-color-adjust: economy !important;"), std::string::npos);
    EXPECT_TRUE(jobs(*tab)[0].settings.empty());
    platform::Dictionary chosen { { "printer", Value("Office") }, { "n-copies", Value("2") } };
    jobs(*tab)[0].finish(chosen);
    // The options of a finished job go to the user's settings, not to the tab. That is why the
    // dialog of another tab starts with them below.
    EXPECT_EQ(settings().valueForKey("printSetting"), Value(chosen));

    settings().setValue(Value(true), "printBackgrounds");
    auto other = makeTab();
    other->printPage();
    platform::RunLoop::main().runUntilIdle();
    EXPECT_NE(m_scripts.back().find("-webkit-print-color-adjust: exact !important;"), std::string::npos);
    ASSERT_EQ(jobs(*other).size(), 1u);
    EXPECT_EQ(jobs(*other)[0].settings, chosen);
    jobs(*other)[0].finish(std::nullopt);
    EXPECT_EQ(settings().valueForKey("printSetting"), Value(chosen)) << "a cancelled dialog keeps the options";

    // A tab without a user sees neither setting: it prints in economy mode although backgrounds
    // are on, and its dialog starts empty although options are stored.
    auto userless = makeTab({}, false);
    userless->printPage();
    platform::RunLoop::main().runUntilIdle();
    EXPECT_NE(m_scripts.back().find("economy"), std::string::npos);
    ASSERT_EQ(jobs(*userless).size(), 1u);
    EXPECT_TRUE(jobs(*userless)[0].settings.empty());
}
