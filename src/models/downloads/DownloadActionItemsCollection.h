#pragma once

#include "users/collections/SettingsBackedItemsCollection.h"

#include <array>
#include <string_view>
#include <vector>

namespace vu {

// A list of download rules held in one setting and edited as a collection: each rule
// {"state": DownloadActionType raw value, "value": pattern} is an item, shown as its pattern
// edited in place beside a popup of the actions. Reads see the built-in rules while the setting
// is unset or malformed.
class DownloadActionItemsCollection : public SettingsBackedItemsCollection {
public:
    struct Kind {
        std::string_view settingKey;
        // The title of the one add action, and the pattern of a new rule.
        std::string_view addTitleKey;
        std::string_view newValue;
        // The titles of the actions, by raw value.
        std::array<std::string_view, 4> actionTitleKeys;
        // The rules as the settings read them.
        std::vector<platform::Dictionary> (Settings::*rules)() const;
    };

    std::shared_ptr<CollectionCell> makeCell(const platform::Dictionary&, int row) override;
    using ItemsCollection::addActions;
    std::vector<platform::Dictionary> addActions(std::optional<std::string_view>, std::optional<int>) const override;
    // Appends {"state": 0, "value": the new pattern} and reports its position.
    using ItemsCollection::performAddAction;
    void performAddAction(std::optional<int>, const platform::Dictionary&, AddActionCompletion) override;

protected:
    DownloadActionItemsCollection(Settings&, const Kind&);

    platform::Array entries() const override;
    platform::Dictionary itemForEntry(const platform::Value&) const override;
    platform::Value entryForItem(const platform::Dictionary&) const override;

private:
    const Kind& m_kind;
};

} // namespace vu
