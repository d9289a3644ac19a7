#pragma once

#include "users/collections/SettingsBackedItemsCollection.h"

namespace vu {

// The domains of the setting "proxyExceptions", edited as a collection: each domain is the
// item {"item": domain}.
class ProxyExeptionDomainsItemsCollection final : public SettingsBackedItemsCollection {
public:
    static constexpr std::string_view kSettingKey = "proxyExceptions";
    static constexpr std::string_view kItemKey = "item";
    // What the add action appends, for the user to overwrite in place.
    static constexpr std::string_view kPlaceholderDomain = "domain.example";

    explicit ProxyExeptionDomainsItemsCollection(Settings&);

    // The domain, edited in place.
    std::shared_ptr<CollectionCell> makeCell(const platform::Dictionary&, int row) override;

    using ItemsCollection::addActions;
    std::vector<platform::Dictionary> addActions(std::optional<std::string_view>, std::optional<int>) const override;
    // Appends the placeholder domain, edited in its row, so no position is reported.
    void performAddAction(std::optional<int>, const platform::Dictionary&, AddActionCompletion) override;

protected:
    platform::Array entries() const override;
    platform::Dictionary itemForEntry(const platform::Value&) const override;
    // The item's "item" text, or the empty text.
    platform::Value entryForItem(const platform::Dictionary&) const override;
};

} // namespace vu
