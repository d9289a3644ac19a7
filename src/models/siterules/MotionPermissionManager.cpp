/*
 * Answers whether an origin may use the motion and orientation sensors, and stores the person's
 * answers. permission() and setPermission() find the origin's record through the same
 * indexOfOrigin(), so a stored answer is read back from the record that was changed. Storage, row
 * cells and the change of a record come from SitePermissionsCollection.
 */
#include "models/siterules/MotionPermissionManager.h"

#include "foundation/locale/LocalizedString.h"
#include "foundation/rules/SiteOrigin.h"
#include "foundation/rules/SitePermissionRecord.h"
#include "users/Settings.h"
#include "users/User.h"

namespace vu {

MotionPermissionManager::MotionPermissionManager(User* user, std::optional<std::filesystem::path> userFolder)
    : SitePermissionsCollection(user, std::move(userFolder), kKeychainKey)
{
}

std::optional<int> MotionPermissionManager::indexOfOrigin(const SiteOrigin& origin) const
{
    // The first fitting record wins, so list order decides when several fit one origin.
    return firstIndex([&](const platform::Dictionary& record) { return SitePermissionRecord::fits(record, origin); });
}

PermissionDecision MotionPermissionManager::permission(const SiteOrigin& origin) const
{
    // A record beats the default setting, even one that asks. The index is used at once, while the
    // list is unchanged, so item() can be dereferenced.
    if (auto index = indexOfOrigin(origin))
        return SitePermissionRecord::decision(*item(*index));
    if (!user())
        return PermissionDecision::prompt;
    // A setting never stored counts as 0.
    return static_cast<PermissionDecision>(user()->settings().intForKey(kDefaultSettingKey).value_or(0));
}

void MotionPermissionManager::setPermission(PermissionDecision decision, const SiteOrigin& origin)
{
    // The record built here is used only if no record fits; otherwise just the decision of the
    // found one changes.
    storeDecision(decision, indexOfOrigin(origin),
        { { std::string(SitePermissionRecord::kDomainKey), platform::Value(origin.text()) },
            { std::string(SitePermissionRecord::kPermissionKey),
                platform::Value(static_cast<std::int64_t>(decision)) } });
}

std::optional<std::string> MotionPermissionManager::title() const { return localizedString("MotionOrientation"); }

std::optional<std::string> MotionPermissionManager::itemsDescription() const
{
    return localizedString("MotionOrientationDescription");
}

std::vector<platform::Dictionary> MotionPermissionManager::addActions(
    std::optional<std::string_view>, std::optional<int>) const
{
    return { { { "title", platform::Value(localizedString("AddMotionPermission")) } } };
}

void MotionPermissionManager::performAddAction(
    std::optional<int>, const platform::Dictionary&, AddActionCompletion completion)
{
    appendPlaceholder(
        { { std::string(SitePermissionRecord::kDomainKey), platform::Value(SitePermissionRecord::kPlaceholderDomain) },
            { std::string(SitePermissionRecord::kPermissionKey), platform::Value(0) } },
        completion);
}

} // namespace vu
