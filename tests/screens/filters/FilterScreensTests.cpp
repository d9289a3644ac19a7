// The screens of content filtering: the panel that picks the element to hide, the subscribed
// lists' rows in the collection editor, and the website data screen with its delete paths.

#include "models/filters/CookieFilterManager.h"
#include "models/filters/FilterTestSupport.h"
#include "screens/filters/CustomGroup.h"
#include "screens/filters/HideElementSelectionController.h"
#include "screens/filters/WebStorageViewController.h"
#include "screens/filters/StandardFilters.h"

#include "ui/menus/PopupMenuController.h"
#include "ui/editors/CollectionDetailViewController.h"
#include "ui/editors/FilterCheckItemCell.h"
#include "foundation/locale/LocalizedString.h"
#include "models/loading/LoadingStores.h"
#include "models/loading/WebStorage.h"
#include "platform/net/HTTPCookie.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/Switch.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "platform/web/HTTPCookieStore.h"
#include "platform/web/WebsiteDataStore.h"
#include "platform/web/WebsiteDataType.h"
#include "foundation/text/ValueFormatting.h"
#include "platform/net/support/TestServers.h"
#include "support/RunUntil.h"
#include "support/ui/ScreenDriver.h"
#include "ui/controls/ButtonCell.h"
#include "ui/controls/LabelTextFieldCell.h"
#include "ui/controls/SwitchCell.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>

namespace vu::test {

namespace {

    using Screens = FilterManagerTest;

    // Collects what the panel reports. The selected list grows by one value for a step that moves,
    // in order, while finished stays empty until the panel has closed, which lets a test tell "not
    // reported" from "reported as off".
    struct HidePanelRun {
        std::vector<int> selected;
        std::optional<std::pair<HideElementType, int>> finished;
    };

    // Presents the panel over a plain screen, as the tab does.
    std::shared_ptr<HideElementSelectionController> presentHidePanel(
        ScreenDriver& driver, int count, HideElementType defaultMode, HidePanelRun& run)
    {
        // Both callbacks hold run by reference, so it has to be alive whenever the panel reports.
        // The first candidate is 0, so with a count of 3 the positions are 0 to 2.
        auto panel = HideElementSelectionController::make(
            0, count, defaultMode, [&run](int value) { run.selected.push_back(value); },
            [&run](HideElementType type, int value) { run.finished = { type, value }; });
        driver.window().rootViewController()->present(panel, false);
        driver.settle();
        return panel;
    }

    // Builds one stored list record; url, id and title override the same keys in extra. The id is
    // the full title, so two parts of one list, such as "L (Resources), 1/2" and "L (Resources),
    // 2/2", share an address but differ in id. The id is set first because the title is moved from
    // afterwards.
    platform::Dictionary listRecord(std::string url, std::string title, platform::Dictionary extra = {})
    {
        extra.insert_or_assign("url", std::move(url));
        extra.insert_or_assign("id", title);
        extra.insert_or_assign("title", std::move(title));
        return extra;
    }

    // The expiry one hour ahead makes this a persistent cookie that has not run out, so it stays
    // in the store for the length of a test. The result of create is dereferenced unchecked, so
    // the name and domain passed in must form a valid cookie.
    platform::HTTPCookie screenCookie(std::string name, std::string domain)
    {
        return *platform::HTTPCookie::create({ { platform::kHTTPCookieName, std::move(name) },
            { platform::kHTTPCookieValue, "v" }, { platform::kHTTPCookieDomain, std::move(domain) },
            { platform::kHTTPCookiePath, "/" },
            { platform::kHTTPCookieExpires, platform::Date::now().addingTimeInterval(3600) } });
    }

} // namespace

// Runs a table of endings, with a new driver, panel and run for each case so no report leaks into
// the next. The steps come first, then the choice of destination, then the ending; whichever way
// the panel closes, finished must hold a type and the position reached.
TEST_F(Screens, HidePanelReportsTheDecisionHoweverItCloses)
{
    enum class Ending { hide, cancel, outside };
    struct Case {
        const char* name;
        HideElementType defaultMode;
        // Index into the destination menu: 0 is the page and 1 the whole site. Without a value the
        // panel's default mode stands.
        std::optional<int> chosenDestination;
        int steps;
        Ending ending;
        HideElementType reported;
        int position;
    };
    // In the second case one tap moves from 0 to 1, so selected is {1} and hiding reports the site
    // with position 1. Cancelling or closing from outside reports off whatever was chosen, yet
    // still passes the position, as in the fourth case, which ends at 2.
    const Case cases[] = {
        { "hide with the default", HideElementType::page, std::nullopt, 0, Ending::hide, HideElementType::page, 0 },
        { "hide with the site default", HideElementType::site, std::nullopt, 1, Ending::hide, HideElementType::site, 1 },
        { "the whole site chosen", HideElementType::page, 1, 0, Ending::hide, HideElementType::site, 0 },
        { "a choice, then cancel", HideElementType::page, 1, 2, Ending::cancel, HideElementType::off, 2 },
        { "tapped outside", HideElementType::page, 0, 1, Ending::outside, HideElementType::off, 1 },
    };
    for (auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        ScreenDriver driver(std::make_shared<platform::ViewController>());
        HidePanelRun run;
        auto panel = presentHidePanel(driver, 3, entry.defaultMode, run);
        for (int step = 0; step < entry.steps; ++step)
            panel->nextButton()->tap();
        if (entry.chosenDestination)
            panel->chooseDestination(*entry.chosenDestination);
        switch (entry.ending) {
        case Ending::hide:
            panel->hideButton()->tap();
            break;
        case Ending::cancel:
            panel->cancelButton()->tap();
            break;
        case Ending::outside:
            // Dismisses the controller without either of its buttons, so the report has to come
            // from the dismissal itself.
            panel->dismiss(false);
            break;
        }
        driver.settle();
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.finished->first, entry.reported);
        EXPECT_EQ(run.finished->second, entry.position);
        // With three candidates, two steps at most stay in range, so the number of reports equals
        // the number of taps. Closing the panel must not add a selection.
        EXPECT_EQ(static_cast<int>(run.selected.size()), entry.steps);
    }
}

// Covers the ends of the candidate range, where a step must neither move nor report, and the link
// between the default mode, the popup's title and the menu behind it.
TEST_F(Screens, HidePanelStepsWithinItsCandidatesAndShowsTheDestination)
{
    ScreenDriver driver(std::make_shared<platform::ViewController>());
    HidePanelRun run;
    auto single = presentHidePanel(driver, 1, HideElementType::site, run);
    EXPECT_FALSE(single->prevButton()->isEnabled());
    EXPECT_FALSE(single->nextButton()->isEnabled());
    EXPECT_EQ(single->popupButton()->title(platform::ControlState::Normal), localizedString("WholeSite"));
    EXPECT_EQ(single->label()->text(), localizedString("HideElementSelectionDescription"));
    // The actions are called directly, past the disabled buttons, so the range check inside them
    // is tested as well.
    single->nextAction();
    single->prevAction();
    EXPECT_TRUE(run.selected.empty());
    single->dismiss(false);
    driver.settle();

    // The first panel is dismissed and settled before another is presented on the same root, and a
    // separate run keeps the two panels' reports apart.
    HidePanelRun second;
    auto panel = presentHidePanel(driver, 3, HideElementType::page, second);
    panel->nextAction();
    panel->nextAction();
    panel->nextAction();
    // Starting at 0 of three candidates, the calls go to 1, then 2, and the third finds no further
    // candidate, so it reports nothing and the next button is disabled.
    EXPECT_EQ(second.selected, (std::vector<int> { 1, 2 }));
    EXPECT_FALSE(panel->nextButton()->isEnabled());
    EXPECT_TRUE(panel->prevButton()->isEnabled());
    panel->destinationAction();
    driver.settle();
    auto* menu = dynamic_cast<PopupMenuController*>(driver.presented());
    ASSERT_TRUE(menu);
    ASSERT_EQ(menu->items().size(), 2u);
    // The whole site is item 1, the same index that chooseDestination takes for it.
    EXPECT_EQ(menu->items()[1].title, localizedString("WholeSite"));
}

TEST_F(Screens, ListTitlesLoseKindAndPartNumbering)
{
    // A suffix goes only when it has the right shape. "News (Resources), 2/3" loses both the kind
    // and the part number, while "A/B" has a slash without digits and "Top 100" digits without a
    // slash, so both stay. The digits may be Arabic-Indic, and "Cookies (Cookies)" keeps the word
    // outside the parentheses.
    const std::pair<const char*, const char*> cases[] = {
        { "News (Resources), 2/3", "News" },
        { "L (CSS)", "L" },
        { "List 2/3", "List" },
        { "A/B", "A/B" },
        { "Top 100", "Top 100" },
        { "Liste ٣/٤", "Liste" },
        { "Cookies (Cookies)", "Cookies" },
        { "", "" },
    };
    for (auto& [title, cleaned] : cases)
        EXPECT_EQ(StandardFilters::cleanedTitle(title), cleaned) << title;
}

// Rows are grouped by address while the store keeps single records, so a row's index is not a
// record's index. The steps build on each other: the row moved to the end is the one removed at
// the last.
TEST_F(Screens, ListsOfOneAddressAreOneRowForEveryChange)
{
    // Five records make three rows, because three of them share a.txt. That row takes the place of
    // its first record, and its rule count is the sum 3 + 4 + 2 = 9.
    writePropertyList("filters.plist",
        platform::Array { listRecord("https://l.example/a.txt", "L (Resources), 1/2", { { "filtersCount", 3 }, { "enabled", true } }),
            listRecord("https://l.example/b.txt", "Other", {}),
            listRecord("https://l.example/a.txt", "L (Resources), 2/2", { { "filtersCount", 4 }, { "enabled", true } }),
            listRecord("https://l.example/a.txt", "L (CSS)", { { "filtersCount", 2 }, { "enabled", true } }),
            listRecord("file:///scripts/x.js", "Script", { { "scriptFilter", true }, { "description", "Runs x" } }) });
    StandardFilters view(*m_user);
    ASSERT_EQ(view.count(), 3);
    // The first half of the pair holds the addresses in row order, and the second has an entry for
    // each of the five records.
    EXPECT_EQ(view.listURLs().second.size(), 5u);
    auto row = *view.item(0);
    EXPECT_EQ(row.at("title").stringValue(), "L");
    EXPECT_EQ(row.at("filtersCount").integerValue(), 9);
    auto cell = std::dynamic_pointer_cast<FilterCheckItemCell>(view.makeCell(*view.item(1), 1));
    ASSERT_TRUE(cell);
    // The second record has no filtersCount at all, which reads as zero in both the cell and the
    // footer.
    EXPECT_EQ(cell->detailLabel()->text(), "(0)");
    EXPECT_EQ(view.footerText("numberFilters", 1), localizedString("NumberRulesInList") + "0");
    EXPECT_EQ(view.footerText("lastUpdate", 2), "Runs x");
    EXPECT_EQ(view.item(7)->at("title").stringValue(), "Script") << "beyond the last row is the last row";

    // Switching the row off must reach all three records behind it; one left enabled would keep
    // part of the list active.
    view.setEnabled(0, false, false);
    for (auto& record : filters().listCollections()) {
        if (platform::find(*record.dictionary(), "url")->stringValue() == "https://l.example/a.txt")
            EXPECT_FALSE(platform::find(*record.dictionary(), "enabled")->boolValue());
    }
    // An edited row writes back its title but not its rule count. The count is summed from the
    // records, so the 99 is dropped and 9 is shown again.
    auto edited = row;
    edited["title"] = "Renamed";
    edited["filtersCount"] = 99;
    view.replaceItem(0, edited, false, false);
    EXPECT_EQ(view.item(0)->at("title").stringValue(), "Renamed");
    EXPECT_EQ(view.item(0)->at("filtersCount").integerValue(), 9);

    // A target past the end is taken as the last place, which leaves the rows as b.txt, the
    // script, a.txt.
    view.moveItem(0, 9);
    EXPECT_EQ(view.listURLs().first.back(), "https://l.example/a.txt");
    // Reading beyond the last row falls back to the last one, but a change must not: with three
    // rows, index 3 matches none, and removing or switching there leaves the list as it was.
    view.removeItem(3);
    view.setEnabled(3, false, true);
    EXPECT_EQ(view.count(), 3) << "no row there";
    view.removeItem(2);
    EXPECT_EQ(view.count(), 2);
    // Row 2 is now a.txt, so removing it takes its three records with it: 5 - 3 = 2 are left, one
    // for each remaining row.
    EXPECT_EQ(filters().listCollections().size(), 2u);
}

TEST_F(Screens, ListAddMenuOffersTheCatalogueAndTheProjectPages)
{
    // The catalogue resource is added before the view is asked for its actions. It holds one
    // entry, so the plain menu has one action, whose title joins the entry's title and info with a
    // line break.
    addResource("abpfilterlists.plist",
        R"(<?xml version="1.0"?><plist version="1.0"><array><dict><key>key</key><string>ads</string><key>title</key><string>Ads</string><key>info</key><string>Blocks ads</string><key>url</key><string>https://l.example/ads.txt</string></dict></array></plist>)");
    StandardFilters view(*m_user);
    auto entries = view.addActions();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].at("title").stringValue(), "Ads\nBlocks ads");
    EXPECT_FALSE(entries[0].contains("filter"));
    // Asked for by this key, the entry also carries a filter, which the plain menu above leaves
    // out.
    EXPECT_EQ(view.addActions(std::string_view("addStandardFilter"), std::nullopt)[0].at("filter").stringValue(), "");
    auto byAddress = view.addActions(std::string_view("addStandardFilterByURL"), std::nullopt);
    ASSERT_EQ(byAddress.size(), 4u);
    EXPECT_TRUE(byAddress[1].empty());
    EXPECT_EQ(byAddress[2].at("url").stringValue(), StandardFilters::kEasyListPage);
    EXPECT_TRUE(view.addActions(std::string_view("other"), std::nullopt).empty());
    bool called = false;
    // The address is empty, missing, or a number instead of a string. In all three cases the
    // action stops before its completion, so a caller must not count on being called back.
    for (auto& entry : { platform::Dictionary { { "key", "loadFilterList" }, { "url", "" } },
             platform::Dictionary { { "key", "loadFilterList" } }, platform::Dictionary { { "key", "loadFilterList" }, { "url", 5 } } })
        view.performAddAction(std::nullopt, entry, [&](auto) { called = true; });
    EXPECT_FALSE(called) << "no address, nothing happens";
    EXPECT_EQ(view.count(), 0);
    // An action without a key does complete, but with no row. The flag turns true only when the
    // index is empty, so a wrongly reported row would fail the check too.
    view.performAddAction(std::nullopt, { { "title", "x" } }, [&](auto index) { called = !index; });
    EXPECT_TRUE(called);
}

// Every way the add menu subscribes a list ends in the row the person sees, or in the failure told.
TEST_F(Screens, SubscribingFromTheAddMenuAddsTheListAndReportsItsRow)
{
    // Walks the menu's actions against a local server, with one view throughout, so the row
    // numbers depend on the order: the script is row 0, ads.txt row 1 and more.txt row 2. The
    // routes are registered before the server starts.
    TestHTTPServer server;
    // Atomic because the server answers on its own thread while the test reads the count.
    std::atomic<int> adsRequests { 0 };
    server.server().Get("/ads.txt", [&](const httplib::Request&, httplib::Response& response) {
        // The second answer is the list's next version, with one rule more.
        std::string rules = ++adsRequests == 1 ? "||ads.example^\n##.banner\n" : "||ads.example^\n##.banner\n##.popup\n";
        response.set_content("[Adblock Plus 2.0]\n! Title: Ads\n! Homepage: https://ads.example/\n" + rules, "text/plain");
    });
    server.server().Get("/more.txt", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("[Adblock Plus 2.0]\n||more.example^\n", "text/plain");
    });
    server.server().Get("/gone.txt", [](const httplib::Request&, httplib::Response& response) {
        response.status = 404;
        response.set_content("<html><body>Not Found</body></html>", "text/html");
    });
    server.start();
    ScreenDriver driver(std::make_shared<platform::ViewController>());
    StandardFilters view(*m_user);
    using Reported = std::shared_ptr<std::optional<std::optional<int>>>;
    // Starts an action without waiting for its outcome, so a test can answer a prompt in between.
    // The outer optional tells whether the completion has run, the inner one which row it named,
    // if any. The state is shared with the callback, so a late report still has somewhere to go.
    auto start = [&](platform::Dictionary action, std::optional<int> row = std::nullopt) {
        auto reported = std::make_shared<std::optional<std::optional<int>>>();
        view.performAddAction(row, action, {}, driver.window().rootViewController(),
            [reported](std::optional<int> index) { *reported = index; });
        driver.settle();
        return reported;
    };
    // Waits for the completion to run at all. If it never does, the expectation fails and the
    // result reads as no row instead of throwing.
    auto finish = [&](const Reported& reported) {
        EXPECT_TRUE(runUntil([&] { return reported->has_value(); }));
        driver.settle();
        return reported->value_or(std::nullopt);
    };
    auto subscribe = [&](const std::string& url) {
        return finish(start({ { "key", "loadFilterList" }, { "url", url }, { "title", "Ads\nBlocks ads" } }));
    };

    // A script list from the catalogue is a row at once, with its pattern and description.
    EXPECT_EQ(finish(start({ { "key", "loadFilterList" }, { "url", "file:///scripts/tidy.js" },
                  { "title", "Tidy\nTidies pages" }, { "filter", "*.example/*" } })),
        0);
    // The action's title is split at its line break: the first line names the row and the second
    // becomes the description shown in the footer.
    ASSERT_EQ(view.count(), 1);
    EXPECT_EQ(view.item(0)->at("title").stringValue(), "Tidy");
    EXPECT_EQ(view.item(0)->at("filter").stringValue(), "*.example/*");
    EXPECT_EQ(view.footerText("lastUpdate", 0), "Tidies pages");

    // A list on the web is downloaded, and its row tells when it came and what its header said.
    auto listURL = server.url("/ads.txt");
    EXPECT_EQ(subscribe(listURL), 1) << "the downloaded list is the new last row";
    ASSERT_EQ(view.count(), 2);
    EXPECT_EQ(view.listURLs().first[1], listURL);
    EXPECT_EQ(view.item(1)->at("title").stringValue(), "Ads");
    // The header line and the two lines starting with "!" are not rules, which leaves
    // ||ads.example^ and ##.banner.
    EXPECT_EQ(view.item(1)->at("filtersCount").integerValue(), 2);
    auto updated = view.footerText("lastUpdate", 1).value_or("");
    EXPECT_TRUE(updated.starts_with(localizedString("LastFilterUpdate"))) << updated;
    // The footer ends with a blank line and the header fields the server sent, so the list's own
    // text is kept with the record and not just its rules.
    EXPECT_TRUE(updated.ends_with("\n\nTitle: Ads\nHomepage: https://ads.example/")) << updated;

    // Updating the row brings the list's next version.
    advance(60);
    // An update adds no row, so it completes without an index. That it worked shows in the second
    // request and in the count going from 2 to 3 with ##.popup.
    EXPECT_EQ(finish(start({ { "key", "updateFilterList" } }, 1)), std::nullopt);
    EXPECT_EQ(adsRequests.load(), 2);
    EXPECT_EQ(view.item(1)->at("filtersCount").integerValue(), 3);

    // An address typed into the prompt is subscribed under its file's name; a cancelled prompt adds nothing.
    auto typed = start({ { "key", "loadFilterByURL" } });
    // The prompt has to be answered before finish is called, since the action completes only after
    // a choice. This list has no title line, so more.txt gives the row its name without the
    // extension.
    ASSERT_TRUE(driver.alert());
    EXPECT_EQ(driver.alert()->title(), localizedString("Filter"));
    driver.typeText(*driver.alert()->textFields().at(0), server.url("/more.txt"));
    driver.chooseAlertAction(localizedString("OK"));
    EXPECT_EQ(finish(typed), 2);
    ASSERT_EQ(view.count(), 3);
    EXPECT_EQ(view.item(2)->at("title").stringValue(), "more");
    auto cancelled = start({ { "key", "loadFilterByURL" } });
    driver.chooseAlertAction(localizedString("Cancel"));
    // Cancelling still completes the action, with no row, so a caller waiting on it is released.
    EXPECT_EQ(finish(cancelled), std::nullopt);
    EXPECT_EQ(view.count(), 3);

    // An error page is no list: nothing is added and the person is told.
    EXPECT_EQ(subscribe(server.url("/gone.txt")), std::nullopt);
    EXPECT_EQ(view.count(), 3);
    // The completion may run before the alert is up, so the loop settles the screen again on each
    // pass until one is presented.
    ASSERT_TRUE(runUntil([&] {
        driver.settle();
        return driver.alert() != nullptr;
    }));
    EXPECT_EQ(driver.alert()->title(), localizedString("Error"));
    EXPECT_EQ(driver.alert()->message(), localizedString("FilterImportFailed"));
}

// A rule is saved as typed, but one whose pattern the engine refuses blocks nothing: the editor
// says so when it is saved, and the list marks it where its action stands.
TEST_F(Screens, ARulePatternThatIsNotValidIsSaidSoInTheEditorAndMarkedInTheList)
{
    // The editor builds its rows from this resource, so it has to be in place first. The added
    // group is the one at index 0 that the rest of the test addresses.
    addResource("FilterGroupEditSettings.plist", readFile(sourceDirectory() / "resources" / "FilterGroupEditSettings.plist"));
    filters().addFilterGroup("Mine");
    auto group = std::make_shared<CustomGroup>(*m_user, 0);
    struct Case {
        std::string typed;
        bool valid;
    };
    for (auto& test : { Case { "*/ads/banner.png", false }, Case { "/ads/banner.png", true } }) {
        SCOPED_TRACE(test.typed);
        // Each case gets a rule of its own, so the second pattern is not typed over the first
        // one's record.
        auto index = filters().addCustomFilter(std::nullopt, 0);
        ASSERT_TRUE(index);
        // The editor works on a copy of the record and hands the edited one to the callback, which
        // replaces the rule at the same index. Without that callback nothing typed would reach the
        // manager.
        auto editor = std::make_shared<CollectionDetailViewController>(m_user.get(), "FilterGroupEditSettings",
            filters().customFilter(*index, 0).value_or(platform::Dictionary {}), group, *index,
            [this, index](const platform::Dictionary& edited) { filters().replaceCustomFilter(edited, *index, 0); });
        ScreenDriver driver(std::make_shared<platform::NavigationController>(editor));
        // Takes the first text field row in section order as the pattern's row. A text row placed
        // before it in the settings resource would receive the typing instead.
        LabelTextFieldCell* patternRow = nullptr;
        for (auto& section : editor->sections()) {
            for (auto& cell : section.cells) {
                if (auto* found = dynamic_cast<LabelTextFieldCell*>(cell.get()); found && !patternRow)
                    patternRow = found;
            }
        }
        ASSERT_TRUE(patternRow && patternRow->textField());
        patternRow->textField()->setText("");
        driver.typeText(*patternRow->textField(), test.typed);
        // Giving up the focus ends the editing. The pattern is checked after that, so the alert is
        // looked for only once the screen has settled.
        patternRow->textField()->resignFirstResponder();
        driver.settle();
        EXPECT_EQ(filters().customFilter(*index, 0)->at("filter").stringValue(), test.typed) << "saved as typed";
        auto* alert = driver.alert();
        EXPECT_EQ(alert != nullptr, !test.valid);
        if (alert) {
            EXPECT_EQ(alert->message(), localizedString("FilterPatternNotValidMessage"));
            driver.chooseAlertAction(localizedString("OK"));
        }
        // The record is read again because the editor's callback has replaced it; a copy taken
        // earlier would build the cell from the old pattern.
        auto record = filters().customFilter(*index, 0);
        ASSERT_TRUE(record);
        auto cell = group->makeCell(*record, *index);
        auto* row = dynamic_cast<FilterCheckItemCell*>(cell.get());
        ASSERT_TRUE(row);
        ASSERT_TRUE(row->detailLabel());
        // Compares in both directions: the refused pattern must carry the mark and the valid one
        // must not.
        EXPECT_EQ(row->detailLabel()->text() == localizedString("FilterPatternNotValid"), !test.valid);
    }
}

// Gives the website data screen a store with three cookies, one of them on a domain that a cookie
// filter keeps. The screen is not opened in the constructor, so a test can still change settings,
// filters or stored data before it calls open.
class WebsiteDataScreen : public FilterManagerTest {
protected:
    WebsiteDataScreen()
    {
        CookieFilterManager::install();
        // Called for its effect, not its result: the data store is set up and settled before
        // cookies are put into it. The second settle lets the writes finish before a test counts
        // them.
        storage().websiteDataStore();
        settle();
        for (auto& cookie : { screenCookie("kept", ".keep.example"), screenCookie("a", "a.example"),
                 screenCookie("b", "b.example") })
            storage().dataStore()->httpCookieStore().setCookie(cookie);
        settle();
        // The filter names keep.example without the leading dot of the cookie's domain, and still
        // covers it. It is what spares that cookie when everything is deleted.
        m_user->cookieFilters().appendCookieFilter({ { "domain", "keep.example" }, { "type", 3 }, { "enabled", true } }, 0);
    }
    ~WebsiteDataScreen() override
    {
        // The driver goes before the stores are reset, so the window is no longer showing the
        // screen when its data goes away. The reset keeps this test's cookies out of the next one.
        m_driver.reset();
        LoadingStores::shared().reset();
    }

    WebStorage& storage() { return LoadingStores::shared().webStorage(*m_user); }
    // The resource is added before the screen is made, and panel is moved from only after its last
    // use. The reference returned is valid as long as m_screen holds the controller, so a second
    // call would invalidate it.
    WebStorageViewController& open(std::string kind = std::string(WebStorage::kCookiesKind),
        std::string panel = "WebStorageCookiesSettings")
    {
        addResource(panel + ".plist", readFile(sourceDirectory() / "resources" / (panel + ".plist")));
        m_screen = WebStorageViewController::make(m_user.get(), std::nullopt, std::move(kind), std::move(panel), nullptr);
        m_driver.emplace(std::make_shared<platform::NavigationController>(m_screen));
        m_driver->settle();
        return *m_screen;
    }
    // The store answers through a callback that writes into a local, so settle must run it before
    // the function returns. Sorting makes the result independent of the store's order.
    std::vector<std::string> cookieNames()
    {
        std::vector<std::string> names;
        storage().dataStore()->httpCookieStore().getAllCookies([&](auto all) {
            for (auto& cookie : all)
                names.push_back(cookie.name());
        });
        settle();
        std::ranges::sort(names);
        return names;
    }

    std::shared_ptr<WebStorageViewController> m_screen;
    std::optional<ScreenDriver> m_driver;
};

// Section 0 is the panel and section 1 the records, one row for each of the three cookies.
TEST_F(WebsiteDataScreen, ListsTheCookiesBelowThePanelAndDeletesOne)
{
    auto& screen = open();
    ASSERT_EQ(screen.sections().size(), 2u);
    EXPECT_EQ(screen.sections()[1].cells.size(), 3u);
    auto description = screen.describeRecord(0);
    EXPECT_TRUE(description.isCookie);
    EXPECT_TRUE(description.date);
    // A row deleted by itself goes even when its domain is kept.
    auto kept = std::ranges::find_if(screen.records().cookies, [](auto& cookie) { return cookie.name() == "kept"; });
    // The position is looked up by name, since the order of the records is not something the test
    // relies on.
    screen.deleteRecord(static_cast<std::size_t>(kept - screen.records().cookies.begin()));
    settle();
    EXPECT_EQ(cookieNames(), (std::vector<std::string> { "a", "b" }));
    EXPECT_EQ(screen.sections()[1].cells.size(), 2u);
}

// The first round checks that cancelling leaves both the store and the screen untouched, the
// second that confirming removes a and b but not the cookie on the kept domain.
TEST_F(WebsiteDataScreen, DeletingAllSparesKeptDomainsAndAsksWhenTheUserWantsIt)
{
    // Set before the screen is opened; with it on, deleteAll waits for an answer and deletes
    // nothing by itself.
    settings().setValue(true, "requiresDeletePrompt");
    auto& screen = open();
    screen.deleteAll();
    m_driver->settle();
    m_driver->chooseAlertAction(localizedString("Cancel"));
    m_driver->settle();
    EXPECT_EQ(cookieNames().size(), 3u);
    EXPECT_EQ(screen.recordCount(), 3u);

    screen.deleteAll();
    m_driver->settle();
    m_driver->chooseAlertAction(localizedString("OK"));
    m_driver->settle();
    settle();
    EXPECT_EQ(cookieNames(), std::vector<std::string> { "kept" });
}

// Shows that the panel's button follows the search: with one cookie found, the other unprotected
// cookie must survive.
TEST_F(WebsiteDataScreen, DeletingDuringASearchTakesOnlyTheFoundRecords)
{
    auto& screen = open();
    m_driver->search("b.example");
    m_driver->settle();
    // The panel's rows stay while the records are searched: its button deletes what is shown.
    EXPECT_EQ(m_driver->visibleRowTexts(), (std::vector<std::string> { localizedString("CookieFilters"), "", "b.example, /" }));
    // The delete button is the last row of the panel. Its title changes during a search, which
    // tells the person that it is limited to what is shown.
    auto* button = dynamic_cast<ButtonCell*>(screen.sections()[0].cells.back().get());
    ASSERT_TRUE(button && button->button());
    EXPECT_EQ(button->button()->title(platform::ControlState::Normal), localizedString("DeleteShownData"));
    m_driver->tap(*button->button());
    settle();
    m_driver->settle();
    // No filter keeps a.example, so that cookie is left solely because it was not among the found
    // records.
    EXPECT_EQ(cookieNames(), (std::vector<std::string> { "a", "kept" }));
}

TEST_F(WebsiteDataScreen, RowsSwipedAwayOneAfterTheOtherTakeTheirOwnRecords)
{
    open();
    // The second swipe comes before the screen has shown the first one's outcome.
    auto rows = m_driver->visibleRowTexts();
    auto rowOf = [&](std::string_view text) {
        // The visible texts run through both sections, and the panel contributes the first two. A
        // record at place 2 in that list is therefore row 0 of section 1.
        return static_cast<int>(std::ranges::find(rows, text) - rows.begin()) - 2;
    };
    ASSERT_TRUE(m_driver->table()->userDeleteRow({ 1, rowOf("a.example, /") }));
    // The rows are read again without settling in between, so the second swipe uses the table as
    // it stands right after the first. If a was row 0 and b row 1, b may have moved up to 0, and
    // the swipe must still take b's record.
    rows = m_driver->visibleRowTexts();
    ASSERT_TRUE(m_driver->table()->userDeleteRow({ 1, rowOf("b.example, /") }));
    settle();
    m_driver->settle();
    EXPECT_EQ(cookieNames(), std::vector<std::string> { "kept" });
    // The panel's two rows and the one remaining cookie make three.
    EXPECT_EQ(m_driver->visibleRowTexts().size(), 3u);
}

// Three sites are recorded with four kinds of data, but the site that has only a disk cache gets
// no row. Its size belongs in the panel's footer instead.
TEST_F(WebsiteDataScreen, SiteDataListsEachSiteWithItsKindsAndTheCachesSize)
{
    auto store = storage().dataStore();
    store->recordWebsiteData("a.example", platform::kWebsiteDataTypeLocalStorage);
    store->recordWebsiteData("a.example", platform::kWebsiteDataTypeIndexedDBDatabases);
    store->recordWebsiteData("b.example", platform::kWebsiteDataTypeSessionStorage);
    store->recordWebsiteData("c.example", platform::kWebsiteDataTypeDiskCache);
    auto& screen = open("WebStorages", "WebStorageWebStoragesSettings");
    ASSERT_EQ(screen.sections().size(), 2u);
    auto footer = screen.sections()[0].footer.value_or("");
    // The footer's text has a placeholder where the size goes; finding it still there would mean
    // that it was never filled in.
    EXPECT_EQ(footer.find("#c#"), std::string::npos) << footer;
    EXPECT_NE(footer.find(formatByteCount(storage().cacheSize())), std::string::npos) << footer;
    ASSERT_EQ(screen.recordCount(), 2u) << "caches are listed on their own screen";
    std::vector<std::pair<std::string, std::string>> shown;
    for (std::size_t position = 0; position < screen.recordCount(); ++position) {
        auto description = screen.describeRecord(position);
        EXPECT_FALSE(description.isCookie);
        shown.emplace_back(description.title, description.detail);
    }
    std::ranges::sort(shown);
    // A site with several kinds is one row, its kinds joined by a comma. IndexedDB comes before
    // local storage although it was recorded after it.
    EXPECT_EQ(shown, (std::vector<std::pair<std::string, std::string>> {
                         { "a.example", localizedString("IndexedDBDatabases") + ", " + localizedString("LocalStorage") },
                         { "b.example", localizedString("SessionStorage") } }));

    auto rowA = std::ranges::find_if(screen.records().records, [](auto& record) { return record.displayName == "a.example"; })
        - screen.records().records.begin();
    ASSERT_TRUE(m_driver->table()->userDeleteRow({ 1, static_cast<int>(rowA) }));
    settle();
    m_driver->settle();
    std::vector<std::string> left;
    // Asks the store itself, disk caches included, because the screen would not show whether
    // c.example was deleted by mistake along with a.example.
    store->fetchDataRecordsOfTypes({ platform::kWebsiteDataTypeLocalStorage, platform::kWebsiteDataTypeIndexedDBDatabases,
                                       platform::kWebsiteDataTypeSessionStorage, platform::kWebsiteDataTypeDiskCache },
        [&](auto records) {
        for (auto& record : records)
            left.push_back(record.displayName);
    });
    settle();
    std::ranges::sort(left);
    EXPECT_EQ(left, (std::vector<std::string> { "b.example", "c.example" }));
    EXPECT_EQ(screen.recordCount(), 1u);
}

TEST_F(WebsiteDataScreen, ACookieBecomesABlockingRuleOpenedForEditing)
{
    // Removes the group the fixture's filter is in, so the action has no group to use and must
    // create one, which is then found at index 0 with the default title.
    m_user->cookieFilters().mutableCookieCollections().clear();
    addResource("CookieFilterGroupEditSettings.plist", readFile(sourceDirectory() / "resources" / "CookieFilterGroupEditSettings.plist"));
    auto& screen = open();
    auto position = std::ranges::find_if(screen.records().cookies, [](auto& cookie) { return cookie.name() == "a"; })
        - screen.records().cookies.begin();
    // The rule is made only after the alert is confirmed, and its editor is opened after that,
    // hence a settle on both sides of the answer.
    screen.filterCookie(static_cast<std::size_t>(position));
    m_driver->settle();
    m_driver->chooseAlertAction(localizedString("OK"));
    m_driver->settle();
    auto& cookies = m_user->cookieFilters();
    EXPECT_EQ(cookies.cookieFilterGroup(0)->at("title").stringValue(), localizedString("MyFilters"));
    // The whole dictionary is compared, so the rule takes just the domain from the cookie; its
    // name or path would show up as an extra key.
    EXPECT_EQ(cookies.cookieFilter(0, 0),
        (platform::Dictionary { { "domain", "a.example" }, { "enabled", true }, { "type", 1 } }));
    auto* editor = dynamic_cast<CollectionDetailViewController*>(&m_driver->currentScreen());
    ASSERT_TRUE(editor);
    // What the person changes there is the rule's.
    SwitchCell* enabled = nullptr;
    // The search goes on after a match, so the last switch in section order is the one used.
    for (auto& section : editor->sections()) {
        for (auto& cell : section.cells) {
            if (auto* found = dynamic_cast<SwitchCell*>(cell.get()))
                enabled = found;
        }
    }
    ASSERT_TRUE(enabled);
    enabled->switchButton()->setOn(false);
    // Setting the state by code is followed by the action a tap would trigger, which is what
    // carries the change from the cell to the rule.
    enabled->switchAction();
    m_driver->settle();
    EXPECT_EQ(cookies.cookieFilter(0, 0)->at("enabled"), platform::Value(false));
    // Still one rule: the edit replaced the stored record and did not append a second.
    EXPECT_EQ(cookies.cookieFilterCount(0), 1);
}

} // namespace vu::test
