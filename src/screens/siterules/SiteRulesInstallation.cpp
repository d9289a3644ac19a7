#include "screens/siterules/SiteRulesInstallation.h"

#include "ui/shell/CommandScreenMakers.h"
#include "ui/editors/CollectionIdentifiers.h"
#include "models/loading/LoadingStores.h"
#include "models/siterules/CustomScriptsManager.h"
#include "models/siterules/DarkModeManager.h"
#include "models/downloads/DownloadFileExtensionItemsCollection.h"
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
    C::registerMaker("FillForm", [](User& user) { return C::borrow(user.forms()); });
    C::registerMaker("ServerTrust", [](User& user) { return C::borrow(user.serverTrusts()); });
    C::registerMaker("CustomScripts", [](User& user) { return C::borrow(user.scripts()); });
    C::registerMaker("DarkMode", [](User& user) { return C::borrow(user.darkModes()); });
    C::registerMaker("HiddenPageElements", [](User& user) { return C::borrow(user.hideElements()); });
    C::registerMaker("Modules", [](User& user) { return C::borrow(user.modules()); });
    C::registerMaker("DownloadExtensions",
        [](User& user) { return std::make_shared<DownloadFileExtensionItemsCollection>(user.settings()); });

    LoadingStores::shared().setServerTrustProvider([](User& user) -> ServerTrustStore* { return &user.serverTrusts(); });

    static const SiteRulesHiddenElements hiddenElements;
    HiddenPageElements::setCurrent(&hiddenElements);

    auto& makers = commandScreenMakers();
    makers.modules = [](User& user, CommandScreenMakers::RunModuleHandler run) {
        return std::make_shared<ModulesViewController>(user, std::move(run));
    };
    makers.qrCode = [](User& user, std::string text, CommandScreenMakers::SaveImageHandler save) {
        return std::make_shared<QRCodeGeneratorViewController>(user, std::move(text), std::move(save));
    };
}

} // namespace vu
