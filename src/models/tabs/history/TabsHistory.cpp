/*
 * Turns closed tabs into dictionary records for the inherited history list and reads them back
 * with checks. Records read back may be damaged, so each field is tested before use and a bad
 * entry yields nothing.
 */
#include "models/tabs/history/TabsHistory.h"

#include "users/Settings.h"
#include "users/User.h"

#include <algorithm>
#include <limits>

namespace vu {

int TabsHistory::historyLimit() const { return limitSetting("tabHistorySize"); }

void TabsHistory::addClosedTab(const platform::URL& url, std::string_view title, std::optional<platform::Data> state)
{
    if (url.scheme() == "about")
        return;
    platform::Dictionary record {
        { "url", url.absoluteString() },
        { "title", std::string(title) },
    };
    if (state)
        record.emplace("state", std::move(*state));
    appendItem(record);
}

std::optional<TabsHistory::ClosedTab> TabsHistory::closedTab(int index) const
{
    // The lower bound matters for an empty history, where lastClosedTab() asks for position -1.
    if (index < 0 || index >= count())
        return std::nullopt;
    auto* entry = items()[index].dictionary();
    if (!entry)
        return std::nullopt;
    auto& record = *entry;
    auto* address = platform::find(record, "url");
    auto* title = platform::find(record, "title");
    if (!address || !address->string() || !title || !title->string())
        return std::nullopt;
    auto url = WebURL::create(*address->string());
    if (!url)
        return std::nullopt;
    // The state is optional: when it is missing or is not data, the entry still counts and comes
    // back without one.
    auto* state = platform::find(record, "state");
    return ClosedTab { std::move(*url), *title->string(),
        state && state->data() ? std::optional(*state->data()) : std::nullopt };
}

void TabsHistory::removeClosedTab(const platform::URL& url)
{
    // An address that is not in the list changes nothing.
    if (auto index = indexOfKeyText("url", url.absoluteString()))
        removeItem(*index);
}

} // namespace vu
