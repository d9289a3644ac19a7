#pragma once

#include "users/collections/ItemsCollection.h"

namespace vu {

// A bounded, date-ordered history: the newest entry is the last record. An entry added
// again moves to the end instead of appearing twice, and the oldest entries fall off when
// the history grows past its limit.
class ItemsHistory : public ItemsCollection {
public:
    using ItemsCollection::ItemsCollection;

    // The greatest number of entries kept; at 0 or below appends are ignored.
    virtual int historyLimit() const { return 0; }
    // The record key whose value identifies an entry.
    virtual std::string uniqueKey() const { return {}; }
    // The limit a user's setting holds: its integer, else 0.
    int limitSetting(std::string_view key) const;

    void appendItem(const platform::Dictionary&) override;
    std::optional<std::string> title() const override;
    bool allowsAdding() const override { return false; }
    bool allowsEditing() const override { return false; }
    bool allowsDeleting() const override { return false; }
    bool allowsReordering() const override { return false; }
};

} // namespace vu
