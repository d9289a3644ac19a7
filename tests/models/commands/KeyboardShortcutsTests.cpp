// The user's keyboard shortcuts edited through the collection editor with their item panel, as
// the settings screens open them, and the key commands the stored list becomes.

#include "models/commands/KeyboardItemsCollection.h"
#include "commands/ToolbarItemType.h"
#include "ui/editors/SettingsRows.h"
#include "ui/editors/CollectionDetailViewController.h"
#include "ui/editors/CollectionViewController.h"
#include "ui/editors/EditorTestSupport.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/KeyCommand.h"
#include "platform/ui/Label.h"
#include "ui/tables/KeysCell.h"
#include "ui/tables/PopupCell.h"
#include "users/Settings.h"
#include "users/commandlists/UserKeyCommands.h"

namespace vu::test {

namespace {

using T = ToolbarItemType;

// Builds a record in the form in which the settings store it. The modifiers are a sum of flags:
// 1179648 is 1048576 for ⌘ plus 131072 for ⇧.
platform::Dictionary keyboardShortcutRecord(std::string key, std::int64_t modifiers, std::int64_t type)
{
    return { { "key", key }, { "modifiers", modifiers }, { "type", type } };
}

class KeyboardShortcuts : public EditorTest {
protected:
    KeyboardShortcuts()
    {
        // The app's own panels.
        PropertyList::setResourceBundle(nullptr);
        // The editor finds the collection through its registered identifier, so this has to come
        // before open(). The destructor takes the maker out again, because the registry is shared.
        KeyboardItemsCollection::registerIdentifier();
    }
    ~KeyboardShortcuts() override { CollectionIdentifiers::unregisterMaker(KeyboardItemsCollection::kIdentifier); }

    CollectionViewController& open()
    {
        m_editor = std::make_shared<CollectionViewController>(&*m_user, std::nullopt, "KeyboardCommands", std::nullopt,
            std::string(KeyboardItemsCollection::kEditPanelId), nullptr, nullptr);
        return show(m_editor);
    }
    Settings& settings() { return m_user->settings(); }
    // Valid only once a list has been stored: before that the value is null and there is no array
    // to dereference. The result is a copy, so a test can keep it and compare it with a later
    // state.
    platform::Array stored() { return *settings().valueForKey("keyboardCommands").array(); }
    // Asked again after each change, so that the commands reflect the list as it is stored at that
    // moment.
    const Settings::KeyCommands& keyCommands()
    {
        return userKeyCommands(settings(), [](platform::Command&) { });
    }

    std::shared_ptr<CollectionViewController> m_editor;
};

TEST_F(KeyboardShortcuts, TheEditorListsTheDefaultsUntilTheFirstChangeStoresThemAll)
{
    auto& editor = open();
    ASSERT_EQ(editor.storages().size(), 1u);
    auto& list = *editor.storages().front().collection;
    // The 46 shortcuts come from the defaults, since the setting itself is still null on the next
    // line.
    EXPECT_EQ(list.count(), 46);
    EXPECT_TRUE(settings().valueForKey("keyboardCommands").isNull()) << "reading writes nothing";
    list.removeItem(0);
    // Removing one default writes the other 45 out. Storing only the removal would not do, because
    // a stored list takes the place of the defaults.
    EXPECT_EQ(stored().size(), 45u);
    EXPECT_EQ(list.count(), 45);
}

TEST_F(KeyboardShortcuts, RowsShowTheCombinationAndTheCommand)
{
    struct Case {
        platform::Dictionary record;
        std::string combination;
        std::string command;
    };
    KeyboardItemsCollection list(settings());
    // The last three rows are the odd ones. A key that cannot be shown, "é", leaves just the
    // modifier. A record without a type gets the title of addressField, and an unknown type such
    // as 12345 gets an empty title while its key is still shown.
    for (auto& [record, combination, command] : std::vector<Case> {
             { keyboardShortcutRecord("r", 1048576, T::reload), "⌘ R", T(T::reload).listTitle() },
             { keyboardShortcutRecord("?", 0, T::none), "?", T(T::none).listTitle() },
             { keyboardShortcutRecord("t", 1179648, T::tabs), "⌘ ⇧ T", T(T::tabs).listTitle() },
             { keyboardShortcutRecord("é", 1048576, T::reload), "⌘", T(T::reload).listTitle() },
             { { { "key", "\t" }, { "modifiers", 262144 } }, "⌃ Tab", T(T::addressField).listTitle() },
             { keyboardShortcutRecord("a", 0, 12345), "A", "" },
         }) {
        auto cell = list.makeCell(record, 0);
        // The cast to a reference throws if the row is another kind of cell, which fails the test
        // here.
        auto& row = dynamic_cast<LabelDetailCell&>(*cell);
        EXPECT_EQ(row.label()->text(), combination);
        EXPECT_EQ(row.detail()->text().value_or(""), command);
    }
}

TEST_F(KeyboardShortcuts, AddingAppendsAShortcutThatTheItemEditorCompletes)
{
    // A stored list of one replaces the defaults, so the new shortcut must become the second
    // record.
    settings().setValue(platform::Array { keyboardShortcutRecord("r", 1048576, T::reload) }, "keyboardCommands");
    ASSERT_EQ(keyCommands().size(), 1u);
    open();
    for (auto& button : m_editor->navigationItem().rightBarButtonItems()) {
        // The button is found by its action name, which does not depend on its position or title.
        if (button->actionName() == "addAction:")
            button->tap();
    }
    // Lets the item editor finish opening; it is looked up as the top controller below.
    m_driver->settle();
    ASSERT_EQ(stored().size(), 2u);
    EXPECT_EQ(stored()[1], platform::Value(keyboardShortcutRecord("?", 0, T::none)));

    auto* detail = top<CollectionDetailViewController>();
    ASSERT_TRUE(detail) << "the new shortcut opens in the item editor";
    // The key cells are gathered in the order of the panel: the key itself comes first, the
    // modifiers second.
    std::vector<KeysCell*> keyRows;
    for (auto& section : detail->sections()) {
        for (auto& cell : section.cells) {
            if (auto* keys = dynamic_cast<KeysCell*>(cell.get()))
                keyRows.push_back(keys);
        }
    }
    ASSERT_EQ(keyRows.size(), 2u);
    auto& key = *keyRows[0];
    auto& modifiers = *keyRows[1];
    EXPECT_EQ(key.keys().size(), 86u);
    // selectedKeys holds positions in keys(), so the position has to be turned back into its text.
    EXPECT_EQ(key.keys()[key.selectedKeys().at(0)], "?");
    EXPECT_EQ(modifiers.keys(), (std::vector<std::string> { "⌘", "⌥", "⌃", "⇧" }));
    // The new record's modifiers are 0, so none of the four is marked.
    EXPECT_TRUE(modifiers.selectedKeys().empty());
}

TEST_F(KeyboardShortcuts, KeyRowsStoreTheKeyInputAndTheSumOfTheModifiers)
{
    platform::Dictionary record = keyboardShortcutRecord("r", 1048576, T::reload);
    // The rows reach the record only through these two functions, which refer to the local
    // variable. No settings or list are involved.
    SettingsRows::ItemGetter getter = [&] { return record; };
    SettingsRows::ItemSetter setter = [&](platform::Dictionary changed) { record = std::move(changed); };

    auto modifiers = std::dynamic_pointer_cast<KeysCell>(SettingsRows::keysCell(row({ { "key", "modifiers" } }), getter, setter));
    ASSERT_TRUE(modifiers);
    // 1048576 is the flag for ⌘, which stands at position 0 of the modifiers.
    EXPECT_EQ(modifiers->selectedKeys(), std::vector<int> { 0 });
    auto key = std::dynamic_pointer_cast<KeysCell>(SettingsRows::keysCell(row({ { "key", "key" } }), getter, setter));
    ASSERT_TRUE(key);
    // The record stores a lower-case "r", while the row offers the key as "R".
    EXPECT_EQ(key->keys()[key->selectedKeys().at(0)], "R");
}

TEST_F(KeyboardShortcuts, ChangesThroughTheListReachTheKeyCommands)
{
    settings().setValue(platform::Array { keyboardShortcutRecord("r", 1048576, T::reload), keyboardShortcutRecord("l", 1048576, T::addressField) },
        "keyboardCommands");
    KeyboardItemsCollection list(settings());
    ASSERT_EQ(keyCommands().size(), 2u);

    // A parameter of the three commands that take one travels with the command.
    auto site = keyboardShortcutRecord("o", 524288, T::openWebSite);
    site.insert_or_assign("typeModule", "reader");
    list.replaceItem(1, site, false, false);
    ASSERT_EQ(keyCommands().size(), 2u);
    // The record's typeModule becomes "param" beside the type. Without one, as after the next
    // replacement, the property list is just the bare number of the command.
    EXPECT_EQ(keyCommands()[1]->propertyList(),
        platform::Value(platform::Dictionary { { "type", T(T::openWebSite).rawValue() }, { "param", "reader" } }));
    list.replaceItem(1, keyboardShortcutRecord("o", 524288, T::openWebSite), false, false);
    EXPECT_EQ(keyCommands()[1]->propertyList(), platform::Value(T(T::openWebSite).rawValue()));

    // A record without a command is listed but makes no key command.
    list.replaceItem(0, { { "key", "r" }, { "modifiers", 1048576 } }, false, false);
    // Two records are still stored, but the first now has no type, so only openWebSite is left as
    // a key command.
    EXPECT_EQ(keyCommands().size(), 1u);

    // Moves: past the end appends; a row that does not exist changes nothing.
    list.moveItem(0, 9);
    // The target 9 lies past the end of a list of two, so the record from row 0 lands last, at
    // position 1.
    EXPECT_EQ(stored()[1].dictionary()->at("key"), platform::Value("r"));
    // The list has two rows, so 5, 7 and -1 all name rows that do not exist. The whole array is
    // compared, which also catches a change of order.
    auto before = stored();
    list.moveItem(5, 0);
    list.removeItem(7);
    list.replaceItem(-1, keyboardShortcutRecord("x", 0, T::reload), false, false);
    EXPECT_EQ(stored(), before);
}

} // namespace

} // namespace vu::test
