/*
 * Finds an earlier entry by its value under the unique key, drops it, appends the new record and
 * trims from the front, while a separate helper reads a limit from the user's settings.
 */
#include "users/collections/ItemsHistory.h"

#include "foundation/locale/LocalizedString.h"
#include "users/Settings.h"
#include "users/User.h"

#include <algorithm>
#include <limits>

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
    // With a limit of 3 and records A, B, C, appending D makes four, so A at index 0 goes.
    while (count() > historyLimit())
        removeItem(0);
}

int ItemsHistory::limitSetting(std::string_view key) const
{
    if (!user())
        return 0;
    auto limit = user()->settings().valueForKey(key);
    if (!limit.isInteger())
        return 0;
    // A stored 5000000000 becomes the largest int instead of wrapping round to an unrelated limit.
    return static_cast<int>(std::clamp<std::int64_t>(
        limit.integerValue(), std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

std::optional<std::string> ItemsHistory::title() const
{
    return localizedString("History");
}

} // namespace vu
