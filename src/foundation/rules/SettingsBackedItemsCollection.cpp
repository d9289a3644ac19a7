/*
 * Implements a collection whose items live in one setting instead of in the collection. Each read
 * fetches the current entries, and each change edits a copy and stores the whole list under the
 * setting key. Derived classes supply the entries and the conversions between entry and item.
 * Positions are checked before use, so an edit at a position outside the list writes nothing.
 */
#include "foundation/rules/SettingsBackedItemsCollection.h"

#include "foundation/editors/TextFieldPopupCell.h"
#include "foundation/locale/LocalizedString.h"
#include "foundation/rules/ListEditing.h"
#include "users/DictionaryReaders.h"
#include "users/Settings.h"

namespace vu {

SettingsBackedItemsCollection::SettingsBackedItemsCollection(Settings& settings, std::string_view settingKey)
    : ItemsCollection(settings.user(), std::nullopt)
    , m_settings(settings)
    , m_settingKey(settingKey)
{
}

void SettingsBackedItemsCollection::store(platform::Array list)
{
    m_settings.setValue(platform::Value(std::move(list)), m_settingKey);
}

int SettingsBackedItemsCollection::count() const { return static_cast<int>(entries().size()); }

std::optional<platform::Dictionary> SettingsBackedItemsCollection::item(int index) const
{
    auto list = entries();
    if (!isPosition(list, index))
        return std::nullopt;
    return itemForEntry(list[static_cast<std::size_t>(index)]);
}

void SettingsBackedItemsCollection::moveItem(int from, int to)
{
    auto list = entries();
    // The target counts in the list after the removal: moving 0 to 1 in [a, b, c] gives [b, a, c],
    // and moving 0 to 2 gives [b, c, a]. Nothing is stored when the source is invalid.
    if (moveEntry(list, from, to))
        store(std::move(list));
}

void SettingsBackedItemsCollection::removeItem(int index)
{
    auto list = entries();
    if (!isPosition(list, index))
        return;
    list.erase(list.begin() + index);
    store(std::move(list));
}

// The notification and backup flags have no effect here.
void SettingsBackedItemsCollection::replaceItem(int index, const platform::Dictionary& item, bool, bool)
{
    auto list = entries();
    if (!isPosition(list, index))
        return;
    list[static_cast<std::size_t>(index)] = entryForItem(item);
    store(std::move(list));
}

void SettingsBackedItemsCollection::appendEntry(platform::Value entry)
{
    auto list = entries();
    list.push_back(std::move(entry));
    store(std::move(list));
}

std::shared_ptr<CollectionCell> SettingsBackedItemsCollection::makeStateCell(
    const platform::Dictionary& record, int row, std::span<const std::string_view> stateTitleKeys)
{
    std::vector<std::optional<std::string>> titles;
    for (auto title : stateTitleKeys)
        titles.emplace_back(localizedString(title));
    auto* value = platform::find(record, "value");
    // The cell's callback may run after the collection is gone; the weak anchor then fails to lock
    // and the edit is dropped.
    std::weak_ptr<ItemsCollection*> weak = weakAnchor();
    return TextFieldPopupCell::make(value && value->isString() ? *value->string() : "", std::nullopt, 0,
        std::move(titles), static_cast<int>(dictionaryInt("state", record).value_or(0)),
        [weak, row](int state, const std::string& text) {
            // The row is the one given when the cell was made, so a cell must not be reused for
            // another position. The rule is written anew from these two keys.
            if (auto self = weak.lock())
                (*self)->replaceItem(row, { { "state", state }, { "value", text } }, true, true);
        });
}

} // namespace vu
