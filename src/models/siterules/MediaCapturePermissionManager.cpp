/*
 * Answers and stores what a site may do with the camera and microphone. A lookup goes from the
 * exact record, through records of the related capture types, to the user's default setting, so a
 * page can get an answer without a record of its own. Storing uses the same exact search, so a
 * change to one capture type leaves the records of the others alone. Records hold plain numbers,
 * and the reading helpers accept other stored forms of the type as well.
 */
#include "models/siterules/MediaCapturePermissionManager.h"

#include "foundation/locale/LocalizedString.h"
#include "foundation/rules/DictionaryValues.h"
#include "foundation/rules/SiteOrigin.h"
#include "foundation/rules/SitePermissionRecord.h"
#include "users/Settings.h"
#include "users/User.h"

namespace vu {

namespace {

platform::Dictionary makeRecord(std::string_view domain, PermissionDecision decision, MediaCaptureType type)
{
    // Both numbers are stored as 64-bit integers, the form haveSameStoredPermission compares.
    return { { std::string(SitePermissionRecord::kDomainKey), platform::Value(domain) },
        { std::string(SitePermissionRecord::kPermissionKey), platform::Value(static_cast<std::int64_t>(decision)) },
        { std::string(MediaCapturePermissionManager::kTypeKey), platform::Value(static_cast<std::int64_t>(type)) } };
}

// Both absent or not integers, or the same integer.
bool haveSameStoredPermission(const platform::Dictionary& first, const platform::Dictionary& second)
{
    auto integer = [](const platform::Dictionary& record) -> std::optional<std::int64_t> {
        auto* permission = platform::find(record, SitePermissionRecord::kPermissionKey);
        if (!permission || !permission->isInteger())
            return std::nullopt;
        return permission->integerValue();
    };
    // Two empty optionals are equal, but an empty one differs from any integer, so a record
    // without a usable permission does not agree with one that has it.
    return integer(first) == integer(second);
}

} // namespace

MediaCapturePermissionManager::MediaCapturePermissionManager(
    User* user, std::optional<std::filesystem::path> userFolder)
    : SitePermissionsCollection(user, std::move(userFolder), kKeychainKey)
{
}

MediaCaptureType MediaCapturePermissionManager::captureType(const platform::Dictionary& record)
{
    // A Bool is read as 0 or 1 before the general conversion: true is the microphone, false the
    // camera.
    if (auto* type = platform::find(record, kTypeKey); type && type->isBoolean())
        return static_cast<MediaCaptureType>(type->boolValue() ? 1 : 0);
    // The number is cast without a range check: a record of type 7 matches neither camera,
    // microphone nor both in a lookup.
    return static_cast<MediaCaptureType>(intValue(kTypeKey, record).value_or(0));
}

std::optional<int> MediaCapturePermissionManager::indexOfRecord(const SiteOrigin& origin, MediaCaptureType type) const
{
    // With duplicates the first fitting record counts, for reading as well as for changing.
    return firstIndex([&](const platform::Dictionary& record) {
        return SitePermissionRecord::fits(record, origin) && captureType(record) == type;
    });
}

PermissionDecision MediaCapturePermissionManager::permission(const SiteOrigin& origin, MediaCaptureType type) const
{
    // An exact record settles the matter, even when the records of the other types say something
    // else.
    if (auto exact = indexOfRecord(origin, type))
        return SitePermissionRecord::decision(*item(*exact));
    // A request for both devices needs two agreeing single records. If the camera is granted and
    // the microphone is set to prompt, neither wins and the setting for both answers.
    if (type == MediaCaptureType::cameraAndMicrophone) {
        auto camera = indexOfRecord(origin, MediaCaptureType::camera);
        auto microphone = indexOfRecord(origin, MediaCaptureType::microphone);
        if (camera && microphone) {
            auto cameraRecord = *item(*camera);
            if (haveSameStoredPermission(cameraRecord, *item(*microphone)))
                return SitePermissionRecord::decision(cameraRecord);
        }
        return defaultPermission(type);
    }
    // A record for both devices covers a request for one of them. The other device's own record is
    // not consulted.
    if (auto both = indexOfRecord(origin, MediaCaptureType::cameraAndMicrophone))
        return SitePermissionRecord::decision(*item(*both));
    return defaultPermission(type);
}

std::optional<platform::Value> MediaCapturePermissionManager::identityOf(const platform::Dictionary& record)
{
    auto origin = originOf(record);
    if (!origin)
        return std::nullopt;
    // The type is part of the identity, so camera and microphone records of one origin stay
    // distinct. Going through captureType gives a stored true and a stored 1 the same identity.
    return platform::Value(platform::Array { std::move(*origin), platform::Value(static_cast<std::int64_t>(captureType(record))) });
}

PermissionDecision MediaCapturePermissionManager::defaultPermission(MediaCaptureType type) const
{
    if (!user())
        return PermissionDecision::prompt;
    auto stored = user()->settings().defaultMediaCapturePermission(static_cast<int>(type));
    return static_cast<PermissionDecision>(stored.value_or(0));
}

void MediaCapturePermissionManager::setPermission(
    PermissionDecision decision, MediaCaptureType type, const SiteOrigin& origin)
{
    // The search is for the exact type. Setting the camera where just a record for both exists
    // adds a camera record, which permission() then prefers for the camera.
    storeDecision(decision, indexOfRecord(origin, type), makeRecord(origin.text(), decision, type));
}

std::optional<std::string> MediaCapturePermissionManager::title() const { return localizedString("MediaCapture"); }

std::optional<std::string> MediaCapturePermissionManager::itemsDescription() const
{
    return localizedString("MediaCaptureDescription");
}

std::vector<platform::Dictionary> MediaCapturePermissionManager::addActions(
    std::optional<std::string_view>, std::optional<int>) const
{
    return { { { "title", platform::Value(localizedString("AddMediaCapturePermission")) },
        { "key", platform::Value("addMediaPermission") } } };
}

void MediaCapturePermissionManager::performAddAction(
    std::optional<int>, const platform::Dictionary&, AddActionCompletion completion)
{
    appendPlaceholder(
        makeRecord(SitePermissionRecord::kPlaceholderDomain, PermissionDecision::prompt, MediaCaptureType::camera),
        completion);
}


std::string MediaCapturePermissionManager::decisionText(const platform::Dictionary& record, std::int64_t decision) const
{
    auto text = SitePermissionsCollection::decisionText(record, decision);
    // Other decisions keep the base text, since the devices are named for a grant alone.
    if (decision != static_cast<std::int64_t>(PermissionDecision::grant))
        return text;
    std::string devices;
    switch (intValue("type", record).value_or(0)) {
    case 0:
        devices = localizedString("Camera");
        break;
    case 1:
        devices = localizedString("Microphone");
        break;
    case 2:
        devices = localizedString("Camera") + ", " + localizedString("Microphone");
        break;
    default:
        break;
    }
    return text + " (" + devices + ")";
}

} // namespace vu
