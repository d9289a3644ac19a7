#pragma once

#include "app/AppAddressEntryServices.h"
#include "app/AppServices.h"
#include "app/AppPageStores.h"
#include "app/AppFileImporter.h"
#include "app/AppTabServices.h"
#include "app/AppUserServices.h"
#include "bookmarks/BookmarkServices.h"
#include "browser/tab/BrowserTabView.h"
#include "commands/menus/CommandScreenMakers.h"
#include "commands/toolbar/FavoriteBookmarks.h"
#include "app/AppWindowFileServices.h"
#include "downloads/engine/BackgroundDownloadSession.h"
#include "filters/CookieFilterManager.h"
#include "filters/FilterCollections.h"
#include "accounts/DropboxAccount.h"
#include "commands/model/DropboxAuthorization.h"
#include "accounts/MailSMSShareController.h"
#include "accounts/ReadLaterAccounts.h"
#include "accounts/SyncedFirefoxScreens.h"
#include "bookmarks/ReadingListServiceAccount.h"
#include "downloads/ui/DownloadsInterface.h"
#include "filters/FilterManagerCommands.h"
#include "filters/WebStorageViewController.h"
#include "foundation/locale/LocaleManager.h"
#include "foundation/storage/StorageManager.h"
#include "loading/LoadingStores.h"
#include "platform/foundation/AppContainer.h"
#include "platform/foundation/Bundle.h"
#include "platform/runloop/ManualClock.h"
#include "platform/security/Keychain.h"
#include "platform/web/WebsiteDataStore.h"
#include "settingsui/SettingsScreens.h"
#include "siterules/SiteRulesInstallation.h"
#include "startpage/StartPageServices.h"
#include "support/Settle.h"
#include "support/TemporaryFolder.h"
#include "users/User.h"
#include "users/UserManager.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace vu::test {

// The app's own objects in a temporary data root: a real user manager, users, settings and
// locale manager, and the services the app installs at start. Nothing is faked but the
// platform's outside services.
class AppWiringTest : public ::testing::Test {
protected:
    AppWiringTest()
    {
        platform::AppContainer::setRoot(m_root.path());
        StorageManager::resetShared({ .documents = m_root / "Documents", .caches = m_root / "Caches" });
        platform::Keychain::setStandardFolder(m_root / "Keychain");
        platform::WebsiteDataStore::setStoresFolder(test::engineStoresFolder());
        LocaleManager::resetShared(
            std::make_unique<LocaleManager>(platform::Bundle::main(), std::vector<std::string> { "en" }));
        settle();
        installAppServices();
        UserManager::resetShared();
        // The transfer session keeps its records in this root's caches.
        BackgroundDownloadSession::resetShared();
    }
    ~AppWiringTest() override
    {
        UserManager::resetShared();
        BackgroundDownloadSession::resetShared();
        uninstallAppServices();
        LocaleManager::resetShared(nullptr);
        settle();
        platform::AppContainer::setRoot({});
    }

    UserManager& manager() { return UserManager::shared(); }
    User& addCustomUser(std::string name = "Ann")
    {
        return manager().addUser(std::make_unique<User>(User::makeIdentifier(), true, UserType::custom, name));
    }

    TemporaryFolder m_root;
    platform::ManualClock m_clock;
};

} // namespace vu::test
