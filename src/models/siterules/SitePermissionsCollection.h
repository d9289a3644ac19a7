#pragma once

#include "users/collections/ItemsCollection.h"
#include "foundation/rules/PermissionDecision.h"

#include <string>
#include <string_view>

namespace vu {

// A list of per-origin permission records (see SitePermissionRecord) kept in the user's
// keychain dictionary under one key. A list says which records fit a request and what a new
// record holds; changing a decision and adding a placeholder work the same for all of them.
class SitePermissionsCollection : public ItemsCollection {
public:
    std::optional<std::string> keychainKey() const override { return m_keychainKey; }
    bool allowsDeleting() const override { return true; }
    // The origin the record's "domain" names (its text when it names none).
    static std::optional<platform::Value> originOf(const platform::Dictionary&);
    std::optional<platform::Value> recordIdentity(const platform::Dictionary& record) const override { return originOf(record); }
    // The domain and the decision; a record without a domain text is a plain cell.
    std::shared_ptr<CollectionCell> makeCell(const platform::Dictionary&, int row) override;

protected:
    SitePermissionsCollection(User*, std::optional<std::filesystem::path> userFolder, std::string_view keychainKey);

    // Sets the "permission" of the record at `index`, keeping its other keys, or appends
    // `newRecord` when there is no such record.
    void storeDecision(PermissionDecision, std::optional<int> index, const platform::Dictionary& newRecord);
    // Appends a record for the user to fill in and reports its position to the item editor.
    void appendPlaceholder(const platform::Dictionary&, const AddActionCompletion&);
    // The detail of a record's row: the decision's text.
    virtual std::string decisionText(const platform::Dictionary&, std::int64_t decision) const;

private:
    std::string m_keychainKey;
};

} // namespace vu
