#pragma once

#include "app/AppAddressEntryServices.h"
#include "app/AppServices.h"
#include "app/DesktopServices.h"
#include "app/AppPageStores.h"
#include "app/AppFileImporter.h"
#include "app/AppTabServices.h"
#include "app/AppUserServices.h"
#include "screens/bookmarks/BookmarkServices.h"
#include "browser/tab/BrowserTabView.h"
#include "ui/shell/CommandScreenMakers.h"
#include "ui/controls/FavoriteBookmarks.h"
#include "app/AppWindowFileServices.h"
#include "app/AppWindowServices.h"
#include "models/downloads/BackgroundDownloadSession.h"
#include "models/filters/CookieFilterManager.h"
#include "screens/filters/FilterCollections.h"
#include "models/accounts/DropboxAccount.h"
#include "commands/DropboxAuthorization.h"
#include "screens/share/MailSMSShareController.h"
#include "screens/share/ShareSheet.h"
#include "models/accounts/ReadLaterAccounts.h"
#include "models/accounts/SignInPages.h"
#include "screens/accounts/SignInScreens.h"
#include "screens/accounts/SyncedFirefoxScreens.h"
#include "models/bookmarks/ReadingListServiceAccount.h"
#include "screens/downloads/DownloadsInterface.h"
#include "screens/filters/FilterManagerCommands.h"
#include "screens/filters/WebStorageViewController.h"
#include "foundation/locale/LocaleManager.h"
#include "foundation/storage/StorageManager.h"
#include "models/loading/LoadingStores.h"
#include "platform/foundation/AppContainer.h"
#include "platform/foundation/Bundle.h"
#include "platform/runloop/ManualClock.h"
#include "platform/security/Keychain.h"
#include "platform/web/WebsiteDataStore.h"
#include "screens/settings/PrintRenderer.h"
#include "screens/settings/SettingsScreens.h"
#include "screens/siterules/SiteRulesInstallation.h"
#include "screens/startpage/StartPageServices.h"
#include "support/PrivateSessionBus.h"
#include "support/RunUntil.h"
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
// locale manager, and the services the app installs at start, the desktop's among them on the
// process's private buses (where no keyring answers: the keychain is the root's file). Nothing is
// faked but the platform's outside services.
class AppWiringTest : public ::testing::Test {
protected:
    AppWiringTest()
    {
        privateDesktopBus();
        platform::AppContainer::setRoot(m_root.path());
        StorageManager::resetShared({ .documents = m_root / "Documents", .caches = m_root / "Caches" });
        installDesktopServices();
        // The stores read the keychain once the bus has said that it has no keyring.
        runUntil([] { return !platform::Keychain::standard().isWaitingForKeyring(); });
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
        uninstallDesktopServices();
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
