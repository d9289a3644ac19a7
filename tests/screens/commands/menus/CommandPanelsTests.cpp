/*
 * Checks which screen each command opens and what that screen does to its surroundings. Most tests
 * ask a command for its panel with a user, a tab, an address and a long-press flag, cast the
 * result to the expected class, then call its handlers or controls and read the calls recorded by
 * the fake pane and tab. Several release the pane or tab first and call again, as a screen may
 * outlive both. Screens made by other subsystems come through commandScreenMakers(), and filter
 * editors through CommandFilters; both are shared between tests, so the fixtures clear them.
 */
#include "screens/commands/menus/CommandPanels.h"

#include "screens/commands/CommandsTestSupport.h"
#include "ui/shell/CommandFilters.h"
#include "ui/shell/CommandScreenMakers.h"
#include "screens/commands/menus/MenuController.h"
#include "screens/commands/menus/ReloadMenuViewController.h"
#include "models/filters/FilterManager.h"
#include "screens/filters/FilterManagerCommands.h"
#include "ui/editors/CollectionDetailViewController.h"
#include "ui/editors/CollectionViewController.h"
#include "foundation/locale/LocalizedString.h"
#include "models/siterules/TextSizeManager.h"
#include "foundation/storage/PropertyList.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/PropertyList.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Switch.h"
#include "screens/settings/CertificatesChainViewController.h"
#include "support/ui/ScreenDriver.h"
#include "models/tabs/store/SessionTab.h"
#include "models/tabs/store/TabSession.h"
#include "screens/tabs/TabGroupsController.h"
#include "screens/tabs/TabsController.h"
#include "ui/controls/BrightnessViewController.h"
#include "ui/controls/FontSizeViewController.h"
#include "ui/controls/SwitchCell.h"
#include "ui/tables/BookmarkContextualMenu.h"
#include "users/GuestUser.h"
#include "users/commandlists/CommandLists.h"

#include <gtest/gtest.h>

namespace vu::test {
namespace {

using T = ToolbarItemType;

// A pane showing one tab, both alive for as long as the test holds them.
class CommandPanels : public CommandsTest {
protected:
    // Links the tab to its pane and user by plain pointer. The fixture owns pane and tab
    // separately, so a test can release either one and see how a screen that is still open
    // behaves.
    CommandPanels()
    {
        m_tab->pane = m_pane.get();
        m_tab->tabUser = &user();
    }
    // The makers are shared state, and the ones installed by tests capture the test's local
    // variables by reference. They must not remain for the next test.
    ~CommandPanels() override { commandScreenMakers() = {}; }

    // Builds the context a command gets. Only the user is required; without a tab, address or long
    // press the command falls back to its own defaults.
    std::shared_ptr<platform::ViewController> panel(ToolbarItemType command, CommandTab* tab,
        std::optional<platform::URL> url = std::nullopt, bool isLongPress = false)
    {
        return command.panelController({ .user = user(), .tab = tab, .isLongPress = isLongPress, .url = std::move(url) });
    }
    template<typename Screen>
    std::shared_ptr<Screen> panelOf(ToolbarItemType command, CommandTab* tab, std::optional<platform::URL> url = std::nullopt)
    {
        // A screen of another class gives null and a failure naming the command's raw value.
        auto screen = std::dynamic_pointer_cast<Screen>(panel(command, tab, std::move(url)));
        EXPECT_TRUE(screen) << command.rawValue();
        return screen;
    }

    std::shared_ptr<FakePane> m_pane = std::make_shared<FakePane>(&user());
    std::shared_ptr<FakeTab> m_tab = std::make_shared<FakeTab>();
};

// A tab is passed for these commands, so the missing screen cannot be put down to a missing tab.
TEST_F(CommandPanels, CommandsWithoutAScreenGiveNone)
{
    // Screens of subsystems that have not installed their makers yet count as none.
    for (auto command : { T::reload, T::back, T::menu, T::bookmarks, T::history, T::downloads, T::twinMenu })
        EXPECT_FALSE(panel(command, m_tab.get())) << int(command);
    // The page information sheet needs a tab.
    EXPECT_FALSE(panel(T::pageInfo, nullptr));
}

// An open tab of the pane, as the tab session stores it.
class CommandPanelsSessionTab final : public SessionTab {
public:
    explicit CommandPanelsSessionTab(std::string address)
        : m_address(std::move(address))
    {
    }
    // Made from the address, so two tabs need different addresses to be stored as two entries.
    std::string id() const override { return "tab-" + m_address; }
    std::optional<platform::URL> url() const override { return platform::URL::create(m_address); }
    std::string title() const override { return m_address; }
    std::optional<platform::Data> savedState() const override { return std::nullopt; }
    bool isActive() const override { return false; }
    bool isPinned() const override { return false; }
    bool isPrivate() const override { return false; }
    bool isPurged() const override { return false; }
    platform::Size frameSize() const override { return { 800, 600 }; }
    // Completes at once and without an image, so saving the tabs does not wait for a picture.
    void takeSnapshot(platform::Rect, SnapshotCompletion completion) override { completion(nullptr); }

private:
    std::string m_address;
};

// Opening the tab list has a side effect: the pane's open tabs are written to the tab session
// first, and the list then shows what is stored.
TEST_F(CommandPanels, TheTabListSavesThePanesTabsAndShowsItsGroup)
{
    CommandPanelsSessionTab first("https://one.example/");
    CommandPanelsSessionTab second("https://two.example/");
    // Session and browser ids together say where the tabs are stored; the same pair is used below
    // to read them back.
    m_pane->session = "scene";
    m_pane->browser = "left";
    // The pane holds bare pointers to these two local tabs, so they are declared before the list
    // is opened and live until the test ends.
    m_pane->openTabs = { &first, &second };
    auto list = std::dynamic_pointer_cast<TabsController>(panel(T::tabs, m_tab.get()));
    ASSERT_TRUE(list);
    EXPECT_TRUE(list->isRoot());
    EXPECT_EQ(list->groupId(), "") << "the standard group without a recorded one";
    EXPECT_EQ(list->sessionId(), "scene");
    EXPECT_EQ(list->browserId(), "left");
    auto stored = user().tabSession().tabs(std::string("scene"), std::string("left"), "", true, false);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->size(), 2u) << "the pane's tabs are saved first";

    // The group recorded for the pane.
    user().tabSession().setSessionGroup(std::string("scene"), std::string("left"), "work");
    // A new panel is requested, as the group is looked up when the list is made.
    auto grouped = std::dynamic_pointer_cast<TabsController>(panel(T::tabs, m_tab.get()));
    ASSERT_TRUE(grouped);
    EXPECT_EQ(grouped->groupId(), "work");
}

// Calls each handler of the tab list once with recognisable values and compares the pane's whole
// log, so a lost, doubled or misdirected call fails.
TEST_F(CommandPanels, TabScreenHandlersGoToThePaneWhileItLives)
{
    auto groups = std::dynamic_pointer_cast<TabGroupsController>(panel(T::tabs, m_tab.get(), std::nullopt, true));
    ASSERT_TRUE(groups) << "a long press on the tabs opens the groups";
    auto list = std::dynamic_pointer_cast<TabsController>(panel(T::tabs, m_tab.get()));
    ASSERT_TRUE(list);
    auto& handlers = list->handlers();
    // An absent value appears as "-" in the pane's log, here for the second argument.
    handlers.closeTabHandler(1, std::nullopt, "g");
    handlers.moveTabHandler(0, 2, "g");
    handlers.selectedGroupHandler("g");
    handlers.activateHandler(3, "g");
    handlers.addHandler(std::nullopt, std::string("T"), true, "g");
    // The handler takes index, group and flag, while the pane's entry reads flag, index, group:
    // (2, "g", true) becomes pinTabInGroup(true,2,g).
    handlers.pinHandler(2, "g", true);
    handlers.addTabToGroupHandler(1, "g", std::nullopt);
    handlers.finishedHandler();
    // The last entry comes from the finished handler, which brings the pane's tab count up to
    // date.
    EXPECT_EQ(m_pane->calls, (std::vector<std::string> { "closeTabInGroup(1,-,g)", "moveTabInGroup(0,2,g)",
                                 "switchTabGroup(g)", "activateTabInGroup(3,g)", "addTabInGroup(-,T,true,g)",
                                 "pinTabInGroup(true,2,g)", "addTabToGroup(1,g,-)", "updateTabCount(false)" }));
    // The list and its handlers are still there after the pane has gone; calling one must simply
    // do nothing.
    m_pane.reset();
    handlers.finishedHandler();
}

// No tab is passed, so there is neither a pane nor a session. The long press that opens the groups
// for another user gives a guest the plain list, and so does the groups command itself.
TEST_F(CommandPanels, AGuestGetsThePlainTabListAndWithoutAPaneNothingIsStored)
{
    GuestUser guest("Guest");
    auto list = std::dynamic_pointer_cast<TabsController>(
        T(T::tabs).panelController({ .user = guest, .isLongPress = true }));
    ASSERT_TRUE(list) << "a guest has no tab groups";
    EXPECT_FALSE(list->sessionId());
    EXPECT_TRUE(std::dynamic_pointer_cast<TabsController>(T(T::tabGroups).panelController({ .user = guest })));
    // Without a pane there is no place to save tabs under, so the guest's tab session stays empty.
    EXPECT_TRUE(guest.tabSession().sessions().empty());
}

// The two kinds of press mirror each other here: homepage has a screen only for a long press,
// action only for a plain one.
TEST_F(CommandPanels, ALongPressOpensTheScreenOfTheAlternative)
{
    EXPECT_FALSE(panel(T::homepage, m_tab.get()));
    EXPECT_TRUE(std::dynamic_pointer_cast<BookmarkContextualMenu>(panel(T::homepage, m_tab.get(), std::nullopt, true)));
    EXPECT_TRUE(std::dynamic_pointer_cast<CollectionViewController>(panel(T::filters, m_tab.get(), std::nullopt, true)));
    EXPECT_TRUE(std::dynamic_pointer_cast<MenuController>(panel(T::action, m_tab.get())));
    EXPECT_FALSE(panel(T::action, m_tab.get(), std::nullopt, true)) << "the share sheet is the pane's";
}

// Both commands lead to the same kind of menu, holding the root list of the action menu.
TEST_F(CommandPanels, TheActionAndFaviconMenusAreCommandMenusTitledAction)
{
    // Two commands are stored, which is the number of rows expected at the end.
    CommandLists(settings()).setItems({ T::reload, T::print }, "actionMenu", "");
    for (ToolbarItemType command : { T::action, T::favIconMenu }) {
        auto menu = panelOf<MenuController>(command, m_tab.get());
        ASSERT_TRUE(menu);
        EXPECT_EQ(menu->title(), localizedString("Action"));
        EXPECT_EQ(menu->type(), T::rootMenu);
        EXPECT_EQ(menu->webView().get(), m_tab.get());
    }
    auto action = panelOf<MenuController>(T::action, m_tab.get());
    // The sections are filled on loading; the panel was only created, not shown.
    action->reloadSections();
    EXPECT_EQ(action->sections().at(0).cells.size(), 2u);
}

// Runs through the forms the setting can take. An address without a scheme gets https, one with a
// scheme keeps it, an empty setting gives no address, and an absent one gives the default home
// page. Empty and absent are therefore different cases.
TEST_F(CommandPanels, TheHomePageMenuOpensTheSettingsHomePage)
{
    struct Case {
        std::optional<std::string> setting;
        std::optional<std::string> address;
    };
    for (auto& [setting, address] : std::vector<Case> {
             { "example.org/start", "https://example.org/start" },
             { "ftp://files.example.org/", "ftp://files.example.org/" },
             { "", std::nullopt },
             { std::nullopt, std::string(Settings::kDefaultHomePage) },
         }) {
        // A null value stands for the absent setting, so each round also undoes the one before.
        settings().setValue(setting ? platform::Value(*setting) : platform::Value(), "homePage");
        auto menu = panelOf<BookmarkContextualMenu>(T::homepageMenu, nullptr);
        ASSERT_TRUE(menu);
        EXPECT_EQ(menu->title(), localizedString("Homepage"));
        // Both sides are optional strings, so a missing address matches only a case that expects
        // none.
        EXPECT_EQ(menu->url() ? std::optional(menu->url()->absoluteString()) : std::nullopt, address)
            << setting.value_or("(absent)");
        EXPECT_TRUE(menu->options().hasDownloadOption);
    }
}

TEST_F(CommandPanels, PageMenusFollowTheUsersSharingAndTwinRights)
{
    // Rights set in the fixture: a custom user has what the settings give it.
    settings().setValue(false, "userHasShareOption");
    // Only the sharing right was taken away; the twin option shows that the other rights are not
    // affected.
    auto home = panelOf<BookmarkContextualMenu>(T::homepageMenu, nullptr);
    EXPECT_FALSE(home->options().hasShareOption);
    EXPECT_TRUE(home->options().hasTwinOption);

    // The start page's menu always offers its QR code, never sharing or a download.
    settings().setValue(true, "userHasShareOption");
    // Sharing is allowed again before this menu is made, so the missing share option comes from
    // the menu itself and not from the user's rights.
    auto start = panelOf<BookmarkContextualMenu>(T::quickstarterMenu, nullptr);
    EXPECT_EQ(start->url()->absoluteString(), "quickstarter:");
    EXPECT_FALSE(start->options().hasShareOption);
    EXPECT_FALSE(start->options().hasDownloadOption);
    EXPECT_TRUE(start->options().hasQROption);
    EXPECT_FALSE(start->options().hasEditOption);
}

// Covers both directions: the setting gives the slider its start, and moving the slider reaches
// the pane of the tab.
TEST_F(CommandPanels, BrightnessStartsAtTheSettingAndDimsTheTabsPane)
{
    settings().setValue(std::int64_t(400), "brightness");
    auto screen = panelOf<BrightnessViewController>(T::brightness, m_tab.get());
    screen->loadViewIfNeeded();
    // The slider shows the setting divided by 1000: 400 becomes 0.4.
    EXPECT_FLOAT_EQ(screen->slider()->value(), 0.4f);
    screen->slider()->setValue(0.25);
    // Called by hand in place of the user's touch, after the slider has been given its new value.
    screen->sliderAction();
    EXPECT_EQ(m_pane->calls, std::vector<std::string> { "updateBrightnessOverlay(0.25,false)" });

    // Once the pane is gone the slider changes nothing.
    auto orphan = panelOf<BrightnessViewController>(T::brightness, m_tab.get());
    m_pane.reset();
    orphan->loadViewIfNeeded();
    orphan->sliderAction();
}

// Text sizes are kept by address, so the tab needs one before the size is stored and before the
// screen is made.
TEST_F(CommandPanels, TextSizeIsThePagesStoredSizeAndChangesGoToTheTab)
{
    m_tab->address = platform::URL::create("https://news.example/a");
    user().textSizes().setTextSize(150, *m_tab->address);
    auto screen = panelOf<FontSizeViewController>(T::fontsize, m_tab.get());
    EXPECT_EQ(screen->value(), 150);
    screen->loadViewIfNeeded();
    screen->plusAction();
    ASSERT_EQ(m_tab->textSizes.size(), 1u);
    // Asks only for something larger than 150, which leaves the size of a step open.
    EXPECT_GT(m_tab->textSizes.front(), 150);

    // Without a tab there is no page to look up, so the screen starts at 100.
    EXPECT_EQ(panelOf<FontSizeViewController>(T::fontsize, nullptr)->value(), 100);
    m_tab->tabUser = nullptr;
    // The page still has 150 stored, but a tab without a user gives no access to it, so the result
    // is 100 again.
    EXPECT_EQ(panelOf<FontSizeViewController>(T::fontsize, m_tab.get())->value(), 100);
}

// Checks which collections the two editors open and what happens when the filter editor is closed.
TEST_F(CommandPanels, EditorsOpenTheirCollectionsInThePanesWindowSession)
{
    m_pane->session = "scene-1";
    auto identities = panelOf<CollectionViewController>(T::browserId, m_tab.get());
    EXPECT_EQ(identities->key(), "BrowserId");
    EXPECT_EQ(identities->defaultId(), "BrowserIdSettings");

    auto filters = panelOf<CollectionViewController>(T::filterSettings, m_tab.get());
    // One editor covers three collections; their names are joined by commas in a single key, in
    // this order.
    EXPECT_EQ(filters->key(), "FilterGroups,StandardFilters,ExceptionFilters");
    EXPECT_EQ(filters->defaultId(), "FilterSettings");
    // Its finished handler refreshes the pane's filters button once it is closed.
    auto root = std::make_shared<platform::ViewController>();
    ScreenDriver screen(root);
    // The editor is presented for real, because its finished handler runs on closing and not on
    // creation.
    root->present(filters, false);
    screen.settle();
    // Opening must not refresh the button yet; otherwise the single call expected below would
    // prove nothing.
    EXPECT_TRUE(m_pane->calls.empty());
    root->dismiss(false);
    screen.settle();
    EXPECT_EQ(m_pane->calls, std::vector<std::string> { "updateFiltersButton()" });
}

// These screens are still created without a tab, and the certificate list is then empty.
TEST_F(CommandPanels, SmallScreensWithoutATabHaveNoPage)
{
    auto chain = panelOf<CertificatesChainViewController>(T::sslCertificates, nullptr);
    EXPECT_TRUE(chain->chain().empty());
    EXPECT_TRUE(panelOf<ReloadMenuViewController>(T::reloadMenu, nullptr));
}

TEST_F(CommandPanels, TheQRCodeEncodesTheAddressAndSavesThroughThePane)
{
    std::vector<std::string> texts;
    CommandScreenMakers::SaveImageHandler save;
    commandScreenMakers().qrCode = [&](User&, std::string text, CommandScreenMakers::SaveImageHandler handler) {
        texts.push_back(std::move(text));
        save = std::move(handler);
        return std::make_shared<platform::ViewController>();
    };
    EXPECT_TRUE(panel(T::createQRCode, nullptr));
    m_tab->address = platform::URL::create("https://page.example/");
    EXPECT_TRUE(panel(T::createQRCode, m_tab.get()));
    EXPECT_TRUE(panel(T::createQRCode, m_tab.get(), platform::URL::create("https://link.example/")));
    // Without a tab the text is empty, with one it is the page's address, and an address passed in
    // the context takes precedence over the page's.
    EXPECT_EQ(texts, (std::vector<std::string> { "", "https://page.example/", "https://link.example/" }));

    // The handler kept is that of the last panel, so the image is saved under the link's address
    // and not the page's.
    save(nullptr, T::savePhotoDownloads);
    EXPECT_EQ(m_pane->calls, std::vector<std::string> { fmt::format("saveImage(https://link.example/,png,{})",
                                 T(T::savePhotoDownloads).rawValue()) });
}

// Adding a page takes two steps: the handler asks the page for its text, and the entry is made
// only when the answer comes. The makers installed here keep the handler and collect the entries.
TEST_F(CommandPanels, AddingThePageToTheReadingListReadsItsTextFirst)
{
    struct Added {
        std::string address, title;
        std::optional<std::string> summary;
    };
    std::vector<Added> added;
    CommandScreenMakers::AddPageHandler addPage;
    commandScreenMakers().readingList = [&](User&, CommandScreenMakers::AddPageHandler handler, auto) {
        addPage = std::move(handler);
        return std::make_shared<platform::ViewController>();
    };
    commandScreenMakers().addToReadingList = [&](User&, const std::string& address, const std::string& title,
                                                 std::optional<std::string> summary) {
        added.push_back({ address, title, std::move(summary) });
    };

    ASSERT_TRUE(panel(T::readingList, m_tab.get()));
    // Refused before any script is started, which the next check confirms.
    EXPECT_FALSE(addPage()) << "a tab without a page adds nothing";
    EXPECT_TRUE(m_tab->scripts.empty());

    m_tab->address = platform::URL::create("https://read.example/story");
    m_tab->pageTitle = "Story";
    // True means that adding has begun; at this point the page's text has not arrived.
    EXPECT_TRUE(addPage());
    EXPECT_EQ(m_tab->scripts, std::vector<std::string> { "document.body.innerText" });
    // Delivers the script's result by hand. This is what triggers the entry, with the text as its
    // summary.
    m_tab->pendingScripts.front()("Once upon a time");
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(added[0].address, "https://read.example/story");
    EXPECT_EQ(added[0].title, "Story");
    EXPECT_EQ(added[0].summary, "Once upon a time");
}

// The maker keeps the run handler, so it can be called both while the tab exists and after its
// release.
TEST_F(CommandPanels, ModulesRunInTheTabWhileItLives)
{
    CommandScreenMakers::RunModuleHandler run;
    commandScreenMakers().modules = [&](User&, CommandScreenMakers::RunModuleHandler handler) {
        run = std::move(handler);
        return std::make_shared<platform::ViewController>();
    };
    ASSERT_TRUE(panel(T::modules, m_tab.get()));
    run("go()", std::vector<std::string> { "*.example" });
    ASSERT_EQ(m_tab->moduleRuns.size(), 1u);
    EXPECT_EQ(m_tab->moduleRuns[0].second, std::vector<std::string> { "*.example" });
    // The fixture holds the tab, so this releases it; a module started afterwards must be ignored.
    m_tab.reset();
    run("go()", std::nullopt);
}

// Custom and exception filters kept in two lists; the new ones go to a place of its own
// choosing, as a filter manager may insert them anywhere.
// The filter editors' panels are content filtering's resources; these tests bring a switch of
// the record's "enabled".
class CommandPanelsFilterEditors : public CommandPanels {
protected:
    CommandPanelsFilterEditors()
    {
        // A panel with one section and one row, so the switch is found at section 0, row 0 in both
        // editors.
        auto panel = platform::Array { platform::Dictionary { { "items",
            platform::Array { platform::Dictionary { { "type", 1 }, { "key", "enabled" }, { "title", "Enabled" } } } } } };
        std::filesystem::create_directories(m_root / "resources");
        for (auto name : { "FilterGroupEditSettings", "ExceptionFilterEditSettings" })
            EXPECT_TRUE(platform::writePropertyListFile(m_root / "resources" / (std::string(name) + ".plist"), panel,
                platform::PropertyListFormat::XML));
        // From here on panels are read from the test's folder, so the files above are written
        // first.
        PropertyList::setResourceBundle(&m_bundle);
        CommandFilters::setCurrent(&FilterManagerCommands::shared());
    }
    ~CommandPanelsFilterEditors() override
    {
        // Both settings are shared, and the resource bundle is a member of this fixture. They are
        // cleared before that member is destroyed.
        CommandFilters::setCurrent(nullptr);
        PropertyList::setResourceBundle(nullptr);
    }
    // Turns the record's switch off, as the user would.
    static void switchOff(CollectionDetailViewController& editor)
    {
        // The cells exist only after the view is loaded and the sections are built, so this order
        // matters.
        editor.loadViewIfNeeded();
        editor.reloadSections();
        auto* cell = dynamic_cast<SwitchCell*>(editor.sections().at(0).cells.at(0).get());
        ASSERT_TRUE(cell);
        cell->switchButton()->setOn(false);
        // Called by hand after the new state is set; this is what passes the change to the record.
        cell->switchAction();
    }

    FilterManager& filters() { return user().filters(); }

    platform::Bundle m_bundle { m_root / "resources" };
};

TEST_F(CommandPanelsFilterEditors, BlockingAnImageEditsTheFilterTheManagerAdded)
{
    // An older filter occupies index 0, so an editor that wrongly assumed the first place would
    // change this one.
    filters().addCustomFilter(std::string("older"), 0);
    auto editor = panelOf<CollectionDetailViewController>(T::blockPhoto, m_tab.get(), platform::URL::create("https://img.example/ad.png"));
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->index(), 1) << "where the filters put it";
    // The address matches itself alone, not every address its full stops would.
    EXPECT_EQ(editor->data().at("filter"), platform::Value("https://img\\\\.example/ad\\\\.png"));
    switchOff(*editor);
    // The index comes first and the list second: filter 1 of list 0 is the new one, and the switch
    // changed it.
    EXPECT_EQ(filters().customFilter(1, 0)->at("enabled"), platform::Value(false));
    // The older filter must be just as it was.
    EXPECT_EQ(filters().customFilter(0, 0)->at("filter"), platform::Value("older"));
}

TEST_F(CommandPanelsFilterEditors, AnExceptionWithoutAnAddressIsStoredOnlyOnceEdited)
{
    // Left untouched, the editor adds no exception for every page.
    auto untouched = panelOf<CollectionDetailViewController>(T::addSiteException, m_tab.get());
    ASSERT_TRUE(untouched);
    // The editor shows a pattern for every page, although no such record exists yet.
    EXPECT_EQ(untouched->data().at("filter"), platform::Value(".*"));
    untouched.reset();
    // Checked after the editor is released, so closing it must not store the record either.
    EXPECT_TRUE(filters().exceptionCollections().empty());

    auto editor = panelOf<CollectionDetailViewController>(T::addSiteException, m_tab.get());
    switchOff(*editor);
    // The first change is what stores the record, already with the switch off.
    ASSERT_EQ(filters().exceptionFilterCount(0), 1);
    EXPECT_EQ(filters().exceptionFilter(0, 0)->at("enabled"), platform::Value(false));
    // A further change edits the same record.
    auto* cell = dynamic_cast<SwitchCell*>(editor->sections().at(0).cells.at(0).get());
    cell->switchButton()->setOn(true);
    cell->switchAction();
    // Still one record: the editor now knows where its record is and does not add another.
    ASSERT_EQ(filters().exceptionFilterCount(0), 1);
    EXPECT_EQ(filters().exceptionFilter(0, 0)->at("enabled"), platform::Value(true));

    // With an address the exception is added at once, decides for that page, and the editor
    // opens on it: a change edits that rule.
    auto added = panelOf<CollectionDetailViewController>(T::addSiteException, m_tab.get(), platform::URL::create("https://site.example/"));
    ASSERT_TRUE(added);
    ASSERT_EQ(filters().exceptionFilterCount(0), 2);
    // The exception calls take the list first and the index second, the reverse of customFilter
    // above. Index 0 is still the exception for every page.
    EXPECT_EQ(filters().exceptionFilter(0, 1)->at("filter"), platform::Value("https://site\\\\.example/"));
    EXPECT_EQ(added->index(), 1);
    EXPECT_EQ(added->data().at("filter"), platform::Value("https://site\\\\.example/"));
    switchOff(*added);
    // The change went to the stored rule; the count of two shows that no third record was made.
    ASSERT_EQ(filters().exceptionFilterCount(0), 2);
    EXPECT_EQ(filters().exceptionFilter(0, 1)->at("enabled"), platform::Value(false));
    auto* addedCell = dynamic_cast<SwitchCell*>(added->sections().at(0).cells.at(0).get());
    // Switched on again so that the rule can take part in the decisions below.
    addedCell->switchButton()->setOn(true);
    addedCell->switchAction();
    // Removes the exception for every page, which would match both addresses. What remains is the
    // rule for the one site.
    filters().removeExceptionFilter(0, 0);
    EXPECT_EQ(filters().exceptionDecisionForURL("https://site.example/"), ExceptionDecision::blockPage);
    // An X in place of the full stop must not match, which shows that the stop is taken literally.
    EXPECT_EQ(filters().exceptionDecisionForURL("https://siteXexample/"), ExceptionDecision::none);

    // With no filters installed, the command has nothing to edit and opens no screen.
    CommandFilters::setCurrent(nullptr);
    EXPECT_FALSE(panel(T::addSiteException, m_tab.get()));
}

} // namespace
} // namespace vu::test
