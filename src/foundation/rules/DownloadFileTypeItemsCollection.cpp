/*
 * Adapts the stored download rules to the settings-backed collection: the base reads through the
 * entry and item conversions given here and writes the whole list back after a change. Adding a
 * rule goes through the same path and then reports where it landed. The cells come from the base's
 * state cell, given the titles of the actions.
 */
#include "foundation/rules/DownloadFileTypeItemsCollection.h"

#include "foundation/locale/LocalizedString.h"
#include "users/Settings.h"

#include <array>

namespace vu {

DownloadFileTypeItemsCollection::DownloadFileTypeItemsCollection(Settings& settings)
    : SettingsBackedItemsCollection(settings, kSettingKey)
{
}

platform::Array DownloadFileTypeItemsCollection::entries() const
{
    // The list is a local copy, so moving its elements out leaves the setting untouched.
    auto rules = settings().downloadMimeTypes();
    return { std::make_move_iterator(rules.begin()), std::make_move_iterator(rules.end()) };
}

platform::Dictionary DownloadFileTypeItemsCollection::itemForEntry(const platform::Value& entry) const
{
    auto* rule = entry.dictionary();
    // An entry of another type becomes an empty item instead of being skipped, so positions still
    // match the stored list.
    return rule ? *rule : platform::Dictionary {};
}

platform::Value DownloadFileTypeItemsCollection::entryForItem(const platform::Dictionary& item) const
{
    return platform::Value(item);
}

std::vector<platform::Dictionary> DownloadFileTypeItemsCollection::addActions(
    std::optional<std::string_view>, std::optional<int>) const
{
    return { { { "title", platform::Value(localizedString("AddMimeType")) } } };
}

void DownloadFileTypeItemsCollection::performAddAction(
    std::optional<int>, const platform::Dictionary&, AddActionCompletion completion)
{
    appendEntry(platform::Dictionary { { "state", platform::Value(0) }, { "value", platform::Value(kNewMimeType) } });
    // Counted after the append: with three rules before, the list now has four and position 3 is
    // reported.
    if (completion)
        completion(count() - 1);
}

std::shared_ptr<CollectionCell> DownloadFileTypeItemsCollection::makeCell(const platform::Dictionary& record, int row)
{
    static constexpr std::array<std::string_view, 4> kActionTitles { "DownloadActionOff", "DownloadActionAlways",
        "DownloadActionDownload", "DownloadActionNever" };
    return makeStateCell(record, row, kActionTitles);
}

} // namespace vu
