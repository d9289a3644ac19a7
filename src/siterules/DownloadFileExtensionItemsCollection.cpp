/*
 * Adapts the user's download decisions to an editable collection. Reads take the list from the
 * settings and turn each value into a record with itemForEntry(); entryForItem() is the way back,
 * so the two must stay inverse to each other for dictionary entries.
 */
#include "siterules/DownloadFileExtensionItemsCollection.h"

#include "foundation/locale/LocalizedString.h"
#include "users/Settings.h"

#include <array>

namespace vu {

DownloadFileExtensionItemsCollection::DownloadFileExtensionItemsCollection(Settings& settings)
    : SettingsBackedItemsCollection(settings, kSettingKey)
{
}

platform::Array DownloadFileExtensionItemsCollection::entries() const
{
    // `auto` without a reference matters: the elements are moved out below, and must not be taken
    // from a list owned elsewhere.
    auto decisions = settings().downloadFileExtensions();
    return { std::make_move_iterator(decisions.begin()), std::make_move_iterator(decisions.end()) };
}

platform::Dictionary DownloadFileExtensionItemsCollection::itemForEntry(const platform::Value& entry) const
{
    // An entry that is no dictionary reads as an empty record.
    auto* decision = entry.dictionary();
    return decision ? *decision : platform::Dictionary {};
}

platform::Value DownloadFileExtensionItemsCollection::entryForItem(const platform::Dictionary& item) const
{
    return platform::Value(item);
}

std::shared_ptr<CollectionCell> DownloadFileExtensionItemsCollection::makeCell(const platform::Dictionary& record, int row)
{
    static constexpr std::array<std::string_view, 4> kDecisionTitles { "StandardDownload", "AlwaysDownload",
        "DeclaredDownload", "NeverDownload" };
    return makeStateCell(record, row, kDecisionTitles);
}

std::vector<platform::Dictionary> DownloadFileExtensionItemsCollection::addActions(
    std::optional<std::string_view>, std::optional<int>) const
{
    return { { { "title", localizedString("AddFileExtension") } } };
}

void DownloadFileExtensionItemsCollection::performAddAction(
    std::optional<int>, const platform::Dictionary&, AddActionCompletion completion)
{
    appendEntry(platform::Dictionary { { "state", 0 }, { "value", kNewExtension } });
    // The new entry is the last: with three decisions before it, count() is now 4 and the
    // completion gets 3.
    if (completion)
        completion(count() - 1);
}

} // namespace vu
