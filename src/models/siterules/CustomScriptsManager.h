#pragma once

#include "users/collections/ItemsCollection.h"
#include "users/UserOwnedStore.h"

namespace platform {
class URL;
}

namespace vu {

// The user's own scripts and style sheets per site, "scripts.plist": rules {"filter", "title",
// "enabled", "type" (0 a script under "script", else a style sheet under "css")}. The tab runs,
// after a page has loaded, the texts of every switched-on rule that matches the page, in list
// order; a style sheet runs as a script that adds a style element with it.
class CustomScriptsManager final : public ItemsCollection, public UserOwnedStore {
public:
    static constexpr std::string_view kFileName = "scripts.plist";
    static constexpr std::string_view kICloudFileName = "CustomScripts.plist";
    static constexpr std::string_view kSyncSettingKey = "iCloudSyncSettingsScripts";

    CustomScriptsManager(User*, std::optional<std::filesystem::path> userFolder);

    // The scripts for the page; nothing when none applies.
    std::optional<std::vector<std::string>> scriptsForURL(const platform::URL&) const;
    // The script that adds a style element holding the style sheet; the sheet travels as a
    // string literal, so its quotes, backslashes and line breaks stay what they are.
    static std::string styleScript(std::string_view css);

    // ItemsCollection
    std::optional<int> firstIndex(const Predicate& predicate) const override { return firstIndexOfItems(predicate); }
    std::optional<std::string> storageFileName() const override { return std::string(kFileName); }
    std::optional<std::string> iCloudFileName() const override { return std::string(kICloudFileName); }
    iCloudSyncModeType iCloudSyncMode() const override;
    void setICloudSyncMode(iCloudSyncModeType) override;
    std::optional<std::string> title() const override;
    bool allowsDeleting() const override { return true; }
    bool showsEnabledSwitch() const override { return true; }
    platform::Dictionary prepareItem(const platform::Dictionary& record) const override { return record; }
    // A rule with the same filter (both missing counts as equal), script and style sheet (missing
    // counts as empty) is there already.
    bool containsItem(const platform::Dictionary&) const override;
    // The title over the pattern, a script's or a style sheet's icon, switched on or off.
    std::shared_ptr<CollectionCell> makeCell(const platform::Dictionary&, int row) override;
    using ItemsCollection::addActions;
    std::vector<platform::Dictionary> addActions(std::optional<std::string_view>, std::optional<int>) const override;
    // "addCustomScript", "addCustomCSS": a new rule for every page, opened for editing;
    // "importCustomScript", "importCustomCSS": the text of picked files into the rule at the index.
    using ItemsCollection::performAddAction;
    void performAddAction(std::optional<int>, const platform::Dictionary&, AddActionCompletion) override;
    // Stores the text of the files (the last readable UTF-8 one wins) in the rule at the index.
    void importFiles(int index, bool isScript, const std::vector<std::filesystem::path>&);

    // UserOwnedStore
    void flushStore() override { flush(); }
    iCloudSyncProtocol* syncedStore() override { return this; }
};

} // namespace vu
