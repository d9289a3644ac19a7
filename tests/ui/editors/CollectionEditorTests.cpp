// The collection editor driven as a person would: panels around the lists, opening, checking,
// moving and deleting items, adding through the add button and the panel's buttons.

#include "EditorTestSupport.h"

#include "ui/menus/PopupMenuController.h"
#include "ui/editors/CollectionDetailViewController.h"
#include "ui/editors/CollectionViewController.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Switch.h"
#include "ui/editors/SettingsRows.h"
#include "ui/controls/ButtonCell.h"
#include "ui/controls/NumberInputCell.h"
#include "ui/controls/SwitchCell.h"
#include "ui/tables/PopupCell.h"
#include "users/UserServices.h"
#include "users/Settings.h"

namespace vu::test {

namespace {

using platform::IndexPath;
using Editor = CollectionViewController;

// Makes the panel row of type 99 that marks where a list is laid into the panel. The extra keys
// set how that list behaves, and the type is written last so that it wins over one given in them.
platform::Dictionary placeholder(platform::Dictionary extra = {})
{
    extra.insert_or_assign("type", 99);
    return extra;
}

// Opens the collection editor on lists registered by name and reaches into its sections, bar
// buttons and menus. The editor is held in m_editor, so it can be rebuilt or questioned after it
// was shown.
class CollectionEditor : public EditorTest {
protected:
    // The key names the lists, separated by commas. The panel surrounds them with rows, and the
    // edit panel is used for the items opened from them.
    Editor& open(std::optional<std::string> key, std::optional<std::string> panel = std::nullopt,
        std::optional<std::string> editPanel = std::nullopt, std::function<void()> finished = {})
    {
        m_editor = std::make_shared<Editor>(
            &*m_user, std::nullopt, std::move(key), std::move(panel), std::move(editPanel), nullptr, std::move(finished));
        return show(m_editor);
    }
    // The stored cells of a section, placeholders as nullptr.
    const std::vector<std::shared_ptr<TableViewCell>>& cells(int section) { return m_editor->sections().at(section).cells; }
    // Needs a row whose cell is stored. A lazy row is a null pointer here and must be fetched
    // through the editor's cellAt() instead.
    CollectionCell& cell(int section, int row) { return dynamic_cast<CollectionCell&>(*cells(section).at(row)); }
    // Looks for a button on one side of the navigation bar by its action name. Null means that it
    // is not offered, which some tests check for.
    platform::BarButtonItem* barButton(bool right, std::string_view action)
    {
        auto& item = m_editor->navigationItem();
        for (auto& button : right ? item.rightBarButtonItems() : item.leftBarButtonItems()) {
            if (button->actionName() == action)
                return button.get();
        }
        return nullptr;
    }
    PopupMenuController* menu() { return dynamic_cast<PopupMenuController*>(m_driver->presented()); }
    // Entries without a title, such as the dividers between lists, come out as "-". The menu has
    // to be open, since it is not checked here.
    std::vector<std::string> menuTitles()
    {
        std::vector<std::string> titles;
        for (auto& item : menu()->items())
            titles.push_back(item.title.value_or("-"));
        return titles;
    }

    std::shared_ptr<Editor> m_editor;
};

TEST_F(CollectionEditor, WithoutKeyOnlyThePanelShows)
{
    writePanel("Panel", platform::Array { section({ row({ { "type", 3 }, { "key", "homePage" }, { "title", "Home" } }) }) });
    auto& editor = open(std::nullopt, "Panel");
    EXPECT_EQ(m_driver->title(), "Settings");
    EXPECT_TRUE(editor.storages().empty());
    EXPECT_EQ(rows(), std::vector<std::string> { "Home" });
}

TEST_F(CollectionEditor, WithoutPlaceholderOnlyTheFirstListFollowsThePanel)
{
    addList("A", 2, "a");
    addList("B", 2, "b");
    writePanel("Panel", platform::Array { section({ row({ { "type", 3 }, { "key", "homePage" }, { "title", "Home" } }) }) });
    // The panel has no place for lists, so list "A" follows it in a section of its own and the
    // rows of "B" do not appear. The panel takes section 0, which puts the list at section 1.
    open("A,B", "Panel");
    EXPECT_EQ(rows(), (std::vector<std::string> { "Home", "a0", "a1" }));
    EXPECT_EQ(m_driver->sectionHeaders(), (std::vector<std::string> { "", "List" }));
    EXPECT_EQ(m_editor->sections()[1].footer, "About the list");
    EXPECT_EQ(m_editor->storages()[0].sectionIndex, 1);
}

TEST_F(CollectionEditor, ABrokenPanelGivesNoRowsAndNoCrash)
{
    addList("A", 1);
    // The array holds a string where a section is expected. The panel then yields no sections, and
    // the list is shown as if no panel had been given.
    writePanel("Broken", platform::Array { "not a section" });
    open("A", "Broken");
    EXPECT_EQ(m_editor->panelSections().size(), 0u);
    EXPECT_EQ(rows(), std::vector<std::string> { "item0" });
}

TEST_F(CollectionEditor, ASingleLargeListGetsLazyRowsFrom250)
{
    writePanel("Panel", platform::Array { section({ placeholder() }) });
    struct Case {
        std::vector<int> counts;
        bool lazy;
    };
    // The cases sit on both sides of the limit: 249 rows are made at once, 250 are not. Two lists
    // of 300 are both over it, yet having more than one list rules lazy rows out.
    for (auto& [counts, lazy] : std::initializer_list<Case> { { { 249 }, false }, { { 250 }, true }, { { 300, 300 }, false } }) {
        CollectionIdentifiers::Scope scope;
        std::vector<std::unique_ptr<FakeList>> lists;
        std::string key;
        for (auto count : counts) {
            auto& list = *lists.emplace_back(std::make_unique<FakeList>(*m_user, count));
            auto name = "L" + std::to_string(lists.size());
            // The capture refers to the list on the heap, not to the vector's slot, so it stays
            // valid when the vector grows for a second list.
            scope.add(name, [&list](User&) { return CollectionIdentifiers::borrow(list); });
            key += (key.empty() ? "" : ",") + name;
        }
        SCOPED_TRACE(key + " " + std::to_string(counts.front()));
        // A single list goes into the panel's placeholder. Two lists are opened without a panel
        // first and then again with "Two", which has a placeholder for each.
        open(key, counts.size() == 1 ? std::optional<std::string>("Panel") : std::nullopt);
        if (counts.size() > 1) {
            writePanel("Two", platform::Array { section({ placeholder() }), section({ placeholder() }) });
            open(key, "Two");
        }
        ASSERT_EQ(static_cast<int>(cells(0).size()), counts.front());
        // A lazy row is stored as a null pointer, so looking at the last row tells which way the
        // section was filled.
        EXPECT_EQ(cells(0).back() == nullptr, lazy);
        if (lazy) {
            // Asks for the last of the 250 rows, as the table would on scrolling there, and gets a
            // cell made on demand with that item's text.
            auto made = m_editor->cellAt({ 0, 249 });
            EXPECT_EQ(made->label()->text(), "item249");
        }
    }
}

TEST_F(CollectionEditor, TappingAnItemOpensTheItemEditorOrANestedList)
{
    auto& single = addList("Single", 4);
    writePanel("Panel", platform::Array { section({ placeholder({ { "editPanel", "Edit" } }) }) });
    open("Single", "Panel");
    m_driver->tapRow("item1");
    auto* detail = top<CollectionDetailViewController>();
    ASSERT_TRUE(detail);
    // The edit panel named by the placeholder is used, although none was given to the editor
    // itself.
    EXPECT_EQ(detail->panelId(), "Edit");
    EXPECT_EQ(detail->index(), 1);
    EXPECT_EQ(detail->data().at("title"), platform::Value("item1"));

    m_driver->goBack();
    // Opening an item and going back without a change must neither add nor remove one.
    EXPECT_EQ(single.titles().size(), 4u);

    writePanel("Groups", platform::Array { section({ placeholder({ { "isCollection", true } }) }) });
    addList("FilterGroups", 4, "group");
    open("FilterGroups", "Groups");
    m_driver->tapRow("group3");
    auto* nested = top<Editor>();
    ASSERT_TRUE(nested && nested != m_editor.get());
    // A nested key is the item's index between two "#" followed by the name of the list. The
    // placeholder gives no key of its own, so the parent's name is used.
    EXPECT_EQ(nested->key(), "#3#FilterGroups");
    EXPECT_EQ(nested->index(), 3);
    EXPECT_TRUE(nested->storages().empty()) << "no one registered the sub-lists of filter groups";
    EXPECT_EQ(nested->parentStorage().get(), m_lists.back().get());

    // Two lists: each item opens its own nested list, whatever the placeholder says.
    addList("Two", 1, "two");
    writePanel("Both", platform::Array { section({ placeholder({ { "key", "Sub" } }) }), section({ placeholder() }) });
    open("Single,Two", "Both");
    m_driver->tapRow("two0");
    nested = top<Editor>();
    ASSERT_TRUE(nested && nested != m_editor.get());
    // With two lists the "Sub" of the placeholder is not used, and the nested key carries the
    // whole key of the parent. The index 0 is the item's place within its own list.
    EXPECT_EQ(nested->key(), "#0#Single,Two");
}

TEST_F(CollectionEditor, EachChangeInTheItemEditorIsStoredInTheList)
{
    // The item starts without an "enabled" value, so the tap on the switch adds one as true beside
    // the title.
    auto& list = addList("A", 2);
    writePanel("Edit", platform::Array { section({ row({ { "type", 1 }, { "key", "enabled" }, { "title", "On" } }) }) });
    open("A", std::nullopt, "Edit");
    m_driver->tapRow("item1");
    auto* detail = top<CollectionDetailViewController>();
    ASSERT_TRUE(detail);
    dynamic_cast<SwitchCell&>(*detail->sections()[0].cells[0]).switchButton()->tap();
    m_driver->settle();
    // Checked before going back, because the list is to be updated on each change and not when the
    // item editor closes.
    EXPECT_EQ(list.item(1), (platform::Dictionary { { "title", "item1" }, { "enabled", true } }));
    m_driver->goBack();
    EXPECT_EQ(rows(), (std::vector<std::string> { "item0", "item1" }));
}

TEST_F(CollectionEditor, CheckingARowOfASingleChoiceListUnchecksTheOthers)
{
    auto& list = addList("A", 3);
    list.singleChoice = true;
    // Shown through a placeholder inside the panel, and in the layout without one.
    writePanel("Panel", platform::Array { section({ placeholder() }) });
    for (auto panel : { std::optional<std::string>("Panel"), std::optional<std::string>() }) {
        SCOPED_TRACE(panel.value_or("no panel"));
        open("A", panel);
        // Forgets earlier calls, so that just those caused by the check are compared.
        list.enables.clear();
        cell(0, 1).checkHandler()(true);
        // An entry is the row, whether the call covers the whole list, and the new state. The
        // checked row is switched on first, then the others are switched off one by one.
        EXPECT_EQ(list.enables, (std::vector<FakeList::Enable> { { 1, false, true }, { 0, false, false }, { 2, false, false } }));
    }
}

TEST_F(CollectionEditor, SelectAllSwitchesEveryItem)
{
    auto& list = addList("A", 3);
    // The select-all button on the left is offered for a list with this flag. Compare the test of
    // the list's permissions, where it is missing.
    list.enabledSwitch = true;
    open("A");
    ASSERT_TRUE(barButton(false, "selectAllAction:"));
    // Both known ids lead to one call for the whole list, marked by the second field, instead of a
    // call per row. An unknown id or none at all must leave the list untouched.
    for (auto& [id, expected] : std::initializer_list<std::pair<std::optional<std::string>, std::vector<FakeList::Enable>>> {
             { "all", { { 0, true, true } } }, { "none", { { 0, true, false } } }, { "other", {} }, { std::nullopt, {} } }) {
        list.enables.clear();
        m_editor->selectAllRows(id);
        EXPECT_EQ(list.enables, expected) << id.value_or("none given");
    }
}

TEST_F(CollectionEditor, RowsFollowWhatTheListAllows)
{
    auto& list = addList("A", 2);
    // With everything refused, the rows lose their arrow, selection and handle, and the bar loses
    // its buttons.
    list.editing = false;
    list.deleting = false;
    list.adding = false;
    list.reordering = false;
    open("A");
    EXPECT_EQ(cell(0, 0).accessoryType(), platform::TableViewCellAccessoryType::None);
    EXPECT_EQ(cell(0, 0).selectionStyle(), platform::TableViewCellSelectionStyle::None);
    EXPECT_FALSE(cell(0, 0).isMovable());
    EXPECT_FALSE(barButton(true, "addAction:"));
    EXPECT_FALSE(barButton(false, "selectAllAction:"));

    list.deleting = true;
    list.reordering = true;
    // Rows are built from what the list allows at that moment, so changed flags need a rebuild
    // before they show.
    m_editor->rebuild();
    EXPECT_TRUE(cell(0, 1).isMovable());
    // Calls the handler that the row got for deletion. It acts on the list itself: "item0" is gone
    // and "item1" is left.
    cell(0, 0).deleteHandler()();
    EXPECT_EQ(list.titles(), std::vector<std::string> { "item1" });
}

TEST_F(CollectionEditor, MovingARowMovesTheItemOfItsList)
{
    addList("A", 1, "a");
    auto& b = addList("B", 3, "b");
    writePanel("Both", platform::Array { section({ placeholder() }), section({ placeholder() }) });
    open("A,B", "Both");
    // Rows may be dragged within their section but not into the other list's.
    EXPECT_EQ(m_editor->sections()[1].movable, "sectionOnly");
    // Section 1 selects list "B". Taking "b0" out of row 0 and putting it back at row 2 gives b1,
    // b2, b0.
    m_editor->moveRow(m_editor->tableView(), { 1, 0 }, { 1, 2 });
    EXPECT_EQ(b.titles(), (std::vector<std::string> { "b1", "b2", "b0" }));
}

TEST_F(CollectionEditor, TheAddMenuListsShortListsFirst)
{
    // Titles are the list's name and a number, so the expected menus show which list each entry
    // came from.
    auto actions = [](std::string prefix, int count) {
        std::vector<platform::Dictionary> result;
        for (int index = 0; index < count; ++index)
            result.push_back({ { "title", prefix + std::to_string(index) } });
        return result;
    };
    struct Case {
        std::vector<int> counts;
        std::vector<std::string> titles;
    };
    // In the first case the lists with one and two actions come before the one with five, although
    // "B" stands second in the key. A divider separates the lists. With an empty second list the
    // divider after the first remains, and with an empty first list there is none in front.
    for (auto& [counts, titles] : std::initializer_list<Case> {
             { { 1, 5, 2 }, { "A0", "-", "C0", "C1", "-", "B0", "B1", "B2", "B3", "B4" } },
             { { 5, 4, 1 }, { "C0", "-", "B0", "B1", "B2", "B3", "-", "A0", "A1", "A2", "A3", "A4" } },
             { { 2, 0 }, { "A0", "A1", "-" } },
             { { 0, 2 }, { "B0", "B1" } },
         }) {
        CollectionIdentifiers::Scope scope;
        std::vector<std::unique_ptr<FakeList>> lists;
        std::string key;
        for (auto count : counts) {
            // The name is made before the list is added, so the size is still 0 for the first one
            // and the names run from "A".
            auto name = std::string(1, static_cast<char>('A' + lists.size()));
            auto& list = *lists.emplace_back(std::make_unique<FakeList>(*m_user));
            list.actions = actions(name, count);
            scope.add(name, [&list](User&) { return CollectionIdentifiers::borrow(list); });
            key += (key.empty() ? "" : ",") + name;
        }
        SCOPED_TRACE(key);
        open(key);
        barButton(true, "addAction:")->tap();
        m_driver->settle();
        ASSERT_TRUE(menu());
        EXPECT_EQ(menuTitles(), titles);
        // Closes the menu before the round ends, since the lists behind it go with the loop body
        // and the next round opens a new screen.
        m_driver->currentScreen().dismiss(false);
        m_driver->settle();
    }
}

TEST_F(CollectionEditor, AChosenActionReachesItsListWithItsTextsOnly)
{
    auto& a = addList("A");
    auto& b = addList("B");
    // The "count" is a number among texts. It shows below that an action picked from the menu
    // reaches the list without it, while an action performed directly keeps it.
    a.actions = { { { "title", "one" }, { "prompt", "p" }, { "count", 3 } } };
    b.actions = { { { "title", "two" } }, { { "title", "three" } } };
    open("A,B");
    auto* tapped = barButton(true, "addAction:");
    tapped->tap();
    m_driver->settle();
    ASSERT_TRUE(menu());
    menu()->tableView().userTapRow({ 0, 0 });
    m_driver->settle();
    ASSERT_EQ(a.performed.size(), 1u);
    EXPECT_EQ(a.performed[0], (platform::Dictionary { { "title", "one" }, { "prompt", "p" } }));
    // The add button is the sender, where a list's prompt or share sheet may point.
    auto addButton = [&](const platform::PopoverSource& sender) {
        // The sender may be one of several kinds. For anything but a bar button get_if gives null,
        // and the comparison below then fails.
        auto* button = std::get_if<std::shared_ptr<platform::BarButtonItem>>(&sender);
        return button ? button->get() : nullptr;
    };
    EXPECT_EQ(addButton(a.senders.at(0)), tapped);

    // A lone action is performed at once, whole, and the item it adds opens in the item editor.
    CollectionIdentifiers::Scope scope;
    FakeList lone(*m_user, 1);
    lone.actions = { { { "title", "one" }, { "count", 3 } } };
    lone.addsItem = true;
    scope.add("Lone", [&lone](User&) { return CollectionIdentifiers::borrow(lone); });
    open("Lone");
    tapped = barButton(true, "addAction:");
    tapped->tap();
    m_driver->settle();
    EXPECT_EQ(lone.performed.at(0), lone.actions[0]);
    EXPECT_EQ(addButton(lone.senders.at(0)), tapped);
    auto* detail = top<CollectionDetailViewController>();
    ASSERT_TRUE(detail);
    // The list had one item at index 0, so the added one is at index 1. Opening it proves that the
    // editor found the new item.
    EXPECT_EQ(detail->index(), 1);

    // Without a new item the screen is only rebuilt.
    lone.addsItem = false;
    // Returns from the new item first, so that the add button tapped next is that of the
    // collection editor.
    m_driver->goBack();
    barButton(true, "addAction:")->tap();
    m_driver->settle();
    EXPECT_EQ(top<Editor>(), m_editor.get());
}

TEST_F(CollectionEditor, PanelRowsFollowConditionsAndHiddenKeys)
{
    auto& settings = m_user->settings();
    // Settings drive the panel's switches here, so they are set before the screen is built.
    settings.setValue(false, "feature");
    settings.setValue(true, "other");
    writePanel("Panel",
        platform::Array {
            section({ row({ { "type", 3 }, { "key", "early" }, { "title", "Early" } }),
                row({ { "type", 1 }, { "key", "feature" }, { "title", "Feature" }, { "shows", "early,detail,more" } }),
                row({ { "type", 3 }, { "key", "detail" }, { "title", "Detail" } }) }),
            section({ row({ { "type", 3 }, { "key", "more" }, { "title", "More" } }),
                row({ { "type", 1 }, { "key", "other" }, { "title", "Other" }, { "shows", "x" }, { "hides", "last" } }),
                row({ { "type", 3 }, { "key", "last" }, { "title", "Last" } }),
                row({ { "type", 3 }, { "key", "cond" }, { "title", "Cond" }, { "required", "nothingSuch" } }),
                row({ { "type", 5 }, { "key", "t5" }, { "title", "Five" } }),
                row({ { "type", 5 }, { "controller", "Somewhere" }, { "title", "Sub" } }),
                row({ { "type", 9 }, { "key", "homePage" }, { "title", "Number" } }) }),
        });
    open(std::nullopt, "Panel");
    // "nothingSuch" reads the setting of that name, true when missing.
    EXPECT_EQ(rows(), (std::vector<std::string> { "Early", "Feature", "Other", "Last", "Cond", "Sub", "Number" }));

    // Turning the setting on brings "Detail" and "More" back once the screen is rebuilt.
    settings.setValue(true, "feature");
    settings.setValue(platform::Value("text"), "homePage");
    m_editor->rebuild();
    EXPECT_EQ(rows(), (std::vector<std::string> { "Early", "Feature", "Detail", "More", "Other", "Last", "Cond", "Sub", "Number" }));
    EXPECT_EQ(dynamic_cast<NumberInputCell&>(*cells(1).back()).valueLabel()->text(), "0")
        << "a number row bound to a setting that holds text shows 0";

    // A switch's setting that is missing or no Bool hides nothing.
    for (auto& value : { platform::Value(), platform::Value("off") }) {
        settings.setValue(value, "feature");
        m_editor->rebuild();
        EXPECT_EQ(rows(), (std::vector<std::string> { "Early", "Feature", "Detail", "More", "Other", "Last", "Cond", "Sub", "Number" }));
    }
}

TEST_F(CollectionEditor, NestedScreensBindTheirRowsToTheParentItem)
{
    auto& groups = addList("Groups", 2, "group");
    // Gives the parent item a "second" but no "first". That is enough for the row that requires
    // "first,second", while the row that requires "first" alone is left out.
    groups.replaceItem(1, { { "title", "group1" }, { "enabled", false }, { "second", "x" } }, false, false);
    CollectionIdentifiers::Scope scope;
    FakeList rules(*m_user, 1, "rule");
    // The factory also receives the index of the parent item, which is not needed here because a
    // single rule list serves whichever group is opened.
    scope.addNested("Rules", [&rules](User&, int) { return CollectionIdentifiers::borrow(rules); });
    writePanel("RulePanel",
        platform::Array {
            section({ row({ { "type", 1 }, { "key", "whatever" }, { "title", "On" } }),
                      row({ { "type", 3 }, { "key", "name" }, { "title", "Name" }, { "requires", "first,second" } }),
                      row({ { "type", 3 }, { "key", "gone" }, { "title", "Gone" }, { "requires", "first" } }) },
                { { "footer", "plain" }, { "footerKey", "count" } }),
            section({ placeholder() }),
        });
    // The placeholder gives nested lists a key and a panel of their own. The nested key is
    // therefore "#1#Rules" and not "#1#Groups".
    writePanel("Groups", platform::Array { section({ placeholder({ { "key", "Rules" }, { "defaultPanel", "RulePanel" },
                                                        { "isCollection", true } }) }) });
    open("Groups", "Groups");
    m_driver->tapRow("group1");
    auto* nested = top<Editor>();
    ASSERT_TRUE(nested && nested != m_editor.get());
    EXPECT_EQ(nested->key(), "#1#Rules");
    EXPECT_EQ(m_driver->visibleRowTexts(), (std::vector<std::string> { "On", "Name", "rule0" }));
    // The footer asked from the parent list through "footerKey" wins over the fixed "plain", and
    // it is made for item 1.
    EXPECT_EQ(nested->sections()[0].footer, "footer of 1");

    auto& toggle = dynamic_cast<SwitchCell&>(*nested->sections()[0].cells[0]);
    // The row's key is "whatever", yet the switch is off like the parent item's "enabled". In a
    // nested screen it stands for the item itself, and so the tap enables item 1 of the parent
    // list.
    EXPECT_FALSE(toggle.switchButton()->isOn());
    groups.enables.clear();
    toggle.switchButton()->tap();
    EXPECT_EQ(groups.enables, (std::vector<FakeList::Enable> { { 1, false, true } }));
}

// A popup bound to a setting offers the values of the collection it names (the user's browser
// identities) in place of its own.
TEST_F(CollectionEditor, ASettingsPopupNamingACollectionOffersItsValues)
{
    struct Identities : UserServices {
        std::vector<std::string> browserIdTitles(User&) const override { return { "Desktop", "Phone", "Tablet" }; }
        // The current services are a plain pointer to this local object, so the destructor clears
        // it before the object is gone, also when an assertion ends the test early.
        ~Identities() override { UserServices::setCurrent(nullptr); }
    } services;
    UserServices::setCurrent(&services);
    // The setting holds an index into the collection's titles: 1 is "Phone". Read against the
    // row's own values it would point past "Fixed".
    m_user->settings().setValue(1, "agent");
    writePanel("Panel", platform::Array { section({ row({ { "type", 2 }, { "key", "agent" }, { "title", "Agent" },
                            { "values", platform::Array { "Fixed" } }, { "collection", "browserIds" } }) }) });
    open(std::nullopt, "Panel");
    EXPECT_EQ(dynamic_cast<PopupCell&>(*cells(0).at(0)).detailLabel()->text(), "Phone");
    m_driver->tapRow("Agent");
    ASSERT_TRUE(menu());
    EXPECT_EQ(menuTitles(), (std::vector<std::string> { "Desktop", "Phone", "Tablet" }));
    menu()->tableView().userTapRow({ 0, 2 });
    m_driver->settle();
    // What is stored is the index of the chosen row, not its title.
    EXPECT_EQ(m_user->settings().valueForKey("agent"), platform::Value(2));
}

TEST_F(CollectionEditor, ButtonRowsOfferTheListsActionsForTheirKey)
{
    auto& list = addList("A", 1);
    // A lone action is performed on the tap, without a menu. The second half of the test adds
    // another, and the same button then asks which one.
    list.rowActions = { { { "title", "Import" } } };
    writePanel("Panel", platform::Array { section({ row({ { "type", 6 }, { "key", "import" }, { "title", "Get" } }) }),
                            section({ placeholder() }) });
    open("A", "Panel");
    // Held: the tap rebuilds the screen, which lets go of its cells.
    auto button = std::dynamic_pointer_cast<ButtonCell>(cells(0).at(0));
    ASSERT_TRUE(button);
    m_driver->tap(*button->button());
    ASSERT_EQ(list.performed.size(), 1u);
    EXPECT_EQ(list.performed[0], list.rowActions[0]);
    EXPECT_EQ(platform::sourceView(list.senders[0]), button->button()) << "the tapped button is the sender";

    // Added after the screen was built and without a rebuild, so the menu shows that the button
    // asks the list for its actions when tapped.
    list.rowActions.push_back({ { "title", "Export" } });
    // The cell is fetched again because the first tap has rebuilt the screen and put another one
    // in its place.
    m_driver->tap(*dynamic_cast<ButtonCell&>(*cells(0).at(0)).button());
    ASSERT_TRUE(menu());
    EXPECT_EQ(menuTitles(), (std::vector<std::string> { "Import", "Export" }));
}

TEST_F(CollectionEditor, TheFinishedHandlerRunsWhenTheScreenLeavesForGood)
{
    addList("A", 1);
    int finished = 0;
    open("A", std::nullopt, std::nullopt, [&] { ++finished; });
    // Puts the editor on top of another screen, so that there is something to go back to and
    // leaving it can be told from being covered.
    auto root = std::make_shared<platform::ViewController>();
    m_navigation = std::make_shared<platform::NavigationController>(root);
    m_driver.emplace(m_navigation);
    m_navigation->pushViewController(m_editor, false);
    m_driver->settle();
    m_driver->tapRow("item0");
    EXPECT_EQ(finished, 0) << "pushing the item editor over the screen";
    m_driver->goBack();
    EXPECT_EQ(finished, 0);
    // Going back a second time takes the editor itself off the stack. The handler runs here, and
    // once, after staying silent both when covered and when uncovered.
    m_driver->goBack();
    EXPECT_EQ(finished, 1);
}

} // namespace

} // namespace vu::test
