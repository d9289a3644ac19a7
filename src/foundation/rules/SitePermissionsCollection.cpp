/*
 * Carries the storing steps that permission lists share, on top of the base collection's append
 * and replace. A decision either updates an existing record or adds a prepared one.
 */
#include "foundation/rules/SitePermissionsCollection.h"

#include "foundation/rules/SitePermissionRecord.h"

namespace vu {

SitePermissionsCollection::SitePermissionsCollection(
    User* user, std::optional<std::filesystem::path> userFolder, std::string_view keychainKey)
    : ItemsCollection(user, std::move(userFolder))
    , m_keychainKey(keychainKey)
{
}

void SitePermissionsCollection::storeDecision(
    PermissionDecision decision, std::optional<int> index, const platform::Dictionary& newRecord)
{
    // Without an index the decision argument is not used, so the new record must already hold it.
    if (!index) {
        appendItem(newRecord);
        return;
    }
    // The index must name an existing item. Editing a copy keeps the record's other keys.
    auto record = *item(*index);
    record.insert_or_assign(
        std::string(SitePermissionRecord::kPermissionKey), platform::Value(static_cast<std::int64_t>(decision)));
    replaceItem(*index, record, true, true);
}

void SitePermissionsCollection::appendPlaceholder(
    const platform::Dictionary& record, const AddActionCompletion& completion)
{
    appendItem(record);
    if (completion)
        completion(count() - 1);
}

} // namespace vu
