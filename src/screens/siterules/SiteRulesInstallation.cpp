/*
 * Connects the site rule lists and screens to the registries through which other subsystems reach
 * them. One function makes all the registrations: list makers under string keys, a provider of
 * server trust, an object that answers for hidden elements, and two screen factories. The makers
 * and factories receive the user as an argument when they are called, so no user has to exist
 * while this runs.
 */
#include "screens/siterules/SiteRulesInstallation.h"

#include "ui/shell/CommandScreenMakers.h"
#include "ui/editors/CollectionIdentifiers.h"
#include "models/loading/LoadingStores.h"
#include "models/siterules/CustomScriptsManager.h"
#include "models/siterules/DarkModeManager.h"
#include "models/downloads/DownloadFileExtensionItemsCollection.h"
#include "models/downloads/DownloadFileTypeItemsCollection.h"
#include "models/siterules/AutoClickManager.h"
#include "models/siterules/MediaCapturePermissionManager.h"
#include "models/siterules/MotionPermissionManager.h"
#include "models/siterules/TextMarkerManager.h"
#include "models/siterules/TextSizeManager.h"
#include "models/siterules/FormsManager.h"
#include "models/siterules/HideElementsManager.h"
#include "models/siterules/ModulesManager.h"
#include "screens/siterules/ModulesViewController.h"
#include "screens/siterules/QRCodeGeneratorViewController.h"
#include "models/siterules/ServerTrustManager.h"
#include "users/User.h"

namespace vu {

void installSiteRules()
{
    using C = CollectionIdentifiers;
    // The string is the key under which an editor asks for its list, so changing one here breaks
    // that lookup. These makers lend an object obtained from the user instead of building a new
    // list.
    C::registerMaker("FillForm", [](User& user) { return C::borrow(user.forms()); });
    C::registerMaker("ServerTrust", [](User& user) { return C::borrow(user.serverTrusts()); });
    C::registerMaker("CustomScripts", [](User& user) { return C::borrow(user.scripts()); });
    C::registerMaker("DarkMode", [](User& user) { return C::borrow(user.darkModes()); });
    C::registerMaker("HiddenPageElements", [](User& user) { return C::borrow(user.hideElements()); });
    C::registerMaker("Modules", [](User& user) { return C::borrow(user.modules()); });
    C::registerMaker("TextSize", [](User& user) { return C::borrow(user.textSizes()); });
    C::registerMaker("MediaCapture", [](User& user) { return C::borrow(user.captureManager()); });
    C::registerMaker("MotionOrientation", [](User& user) { return C::borrow(user.motionManager()); });
    C::registerMaker("TextMarkers", [](User& user) { return C::borrow(user.textMarkers()); });
    C::registerMaker("AutoClickButtons", [](User& user) { return C::borrow(user.autoClick()); });
    // The settings-backed lists are made for each screen; they edit the user's settings.
    C::registerMaker("DownloadExtensions",
        [](User& user) { return std::make_shared<DownloadFileExtensionItemsCollection>(user.settings()); });
    C::registerMaker("DownloadFileTypes",
        [](User& user) { return std::make_shared<DownloadFileTypeItemsCollection>(user.settings()); });

    // Page loading gets the address of the same store that the "ServerTrust" editor borrows, so
    // both work on one list. The pointer does not own the store.
    LoadingStores::shared().setServerTrustProvider([](User& user) -> ServerTrustStore* { return &user.serverTrusts(); });

    // Only the address is handed over, so the object has to outlive this function. Being static it
    // lasts until the program ends, and a second call would pass the same address.
    static const SiteRulesHiddenElements hiddenElements;
    HiddenPageElements::setCurrent(&hiddenElements);

    // This must stay a reference: the assignments below fill the shared set of makers, and a copy
    // would lose them on return.
    auto& makers = commandScreenMakers();
    makers.modules = [](User& user, CommandScreenMakers::RunModuleHandler run) {
        return std::make_shared<ModulesViewController>(user, std::move(run));
    };
    makers.qrCode = [](User& user, std::string text, CommandScreenMakers::SaveImageHandler save) {
        return std::make_shared<QRCodeGeneratorViewController>(user, std::move(text), std::move(save));
    };
}

} // namespace vu
