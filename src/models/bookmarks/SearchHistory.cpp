/*
 * Wraps each search term in a {"term": text} record for the generic collection calls and unwraps
 * it again on reading.
 */
#include "models/bookmarks/SearchHistory.h"

#include "users/Settings.h"
#include "users/User.h"

#include <algorithm>
#include <limits>

namespace vu {

std::optional<platform::Array> SearchHistory::convertStoredValue(const platform::Value& value) const
{
    auto* list = value.array();
    // One element that isn't a string rejects the whole list, while an empty list passes and gives
    // an empty array.
    if (!list || !std::ranges::all_of(*list, [](const auto& element) { return element.isString(); }))
        return std::nullopt;
    platform::Array entries;
    // Order is kept: ["a", "b"] becomes [{"term": "a"}, {"term": "b"}].
    for (const auto& element : *list)
        entries.emplace_back(platform::Dictionary { { "term", element } });
    return entries;
}

int SearchHistory::historyLimit() const { return limitSetting("searchHistorySize"); }

void SearchHistory::addTerm(std::string_view term)
{
    // The generic append removes the term's earlier entry and trims the oldest past the limit.
    appendItem({ { "term", platform::Value(term) } });
}

std::optional<std::string> SearchHistory::term(int position) const
{
    auto record = item(position);
    if (!record)
        return std::nullopt;
    auto* text = platform::find(*record, "term");
    // A record without a string under "term" gives nothing, just as a missing record does.
    if (!text || !text->isString())
        return std::nullopt;
    return *text->string();
}

} // namespace vu
