#pragma once

#include "foundation/url/WebURL.h"
#include "users/collections/ItemsHistory.h"
#include "platform/foundation/URL.h"
#include "users/UserOwnedStore.h"

#include <optional>
#include <string>

namespace vu {

// The user's recently closed tabs, oldest first, in "closedtabs.plist": {"url", "title",
// "state" (the saved back-forward state, when the tab had one)}. At most one entry per address;
// the user's setting "tabHistorySize" limits the count, and without a limit nothing is recorded.
class TabsHistory final : public ItemsHistory, public UserOwnedStore {
public:
    static constexpr std::string_view kFileName = "closedtabs.plist";

    struct ClosedTab {
        // Carries no destination, title or state of its own.
        WebURL url;
        std::string title;
        std::optional<platform::Data> state;
    };

    using ItemsHistory::ItemsHistory;

    // Records a closed tab; "about:" pages are not recorded.
    void addClosedTab(const platform::URL&, std::string_view title, std::optional<platform::Data> state);
    // The entry at a position; nothing outside, for an incomplete entry or an address that no
    // longer reads as one.
    std::optional<ClosedTab> closedTab(int index) const;
    // The newest entry.
    std::optional<ClosedTab> lastClosedTab() const { return closedTab(count() - 1); }
    // Removes the oldest entry of that address.
    void removeClosedTab(const platform::URL&);

    std::optional<std::string> storageFileName() const override { return std::string(kFileName); }
    // "tabHistorySize" when it holds an integer, else 0.
    int historyLimit() const override;
    std::string uniqueKey() const override { return "url"; }

    void flushStore() override { flush(); }
};

} // namespace vu
