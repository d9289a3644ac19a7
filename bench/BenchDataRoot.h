#pragma once

#include "foundation/storage/StorageManager.h"
#include "models/loading/LoadingStores.h"
#include "platform/foundation/AppContainer.h"
#include "platform/security/Keychain.h"
#include "platform/web/WebsiteDataStore.h"
#include "users/UserManager.h"

#include <filesystem>

// Points everything a benchmark's users store at a fresh data root of its own: the app's
// folders, the keychain and the web data, with the user manager and loading stores made anew.
inline void useBenchDataRoot(const std::filesystem::path& root)
{
    platform::AppContainer::setRoot(root);
    vu::StorageManager::resetShared({ .documents = root / "Documents", .caches = root / "Caches" });
    platform::Keychain::setStandardFolder(root / "Keychain");
    platform::WebsiteDataStore::setStoresFolder(root / "WebsiteData");
    vu::UserManager::resetShared();
    vu::LoadingStores::shared().reset();
}
