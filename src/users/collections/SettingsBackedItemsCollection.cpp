/*
 * Edits a list by reading it out of its setting, changing that local copy and handing the whole
 * list to store(), the one place here that writes. Subclasses supply entries() and the conversion
 * between entries and items. No copy is kept between calls, so a change made elsewhere to the
 * setting shows at the next read.
 */
#include "users/collections/SettingsBackedItemsCollection.h"

#include "foundation/rules/ListEditing.h"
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
    // Checked before the cast to size_t, which would turn -1 into a huge position.
    if (!isPosition(list, index))
        return std::nullopt;
    return itemForEntry(list[static_cast<std::size_t>(index)]);
}

void SettingsBackedItemsCollection::moveItem(int from, int to)
{
    auto list = entries();
    // Only a move that moveEntry() reports as done is written back.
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

} // namespace vu
