#pragma once

#include "foundation/rules/SettingsBackedItemsCollection.h"

namespace vu {

// The user's download decisions by file extension, the setting "downloadFileExtensions", edited
// as a collection: each decision {"state": DownloadActionType raw value, "value": extension
// pattern} is an item. Reads see the built-in decisions while the setting is unset or malformed;
// every change writes the whole list, which the download engine reads at its next decision.
class DownloadFileExtensionItemsCollection final : public SettingsBackedItemsCollection {
public:
    static constexpr std::string_view kSettingKey = "downloadFileExtensions";
    static constexpr std::string_view kNewExtension = "bin";

    explicit DownloadFileExtensionItemsCollection(Settings&);

    // The extension, edited in place, beside its decision chosen from a popup.
    std::shared_ptr<CollectionCell> makeCell(const platform::Dictionary&, int row) override;
    using ItemsCollection::addActions;
    std::vector<platform::Dictionary> addActions(std::optional<std::string_view>, std::optional<int>) const override;
    // Appends {"state": 0, "value": "bin"} and reports its position.
    using ItemsCollection::performAddAction;
    void performAddAction(std::optional<int>, const platform::Dictionary&, AddActionCompletion) override;

protected:
    platform::Array entries() const override;
    platform::Dictionary itemForEntry(const platform::Value&) const override;
    platform::Value entryForItem(const platform::Dictionary&) const override;
};

} // namespace vu
