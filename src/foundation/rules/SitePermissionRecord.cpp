/*
 * Reads the two shared fields of a permission record: the domain, matched as a normalized origin,
 * and the stored decision.
 */
#include "foundation/rules/SitePermissionRecord.h"

#include "foundation/rules/SiteOrigin.h"

namespace vu::SitePermissionRecord {

bool fits(const platform::Dictionary& record, const SiteOrigin& origin)
{
    auto* domain = platform::find(record, kDomainKey);
    if (!domain || !domain->string())
        return false;
    // A text that gives no origin yields an empty optional, which equals no origin, so such a
    // record never fits.
    return SiteOrigin::fromText(*domain->string()) == origin;
}

PermissionDecision decision(const platform::Dictionary& record)
{
    auto* permission = platform::find(record, kPermissionKey);
    // The text "1" is not converted; it means prompt.
    if (!permission || !permission->isInteger())
        return PermissionDecision::prompt;
    return static_cast<PermissionDecision>(permission->integerValue());
}

} // namespace vu::SitePermissionRecord
