/*
 * Presents the rules of one setting as editable rows, while a Kind record supplies what differs
 * between such lists: the key, the titles, the first pattern and the getter. Rules come in through
 * entries and itemForEntry, and an edit in a cell goes back through replaceItem.
 */
#include "models/downloads/DownloadActionItemsCollection.h"

#include "ui/editors/TextFieldPopupCell.h"
#include "foundation/locale/LocalizedString.h"
#include "users/DictionaryReaders.h"
#include "users/Settings.h"

namespace vu {

// The Kind is kept by reference, so it must outlive the collection; the subclasses pass constants
// of static storage.
DownloadActionItemsCollection::DownloadActionItemsCollection(Settings& settings, const Kind& kind)
    : SettingsBackedItemsCollection(settings, kind.settingKey)
    , m_kind(kind)
{
}

platform::Array DownloadActionItemsCollection::entries() const
{
    // The rules arrive by value, so their dictionaries can be moved into the array.
    auto rules = (settings().*m_kind.rules)();
    return { std::make_move_iterator(rules.begin()), std::make_move_iterator(rules.end()) };
}

platform::Dictionary DownloadActionItemsCollection::itemForEntry(const platform::Value& entry) const
{
    auto* rule = entry.dictionary();
    return rule ? *rule : platform::Dictionary {};
}

platform::Value DownloadActionItemsCollection::entryForItem(const platform::Dictionary& item) const
{
    return platform::Value(item);
}

std::vector<platform::Dictionary> DownloadActionItemsCollection::addActions(std::optional<std::string_view>, std::optional<int>) const
{
    return { { { "title", platform::Value(localizedString(m_kind.addTitleKey)) } } };
}

void DownloadActionItemsCollection::performAddAction(std::optional<int>, const platform::Dictionary&, AddActionCompletion completion)
{
    appendEntry(platform::Dictionary { { "state", platform::Value(0) }, { "value", platform::Value(m_kind.newValue) } });
    // The new rule is appended last: after three existing rules it is reported at position 3.
    if (completion)
        completion(count() - 1);
}

std::shared_ptr<CollectionCell> DownloadActionItemsCollection::makeCell(const platform::Dictionary& record, int row)
{
    std::vector<std::optional<std::string>> titles;
    for (auto title : m_kind.actionTitleKeys)
        titles.emplace_back(localizedString(title));
    // A pattern that is no string shows as empty text, and an absent state as action 0.
    auto* value = platform::find(record, "value");
    // The cell's callback may run after the collection is gone, so it holds only a weak anchor.
    std::weak_ptr<ItemsCollection*> weak = weakAnchor();
    return TextFieldPopupCell::make(value && value->isString() ? *value->string() : "", std::nullopt, 0,
        std::move(titles), static_cast<int>(dictionaryInt("state", record).value_or(0)),
        [weak, row](int state, const std::string& text) {
            if (auto self = weak.lock())
                (*self)->replaceItem(row, { { "state", state }, { "value", text } }, true, true);
        });
}

} // namespace vu
