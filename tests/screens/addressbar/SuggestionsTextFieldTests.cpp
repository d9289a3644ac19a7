/*
 * Drives the address entry the way a user would, over a fake browser pane, and checks which
 * addresses it opens, which terms it records and which suggestions it lists. The fixture writes
 * two search engines and even settings for the sources; a test changes what it is about and then
 * opens the field, which collects suggestions at once. Records and settings therefore have to be
 * in place before the field opens. Searches run on worker threads and closing takes a fade, so
 * after a step the test waits for both before it looks. Opened addresses and changes of the engine
 * come back through callbacks into the fixture.
 */
#include "screens/addressbar/SuggestionsTextField.h"

#include "models/addressbar/AddressBarTestSupport.h"
#include "AddressEntryFakes.h"
#include "models/addressbar/entry/AddressEntryServices.h"
#include "screens/addressbar/SuggestionsCell.h"
#include "models/addressbar/search/SearchEngines.h"
#include "ui/menus/PopupMenuController.h"
#include "ui/shell/BrowserPane.h"
#include "foundation/storage/LogFile.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/runloop/WorkerPool.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/KeyCommand.h"
#include "platform/ui/KeyboardNotificationInfo.h"
#include "platform/ui/Label.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/TableView.h"
#include "support/ui/ScreenDriver.h"
#include "ui/controls/BrowserToolbar.h"
#include "ui/controls/KeyboardAccessoryView.h"
#include "ui/controls/TextField.h"
#include "ui/controls/ToolbarElement.h"
#include "ui/tables/BookmarkContextualMenu.h"
#include "users/Settings.h"

#include <gtest/gtest.h>

namespace vu::test {

namespace {

using namespace std::chrono_literals;
using platform::Array;
using platform::Dictionary;
using platform::IndexPath;
using platform::Value;
using Titles = std::vector<std::string>;

// A toolbar element whose hooks do nothing, so that bars can be built for their items and frames
// alone.
class TestElement final : public ToolbarElement {
public:
    using ToolbarElement::ToolbarElement;
    void setup() override { }
    void updateFieldBackground() override { }
};

Dictionary page(std::string_view url, std::string_view title) { return { { "url", Value(url) }, { "title", Value(title) } }; }
Dictionary term(std::string_view text) { return { { "term", Value(text) } }; }

Dictionary shortcutEngine(
    std::string_view title, std::string_view url, std::string_view shortcut, bool isDefault = false)
{
    Dictionary record { { "title", Value(title) }, { "url", Value(url) }, { "shortcut", Value(shortcut) },
        { "icon", Value("SE_Google") } };
    // The key is left out when the engine is not the default, so such a record has no "default" at
    // all rather than a false one.
    if (isDefault)
        record["default"] = Value(true);
    return record;
}

class AddressEntry : public AddressBarTest {
protected:
    AddressEntry()
    {
        // Written before searchEngines() is first called below. A test that writes other records
        // later has to release the user's stores first, or the old ones stay in use.
        writeRecords(SearchEngines::kStorageFileName,
            { shortcutEngine("Alpha", "https://alpha.example/?q=%@", "a", true),
                shortcutEngine("Beta", "https://beta.example/?q=%@", "b") });
        m_browser->m_user = m_user.get();
        m_user->searchEngines().setURLSession(m_session);
        auto& settings = m_user->settings();
        settings.setValue(Value(0), "searchSuggestions");
        settings.setValue(Value(false), "autoClearURL");
        settings.setValue(Value(2), "completionSortOrder");
        // All sources start alike, with at most 5 entries and matches in title and address, so a
        // test changes just the setting it is about.
        for (auto source : { "searchHistory", "quickstarter", "tabs", "history", "bookmarks", "suggestions" }) {
            settings.setValue(Value(5), "completionMaxEntries", source);
            settings.setValue(Value(true), "completionMatchTitle", source);
            settings.setValue(Value(true), "completionMatchAddress", source);
        }
        ToolbarElement::setFactory([](ToolbarItemType type) { return std::make_shared<TestElement>(type); });
    }
    ~AddressEntry() override
    {
        // The field goes while the pane and the services it was opened with still exist. The
        // element factory and the log are global; the log's content is set to none, which turns
        // logging off for the next test.
        m_field.reset();
        ToolbarElement::setFactory({});
        LogFile::shared().setContent(std::nullopt);
    }

    SuggestionsTextField& open(bool searchOnly = false, std::optional<std::string> text = "https://start.example/")
    {
        // The anchor lies at y 10, in the upper half of the pane, so without bars the entry sits
        // at the top. Each call makes a new anchor and field, and the reference from an earlier
        // open() may not be used afterwards.
        m_anchor = std::make_shared<platform::View>(platform::Rect { { 10, 10 }, { 100, 30 } });
        m_browser->view().addSubview(m_anchor);
        m_field = SuggestionsTextField::present(*m_anchor, *m_browser, searchOnly, std::move(text), "Address",
            [this] { ++m_engineChanges; }, [this](const WebURL& url) { m_opened.push_back(url); });
        finish();
        return *m_field;
    }
    // Runs the sources' searches to their end and lets the fades finish.
    void finish()
    {
        // Results found by a worker are delivered by the run loop, and handling them may start
        // further work, so the two waits take turns a few times.
        for (int round = 0; round < 3; ++round) {
            platform::WorkerPool::shared().waitUntilIdle();
            m_driver.settle();
        }
        // The clock moves by the length of the fade after the searches are done; the last settle
        // then lets the fade's end run.
        m_clock.advance(0.25s);
        m_driver.settle();
    }
    void type(std::string_view text)
    {
        m_driver.typeText(*m_field->textField(), text);
        finish();
    }
    Titles sectionKeys() const
    {
        Titles keys;
        for (const auto& section : m_field->searchSuggestions())
            keys.push_back(section.key);
        return keys;
    }
    Titles rowTitles(int section) const
    {
        Titles titles;
        for (const auto& row : m_field->searchSuggestions().at(section).rows)
            titles.emplace_back(row.at("title").stringValue());
        return titles;
    }
    // m_field still holds the object after it closed, so being open is told by its place in the
    // view tree.
    bool isOpen() const { return m_field && m_field->superview(); }
    void onlySources(std::initializer_list<const char*> sources)
    {
        // The order alone does not shut a source out: one that is missing from it is still listed
        // after the others. So the unlisted ones also get a maximum of 0.
        m_user->settings().setValue(Value(Array(sources.begin(), sources.end())), "completionOrder");
        for (auto source : { "searchHistory", "quickstarter", "tabs", "history", "bookmarks", "suggestions" }) {
            // Compared as text, since equal string literals need not share an address.
            bool on = std::ranges::find_if(sources, [&](const char* s) { return std::string_view(s) == source; })
                != sources.end();
            m_user->settings().setValue(Value(on ? 5 : 0), "completionMaxEntries", source);
        }
    }

    FakeServices m_services { *m_user };
    // Declared before the driver, which is built from it; members are initialized in the order of
    // their declaration.
    std::shared_ptr<FakeBrowser> m_browser = std::make_shared<FakeBrowser>();
    ScreenDriver m_driver { m_browser };
    std::shared_ptr<platform::View> m_anchor;
    std::shared_ptr<SuggestionsTextField> m_field;
    std::vector<WebURL> m_opened;
    int m_engineChanges { 0 };
};

TEST_F(AddressEntry, OpensWithTheAddressSelectedAndTheKeyboard)
{
    // What is typed at once after the key that opens the entry is the entry's, not the page's.
    m_anchor = std::make_shared<platform::View>(platform::Rect { { 10, 10 }, { 100, 30 } });
    m_browser->view().addSubview(m_anchor);
    // Opened without finish(), so the check below falls in the middle of the fade-in.
    auto opening = SuggestionsTextField::present(*m_anchor, *m_browser, false, "https://start.example/", "Address", {}, {});
    EXPECT_TRUE(opening->textField()->isFirstResponder()) << "before the fade-in ends";
    opening->dismiss();
    finish();

    auto& field = open();
    auto& entry = *field.textField();
    EXPECT_EQ(entry.text(), "https://start.example/");
    // The selection spans the whole text, so the first typed character replaces the address.
    EXPECT_EQ(entry.selectedRange().length, entry.text().size());
    EXPECT_EQ(entry.placeholder(), "Address");
    EXPECT_TRUE(entry.isFirstResponder());
    EXPECT_EQ(field.frame(), m_browser->view().bounds()) << "the field covers the pane";

    m_field->dismiss();
    // With this setting the entry starts empty, although open() still passes an address.
    m_user->settings().setValue(Value(true), "autoClearURL");
    finish();
    EXPECT_EQ(open().textField()->text(), "");
}

TEST_F(AddressEntry, SitsWhereThePanesAddressFieldIs)
{
    struct Case {
        std::vector<ToolbarItemType> top;
        std::vector<ToolbarItemType> bottom;
        double anchorY;
        bool atTop;
    };
    // The pane is 768 high. In the first two rows the address field decides against both the
    // anchor and the search field of the other bar. An address button alone decides nothing, so
    // the anchor at 700 gives the bottom. Without bars the anchor's half counts, and 384 is
    // already the lower one.
    const Case cases[] = {
        // Address-field buttons are tried in both bars before search-field buttons.
        { { ToolbarItemType::searchField }, { ToolbarItemType::addressField }, 10, false },
        { { ToolbarItemType::addressField }, { ToolbarItemType::searchField }, 700, true },
        { { ToolbarItemType::addressButton }, {}, 700, false },
        { {}, {}, 10, true },
        { {}, {}, 384, false }, // exactly half the height is the bottom
    };
    for (const auto& testCase : cases) {
        // An empty list means a pane without that bar, which differs from a bar without items.
        auto bar = [&](const std::vector<ToolbarItemType>& items, double y) -> std::shared_ptr<BrowserToolbar> {
            if (items.empty())
                return nullptr;
            auto toolbar = BrowserToolbar::make(items, false, false, ToolbarPositionType::top, std::nullopt, std::nullopt, {});
            toolbar->setFrame({ { 0, y }, { 1024, 44 } });
            m_browser->view().addSubview(toolbar);
            return toolbar;
        };
        m_browser->top = bar(testCase.top, 0);
        m_browser->bottom = bar(testCase.bottom, 724);
        m_anchor = std::make_shared<platform::View>(platform::Rect { { 10, testCase.anchorY }, { 100, 30 } });
        m_browser->view().addSubview(m_anchor);
        m_field = SuggestionsTextField::present(*m_anchor, *m_browser, false, {}, "", {}, {});
        finish();
        EXPECT_EQ(m_field->textFieldAtTop(), testCase.atTop) << testCase.anchorY;
        // The entry's own status bar view shows just when the field is at the bottom.
        EXPECT_EQ(m_field->statusbarView()->isHidden(), testCase.atTop);
        m_field->dismiss();
        finish();
        // The bars of this case are taken out of the pane, or the next case would find them beside
        // its own.
        for (auto& toolbar : { m_browser->top, m_browser->bottom })
            if (toolbar)
                toolbar->removeFromSuperview();
    }
}

TEST_F(AddressEntry, ShowsTheEngineTableBesideTheListOnlyWhenWide)
{
    auto& field = open();
    auto* engines = field.searchEnginesTableView();
    EXPECT_FALSE(engines->isHidden());
    EXPECT_EQ(engines->frame().size.width, SuggestionsTextField::kEngineTableWidth);
    // The list ends exactly where the engine table begins, without gap or overlap.
    EXPECT_EQ(field.suggestionsTableView()->frame().maxX(), engines->frame().minX());

    m_driver.window().setFrame({ {}, { 500, 768 } });
    m_driver.settle();
    EXPECT_TRUE(engines->isHidden()) << "a narrow window lays out compact";
    // In the compact layout the hidden engine table has the full width of the list instead of a
    // column beside it.
    EXPECT_EQ(field.suggestionsTableView()->frame().size.width, engines->frame().size.width);
}

TEST_F(AddressEntry, FollowsTheKeyboardAndClosesWhenItLeavesTheView)
{
    auto& field = open();
    m_driver.window().showKeyboard(300);
    m_driver.settle();
    EXPECT_EQ(field.bottomOffset(), 300);

    // Posts the system's notification directly, to try end frames that showKeyboard() does not
    // produce.
    auto post = [&](platform::Rect end) {
        platform::KeyboardNotificationInfo info { .frameEnd = end };
        platform::NotificationCenter::defaultCenter().post(
            platform::kKeyboardWillChangeFrameNotification, {}, info.userInfo());
        finish();
    };
    // An empty frame is not taken for a keyboard below the view: the field stays open and falls
    // back to its small offset.
    post({ { 0, 0 }, { 0, 0 } });
    EXPECT_EQ(field.bottomOffset(), 44);
    // The keyboard begins at y 768, the lower edge of the view, so no part of it is inside.
    post({ { 0, 768 }, { 1024, 300 } });
    EXPECT_FALSE(isOpen()) << "a keyboard wholly below the view closes the field";
}

TEST_F(AddressEntry, AKeyboardAsHighAsTheEntryCountsAsNone)
{
    auto& field = open();
    // Returns both frames once the layout has settled, so two keyboard heights can be compared as
    // a whole.
    auto framesAt = [&](double keyboard) {
        m_driver.window().showKeyboard(keyboard);
        m_driver.settle();
        return std::pair { field.textField()->frame(), field.suggestionsTableView()->frame() };
    };
    auto withoutKeyboard = framesAt(0);
    auto height = field.frame().size.height;
    ASSERT_GT(height, 0);
    // Half the height has to change the layout; otherwise the equality at full height would prove
    // nothing.
    EXPECT_NE(framesAt(height / 2), withoutKeyboard);
    EXPECT_EQ(field.bottomOffset(), height / 2);
    auto atFullHeight = framesAt(height);
    // The offset still tells the keyboard's height, while the frames are laid out as if there were
    // none.
    EXPECT_EQ(field.bottomOffset(), height);
    EXPECT_EQ(atFullHeight, withoutKeyboard);
}

TEST_F(AddressEntry, EscapeAndTheCloseButtonCloseAfterTheFade)
{
    auto& field = open();
    m_driver.pressKey(platform::kKeyInputEscape);
    // The alpha is 0 as soon as the fade starts, but the view leaves the pane when the fade ends,
    // which takes the clock in finish().
    EXPECT_EQ(field.alpha(), 0);
    EXPECT_TRUE(isOpen()) << "still fading";
    finish();
    EXPECT_FALSE(isOpen());

    open();
    m_driver.tap(*m_field->dismissButton());
    finish();
    EXPECT_FALSE(isOpen());
}

TEST_F(AddressEntry, ArrowKeysWalkTheRowsAndStopAtTheEnds)
{
    onlySources({ "history", "bookmarks" });
    // Stored oldest first: H2 comes last and is therefore the first row.
    m_services.pages.setItems({ Value(page("https://h1.example/", "H1")), Value(page("https://h2.example/", "H2")) });
    m_services.setBookmarks({ Value(page("", "Untitled")) });
    auto& field = open();
    ASSERT_EQ(sectionKeys(), (Titles { "history", "bookmarks" }));
    EXPECT_EQ(rowTitles(0), (Titles { "H2", "H1" })) << "the history is searched newest first";

    m_driver.pressKey(platform::kKeyInputUpArrow);
    EXPECT_EQ(field.selectedIndexPath(), (IndexPath { 1, 0 })) << "up from nothing: the last row";
    EXPECT_EQ(field.textField()->text(), "Untitled") << "a row without address fills its title";
    m_driver.pressKey(platform::kKeyInputDownArrow);
    EXPECT_EQ(field.selectedIndexPath(), (IndexPath { 1, 0 })) << "down on the last row stays";
    // The rows are H2, H1 and Untitled. From Untitled the three presses go to H1, to H2, and then
    // stay on H2.
    m_driver.pressKey(platform::kKeyInputUpArrow);
    m_driver.pressKey(platform::kKeyInputUpArrow);
    m_driver.pressKey(platform::kKeyInputUpArrow);
    EXPECT_EQ(field.selectedIndexPath(), (IndexPath { 0, 0 }));
    EXPECT_EQ(field.textField()->text(), "https://h2.example/");

    // Clears the selection while the field stays open, so the next arrow starts from nothing
    // again.
    field.clearRowSelection();
    m_driver.pressKey(platform::kKeyInputDownArrow);
    EXPECT_EQ(field.selectedIndexPath(), (IndexPath { 0, 0 })) << "down from nothing: the first row";
}

TEST_F(AddressEntry, ConfirmedTextOpensAnAddressOrASearch)
{
    struct Case {
        const char* typed;
        bool searchOnly;
        const char* opened;
        std::optional<std::string> recordedTerm;
    };
    // The first text is trimmed and gets a scheme, and a host with a port is an address too, but
    // "site:" is a search. "b two words" goes to Beta by its shortcut: "b" is cut off and "two
    // words" fills the "%@" as "two%20words". In a search field even "example.com" is a term.
    const Case cases[] = {
        { "  example.com/a \n", false, "http://example.com/a", std::nullopt },
        { "localhost:3000", false, "http://localhost:3000", std::nullopt },
        { "site:example.com", false, "https://alpha.example/?q=site:example.com", "site:example.com" },
        { "b two words", false, "https://beta.example/?q=two%20words", "two words" },
        { "example.com", true, "https://alpha.example/?q=example.com", "example.com" },
    };
    for (const auto& testCase : cases) {
        m_opened.clear();
        // The recorded terms are compared as a whole list, so those of the previous case have to
        // go first.
        m_services.terms.removeAllItems();
        open(testCase.searchOnly);
        m_field->textField()->setText(testCase.typed);
        m_driver.pressKey("\r");
        finish();
        // Fatal, because the lines below read the first element.
        ASSERT_EQ(m_opened.size(), 1u) << testCase.typed;
        EXPECT_EQ(m_opened[0].absoluteString(), testCase.opened);
        EXPECT_EQ(m_opened[0].destination(), URLDestionation::standard);
        EXPECT_EQ(m_opened[0].searchTerm(), testCase.recordedTerm);
        EXPECT_EQ(m_services.recordedTerms(),
            testCase.recordedTerm ? Titles { *testCase.recordedTerm } : Titles {});
        EXPECT_FALSE(isOpen());
    }
}

TEST_F(AddressEntry, SearchesOpenInANewTabByTheSettingAndPrivateOnesLeaveNoTerm)
{
    m_user->settings().setValue(Value(true), "openSearchesInNewTab");
    open().openTypedText("weather");
    finish();
    ASSERT_EQ(m_opened.size(), 1u);
    EXPECT_EQ(m_opened[0].destination(), URLDestionation::newTab);
    EXPECT_EQ(m_services.recordedTerms(), Titles { "weather" });

    // The two ways to be private are tried apart: first the pane's active tab, then, with that
    // switched back, the user's setting.
    m_browser->privateTab = true;
    open().openTypedText("secret");
    m_browser->privateTab = false;
    m_user->settings().setValue(Value(true), "privateMode");
    open().openTypedText("hidden");
    finish();
    // Private searches do open; they just leave no term behind.
    EXPECT_EQ(m_opened.size(), 3u);
    EXPECT_EQ(m_services.recordedTerms(), Titles { "weather" }) << "private searches stay out of the history";
}

TEST_F(AddressEntry, LogCommandsAndEmptyTextOpenNothing)
{
    // The spaces are trimmed before the command is recognized. An empty content means that logging
    // is on, no content that it is off.
    open().openTypedText(" log:start ");
    EXPECT_EQ(LogFile::shared().content(), "");
    LogFile::shared().append("line");
    open().openTypedText("log:stop");
    // Stopping hands the log to the share sheet, which the fake services keep.
    ASSERT_EQ(m_services.sharedItems.size(), 1u);
    EXPECT_NE(m_services.sharedItems[0].find("line"), std::string::npos);
    // Stopping also drops the content, so the second log:stop below finds nothing to share.
    EXPECT_FALSE(LogFile::shared().content());

    m_services.sharedItems.clear();
    open().openTypedText("log:stop");
    EXPECT_TRUE(m_services.sharedItems.empty()) << "nothing to share while logging is off";
    // Spaces alone count as empty text: the field closes and opens nothing.
    open().openTypedText("   ");
    finish();
    EXPECT_TRUE(m_opened.empty());
    EXPECT_FALSE(isOpen());
}

TEST_F(AddressEntry, SourcesFollowTheOrderTheLimitsAndTheSortSetting)
{
    auto& settings = m_user->settings();
    // "bookmarks" is listed twice but must give one section, at its first place. The search
    // history is not listed and still follows after the others.
    settings.setValue(Value(Array { Value("bookmarks"), Value("history"), Value("bookmarks") }), "completionOrder");
    settings.setValue(Value(0), "completionMaxEntries", "quickstarter");
    // A negative maximum switches a source off just as 0 does.
    settings.setValue(Value(-1), "completionMaxEntries", "tabs");
    settings.setValue(Value(2), "completionMaxEntries", "history");
    settings.setValue(Value(0), "completionSortOrder");
    // Stored as c, a, b, so the newest first are b, a, c, and the maximum of 2 leaves b and a.
    m_services.pages.setItems({ Value(page("https://c.example/", "c")), Value(page("https://a.example/", "a")),
        Value(page("https://b.example/", "b")) });
    // The bookmarks inside the folder are offered like those beside it, while the folder itself
    // gives no row.
    m_services.setBookmarks({ Value(page("https://z.example/", "Zed")),
        Value(Dictionary { { "title", Value("folder") },
            { "childs", Value(Array { Value(page("https://m.example/", "Em")), Value(page("", "Ay")) }) } }) });
    m_services.terms.setItems({ Value(term("Yak")), Value(term("ant")) });

    open();
    EXPECT_EQ(sectionKeys(), (Titles { "bookmarks", "history", "searchHistory" }))
        << "one section per source, at its first place; no section without a maximum";
    EXPECT_EQ(rowTitles(0), (Titles { "Ay", "Em", "Zed" })) << "by address; a row without one by title";
    EXPECT_EQ(rowTitles(1), (Titles { "b", "a" })) << "the history stays newest first, up to its maximum";
    // Compared by bytes "Yak" would come before "ant", as capitals sort before small letters;
    // lower-cased, "ant" is first.
    EXPECT_EQ(rowTitles(2), (Titles { "ant", "Yak" })) << "terms by lower-cased title";

    // The address is selected after open(), so the text is now just "E". "Ay" holds no "e" and has
    // no address to match, so it drops out.
    type("E");
    EXPECT_EQ(rowTitles(0), (Titles { "Em", "Zed" })) << "typed text and titles compare lower-cased";
}

TEST_F(AddressEntry, ASearchFieldOffersOnlyTermsAndWebSuggestions)
{
    m_services.terms.setItems({ Value(term("one")) });
    // This page would be offered in an address field; here it must give no section.
    m_services.pages.setItems({ Value(page("https://h.example/", "H")) });
    open(true);
    EXPECT_EQ(sectionKeys(), Titles { "searchHistory" });
    // The template lists the sources that are asked, even those without a result: the web
    // suggestions are there although they have no section.
    Titles keys;
    for (const auto& source : m_field->searchSuggestionsTemplate())
        keys.push_back(source.key);
    EXPECT_EQ(keys, (Titles { "searchHistory", "suggestions" }));
    EXPECT_EQ(m_field->textField()->inputAccessoryView(), nullptr);
}

TEST_F(AddressEntry, TappingARowOpensItsAddressItsTabOrItsTerm)
{
    // The sections come in this order, so the section number in the cases is the place in this
    // list.
    onlySources({ "tabs", "searchHistory", "history" });
    // The "tab" key makes the row stand for an open tab: it is activated by its id, and its web
    // address isn't loaded again.
    m_browser->openTabs = { { { "title", Value("Tab") }, { "url", Value("https://t.example/") }, { "tab", Value("T7") } } };
    m_services.terms.setItems({ Value(term("kittens")) });
    m_services.pages.setItems({ Value(page("https://h.example/p", "Page")) });
    struct Case {
        int section;
        const char* opened;
        URLDestionation destination;
    };
    const Case cases[] = {
        { 0, "tab:T7", URLDestionation::activateTab },
        { 1, "https://alpha.example/?q=kittens", URLDestionation::standard },
        { 2, "https://h.example/p", URLDestionation::standard },
    };
    for (const auto& testCase : cases) {
        m_opened.clear();
        // Opened anew for each case, as a tapped row closes the field.
        open().suggestionsTableView()->userTapRow({ testCase.section, 0 });
        finish();
        ASSERT_EQ(m_opened.size(), 1u) << testCase.opened;
        EXPECT_EQ(m_opened[0].absoluteString(), testCase.opened);
        EXPECT_EQ(m_opened[0].destination(), testCase.destination);
        EXPECT_FALSE(isOpen());
    }
}

TEST_F(AddressEntry, FillCopiesTheRowWithoutCollectingAgain)
{
    onlySources({ "history", "searchHistory" });
    m_services.pages.setItems({ Value(page("https://h.example/", "Page")) });
    m_services.terms.setItems({ Value(term("cats")) });
    auto& field = open();
    auto* table = field.suggestionsTableView();
    auto* cell = dynamic_cast<SuggestionsCell*>(table->cellForRow({ 0, 0 }));
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->urlLabel()->text(), "https://h.example/");
    EXPECT_FALSE(cell->fillButton()->isHidden());
    // The term "cats" does not match the filled address, so its section staying below tells that
    // no new search ran.
    m_driver.tap(*cell->fillButton());
    EXPECT_EQ(field.textField()->text(), "https://h.example/");
    EXPECT_EQ(sectionKeys(), (Titles { "history", "searchHistory" })) << "filling collects nothing";

    auto* termCell = dynamic_cast<SuggestionsCell*>(table->cellForRow({ 1, 0 }));
    ASSERT_TRUE(termCell);
    termCell->fill();
    EXPECT_EQ(field.textField()->text(), "cats") << "a row without address fills its title";
}

// The fill button keeps its own size at the row's end and both lines end before it; a button
// stretched from the end of the title covered the longer address below.
TEST_F(AddressEntry, ARowShowsItsTitleAndAddressBesideTheFillButton)
{
    onlySources({ "history" });
    m_services.pages.setItems({ Value(page("https://www.a-longer-address.example/path", "Short")) });
    auto& field = open();
    auto* cell = dynamic_cast<SuggestionsCell*>(field.suggestionsTableView()->cellForRow({ 0, 0 }));
    ASSERT_TRUE(cell);
    // Frames are read right after this, so the cell has to be laid out first.
    cell->layoutIfNeeded();
    auto content = cell->contentView().bounds();
    auto button = cell->fillButton()->frame();
    EXPECT_EQ(button.size, cell->fillButton()->intrinsicContentSize());
    // The button ends within 24 points of the content's right edge, whatever the length of the
    // texts.
    EXPECT_GT(button.maxX(), content.width() - 24);
    for (auto* line : { cell->titleLabel(), cell->urlLabel() }) {
        EXPECT_LE(line->frame().maxX(), button.minX()) << *line->text();
        // A label at least as wide as its text needs is not cut short.
        EXPECT_GE(line->frame().width(), line->intrinsicContentSize().width) << *line->text();
    }
}

TEST_F(AddressEntry, SwipingDeletesOnlyHistoryAndSearchTermRows)
{
    onlySources({ "history", "searchHistory", "bookmarks" });
    m_services.pages.setItems({ Value(page("https://old.example/", "Old")), Value(page("https://new.example/", "New")) });
    m_services.terms.setItems({ Value(term("dogs")) });
    m_services.setBookmarks({ Value(page("https://b.example/", "B")) });
    auto& field = open();
    auto* table = field.suggestionsTableView();
    // Sections follow onlySources(), so section 2 holds the bookmarks; the table refuses the
    // deletion.
    EXPECT_FALSE(table->userDeleteRow({ 2, 0 })) << "bookmarks cannot be swiped away";

    // The first row is the newest page, which is the last one stored. After the deletion, item 0
    // of the store is therefore the old page.
    EXPECT_TRUE(table->userDeleteRow({ 0, 0 }));
    EXPECT_EQ(m_services.pages.count(), 1);
    EXPECT_EQ(m_services.pages.item(0)->at("url").stringValue(), "https://old.example/");
    EXPECT_EQ(rowTitles(0), Titles { "Old" });

    // A search term row holds a title and an empty address.
    EXPECT_TRUE(table->userDeleteRow({ 1, 0 }));
    EXPECT_EQ(m_services.terms.count(), 0);
    // The section is now empty but keeps its place, so the bookmarks are still section 2.
    EXPECT_EQ(sectionKeys(), (Titles { "history", "searchHistory", "bookmarks" })) << "the section stays until new results";
}

TEST_F(AddressEntry, ALongPressOpensTheAddressMenuAndKeepsTheFieldOpen)
{
    onlySources({ "history" });
    m_services.pages.setItems({ Value(page("https://h.example/", "Page")) });
    auto& field = open();
    auto* cell = field.suggestionsTableView()->cellForRow({ 0, 0 });
    ASSERT_TRUE(cell);
    ASSERT_FALSE(cell->gestureRecognizers().empty());
    // Sets off the cell's first recognizer directly, in the state a long press has once it was
    // held long enough.
    cell->gestureRecognizers().front()->recognize({}, platform::GestureRecognizer::State::Began);
    m_driver.settle();
    EXPECT_TRUE(field.isPopupActive());
    EXPECT_TRUE(dynamic_cast<BookmarkContextualMenu*>(m_driver.presented()) || m_driver.presented());

    // With a popup active, dismiss() has to leave the field where it is, which the isOpen() check
    // shows once the time for a fade has passed.
    field.dismiss();
    finish();
    EXPECT_TRUE(isOpen()) << "the menu keeps the field open";
}

TEST_F(AddressEntry, TheEngineMenuChoosesTheDefaultByItsIndex)
{
    // A record without a title has no menu row and must not shift the choice.
    writeRecords(SearchEngines::kStorageFileName,
        { Dictionary { { "url", Value("https://untitled.example/?q=") } },
            shortcutEngine("Alpha", "https://alpha.example/?q=", "a"),
            shortcutEngine("Beta", "https://beta.example/?q=", "b", true) });
    // Drops the engines already loaded, so that the new records are read. The store made after
    // that is a new one and needs the test's session again.
    m_user->releaseStores({});
    m_user->searchEngines().setURLSession(m_session);
    auto& field = open();
    m_driver.tap(*field.engineIconContainer());
    auto* menu = dynamic_cast<PopupMenuController*>(m_driver.presented());
    ASSERT_TRUE(menu);
    ASSERT_EQ(menu->items().size(), 2u);
    // The menu leaves out the untitled record 0, so its rows 0 and 1 stand for the records 1 and
    // 2. Beta is record 2 and the default, hence row 1.
    EXPECT_EQ(menu->selection(), PopupMenuController::Selection(1));
    EXPECT_TRUE(field.isPopupActive());
    field.dismiss();
    finish();
    EXPECT_TRUE(isOpen()) << "the menu keeps the field open";

    // Row 0 is Alpha, which is record 1; taking the row for the record would choose the untitled
    // one.
    menu->tableView().userTapRow({ 0, 0 });
    finish();
    EXPECT_EQ(m_user->searchEngines().defaultEngineIndex(), 1) << "the row of Alpha chooses record 1";
    EXPECT_EQ(m_engineChanges, 1);
    EXPECT_FALSE(field.isPopupActive());
    auto* table = field.searchEnginesTableView();
    // Unlike the menu, the table shows the untitled record too, so its rows are the record
    // numbers: Alpha is row 1 and Beta row 2.
    EXPECT_EQ(table->cellForRow({ 0, 1 })->accessoryType(), platform::TableViewCellAccessoryType::Checkmark)
        << "the visible engine table reloads";
    EXPECT_EQ(table->cellForRow({ 0, 2 })->accessoryType(), platform::TableViewCellAccessoryType::None);
    auto* untitled = dynamic_cast<SuggestionsCell*>(table->cellForRow({ 0, 0 }));
    ASSERT_TRUE(untitled);
    EXPECT_EQ(untitled->titleLabel()->text(), "") << "a record without title has an empty one, not \"-\"";
}

TEST_F(AddressEntry, TheEngineTableMovesTheCheckmarkInPlace)
{
    auto& field = open();
    auto* table = field.searchEnginesTableView();
    // The pointer is kept across the tap: the check below reads the same cell again and sees that
    // it lost its checkmark.
    auto* alpha = dynamic_cast<SuggestionsCell*>(table->cellForRow({ 0, 0 }));
    ASSERT_TRUE(alpha);
    // The shortcut stands in brackets behind the title.
    EXPECT_EQ(alpha->titleLabel()->text(), "Alpha [a]");
    EXPECT_TRUE(alpha->fillButton()->isHidden());
    EXPECT_EQ(alpha->accessoryType(), platform::TableViewCellAccessoryType::Checkmark);

    table->userTapRow({ 0, 1 });
    m_driver.settle();
    EXPECT_EQ(alpha->accessoryType(), platform::TableViewCellAccessoryType::None);
    EXPECT_EQ(table->cellForRow({ 0, 1 })->accessoryType(), platform::TableViewCellAccessoryType::Checkmark);
    EXPECT_EQ(m_user->searchEngines().defaultEngineIndex(), 1);
    // One tap gives one callback, although two rows change.
    EXPECT_EQ(m_engineChanges, 1);
    EXPECT_TRUE(isOpen());
    EXPECT_TRUE(field.textField()->isFirstResponder()) << "the keyboard stays";
}

TEST_F(AddressEntry, TheKeyRowStartsWithPasteOnAPhoneOnly)
{
    auto& settings = m_user->settings();
    settings.setValue(Value(true), "additionalURLKeys");
    settings.setValue(Value(Array { Value(".com") }), "additionalURLKeysList");
    // Gives the keys of the row above the keyboard, or an empty list when the field has no such
    // row. It reads m_field at each call, so it serves for every field opened below.
    auto keys = [&] {
        auto* bar = dynamic_cast<KeyboardAccessoryView*>(m_field->textField()->inputAccessoryView().get());
        return bar ? bar->keys() : Titles {};
    };
    open();
    EXPECT_EQ(keys(), (Titles { "#qrcode#", ".com" }));
    // The field is closed and opened again after each change, so that the keys are built from the
    // new setting or device.
    m_field->dismiss();
    finish();

    m_driver.window().setUserInterfaceIdiom(platform::UserInterfaceIdiom::Phone);
    // Filled before the field opens, so that there is something to paste.
    platform::Pasteboard::general().setString("https://pasted.example/");
    open();
    EXPECT_EQ(keys(), (Titles { "#paste#", "#qrcode#", ".com" }));
    m_field->dismiss();
    finish();

    settings.setValue(Value(false), "additionalURLKeys");
    open();
    EXPECT_TRUE(keys().empty());
    // The pasteboard is shared by the whole process, so it is emptied for the tests that follow.
    platform::Pasteboard::general().setItems({});
}

TEST_F(AddressEntry, ResultsAfterTheFieldIsGoneChangeNothing)
{
    onlySources({ "history" });
    m_services.pages.setItems({ Value(page("https://h.example/", "Page")) });
    open();
    // Starts a search and does not wait for it, so its results can come after the field has
    // closed.
    m_field->collectSuggestions("pa");
    std::weak_ptr<SuggestionsTextField> weak = m_field;
    m_field->dismiss();
    // Only the fade is run here. finish() would first wait for the workers and deliver the results
    // while the field still exists.
    m_clock.advance(0.25s);
    m_driver.settle();
    // The fixture's reference should be the last one; a search that held the field strongly would
    // keep it alive and fail the check below.
    m_field.reset();
    EXPECT_TRUE(weak.expired()) << "nothing holds the closed field";
    // Now the pending search runs to its end and delivers to a field that no longer exists.
    finish();
}

} // namespace

} // namespace vu::test
