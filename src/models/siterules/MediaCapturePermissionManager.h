#pragma once

#include "models/siterules/SitePermissionsCollection.h"
#include "users/UserOwnedStore.h"

namespace vu {

class SiteOrigin;

// The user's answers to pages that ask for the camera, the microphone or both, one record
// {"domain": origin text, "type": capture type, "permission": decision} per origin and type,
// kept in the user's keychain dictionary under "mediacapture". Where no record fits, the
// setting "defaultMediaCapturePermission-" + type answers.
class MediaCapturePermissionManager final : public SitePermissionsCollection, public UserOwnedStore {
public:
    static constexpr std::string_view kKeychainKey = "mediacapture";
    static constexpr std::string_view kTypeKey = "type";

    MediaCapturePermissionManager(User*, std::optional<std::filesystem::path> userFolder);

    // The record of the origin and type; for both, the camera and microphone records when
    // they agree; for one of them, the record for both; else the setting.
    PermissionDecision permission(const SiteOrigin&, MediaCaptureType) const;
    // Changes the first record of the origin and type, keeping its other keys, or appends one.
    void setPermission(PermissionDecision, MediaCaptureType, const SiteOrigin&);

    // A record's capture type: an integer, a Bool, a real (truncated) or a decimal text; else
    // camera.
    static MediaCaptureType captureType(const platform::Dictionary&);

    // The record's origin and capture type.
    static std::optional<platform::Value> identityOf(const platform::Dictionary&);
    std::optional<platform::Value> recordIdentity(const platform::Dictionary& record) const override { return identityOf(record); }
    std::optional<std::string> title() const override;
    std::optional<std::string> itemsDescription() const override;
    using ItemsCollection::addActions;
    std::vector<platform::Dictionary> addActions(std::optional<std::string_view>, std::optional<int>) const override;
    // Appends a placeholder camera record that asks, and reports its position for the item editor.
    void performAddAction(std::optional<int>, const platform::Dictionary&, AddActionCompletion) override;

    // UserOwnedStore
    void flushStore() override { flush(); }

protected:
    // An allowed record names what it allows: "Allow (Camera)".
    std::string decisionText(const platform::Dictionary&, std::int64_t decision) const override;

private:
    std::optional<int> indexOfRecord(const SiteOrigin&, MediaCaptureType) const;
    PermissionDecision defaultPermission(MediaCaptureType) const;
};

} // namespace vu
