#include "app/AppServices.h"

#include "models/accounts/DropboxAccount.h"
#include "screens/share/MailSMSShareController.h"
#include "models/accounts/ReadLaterAccounts.h"
#include "screens/accounts/SyncedFirefoxScreens.h"
#include "models/addressbar/AddressBarCollections.h"
#include "app/WidgetManager.h"
#include "ui/editors/CollectionIdentifiers.h"
#include "foundation/locale/LocaleManager.h"
#include "foundation/locale/LocalizedString.h"
#include "platform/net/URLSession.h"
#include "platform/web/FindInteraction.h"
#include "users/Settings.h"
#include "users/User.h"
#include "users/UserManager.h"
#include "app/AppAddressEntryServices.h"
#include "app/AppFileImporter.h"
#include "app/AppPageStores.h"
#include "app/AppTabServices.h"
#include "app/AppUserServices.h"
#include "app/AppWindowFileServices.h"
#include "app/AppWindowServices.h"
#include "app/KeyringNotice.h"
#include "models/accounts/SignInPages.h"
#include "models/tabs/shell/WindowServices.h"
#include "screens/accounts/SignInScreens.h"
#include "screens/settings/PrintRenderer.h"
#include "screens/share/ShareSheet.h"
#include "ui/shell/ShareContent.h"
#include "app/LaunchSettings.h"
#include "screens/bookmarks/BookmarkServices.h"
#include "models/bookmarks/ReadingListServiceAccount.h"
#include "browser/tab/BrowserTabView.h"
#include "screens/commands/editor/ListConfigurationViewController.h"
#include "ui/shell/CommandScreenMakers.h"
#include "commands/DropboxAuthorization.h"
#include "commands/HiddenPageElements.h"
#include "models/commands/KeyboardItemsCollection.h"
#include "ui/controls/FavoriteBookmarks.h"
#include "screens/commands/toolbar/ToolbarButton.h"
#include "models/downloads/DocumentPicker.h"
#include "screens/downloads/DownloadsInterface.h"
#include "models/filters/CookieFilterManager.h"
#include "screens/filters/FilterCollections.h"
#include "screens/filters/FilterManagerCommands.h"
#include "screens/filters/WebStorageViewController.h"
#include "screens/loading/AlertAuthenticationPrompts.h"
#include "models/loading/AuthenticationManager.h"
#include "models/loading/LoadingCollections.h"
#include "models/loading/LoadingStores.h"
#include "screens/loading/PageInfoViewController.h"
#include "screens/settings/CertificatesChainViewController.h"
#include "screens/settings/SettingsScreens.h"
#include "screens/siterules/SiteRulesInstallation.h"
#include "screens/startpage/StartPageServices.h"
#include "screens/tabs/PreviewTab.h"
#include "ui/controls/AlertServices.h"
#include "ui/controls/QRCodeScannerOpener.h"

#include <memory>
#include <utility>
#include <vector>

namespace vu {

void installAppServices()
{
    AppUserServices::install();
    // The browser's own transfers go out under the identity its pages are sent with.
    platform::URLSession::setUserAgentProvider(AppUserServices::transferUserAgent);
    AppTabServices::install();
    AppAddressEntryServices::install();
    AppPageStores::install();
    // The favourites bar and the commands reach each user's bookmarks and reading list.
    registerBookmarkServices();
    registerStartPageServices();
    // Files handed to a window go to the store of their kind, or open in a tab.
    AppFileImporter::install();
    AppWindowFileServices::install();
    // The windows reach the app's other windows, its scenes, the watch and the widgets.
    AppWindowServices::install();
    // Rules and exceptions for the current page, and the what's-new choice of standard lists, go
    // to the user's filter engine.
    CommandFilters::setCurrent(&FilterManagerCommands::shared());
    NewInAppFilters::setCurrent(&FilterManagerCommands::shared());
    // The cookie filters decide the engine's cookie rules and which cookies the website data keeps.
    CookieFilterManager::install();
    // Toolbars build their elements as the command set's toolbar buttons.
    ToolbarButton::installFactory();
    // The collection editor finds the user's keyboard shortcuts.
    KeyboardItemsCollection::registerIdentifier();
    // Settings rows open the command list editor by its name.
    ListConfigurationViewController::registerSettingsScreen();
    // The settings command opens the settings window, whose rows open its sub-panels.
    installSettingsScreens();
    // A tab's print lays out its pages with the user's margins, headers and footers.
    BrowserTabView::setPrintRendererMaker([](User* user, std::optional<std::string> url, std::optional<std::string> title) {
        return std::make_shared<PrintRenderer>(user, std::move(url), std::move(title));
    });
    // Link previews show their page in a temporary browser tab.
    BrowserTabView::installPreviewFactory();
    // Questions and reports of every part of the app go through the shared alert shapes.
    AlertServices::shared().install();
    // A page's find bar says where the match shown stands among how many in the interface's words.
    platform::FindInteraction::setMatchWording({
        .position = [](const std::string& position, const std::string& count) {
            return localizedFormat("InPageSearchMatch#", position, count);
        },
        .notFound = [] { return localizedString("InPageSearchNoMatch"); },
    });
    // A user's choice of a language that did not come through (the browser quit while it loaded)
    // is stored back as the language shown, which the settings' language row then names.
    LocaleManager::setUnloadedChoiceHandler([](const std::string& chooser, const std::string& languageInUse) {
        if (auto* user = UserManager::shared().user(chooser))
            user->settings().storeValue("uiLanguage", std::nullopt, languageInUse);
    });
    // The person hears once when the keyring cannot take the saved passwords.
    KeyringNotice::install();
    // Sign-ins, client certificates and untrusted servers ask through them too, the WebDAV
    // account's as a page's.
    AlertAuthenticationPrompts::install();
    WebDAVChallengeHandler::setCurrent(&AuthenticationManager::shared());
    // The page information sheet opens the settings screens' view of a certificate chain.
    PageInfoViewController::setCertificatesChainMaker([](std::vector<CertificateSectionList> chain) {
        return std::make_shared<CertificatesChainViewController>(std::move(chain));
    });
    // Files to open (certificates) are chosen in the app's document picker.
    DocumentPicking::setShared(DocumentPicker::shared().get());
    // The collection editors show the users' lists of each subsystem by identifier.
    registerAddressBarCollections();
    registerLoadingCollections();
    registerFilterCollections();
    // The pages pinned to the widgets are listed and deleted in the collection editor.
    CollectionIdentifiers::registerMaker(
        "WidgetPages", [](User& user) { return CollectionIdentifiers::borrow(user.widgets()); });
    // The privacy settings open the website data of each kind.
    WebStorageViewController::registerScreen();
    // The site rules answer the page loading services, the commands and the collection editors.
    installSiteRules();
    // The downloads command and the settings row open the downloads browser.
    installDownloadsInterface();
    MailSMSShareController::install();
    // Exported files and modules open the share sheet.
    SharePresenting::setShared(&ShareSheet::presenting());
    // The downloads, the window and the export reach each user's own Dropbox account.
    DropboxAccount::install();
    // The accounts' sign-ins show the services' pages in the sign-in screens.
    installSignInScreens();
    // The reading list mirrors its changes to each user's read-later account.
    installReadLaterAccounts();
    // The bookmarks screen's Firefox roots show the synced Firefox data.
    installSyncedFirefoxScreens();
}

void uninstallAppServices()
{
    UserServices::setCurrent(nullptr);
    platform::URLSession::setUserAgentProvider(nullptr);
    TabServices::setCurrent(nullptr);
    AddressEntryServices::setCurrent(nullptr);
    PageStores::setCurrent(nullptr);
    FavoriteBookmarks::setLookup(nullptr);
    commandScreenMakers() = {};
    downloadsScreenMakers() = {};
    ViewController::FileImporter::setCurrent(nullptr);
    WindowFileServices::setCurrent(nullptr);
    WindowServices::setCurrent(nullptr);
    SharePresenting::setShared(nullptr);
    signInPages() = {};
    CommandFilters::setCurrent(nullptr);
    NewInAppFilters::setCurrent(nullptr);
    CookieRuleSource::setProvider(nullptr);
    // The server trusts' and cookie filters' providers.
    LoadingStores::shared().reset();
    ToolbarElement::setFactory({});
    NewInAppScreen::setCurrent(nullptr);
    qrCodeScannerOpener() = {};
    BrowserTabView::setPrintRendererMaker({});
    PreviewTabFactory::setCurrent(nullptr);
    AlertServices::shared().uninstall();
    platform::FindInteraction::setMatchWording({});
    LocaleManager::setUnloadedChoiceHandler({});
    KeyringNotice::uninstall();
    AuthenticationPrompts::setShared(nullptr);
    WebDAVChallengeHandler::setCurrent(nullptr);
    PageInfoViewController::setCertificatesChainMaker({});
    DocumentPicking::setShared(nullptr);
    HiddenPageElements::setCurrent(nullptr);
    DropboxAuthorization::setCurrent(nullptr);
    ReadingListServiceAccount::setLookup(nullptr);
}

} // namespace vu
