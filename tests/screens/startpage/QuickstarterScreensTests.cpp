/*
 * Drives the screens for the start page's groups and tiles without a display: the group menu, the
 * editor for a group's visibility rules, the tile editor and the tile list with its add menu. A
 * test fills the store through the fixture, shows a screen under a ScreenDriver, taps, types,
 * drags or drops, and then compares the store with what the person asked for. The screens work on
 * the store of the test's user, so a change made in a menu or an editor has to appear both there
 * and in the rows. Taps and answers are followed by settle() where the next step depends on a
 * screen that comes or goes.
 */
#include "models/startpage/QuickstarterTestSupport.h"

#include "ui/menus/PopupMenuController.h"
#include "foundation/locale/LocalizedString.h"
#include "browser/tab/BrowserTabView.h"
#include "platform/foundation/URL.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/ImageCodec.h"
#include "platform/runloop/WorkerPool.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/ItemProvider.h"
#include "platform/ui/Label.h"
#include "platform/ui/TypeIdentifier.h"
#include "platform/ui/Button.h"
#include "platform/ui/DatePicker.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TextField.h"
#include "screens/startpage/QuickstarterEditViewController.h"
#include "screens/startpage/QuickstarterGroupMenu.h"
#include "screens/startpage/QuickstarterGroupPopupController.h"
#include "ui/tables/MultiPopupFlagsCell.h"
#include "screens/startpage/QuickstarterViewController.h"
#include "screens/settings/SettingsViewController.h"
#include "platform/web/WebView.h"
#include "support/RunUntil.h"
#include "support/ui/QuietBrowserPane.h"
#include "support/ui/ScreenDriver.h"
#include "foundation/url/WebURL.h"
#include "ui/controls/LabelTextFieldCell.h"
#include "ui/controls/SwitchCell.h"
#include "ui/editors/LabelDetailCell.h"
#include "ui/controls/MapViewController.h"
#include "ui/tables/BookmarkCell.h"
#include "ui/tables/FilterDateSpanCell.h"

#include <fmt/format.h>

namespace vu::test {

namespace {

    // Puts a menu into one line for comparison: the ids in their order, with a dash for an entry
    // that has none. Three choices, a separator and the choice 4 read "0 1 2 - 4".
    std::string menuIds(const std::vector<platform::Dictionary>& entries)
    {
        std::vector<std::string> ids;
        for (const auto& entry : entries) {
            auto* id = platform::find(entry, "id");
            ids.push_back(id ? std::to_string(id->integerValue()) : "-");
        }
        return fmt::format("{}", fmt::join(ids, " "));
    }

    // A browser pane with one open tab, for the list's "add the tab's page".
    class StartPageTestPane final : public platform::ViewController, public QuietBrowserPane<> {
    public:
        explicit StartPageTestPane(User& user)
            : m_user(&user)
        {
        }
        User* user() const override { return m_user; }
        // The list has one entry even while the tab is not yet set, so a test assigns the tab
        // before it shows a screen on the pane.
        std::vector<BrowserTabView*> tabs() const override { return { tab.get() }; }
        int activeTabIndex() const override { return 0; }
        void performAction(ToolbarItemType) override { }
        bool isFullscreenMode() const override { return false; }
        CommandTab* activeCommandTab() const override { return tab.get(); }

        // Public and set from outside, because the test makes the pane first and creates the tab
        // afterwards.
        std::shared_ptr<BrowserTabView> tab;

    private:
        // Borrowed; the user has to outlive the pane.
        User* m_user;
    };

    // A part of a group header by its tag; the header's own tag is its group.
    template<typename Part> Part* headerPart(platform::View& header, int tag)
    {
        // Looks only at the direct children and stops at the first one with the tag. If that part
        // is of another type the result is null, even if a fitting one would follow.
        for (auto& part : header.subviews()) {
            if (part->tag() == tag)
                return dynamic_cast<Part*>(part.get());
        }
        return nullptr;
    }

    // The group headers' menu buttons of the list, by group.
    std::vector<platform::Button*> groupMenuButtons(QuickstarterViewController& list)
    {
        // Gathers the buttons with their group numbers first, since the order of a table's
        // subviews need not be the order on the screen.
        std::vector<std::pair<int, platform::Button*>> found;
        for (auto& header : list.tableView().subviews()) {
            // A subview counts as a group header only if it has both a button tagged 2 and a label
            // tagged 1, which leaves the table's other subviews out.
            if (auto* button = headerPart<platform::Button>(*header, 2); button && headerPart<platform::Label>(*header, 1))
                found.emplace_back(header->tag(), button);
        }
        // Pairs compare by their first member, so this is the order of the groups from top to
        // bottom.
        std::ranges::sort(found);
        std::vector<platform::Button*> buttons;
        for (auto& [group, button] : found)
            buttons.push_back(button);
        return buttons;
    }

    // Reads the titles in the order of the groups by going from a header's button up to the header
    // and down to its label. A label without text gives an empty string, which is how the unnamed
    // group shows up in the expected lists.
    std::vector<std::string> groupHeaderTexts(QuickstarterViewController& list)
    {
        std::vector<std::string> texts;
        for (auto* button : groupMenuButtons(list))
            texts.push_back(headerPart<platform::Label>(*button->superview(), 1)->text().value_or(""));
        return texts;
    }

    // Makes the bytes of a valid square PNG. Nothing is drawn on it; tests that must tell two
    // pictures apart give them different sides.
    std::string pngBytes(int side = 4)
    {
        auto bitmap = *platform::Bitmap::create(side, side, 1, true);
        auto data = *platform::encodePNG(*bitmap);
        return std::string(data.begin(), data.end());
    }

} // namespace

// Adds a bare root screen, its driver and the helpers for menus and prompts to the start page's
// fixture. Menus and prompts of the group menu appear on this root; tests of a whole list or
// editor mostly make a driver of their own.
class QuickstarterScreensTest : public QuickstarterTest {
protected:
    QuickstarterScreensTest() { m_driver = std::make_unique<ScreenDriver>(m_root); }
    // Lets the driver go first, while the root screen and the parts of the base fixture it may
    // still show exist.
    ~QuickstarterScreensTest() override { m_driver.reset(); }

    // Null when nothing is presented or when it is something other than a popup menu, so callers
    // check it before they use it.
    PopupMenuController* menu() { return dynamic_cast<PopupMenuController*>(m_driver->presented()); }
    void chooseMenuRow(int row)
    {
        ASSERT_TRUE(menu());
        menu()->tableView().userTapRow({ 0, row });
        m_driver->settle();
    }
    // The field is emptied first because a rename prompt opens with the old title in it, and typed
    // text would be added to that.
    void answerPrompt(std::string text)
    {
        ASSERT_TRUE(m_driver->alert());
        m_driver->alert()->textFields().at(0)->setText("");
        m_driver->typeText(*m_driver->alert()->textFields().at(0), text);
        m_driver->chooseAlertAction("OK");
    }
    // Runs one choice of the group menu by its id, without opening the menu. A choice that asks
    // something returns with the prompt still open and leaves the result empty until the answer.
    // The callback holds a reference to the caller's variable, so that variable must live until
    // the prompt is answered.
    void perform(int id, int groupIndex, std::optional<bool>& changed)
    {
        performQuickstarterGroupMenuChoice({ { "id", platform::Value(id) } }, *m_root, user(), groupIndex,
            [&changed](bool result) { changed = result; }, m_root->view().sharedView(), 0, 0, true);
        m_driver->settle();
    }

    // The tile editor pushed onto a navigation stack of its own, as the list pushes it.
    std::pair<std::unique_ptr<ScreenDriver>, std::shared_ptr<QuickstarterEditViewController>> openEditor(
        platform::Dictionary record, int groupIndex, std::function<void()> finished = {})
    {
        // The editor gets a record of its own and the index of the group it belongs to; the
        // callback is called when the editor has gone.
        auto editor = std::make_shared<QuickstarterEditViewController>(user(), std::move(record), groupIndex, std::move(finished));
        // The empty screen at the bottom of the stack is what goBack() returns to. Without it the
        // editor would be the root and could not be popped.
        auto navigation = std::make_shared<platform::NavigationController>(std::make_shared<platform::ViewController>());
        auto driver = std::make_unique<ScreenDriver>(navigation);
        navigation->pushViewController(editor, false);
        driver->settle();
        // The driver comes back along with the editor because it keeps the window, so the caller
        // holds both while it works with the editor.
        return { std::move(driver), editor };
    }
    // Picks the choice of the editor's group row.
    void chooseGroup(ScreenDriver& driver, int choice)
    {
        driver.tapRow("Group");
        auto* choices = dynamic_cast<PopupMenuController*>(driver.presented());
        ASSERT_TRUE(choices);
        choices->tableView().userTapRow({ 0, choice });
        driver.settle();
    }

    // Declared before the driver, so it is still there when the members are destroyed in reverse
    // order.
    std::shared_ptr<platform::ViewController> m_root = std::make_shared<platform::ViewController>();
    std::unique_ptr<ScreenDriver> m_driver;
};

// Compares the menu's entries for groups at different positions. In the ids 3 moves a group up, 4
// moves it down and 5 deletes it, as the next test shows by performing them.
TEST_F(QuickstarterScreensTest, TheGroupMenuOffersMovesAndDeletionOnlyWhereTheyApply)
{
    struct Case {
        std::vector<platform::Dictionary> groups;
        int index;
        std::string ids;
    };
    // The first group has no 3 and the last has no 4. The group "unsorted" has no 5 wherever it
    // stands, and where no such group exists the first one takes its part: of A and B only B can
    // be deleted. A single group keeps just the three choices that apply anywhere.
    for (const auto& [groups, index, ids] : std::vector<Case> {
             { { group("unsorted", {}) }, 0, "0 1 2" },
             { { group("A", {}), group("unsorted", {}), group("C", {}) }, 0, "0 1 2 - 4 - 5" },
             { { group("A", {}), group("unsorted", {}), group("C", {}) }, 1, "0 1 2 - 3 4" },
             { { group("A", {}), group("unsorted", {}), group("C", {}) }, 2, "0 1 2 - 3 - 5" },
             { { group("A", {}), group("B", {}) }, 0, "0 1 2 - 4" },
             { { group("A", {}), group("B", {}) }, 1, "0 1 2 - 3 - 5" },
         }) {
        storeWith(groups);
        EXPECT_EQ(menuIds(quickstarterGroupMenuEntries(user(), index)), ids) << groups.size() << " groups, menu of " << index;
    }
}

// Takes one store through a chain of choices, where each step starts from the result of the one
// before. The indexes therefore belong to the order at that moment and not to the first line.
TEST_F(QuickstarterScreensTest, MenuChoicesAddRenameMoveAndDeleteGroups)
{
    auto& start = storeWith({ group("unsorted", { tile("1", "https://a.org/") }), group("B", {}), group("C", { tile("2", "https://b.org/") }, "C") });
    std::optional<bool> changed;

    // Adding from the menu of C at index 2 gives unsorted, B, New, C, so C is at index 3 for the
    // following steps.
    perform(0, 2, changed);
    answerPrompt("New");
    EXPECT_EQ(changed, true);
    ASSERT_EQ(start.items().size(), 4u);
    EXPECT_EQ(recordText(*start.groupAt(2), "title"), "New") << "the new group stands before the group of the menu";
    EXPECT_EQ(recordText(*start.groupAt(3), "gid"), "C");

    // The variable still holds true from the adding. It is emptied so that the next check can see
    // whether the cancelled prompt reported at all.
    changed.reset();
    perform(1, 3, changed);
    EXPECT_EQ(m_driver->alert()->textFields().at(0)->text(), "C");
    m_driver->chooseAlertAction("Cancel");
    // This asks whether the optional is empty. A reported false would count as a value and fail
    // the check.
    EXPECT_FALSE(changed) << "a cancelled prompt reports nothing";
    perform(1, 3, changed);
    answerPrompt("Renamed");
    EXPECT_EQ(recordText(*start.groupAt(3), "title"), "Renamed");

    // Moves C from 3 up to 2. The next call starts from 2 and takes it back to 3, where it is the
    // last group again.
    perform(3, 3, changed);
    EXPECT_EQ(groupIds(start)[2], "C");
    perform(4, 2, changed);
    EXPECT_EQ(groupIds(start)[3], "C");
    perform(4, 3, changed);
    EXPECT_EQ(changed, false) << "the last group cannot move down";

    perform(5, 3, changed);
    m_driver->chooseAlertAction("Keep the tiles");
    EXPECT_EQ(changed, true);
    // Tile 2 lay in the deleted group C and now follows tile 1 in the first group, so keeping the
    // tiles means moving them there.
    EXPECT_EQ(tileIds(start, 0), (std::vector<std::string> { "1", "2" }));
    EXPECT_EQ(start.items().size(), 3u);
    // Cancelling the question about deletion reports false, unlike a cancelled name prompt, which
    // reports nothing.
    perform(5, 0, changed);
    m_driver->chooseAlertAction("Cancel");
    EXPECT_EQ(changed, false);
    // An id that is none of the menu's choices is answered with false and without a prompt.
    perform(9, 0, changed);
    EXPECT_EQ(changed, false);
}

// Covers the two ways in which an answered prompt must leave things alone: the name is empty, or
// the user is gone by the time the answer comes.
TEST_F(QuickstarterScreensTest, AnEmptyNameOrAnAnswerAfterTheUserLeftChangesNothing)
{
    auto& start = storeWith({ group("unsorted", {}), group("B", {}, "Bees") });
    auto before = start.items();
    // Runs for adding (0) and renaming (1), with a fresh result in each round, so that a report
    // from the first could not hide in the second.
    for (int id : { 0, 1 }) {
        std::optional<bool> changed;
        perform(id, 1, changed);
        answerPrompt("");
        EXPECT_FALSE(changed) << "choice " << id;
        EXPECT_EQ(start.items(), before) << "choice " << id;
    }
    std::optional<bool> changed;
    perform(0, 1, changed);
    // The user goes away while the prompt is still open. From here on only the result is looked at
    // and not the store, because the store belonged to that user.
    m_users.clear();
    answerPrompt("Late");
    EXPECT_FALSE(changed) << "the user logged out meanwhile";
}

// The group can disappear between opening a menu and choosing from it. The indexes -1 and 3 lie
// just outside the valid range 0 to 2 on either side, and the store must be equal as a whole
// afterwards.
TEST_F(QuickstarterScreensTest, MenuChoicesForAGroupThatIsGoneChangeNothing)
{
    auto& start = storeWith({ group("unsorted", { tile("1", "https://a.org/") }), group("B", { tile("2", "https://b.org/") }), group("C", {}) });
    auto before = start.items();
    for (int id : { 1, 3, 4, 5 }) {
        for (int index : { -1, 3 }) {
            std::optional<bool> changed;
            perform(id, index, changed);
            // Deleting asks first and then reports a change either way; the page just draws again.
            if (m_driver->alert())
                m_driver->chooseAlertAction("Delete the tiles too");
            else
                EXPECT_NE(changed, true) << "choice " << id << " for group " << index;
            EXPECT_EQ(start.items(), before) << "choice " << id << " for group " << index;
        }
    }
}

// Changes three settings of one group in turn and reads the stored filters after each of them. The
// editor is never closed in between, so the changes have to be written at once.
TEST_F(QuickstarterScreensTest, TheVisibilityEditorWritesEveryChangeIntoTheGroup)
{
    auto& start = storeWith({ group("unsorted", {}) });
    auto editor = std::make_shared<QuickstarterGroupPopupController>(user(), 0);
    ScreenDriver driver(std::make_shared<platform::NavigationController>(editor));
    // Fetches the filters from the store at each call, since a copy taken once would not show
    // later changes.
    auto filters = [&] { return start.groupAt(0)->at("filters"); };

    auto* active = ScreenDriver::findView<platform::Switch>(editor->view());
    ASSERT_TRUE(active);
    EXPECT_TRUE(active->isOn());
    // The switch says that the rules are active while the stored member says that they are
    // ignored, so turning it off stores true. The group is then visible whatever its rules say.
    driver.tap(*active);
    EXPECT_EQ(filters()["ignore"], platform::Value(true));
    EXPECT_TRUE(start.isGroupVisible(*start.groupAt(0)));

    // Section 3 holds only the button for adding; the rules themselves are the rows of section 2.
    auto* addRule = ScreenDriver::findView<platform::Button>(*editor->cellAt({ 3, 0 }));
    ASSERT_TRUE(addRule);
    driver.tap(*addRule);
    auto* addMenu = dynamic_cast<PopupMenuController*>(driver.presented());
    ASSERT_TRUE(addMenu);
    EXPECT_EQ(addMenu->items().size(), 5u);
    addMenu->tableView().userTapRow({ 0, 2 });
    driver.settle();
    auto rules = filters()["rules"];
    ASSERT_EQ(rules.size(), 1u);
    EXPECT_EQ(rules[std::size_t(0)]["type"].integerValue(), 2);
    // A new weekday rule starts with all seven days chosen. A day is one bit, so the value is 1 +
    // 2 + 4 + 8 + 16 + 32 + 64 = 127.
    EXPECT_EQ(rules[std::size_t(0)]["value"].integerValue(), 127);
    EXPECT_EQ(filters()["ignore"], platform::Value(true)) << "earlier changes stay";

    driver.tapRow("Show when");
    auto* matching = dynamic_cast<PopupMenuController*>(driver.presented());
    ASSERT_TRUE(matching);
    // The second entry lets the group show when one rule fits and not only when they all do,
    // stored as all = false.
    matching->tableView().userTapRow({ 0, 1 });
    driver.settle();
    EXPECT_EQ(filters()["all"], platform::Value(false));
}

// Opens the editor on a list of six rules of which one has no row, so the row numbers and the
// indexes in the store differ. Every edit and deletion must still reach the rule its row shows.
TEST_F(QuickstarterScreensTest, TheVisibilityEditorShowsARowPerRuleAndEachRowEditsOrDeletesItsRule)
{
    auto rule = [](int type, platform::Dictionary members) {
        members.insert_or_assign("type", platform::Value(type));
        return platform::Value(std::move(members));
    };
    // The store indexes are 0 weekdays, 1 the unknown kind 9, 2 months, 3 location, 4 time and 5 a
    // rule without a kind. In section 2 the rows are 0 weekdays, 1 months, 2 location, 3 time and
    // 4 date, so from the second row on the store index is one higher.
    platform::Array rules { rule(2, { { "value", platform::Value(1) } }), rule(9, {}), rule(3, { { "value", platform::Value(4095) } }),
        rule(4, { { "latitude", platform::Value(48.5) }, { "longitude", platform::Value(11.25) }, { "radius", platform::Value(500) }, { "inside", platform::Value(true) } }),
        rule(1, { { "from", platform::Value(0) }, { "to", platform::Value(3600) } }), platform::Value(platform::Dictionary {}) };
    auto& start = storeWith({ with(group("unsorted", {}), "filters", platform::Value(platform::Dictionary { { "rules", platform::Value(rules) } })) });
    auto editor = std::make_shared<QuickstarterGroupPopupController>(user(), 0);
    ScreenDriver driver(std::make_shared<platform::NavigationController>(editor));
    // Takes the index in the store and not the row, and reads afresh at each call.
    auto stored = [&](std::size_t index) { return start.groupAt(0)->at("filters")["rules"][index]; };

    EXPECT_EQ(driver.visibleRowTexts(),
        (std::vector<std::string> { "Rules active", "Show when", "Weekdays", "Months", "Location", "Time", "Date", "" /* the add button */ }))
        << "a rule of an unknown kind has no row; one without a kind is a date range";
    auto place = std::dynamic_pointer_cast<LabelDetailCell>(editor->cellAt({ 2, 2 }));
    ASSERT_TRUE(place);
    EXPECT_EQ(place->detail()->text(), "48.500,11.250 (< 500)");

    driver.tapRow("Weekdays");
    auto* days = dynamic_cast<PopupMenuController*>(driver.presented());
    ASSERT_TRUE(days);
    EXPECT_EQ(days->items().size(), 7u);
    // Row 6 is Sunday with the bit 64. Added to Monday's 1 that makes 65.
    days->tableView().userTapRow({ 0, 6 });
    // Several days can be chosen, so the menu is closed by the test and not by the choice.
    days->dismiss(false);
    driver.settle();
    EXPECT_EQ(stored(0)["value"].integerValue(), 65) << "Monday and now Sunday";

    driver.tapRow("Location");
    auto* map = dynamic_cast<MapViewController*>(&driver.currentScreen());
    ASSERT_TRUE(map) << "the place opens on the map";
    EXPECT_EQ(map->radius(), 500);
    // One step takes the radius from 500 to 625. The rule is stored while the map is still open,
    // and the place itself stays as it was.
    map->increaseRadiusAction();
    EXPECT_EQ(stored(3)["radius"].integerValue(), 625);
    EXPECT_EQ(stored(3)["latitude"].realValue(), 48.5);
    driver.goBack();

    // A date rule's two dates with their times stand beside its title in the editor's width.
    auto date = std::dynamic_pointer_cast<FilterDateSpanCell>(editor->cellAt({ 2, 4 }));
    ASSERT_TRUE(date);
    // The cell is given the editor's own width before the layout, as the check is about whether
    // title and pickers fit beside each other in that width.
    date->setFrame({ {}, { editor->preferredContentSize().width, 44 } });
    date->layoutIfNeeded();
    EXPECT_LE(date->label()->frame().maxX(), date->fromDatePicker()->frame().minX());
    EXPECT_LE(date->toDatePicker()->frame().maxX(), date->contentView().bounds().width());

    auto time = std::dynamic_pointer_cast<FilterDateSpanCell>(editor->cellAt({ 2, 3 }));
    ASSERT_TRUE(time);
    // Picks a time with half a second in it. The stored value is a whole number, 1800, and the
    // other end of the span stays at 3600.
    time->fromDatePicker()->userSetDate(platform::Date::fromTimeIntervalSinceReferenceDate(1800.5));
    driver.settle();
    EXPECT_EQ(stored(4)["from"].integerValue(), 1800);
    EXPECT_EQ(stored(4)["to"].integerValue(), 3600);

    // Row 2 is the location, at index 3 in the store. Without it the kinds are 2, 9, 3, 1 and the
    // one without a kind, so index 3 now holds the time rule; the unknown rule at index 1 has to
    // survive although nobody can see it.
    ASSERT_TRUE(editor->tableView().userDeleteRow({ 2, 2 }));
    driver.settle();
    auto left = start.groupAt(0)->at("filters")["rules"];
    ASSERT_EQ(left.size(), 5u);
    EXPECT_EQ(left[std::size_t(3)]["type"].integerValue(), 1) << "the place rule went";

    // Adds one rule of each kind. Five rules are left before the loop, so the new one for entry 0
    // has index 5, for entry 1 index 6 and so on.
    for (int kind = 0; kind < 5; ++kind) {
        auto* addRule = ScreenDriver::findView<platform::Button>(*editor->cellAt({ 3, 0 }));
        ASSERT_TRUE(addRule);
        driver.tap(*addRule);
        auto* kinds = dynamic_cast<PopupMenuController*>(driver.presented());
        ASSERT_TRUE(kinds);
        kinds->tableView().userTapRow({ 0, kind });
        driver.settle();
        // The default of -1 keeps a rule without a stored kind from passing as kind 0.
        EXPECT_EQ(stored(static_cast<std::size_t>(5 + kind))["type"].integerValue(-1), kind) << "the add menu's entry " << kind;
    }
    // Four of the old rules still have a row, since the unknown one has none, and five new ones
    // come to them.
    EXPECT_EQ(editor->tableView().numberOfRows(2), 9) << "the new rules show";
}

// Deletes twice from the top and then edits the last row. A row that kept the index it was made
// with would fail here: after the first deletion the second rule would still point at index 1, and
// deleting it would leave 2 and 8 and not 4 and 8.
TEST_F(QuickstarterScreensTest, AfterADeletionEachRuleRowStillDeletesAndEditsItsOwnRule)
{
    // The four rules each have a single day's bit, so the values by themselves tell which rules
    // are left.
    auto weekdays = [](int value) {
        return platform::Value(platform::Dictionary { { "type", platform::Value(2) }, { "value", platform::Value(value) } });
    };
    platform::Array rules { weekdays(1), weekdays(2), weekdays(4), weekdays(8) };
    auto& start = storeWith({ with(group("unsorted", {}), "filters", platform::Value(platform::Dictionary { { "rules", platform::Value(rules) } })) });
    auto editor = std::make_shared<QuickstarterGroupPopupController>(user(), 0);
    ScreenDriver driver(std::make_shared<platform::NavigationController>(editor));
    // Lists the values of the stored rules in their order, read from the store at each call.
    auto values = [&] {
        std::vector<std::int64_t> left;
        auto rules = start.groupAt(0)->at("filters")["rules"];
        for (std::size_t index = 0; index < rules.size(); ++index)
            left.push_back(rules[index]["value"].integerValue());
        return left;
    };

    // Delete the first rule, then the row that showed the second is now the first.
    ASSERT_TRUE(editor->tableView().userDeleteRow({ 2, 0 }));
    driver.settle();
    ASSERT_TRUE(editor->tableView().userDeleteRow({ 2, 0 }));
    driver.settle();
    EXPECT_EQ(values(), (std::vector<std::int64_t> { 4, 8 }));

    // The row of the last rule still edits that rule.
    ASSERT_TRUE(std::dynamic_pointer_cast<MultiPopupFlagsCell>(editor->cellAt({ 2, 1 })));
    editor->tableView().userTapRow({ 2, 1 });
    driver.settle();
    auto* days = dynamic_cast<PopupMenuController*>(driver.presented());
    ASSERT_TRUE(days);
    // Row 0 is Monday with the bit 1, which turns the last rule's 8 into 9. If the edit went to
    // the other rule, its 4 would be 5.
    days->tableView().userTapRow({ 0, 0 });
    days->dismiss(false);
    driver.settle();
    EXPECT_EQ(values(), (std::vector<std::int64_t> { 4, 9 }));
}

// Checks the starting values of new rules and the text shown for a place, without opening the
// editor.
TEST_F(QuickstarterScreensTest, NewRulesStartAsTheEditorMakesThem)
{
    // The time zone is set because a time rule is made from local midnight; with the machine's own
    // zone the numbers below would differ from place to place.
    platform::TimeZone::setCurrent(platform::TimeZone("Europe/Helsinki"));
    auto time = QuickstarterGroupPopupController::makeRule(1, store());
    // Helsinki is two hours ahead of UTC in winter, so its midnight is 2 * 3600 = 7200 seconds
    // before that of UTC. The end is one second before the next midnight: 86400 - 7200 - 1 =
    // 79199.
    EXPECT_EQ(time.at("from").integerValue(), -7200);
    EXPECT_EQ(time.at("to").integerValue(), 79199);
    auto date = QuickstarterGroupPopupController::makeRule(0, store());
    // A new date rule spans seven days: 7 * 86400 = 604800 seconds.
    EXPECT_EQ(date.at("to").integerValue() - date.at("from").integerValue(), 604800);
    auto place = QuickstarterGroupPopupController::makeRule(4, store());
    EXPECT_EQ(place.at("latitude").realValue(), 37.33555556);
    EXPECT_EQ(place.at("radius").integerValue(), 250);

    platform::Dictionary rule { { "latitude", platform::Value(48.5) }, { "longitude", platform::Value(11.25) },
        { "radius", platform::Value(500) }, { "inside", platform::Value(true) } };
    // Latitude and longitude are shown with three decimals. The sign before the radius tells
    // whether the rule wants the device inside the circle (<) or outside of it (>).
    EXPECT_EQ(QuickstarterGroupPopupController::locationDetail(rule), "48.500,11.250 (< 500)");
    rule.insert_or_assign("inside", platform::Value(false));
    EXPECT_EQ(QuickstarterGroupPopupController::locationDetail(rule), "48.500,11.250 (> 500)");
    EXPECT_EQ(QuickstarterGroupPopupController::locationDetail({}), "0.000,0.000 (> 0)") << "missing values count as 0";
}

// Opens the same tile three times: once without a change, once with a new title and once with a
// new address. The editor saves when it goes away, so the store is looked at after goBack().
TEST_F(QuickstarterScreensTest, TheTileEditorWritesBackOnlyWhatChangedWhenItGoes)
{
    auto& start = storeWith({ group("unsorted", { tile("1", "https://a.org/", "A") }), group("B", {}, "B") });
    writePicture("1", "jpg");
    // Counts how often the list would be told that an editor has finished.
    int finished = 0;
    auto open = [&](platform::Dictionary record) { return openEditor(std::move(record), 0, [&] { ++finished; }); };
    // Returns the text fields of the first two rows: index 0 is the title, index 1 the address.
    auto fields = [](QuickstarterEditViewController& editor) {
        std::vector<platform::TextField*> list;
        for (int row = 0; row < 2; ++row)
            list.push_back(std::dynamic_pointer_cast<LabelTextFieldCell>(editor.cellAt({ 0, row }))->textField());
        return list;
    };

    {
        // Filling the store may leave a save waiting. It is written out first so that a pending
        // save afterwards could only come from the editor.
        start.flush();
        auto [driver, editor] = open(tile("1", "https://a.org/", "A"));
        driver->goBack();
        EXPECT_FALSE(editor->modified());
        EXPECT_FALSE(start.hasPendingSave()) << "nothing changed, nothing written";
        EXPECT_EQ(finished, 1);
    }
    {
        auto [driver, editor] = open(tile("1", "https://a.org/", "A"));
        auto list = fields(*editor);
        list[0]->setText("");
        // The field keeps the focus on purpose, so the editor has to take over the typed text
        // while it is leaving.
        driver->typeText(*list[0], "Typed");
        driver->goBack();

        EXPECT_EQ(recordText(start.findTile("https://a.org/")->tile, "title"), "Typed") << "a field still being edited is saved";
        // The pictures belong to the address, and a new title leaves that as it is.
        EXPECT_TRUE(hasFile("1.jpg"));
    }
    {
        // The record is built with the title from the round before, so that only the address
        // differs from the stored tile.
        auto [driver, editor] = open(tile("1", "https://a.org/", "Typed"));
        auto list = fields(*editor);
        list[1]->setText("");
        driver->typeText(*list[1], "https://new.org/");
        // Here the editing is ended before going back, the other way in which a typed text can
        // arrive.
        list[1]->resignFirstResponder();
        driver->goBack();
        EXPECT_FALSE(hasFile("1.jpg")) << "a new address drops the old pictures";
        EXPECT_TRUE(start.findTile("https://new.org/"));
    }
    // One call for each editor, the unchanged one included.
    EXPECT_EQ(finished, 3);
}

// Checks a real move to another group and then a choice that is taken back before the editor
// closes.
TEST_F(QuickstarterScreensTest, TheTileEditorMovesTheTileToTheEndOfTheChosenGroupWithItsPictures)
{
    auto& start = storeWith({ group("unsorted", { tile("1", "https://a.org/", "A"), tile("2", "https://b.org/", "B"), tile("4", "https://d.org/", "D") }),
        group("C", { tile("3", "https://c.org/", "C") }, "Cees") });
    writePicture("1", "jpg");
    {
        auto [driver, editor] = openEditor(tile("1", "https://a.org/", "A"), 0);
        ASSERT_TRUE(driver->visibleRow("Group"));
        // Choice 1 is the group "Cees". Tile 1 is stored behind tile 3, which was there already,
        // so a moved tile goes to the end.
        chooseGroup(*driver, 1);
        driver->goBack();
    }
    EXPECT_EQ(tileIds(start, 0), (std::vector<std::string> { "2", "4" }));
    EXPECT_EQ(tileIds(start, 1), (std::vector<std::string> { "3", "1" }));
    EXPECT_TRUE(hasFile("1.jpg")) << "a moved tile keeps its pictures";

    start.flush();
    {
        auto [driver, editor] = openEditor(tile("2", "https://b.org/", "B"), 0);
        // Chooses the other group and then the tile's own. If the editor took that for a move,
        // tile 2 would be put at the end and the group would read 4, 2.
        chooseGroup(*driver, 1);
        chooseGroup(*driver, 0);
        driver->goBack();
    }
    EXPECT_EQ(tileIds(start, 0), (std::vector<std::string> { "2", "4" })) << "picked back into its own group, it stays";
    EXPECT_EQ(tileIds(start, 1), (std::vector<std::string> { "3", "1" }));
}

// Checks the pictures of the rows, the length of the add menu with and without backups, and that
// deleting a row deletes its tile.
TEST_F(QuickstarterScreensTest, TheListShowsTilePicturesByTheSettingAndItsAddMenuOffersBackupsWhenThereAreSome)
{
    storeWith({ group("unsorted", { tile("1", "https://a.org/", "A"), tile("2", "https://b.org/", "B") }, "Mine") });
    writePicture("1", "jpg", pngBytes());
    writePicture("1", "fav", pngBytes());
    std::vector<std::string> opened;
    auto list = std::make_shared<QuickstarterViewController>(user(), [&](const WebURL& url) { opened.push_back(url.url().absoluteString()); });
    ScreenDriver driver(std::make_shared<platform::NavigationController>(list));
    EXPECT_EQ(driver.visibleRowTexts(), (std::vector<std::string> { "A", "B" }));

    auto iconOf = [&](int row) {
        auto cell = std::dynamic_pointer_cast<BookmarkCell>(list->cellAt({ 0, row }));
        return cell && cell->iconView() ? cell->iconView()->image() : nullptr;
    };
    // The stored picture has sides of 4, yet the row shows it at 48 by 48, so rows line up
    // whatever the size of the file.
    EXPECT_EQ(iconOf(0)->size(), (platform::Size { 48, 48 }));
    EXPECT_EQ(iconOf(1)->kind(), platform::Image::Kind::Symbol) << "a tile without pictures shows the bookmark symbol";

    EXPECT_EQ(list->addMenuEntries().size(), 2u);
    user().settings().setValue(platform::Value(true), "keepQuickstarterBackups");
    // Makes two changes and saves after each, because a backup holds an earlier saved page and one
    // save alone would have none to keep.
    store().addGroup("Two", std::nullopt);
    store().flush();
    store().addGroup("Three", std::nullopt);
    store().flush();
    ASSERT_TRUE(store().userBackupDates());
    // The two entries for adding are joined by two more once there are backups.
    EXPECT_EQ(list->addMenuEntries().size(), 4u);

    ASSERT_TRUE(list->tableView().userDeleteRow({ 0, 1 }));
    driver.settle();
    EXPECT_EQ(tileIds(store(), 0), (std::vector<std::string> { "1" }));
}

// The bookmarks settings' "Tiles show" row does what its choice says for a tile with both pictures:
// "Page pictures" (the first choice, stored 0) shows the page's snapshot, "Icons" (stored 1) the
// site's icon, in the list and on the start page.
TEST_F(QuickstarterScreensTest, TheTilesShowRowGivesATileThePictureItsChoiceNames)
{
    storeWith({ group("unsorted", { tile("1", "https://a.org/", "A") }, "Mine") });
    // The two pictures have different sides, so the width of the shown one tells which it is: 40
    // for the snapshot, 8 for the icon.
    constexpr int kSnapshotSide = 40;
    constexpr int kIconSide = 8;
    writePicture("1", "jpg", pngBytes(kSnapshotSide));
    writePicture("1", "fav", pngBytes(kIconSide));
    auto panel = std::make_shared<SettingsViewController>(&user(), std::nullopt, std::string("BookmarkSettings"), std::nullopt, false, nullptr);
    ScreenDriver driver(std::make_shared<platform::NavigationController>(panel));
    // Finds the settings row by its text in any section, opens its menu and taps the wanted entry.
    // Looking for the text keeps the test independent of where the row stands in the panel.
    auto choose = [&](std::string_view choice) {
        auto& table = panel->tableView();
        std::optional<platform::IndexPath> row;
        for (int section = 0; section < table.numberOfSections() && !row; ++section) {
            for (int index = 0; index < table.numberOfRows(section) && !row; ++index) {
                if (ScreenDriver::firstText(*table.cellForRow({ section, index })) == "Tiles show")
                    row = platform::IndexPath { section, index };
            }
        }
        ASSERT_TRUE(row) << "no row \"Tiles show\"";
        table.userTapRow(*row);
        driver.settle();
        auto* menu = dynamic_cast<PopupMenuController*>(driver.window().topmostPresentedViewController());
        ASSERT_TRUE(menu);
        std::vector<std::string> entries;
        for (int entry = 0; entry < menu->tableView().numberOfRows(0); ++entry)
            entries.push_back(ScreenDriver::firstText(*menu->tableView().cellForRow({ 0, entry })).value_or(""));
        EXPECT_EQ(entries, (std::vector<std::string> { "Page pictures", "Icons" })) << "the page pictures come first";
        auto found = std::ranges::find(entries, choice);
        ASSERT_NE(found, entries.end());
        menu->tableView().userTapRow({ 0, static_cast<int>(found - entries.begin()) });
        driver.settle();
    };
    // Gives the width of the picture the store returns for the first tile, or 0 if there is none,
    // which matches neither side.
    auto shownSide = [&] {
        auto picture = store().tileWithImage(0, 0).image;
        return picture ? static_cast<int>(picture->size().width) : 0;
    };
    struct Case {
        std::string_view choice;
        std::int64_t stored;
        int side;
        const char* onTheStartPage;
    };
    // "Icons" goes first, so the second round has to take a stored 1 back to 0. In each round the
    // setting, the picture of the tile and the start page's own HTML must agree.
    for (auto& test : { Case { "Icons", 1, kIconSide, "iconType: 1" }, Case { "Page pictures", 0, kSnapshotSide, "iconType: 0" } }) {
        SCOPED_TRACE(test.choice);
        choose(test.choice);
        EXPECT_EQ(user().settings().valueForKey("quickstarterIconType"), platform::Value(test.stored));
        EXPECT_EQ(shownSide(), test.side);
        EXPECT_NE(store().pageHTML().find(test.onTheStartPage), std::string::npos);
    }
}

} // namespace vu::test

namespace vu::test {

// Uses the list in both of its modes: a tap opens the page in one and the tile's editor in the
// other. Tile 2 has no address and is there for the cases where nothing may be opened or dragged.
TEST_F(QuickstarterScreensTest, TheListOpensATilesPageOnceItIsGoneAndEditsTheTileInEditMode)
{
    storeWith({ group("unsorted", { tile("1", "https://a.org/", "A"), tile("2", "", "Nowhere") }),
        group("B", { tile("3", "https://c.org/", "C") }, "Bees") });
    std::vector<std::string> opened;
    // Makes and presents a new list, which is needed twice because tapping a tile closes the one
    // before. The opened addresses are collected across both lists.
    auto show = [&] {
        auto list = std::make_shared<QuickstarterViewController>(user(), [&](const WebURL& url) { opened.push_back(url.url().absoluteString()); });
        EXPECT_TRUE(m_root->present(std::make_shared<platform::NavigationController>(list), false));
        m_driver->settle();
        return list;
    };

    user().settings().setValue(platform::Value(true), "supportDragForBookmarks");
    auto list = show();
    EXPECT_EQ(m_driver->visibleRowTexts(), (std::vector<std::string> { "A", "Nowhere", "C" }));
    // The first group has no title of its own and shows an empty header, while a given title is
    // shown in capitals.
    EXPECT_EQ(groupHeaderTexts(*list), (std::vector<std::string> { "", "BEES" }));
    EXPECT_FALSE(list->tableView().userBeginDrag({ 0, 1 })) << "a tile without an address is not dragged";

    auto& items = list->navigationItem().rightBarButtonItems();
    // Searches the bar's buttons by their system kind, so the test does not depend on how many
    // there are or on their order.
    auto add = std::ranges::find(items, platform::BarButtonItem::SystemItem::Add, &platform::BarButtonItem::systemItem);
    ASSERT_NE(add, items.end());
    (*add)->tap();
    m_driver->settle();
    ASSERT_TRUE(menu());
    // Row 0 adds the page of the current tab. The list was presented on a plain screen and not on
    // a browser pane, so there is no tab to take it from.
    chooseMenuRow(0);
    EXPECT_FALSE(m_driver->alert());
    EXPECT_EQ(tileIds(store(), 0).size(), 2u) << "without a browser there is no tab to add";
    m_driver->tapRow("Nowhere");
    EXPECT_TRUE(opened.empty()) << "a tile without an address opens nothing";
    EXPECT_EQ(&m_driver->currentScreen(), list.get());
    m_driver->tapRow("A");
    EXPECT_EQ(opened, (std::vector<std::string> { "https://a.org/" }));
    EXPECT_FALSE(m_driver->presented()) << "the page opens once the list is gone";

    list = show();
    // Edit mode is set on a fresh list, as the tap on "A" closed the first one.
    list->setEditing(true, false);
    m_driver->settle();
    m_driver->tapRow("C");
    auto* editor = dynamic_cast<QuickstarterEditViewController*>(&m_driver->currentScreen());
    ASSERT_TRUE(editor) << "in edit mode a tile opens its editor";
    auto* title = std::dynamic_pointer_cast<LabelTextFieldCell>(editor->cellAt({ 0, 0 }))->textField();
    title->setText("");
    m_driver->typeText(*title, "Sea");
    // Going back saves the editor's text, and the list below it must show the new title without
    // being opened again.
    m_driver->goBack();
    EXPECT_EQ(&m_driver->currentScreen(), list.get());
    EXPECT_EQ(m_driver->visibleRowTexts(), (std::vector<std::string> { "A", "Nowhere", "Sea" }));
    EXPECT_TRUE(opened.size() == 1) << "editing opens no page";
}

// Moves one tile in edit mode, then others by drag and drop, and follows the order of both groups
// through all steps. The later steps build on the order the earlier ones left.
TEST_F(QuickstarterScreensTest, RowsMovedOrDraggedTakeTheirTilesAlongAndDroppedLinksBecomeTiles)
{
    user().settings().setValue(platform::Value(true), "supportDragForBookmarks");
    auto& start = storeWith({ group("unsorted", { tile("1", "https://a.org/", "A"), tile("2", "https://b.org/", "B") }),
        group("C", { tile("3", "https://c.org/", "C"), tile("4", "https://d.org/", "D") }, "Cees") });
    auto list = std::make_shared<QuickstarterViewController>(user(), nullptr);
    ScreenDriver driver(std::make_shared<platform::NavigationController>(list));
    // What is dropped is loaded on worker threads. The workers must be finished before settle()
    // can let the list take the result, otherwise the checks could come too early.
    auto finishDrop = [&] {
        platform::WorkerPool::shared().waitUntilIdle();
        driver.settle();
    };

    list->setEditing(true, false);
    // Tile 1 goes to row 1 of the second group, between 3 and 4.
    ASSERT_TRUE(list->tableView().userMoveRow({ 0, 0 }, { 1, 1 }));
    driver.settle();
    EXPECT_EQ(tileIds(start, 0), (std::vector<std::string> { "2" }));
    EXPECT_EQ(tileIds(start, 1), (std::vector<std::string> { "3", "1", "4" }));
    list->setEditing(false, false);
    driver.settle();

    // Tile 4 is dropped at the row of B and lands in front of it, in the other group. The groups
    // are now 4, 2 and 3, 1.
    EXPECT_TRUE(driver.dragRow("D", "B", platform::DropPosition::Between));
    finishDrop();
    EXPECT_EQ(tileIds(start, 0), (std::vector<std::string> { "4", "2" }));
    EXPECT_EQ(driver.visibleRowTexts(), (std::vector<std::string> { "D", "B", "C", "A" }));

    // The row at 1, 1 is now tile 1, since the move and the drag above left the second group as 3,
    // 1.
    auto drag = list->tableView().userBeginDrag({ 1, 1 });
    ASSERT_TRUE(drag);
    std::string dragged;
    // The data arrives through a callback, so the result is read only after settle().
    drag->items().at(0).itemProvider->loadDataRepresentation(platform::kTypeURL, [&](auto data) { dragged.assign(data->begin(), data->end()); });
    driver.settle();
    EXPECT_EQ(dragged, "https://a.org/") << "a row is dragged out as its page";
    // Ends this drag before the next drops begin.
    drag->end();

    EXPECT_TRUE(driver.dropOnTable({ platform::ItemProvider::withURL("https://new.org/") }, platform::IndexPath { 1, 0 }));
    finishDrop();
    ASSERT_EQ(tileIds(start, 1).size(), 3u) << "a dropped link is a new tile where it fell";
    // The link was dropped at row 0 of the second group, so the new tile is the first one there.
    EXPECT_EQ(recordText(*(*tilesOf(*start.groupAt(1)))[0].dictionary(), "url"), "https://new.org/");
    driver.dropOnTable({ platform::ItemProvider::withURL("http://www.b.org/") }, platform::IndexPath { 1, 0 });
    finishDrop();
    EXPECT_EQ(tileIds(start, 1).size(), 3u) << "a page already on the start page is not added again";

    user().settings().setValue(platform::Value(false), "supportDragForBookmarks");
    // A new list is made after the setting was changed, so it starts without the support for
    // dragging.
    auto plain = std::make_shared<QuickstarterViewController>(user(), nullptr);
    ScreenDriver plainDriver(std::make_shared<platform::NavigationController>(plain));
    EXPECT_FALSE(plainDriver.dropOnTable({ platform::ItemProvider::withURL("https://other.org/") }, platform::IndexPath { 0, 0 }))
        << "without the setting the list takes no drops";
}

// Works through the add menu over a browser pane: row 0 adds the tab's page, row 1 a group, and
// row 3 leads to the backups once some exist.
TEST_F(QuickstarterScreensTest, TheAddMenuAddsTheTabsPageOrANamedGroupAndRestoresOrDeletesBackups)
{
    auto& start = storeWith({ group("unsorted", { tile("1", "https://a.org/", "A") }) });
    auto pane = std::make_shared<StartPageTestPane>(user());
    pane->tab = BrowserTabView::create(&user(), {}, {});
    pane->tab->loadHTMLString("<title>Tab page</title>", platform::URL::create("https://tab.example/"));
    // Waits for the title too and not only for the end of loading, because the new tile takes its
    // name from the tab.
    ASSERT_TRUE(runUntil([&] { return !pane->tab->webView()->isLoading() && pane->tab->title() == "Tab page"; }));
    ScreenDriver driver(pane);
    auto list = std::make_shared<QuickstarterViewController>(user(), nullptr);
    // The list is presented on the pane, which is how it gets at a tab, unlike the list shown on a
    // plain screen.
    ASSERT_TRUE(pane->present(std::make_shared<platform::NavigationController>(list), false));
    driver.settle();
    // Opens the add menu and taps one of its rows. What comes after that, such as a prompt, is
    // left to the caller.
    auto choose = [&](int row) {
        auto& items = list->navigationItem().rightBarButtonItems();
        auto add = std::ranges::find(items, platform::BarButtonItem::SystemItem::Add, &platform::BarButtonItem::systemItem);
        ASSERT_NE(add, items.end());
        (*add)->tap();
        driver.settle();
        auto* menu = dynamic_cast<PopupMenuController*>(driver.presented());
        ASSERT_TRUE(menu);
        menu->tableView().userTapRow({ 0, row });
        driver.settle();
    };

    choose(0);
    EXPECT_TRUE(start.findTile("https://tab.example/"));
    EXPECT_EQ(driver.visibleRowTexts(), (std::vector<std::string> { "A", "Tab page" }));

    for (std::string name : { "", "Later" }) {
        choose(1);
        ASSERT_TRUE(driver.alert());
        driver.typeText(*driver.alert()->textFields().at(0), name);
        driver.chooseAlertAction("OK");
    }
    EXPECT_EQ(groupHeaderTexts(*list), (std::vector<std::string> { "", "LATER" })) << "an empty name adds no group";

    user().settings().setValue(platform::Value(true), "keepQuickstarterBackups");
    // Saves the page with its two groups first. The next save, with "Third" in it, then has this
    // page to keep as a backup.
    start.flush();
    start.addGroup("Third", std::nullopt);
    start.flush();
    ASSERT_TRUE(start.userBackupDates());
    auto backups = start.userBackupDates()->size();
    choose(3);
    ASSERT_TRUE(driver.alert());
    ASSERT_EQ(driver.alert()->actions().size(), backups + 2) << "each backup, deleting them, cancel";
    // The first button is the newest backup. Restoring it takes "Third" away again and leaves the
    // unnamed group and "Later".
    driver.alert()->tapAction(*driver.alert()->actions().front());
    driver.settle();
    EXPECT_EQ(groupIds(start).size(), 2u) << "the newest backup is the page before the last change";
    EXPECT_EQ(groupHeaderTexts(*list), (std::vector<std::string> { "", "LATER" }));

    choose(3);
    driver.chooseAlertAction("Cancel");
    EXPECT_EQ(groupIds(start).size(), 2u) << "cancelled, nothing is restored";
    // The deletion is asked about once more. Cancelling comes first, so the backups are still
    // there for the second round, in which OK removes them.
    for (auto answer : { "Cancel", "OK" }) {
        choose(3);
        driver.chooseAlertAction("Delete Backups");
        driver.chooseAlertAction(answer);
        EXPECT_EQ(start.userBackupDates().has_value(), answer == std::string_view("Cancel")) << answer;
    }
}

// Opens the group menu from the headers themselves and checks that the store, the rows and the
// headers follow each change.
TEST_F(QuickstarterScreensTest, EachGroupHeadersButtonOpensItsMenuAndTheListFollowsTheChange)
{
    storeWith({ group("unsorted", { tile("1", "https://a.org/", "A") }), group("B", { tile("2", "https://b.org/", "B") }, "Bees"),
        group("C", { tile("3", "https://c.org/", "C") }, "Cees") });
    auto list = std::make_shared<QuickstarterViewController>(user(), nullptr);
    ScreenDriver driver(std::make_shared<platform::NavigationController>(list));
    // C moves up twice. From header 2 it goes above B, which gives unsorted, C, B; it is then the
    // group of header 1, and the second round takes it to the top.
    for (auto [header, groups, rows] : std::vector<std::tuple<int, std::vector<std::string>, std::vector<std::string>>> {
             { 2, { "unsorted", "C", "B" }, { "A", "C", "B" } },
             { 1, { "C", "unsorted", "B" }, { "C", "A", "B" } },
         }) {
        // The buttons are collected anew in each round because the groups have changed places
        // since the last one.
        auto buttons = groupMenuButtons(*list);
        ASSERT_EQ(buttons.size(), 3u);
        driver.tap(*buttons[static_cast<std::size_t>(header)]);
        auto* menu = dynamic_cast<PopupMenuController*>(driver.presented());
        ASSERT_TRUE(menu) << "the menu of group " << header;
        // Entry 4 of the menu is moving up: the three choices 0 to 2 are followed by a separator
        // at 3. This holds for a group that is not the first, which is true of both rounds.
        ASSERT_EQ(menu->items().at(4).title, localizedString("MoveGroupUp"));
        menu->tableView().userTapRow({ 0, 4 });
        driver.settle();
        EXPECT_EQ(groupIds(store()), groups) << "moved up from " << header;
        EXPECT_EQ(driver.visibleRowTexts(), rows) << "moved up from " << header;
    }
    EXPECT_EQ(groupHeaderTexts(*list), (std::vector<std::string> { "CEES", "", "BEES" }));

    // The first header is now that of C, and a new group is put before the group whose menu was
    // used, so "First" comes out on top.
    driver.tap(*groupMenuButtons(*list).at(0));
    auto* menu = dynamic_cast<PopupMenuController*>(driver.presented());
    ASSERT_TRUE(menu);
    menu->tableView().userTapRow({ 0, 0 });
    driver.settle();
    ASSERT_TRUE(driver.alert()) << "adding a group asks for its name";
    driver.typeText(*driver.alert()->textFields().at(0), "First");
    driver.chooseAlertAction("OK");
    EXPECT_EQ(groupHeaderTexts(*list), (std::vector<std::string> { "FIRST", "CEES", "", "BEES" }));
}

} // namespace vu::test
