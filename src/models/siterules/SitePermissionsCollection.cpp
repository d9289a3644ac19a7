/*
 * Holds what the lists of per-origin permissions share: the identity of a record, the change of a
 * decision, the adding of a placeholder and the row cell. A derived list finds the fitting record
 * itself and passes its index to storeDecision(), which edits that record or appends the one
 * supplied. Rows get their wording from decisionText(), which a derived list can override.
 */
#include "models/siterules/SitePermissionsCollection.h"

#include "ui/editors/LabelDetailCell.h"
#include "foundation/locale/LocalizedString.h"
#include "foundation/rules/DictionaryValues.h"
#include "foundation/rules/SiteOrigin.h"
#include "foundation/rules/SitePermissionRecord.h"

namespace vu {

SitePermissionsCollection::SitePermissionsCollection(
    User* user, std::optional<std::filesystem::path> userFolder, std::string_view keychainKey)
    : ItemsCollection(user, std::move(userFolder))
    , m_keychainKey(keychainKey)
{
}

std::optional<platform::Value> SitePermissionsCollection::originOf(const platform::Dictionary& record)
{
    auto* domain = platform::find(record, SitePermissionRecord::kDomainKey);
    if (!domain || !domain->isString())
        return std::nullopt;
    // Going through SiteOrigin gives different spellings of one origin the same identity. Text it
    // cannot parse stands for itself, so such a record still has an identity.
    auto origin = SiteOrigin::fromText(*domain->string());
    return platform::Value(origin ? origin->text() : *domain->string());
}

void SitePermissionsCollection::storeDecision(
    PermissionDecision decision, std::optional<int> index, const platform::Dictionary& newRecord)
{
    if (!index) {
        appendItem(newRecord);
        return;
    }
    // The index must come from the list as it is now, since the item is dereferenced unchecked.
    // Working on a copy of the record is what keeps its other keys.
    auto record = *item(*index);
    record.insert_or_assign(
        std::string(SitePermissionRecord::kPermissionKey), platform::Value(static_cast<std::int64_t>(decision)));
    replaceItem(*index, record, true, true);
}

void SitePermissionsCollection::appendPlaceholder(
    const platform::Dictionary& record, const AddActionCompletion& completion)
{
    appendItem(record);
    // The editor is told only after the append, when the last position belongs to the new record.
    if (completion)
        completion(count() - 1);
}


std::string SitePermissionsCollection::decisionText(const platform::Dictionary&, std::int64_t decision) const
{
    switch (decision) {
    case static_cast<std::int64_t>(PermissionDecision::grant):
        return localizedString("Allow");
    case static_cast<std::int64_t>(PermissionDecision::deny):
        return localizedString("Block");
    // Numbers that are neither grant nor deny, such as 7, are shown as asking.
    default:
        return localizedString("Ask");
    }
}

std::shared_ptr<CollectionCell> SitePermissionsCollection::makeCell(const platform::Dictionary& record, int)
{
    auto* domain = platform::find(record, SitePermissionRecord::kDomainKey);
    if (!domain || !domain->isString())
        return std::make_shared<CollectionCell>();
    // A record without a readable permission gets a row too, with its decision taken as 0.
    auto decision = intValue(SitePermissionRecord::kPermissionKey, record).value_or(0);
    return LabelDetailCell::make(*domain->string(), decisionText(record, decision), nullptr);
}

} // namespace vu
