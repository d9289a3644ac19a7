/*
 * Shows the stored keyboard shortcuts as rows of the collection editor and appends new ones. A
 * shortcut is a dictionary of "type", "modifiers" and "key"; the setting stores it in the same
 * form as the editor uses, so the conversions between entry and item pass it through. Missing or
 * mistyped fields read as empty text or 0, which lets a damaged record still be shown.
 */
#include "models/commands/KeyboardItemsCollection.h"

#include "commands/ToolbarItemType.h"
#include "ui/editors/CollectionIdentifiers.h"
#include "ui/editors/LabelDetailCell.h"
#include "foundation/locale/LocalizedString.h"
#include "ui/controls/KeyNames.h"
#include "users/DictionaryReaders.h"
#include "users/Settings.h"
#include "users/User.h"

#include <algorithm>
#include <limits>

namespace vu {

namespace {

std::string textOf(const platform::Dictionary& record, std::string_view key)
{
    auto* value = platform::find(record, key);
    return value && value->isString() ? *value->string() : std::string();
}

std::int64_t integerOf(const platform::Dictionary& record, std::string_view key)
{
    auto* value = platform::find(record, key);
    return value && value->isInteger() ? value->integerValue() : 0;
}

} // namespace

KeyboardItemsCollection::KeyboardItemsCollection(Settings& settings)
    : SettingsBackedItemsCollection(settings, kSettingKey)
{
}

void KeyboardItemsCollection::registerIdentifier()
{
    // The maker builds a new collection on each call, bound to the settings of the user it is
    // given.
    CollectionIdentifiers::registerMaker(std::string(kIdentifier),
        [](User& user) { return std::make_shared<KeyboardItemsCollection>(user.settings()); });
}

platform::Array KeyboardItemsCollection::entries() const
{
    auto records = settings().keyboardCommands();
    // The records are a local copy, so moving them out leaves the setting untouched.
    return { std::make_move_iterator(records.begin()), std::make_move_iterator(records.end()) };
}

platform::Dictionary KeyboardItemsCollection::itemForEntry(const platform::Value& entry) const
{
    auto* record = entry.dictionary();
    return record ? *record : platform::Dictionary {};
}

platform::Value KeyboardItemsCollection::entryForItem(const platform::Dictionary& item) const { return platform::Value(item); }

std::string KeyboardItemsCollection::combinationText(const platform::Dictionary& record)
{
    auto modifiers = integerOf(record, "modifiers");
    // Checked before the narrowing cast: a negative or too large number would wrap to modifiers
    // that nobody chose, so it gives no symbols instead.
    bool isFlags = modifiers >= 0 && modifiers <= std::numeric_limits<platform::KeyModifierFlags>::max();
    auto text = isFlags ? modifierSymbols(static_cast<platform::KeyModifierFlags>(modifiers)) : std::string();
    auto key = textOf(record, "key");
    auto names = keyNames();
    auto name = std::ranges::find(names, key, &KeyName::input);
    // A key outside the table, such as the "?" of a new shortcut unless the table names it, leaves
    // just the modifier symbols.
    if (name == names.end())
        return text;
    // The space is added only between two parts: "⌘" and "T" give "⌘ T", while "T" alone stays
    // "T".
    return text.empty() ? name->name : text + " " + name->name;
}

std::shared_ptr<CollectionCell> KeyboardItemsCollection::makeCell(const platform::Dictionary& record, int)
{
    auto command = ToolbarItemType::fromRawValue(integerOf(record, "type"));
    // A raw value that matches no command leaves the detail empty.
    return LabelDetailCell::make(combinationText(record), command ? command->listTitle() : std::string(), nullptr);
}

std::vector<platform::Dictionary> KeyboardItemsCollection::addActions(std::optional<std::string_view>, std::optional<int>) const
{
    return { { { "title", platform::Value(localizedString("AddKeyboardShortcut")) } } };
}

void KeyboardItemsCollection::performAddAction(std::optional<int>, const platform::Dictionary&, AddActionCompletion completion)
{
    appendEntry(platform::Dictionary {
        { "type", platform::Value(ToolbarItemType(ToolbarItemType::none).rawValue()) },
        { "modifiers", platform::Value(std::int64_t(0)) },
        { "key", platform::Value("?") },
    });
    if (completion)
        completion(count() - 1);
}

} // namespace vu
