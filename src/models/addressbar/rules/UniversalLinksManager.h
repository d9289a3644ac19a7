#pragma once

#include "users/collections/ItemsCollection.h"
#include "users/UserOwnedStore.h"

#include <string_view>

namespace platform {
class URL;
}

namespace vu {

// The user's rules for universal links, the web addresses that the system could hand to an
// installed app instead of the browser: {"filter": host pattern, "value": may leave}, the first
// rule whose pattern matches the whole host (without regard to case) deciding, and the user's
// setting "universalLinks" for hosts without a rule. The rules and the setting are the
// administrator's, and those of users the administrator gave the right
// ("userHasUniversalLinkOption"); other users keep every link in the browser.
class UniversalLinksManager final : public ItemsCollection, public UserOwnedStore {
public:
    static constexpr std::string_view kStorageFileName = "universallinks.plist";
    static constexpr std::string_view kICloudFileName = "UniversalLinks.plist";
    static constexpr std::string_view kNewRulePattern = "*.domain.com";

    using ItemsCollection::ItemsCollection;

    // Whether a universal link to the address may open its app.
    bool allowsUniversalLink(const platform::URL*);

    std::optional<std::string> storageFileName() const override { return std::string(kStorageFileName); }
    std::optional<std::string> iCloudFileName() const override { return std::string(kICloudFileName); }
    iCloudSyncModeType iCloudSyncMode() const override;
    void setICloudSyncMode(iCloudSyncModeType) override;
    std::optional<std::string> title() const override;
    bool allowsDeleting() const override { return true; }
    // The pattern beside whether the link may open its app; a plain row for a rule without
    // either.
    std::shared_ptr<CollectionCell> makeCell(const platform::Dictionary&, int row) override;
    using ItemsCollection::addActions;
    std::vector<platform::Dictionary> addActions(std::optional<std::string_view>, std::optional<int>) const override;
    // Appends the rule {"filter": "*.domain.com", "value": true} for the user to edit.
    void performAddAction(std::optional<int>, const platform::Dictionary&, AddActionCompletion) override;
    // Imports skip a rule whose pattern the list has already.
    bool containsItem(const platform::Dictionary&) const override;

    // The user's store (User::universalLinkManager), synced in the user's passes.
    void flushStore() override { flush(); }
    iCloudSyncProtocol* syncedStore() override { return this; }
};

} // namespace vu
