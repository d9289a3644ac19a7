#include "app/DesktopServices.h"

#include "models/loading/CertificateManager.h"
#include "models/loading/CredentialLists.h"
#include "models/siterules/FormsManager.h"
#include "models/siterules/MediaCapturePermissionManager.h"
#include "models/siterules/MotionPermissionManager.h"
#include "platform/capture/GStreamerCaptureSystem.h"
#include "platform/foundation/AppContainer.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/URLCredentialStorage.h"
#include "platform/security/Keychain.h"
#include "platform/services/ApertiumTranslationService.h"
#include "platform/services/DesktopAppearance.h"
#include "platform/services/FprintdBiometrics.h"
#include "platform/services/GeoClueLocationProvider.h"
#include "platform/services/LiveActivityCenter.h"
#include "platform/services/ScreenReader.h"
#include "platform/services/SearchableIndex.h"

#include <memory>

namespace vu {

namespace {

// One set a data root: the index and the live activity's defaults are the root's.
struct DesktopServiceSet {
    platform::FileSearchableIndex searchIndex {
        platform::AppContainer::libraryFolder() / platform::FileSearchableIndex::kFileName
    };
    // The downloads' live activity shows as the progress on the app's icon, and in the widget
    // host's banner, which reads it from the app group's defaults.
    platform::DesktopLiveActivityCenter liveActivities {
        platform::UserDefaults::suite(platform::Bundle::appGroupIdentifier())
    };
    platform::FprintdBiometrics biometrics;
    platform::GeoClueLocationProvider location { "vureduvaraz" };
    platform::GStreamerCaptureSystem cameras;
};

// How the records of a list the keychain keeps meet: by the identity its collection gives them, so
// that what a run wrote while the keyring could not be read replaces the keyring's record of the
// same site, certificate or protection space when the two meet, as a late unlock does. A list that
// is the whole of its item is the site passwords'.
platform::KeychainListMerge keychainListMerge(const platform::KeychainItem& item, std::string_view key)
{
    if (key.empty())
        return item.service == platform::URLCredentialStorage::kKeychainService
            ? platform::URLCredentialStorage::storedListMerge()
            : platform::KeychainListMerge {};
    if (key == kHTTPAuthKey)
        return storedCredentialListMerge();
    using RecordIdentity = std::optional<platform::Value> (*)(const platform::Dictionary&);
    RecordIdentity recordIdentity = key == CertificateManager::kKeychainKey ? &CertificateManager::identityOf
        : key == FormsManager::kKeychainKey                                 ? &FormsManager::identityOf
        : key == MotionPermissionManager::kKeychainKey                      ? &MotionPermissionManager::originOf
        : key == MediaCapturePermissionManager::kKeychainKey                ? &MediaCapturePermissionManager::identityOf
                                                                            : nullptr;
    if (!recordIdentity)
        return {};
    return { [recordIdentity](const platform::Value& entry) -> std::optional<platform::Value> {
                auto* record = entry.dictionary();
                return record ? recordIdentity(*record) : std::nullopt;
            },
        {} };
}

std::unique_ptr<DesktopServiceSet>& desktopServiceSet()
{
    static std::unique_ptr<DesktopServiceSet> services;
    return services;
}

} // namespace

void installDesktopServices()
{
    uninstallDesktopServices();
    // Passwords and keys of every user live in the desktop's keyring, marked with the container's
    // Library folder (or in that folder, where the session has no keyring).
    platform::Keychain::setListMerge(keychainListMerge);
    platform::Keychain::setStandardFolder(
        platform::AppContainer::libraryFolder(), platform::KeychainStorage::DesktopWhereAvailable);
    auto& services = desktopServiceSet();
    services = std::make_unique<DesktopServiceSet>();
    // The pages the desktop shell's search finds (the search provider reads them with no browser running).
    platform::SearchableIndex::setShared(&services->searchIndex);
    platform::LiveActivityCenter::setShared(&services->liveActivities);
    // A protected user unlocks with a finger where the desktop has a fingerprint reader.
    platform::Biometrics::setShared(&services->biometrics);
    // The start page's place rules and the map picker ask the desktop's location service.
    platform::LocationProvider::setShared(&services->location);
    // The QR scanner reads the desktop's cameras.
    platform::CaptureSystem::setShared(&services->cameras);
    // Interface languages and help documents are translated on the device where the offline
    // translator has pairs from English; elsewhere no language can be loaded.
    if (auto translator = platform::ApertiumTranslationService::createIfInstalled({}))
        platform::TranslationService::setShared(std::move(translator));
}

void uninstallDesktopServices()
{
    auto& services = desktopServiceSet();
    if (!services)
        return;
    platform::SearchableIndex::setShared(nullptr);
    platform::LiveActivityCenter::setShared(nullptr);
    platform::Biometrics::setShared(nullptr);
    platform::LocationProvider::setShared(nullptr);
    platform::CaptureSystem::setShared(nullptr);
    platform::TranslationService::setShared(nullptr);
    services.reset();
}

void startWatchingDesktop()
{
    // The tick of a loading page follows the desktop's screen reader.
    platform::ScreenReader::shared().startWatching();
    // Windows set to "System" follow the desktop's light or dark style.
    platform::DesktopAppearance::shared().startWatching();
}

} // namespace vu
