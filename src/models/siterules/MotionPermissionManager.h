#pragma once

#include "models/siterules/SitePermissionsCollection.h"
#include "users/UserOwnedStore.h"

namespace vu {

class SiteOrigin;

// The user's answers to pages that ask for the motion and orientation sensors, one record
// {"domain": origin text, "permission": decision} per origin, kept in the user's keychain
// dictionary under "motion". Where no record fits, the setting "defaultMotionPermission"
// answers.
class MotionPermissionManager final : public SitePermissionsCollection, public UserOwnedStore {
public:
    static constexpr std::string_view kKeychainKey = "motion";
    static constexpr std::string_view kDefaultSettingKey = "defaultMotionPermission";

    MotionPermissionManager(User*, std::optional<std::filesystem::path> userFolder);

    PermissionDecision permission(const SiteOrigin&) const;
    // Changes the first record of the origin, keeping its other keys, or appends one.
    void setPermission(PermissionDecision, const SiteOrigin&);

    std::optional<std::string> title() const override;
    std::optional<std::string> itemsDescription() const override;
    using ItemsCollection::addActions;
    std::vector<platform::Dictionary> addActions(std::optional<std::string_view>, std::optional<int>) const override;
    // Appends a placeholder record that asks, and reports its position for the item editor.
    void performAddAction(std::optional<int>, const platform::Dictionary&, AddActionCompletion) override;

    // UserOwnedStore
    void flushStore() override { flush(); }

private:
    std::optional<int> indexOfOrigin(const SiteOrigin&) const;
};

} // namespace vu
