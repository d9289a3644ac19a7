#include "foundation/collections/ItemsHistory.h"

#include "foundation/locale/LocalizedString.h"

namespace vu {

void ItemsHistory::appendItem(const platform::Dictionary& record)
{
    if (historyLimit() < 1)
        return;
    auto key = uniqueKey();
    const auto* identifying = platform::find(record, key);
    if (auto existing = indexOfItem(identifying ? *identifying : platform::Value::null(), key))
        removeItem(*existing);
    // The base preparation only: a history keeps what it is given, minus the empty key.
    mutableItems().emplace_back(ItemsCollection::prepareItem(record));
    setNeedsSave(true, false);
    while (count() > historyLimit())
        removeItem(0);
}

std::optional<std::string> ItemsHistory::title() const
{
    return localizedString("History");
}

} // namespace vu
