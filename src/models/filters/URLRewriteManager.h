#pragma once

#include "users/collections/ItemsCollection.h"
#include "platform/foundation/URL.h"
#include "users/UserOwnedStore.h"

#include <filesystem>
#include <optional>
#include <string>
#include <utility>

namespace vu {

// What one rule of a rule set does to an address.
enum class URLRewriteAction {
    replaceURL = 0,
    replaceDomain = 1,
    replacePath = 2,
    replaceQueryParam = 3,
    removePath = 4,
    removeQuery = 5,
    removeQueryParam = 6,
    useQueryValue = 7,
};
std::optional<URLRewriteAction> urlRewriteActionFromRawValue(std::int64_t);

// When a caller asks: before a page loads, or before its address is handed on.
enum class URLRewriteOccasion { pageLoad = 1, handOn = 2 };

// The interface text of the action's title, and of the word between source and destination
// ("By" for the four replacing actions, nothing for the others).
std::string urlRewriteActionTitleKey(URLRewriteAction);
std::optional<std::string> urlRewriteActionConnector(URLRewriteAction);

// The user's URL rewrite rule sets ("urlrewrites.plist"): each names the addresses it applies to
// with a wildcard pattern, the occasions it applies on, and an ordered list of rules that
// replace or remove parts of the address. Addresses are rewritten before they load and before
// they are handed on; rewriting gives only web addresses.
class URLRewriteManager final : public ItemsCollection, public UserOwnedStore {
public:
    static constexpr std::string_view kFileName = "urlrewrites.plist";
    static constexpr std::string_view kDefaultsResourceName = "URLRewrites";
    static constexpr std::string_view kICloudFileName = "URLRewrites.plist";
    static constexpr std::string_view kPlaceholderFilter = "*.domain.tld/*";

    using ItemsCollection::ItemsCollection;

    bool hasRulesForURL(const platform::URL&, URLRewriteOccasion) const;
    // The rewritten address and true; the address unchanged and false when no rule changed it.
    std::pair<platform::URL, bool> rewriteURL(const platform::URL&, URLRewriteOccasion) const;
    bool containsRuleSet(const platform::Dictionary&) const;
    // False, and nothing changed, for data that is no rule-set file.
    bool importRuleSets(const platform::Data&, bool merge);
    // Whether the file holds rule sets; nothing is imported.
    static bool readRuleSetsFile(const std::optional<std::filesystem::path>&);
    // A non-empty list whose first record has a text "filter" and a list of records "rules".
    static bool isRuleSetList(const platform::Value&);

    // The user's store.
    void flushStore() override { flush(); }
    iCloudSyncProtocol* syncedStore() override { return this; }

    // The collection.
    std::optional<std::string> storageFileName() const override { return std::string(kFileName); }
    std::optional<std::string> defaultsResourceName() const override { return std::string(kDefaultsResourceName); }
    std::optional<std::string> title() const override;
    bool showsEnabledSwitch() const override { return true; }
    bool allowsDeleting() const override { return true; }
    std::shared_ptr<CollectionCell> makeCell(const platform::Dictionary&, int row) override;
    using ItemsCollection::addActions;
    std::vector<platform::Dictionary> addActions(std::optional<std::string_view>, std::optional<int>) const override;
    using ItemsCollection::performAddAction;
    void performAddAction(std::optional<int>, const platform::Dictionary&, AddActionCompletion) override;
    bool importItems(const platform::Data*, std::string_view name, bool merge) override;

    // iCloud.
    iCloudSyncModeType iCloudSyncMode() const override;
    void setICloudSyncMode(iCloudSyncModeType) override;
    std::optional<std::string> iCloudFileName() const override { return std::string(kICloudFileName); }

private:
    void pickRuleSetFiles(std::optional<int> index, AddActionCompletion);
};

} // namespace vu
