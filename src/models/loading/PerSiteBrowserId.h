#pragma once

#include "users/collections/ItemsCollection.h"

namespace vu {

class BrowserIdProvider;

// Rules that load the pages matching a pattern with a chosen browser identity, one record
// {"id": rule UUID, "uaId": identity id, "url": site pattern} per rule, in the order they
// are tried, kept in "siteuseragents.plist".
class SiteSpecificBrowserId final : public ItemsCollection {
public:
    static constexpr std::string_view kFileName = "siteuseragents.plist";
    // The pattern of a new rule, for the user to overwrite in place.
    static constexpr std::string_view kPlaceholderPattern = "*.site.example/*";

    // The identities are borrowed: their owner creates and outlives this list.
    SiteSpecificBrowserId(User*, std::optional<std::filesystem::path> userFolder, const BrowserIdProvider&);

    void addSiteRule(std::string_view browserId, std::string_view pattern);
    // The identity of the first rule whose pattern matches the address text; every pattern,
    // the catch-alls "*" and "*://*" included, takes part.
    std::optional<std::string> matchingBrowserId(std::string_view address) const;
    // An edit of a rule in its row: the rule named by `ruleId` becomes exactly {"id", "url":
    // pattern, "uaId": the identity at the picker position}. Nothing changes when the
    // position has no identity or the rule is gone.
    void changeSiteRule(std::string_view ruleId, int browserIdIndex, std::string_view pattern);

    std::optional<std::string> storageFileName() const override { return std::string(kFileName); }
    std::optional<std::string> title() const override;
    std::optional<std::string> itemsDescription() const override;
    bool allowsEditing() const override { return false; }
    bool allowsDeleting() const override { return true; }
    bool isSingleChoice() const override { return true; }
    // The pattern, edited in place, beside the identity chosen from a popup.
    std::shared_ptr<CollectionCell> makeCell(const platform::Dictionary&, int row) override;
    using ItemsCollection::addActions;
    std::vector<platform::Dictionary> addActions(std::optional<std::string_view>, std::optional<int>) const override;
    // Adds a rule with the default identity and the placeholder pattern; it is edited in its
    // row, so no position is reported.
    void performAddAction(std::optional<int>, const platform::Dictionary&, AddActionCompletion) override;

private:
    const BrowserIdProvider& m_browserIds;
};

} // namespace vu
