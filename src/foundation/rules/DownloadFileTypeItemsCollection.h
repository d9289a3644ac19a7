#pragma once

#include "foundation/rules/SettingsBackedItemsCollection.h"

namespace vu {

// The MIME-type download rules of the setting "downloadMimeTypes", edited as a collection:
// each rule {"state": DownloadActionType raw value, "value": MIME pattern} is an item. Reads
// see the built-in rules while the setting is unset or malformed.
class DownloadFileTypeItemsCollection final : public SettingsBackedItemsCollection {
public:
    static constexpr std::string_view kSettingKey = "downloadMimeTypes";
    static constexpr std::string_view kNewMimeType = "application/x-type";

    explicit DownloadFileTypeItemsCollection(Settings&);

    // The MIME pattern, edited in place, beside its action chosen from a popup.
    std::shared_ptr<CollectionCell> makeCell(const platform::Dictionary&, int row) override;

    using ItemsCollection::addActions;
    std::vector<platform::Dictionary> addActions(std::optional<std::string_view>, std::optional<int>) const override;
    // Appends {"state": 0, "value": "application/x-type"} and reports its position.
    void performAddAction(std::optional<int>, const platform::Dictionary&, AddActionCompletion) override;

protected:
    platform::Array entries() const override;
    platform::Dictionary itemForEntry(const platform::Value&) const override;
    platform::Value entryForItem(const platform::Dictionary&) const override;
};

} // namespace vu
