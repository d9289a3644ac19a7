/*
 * Connects the account models to the screens by filling the two hooks of signInPages(), one for a
 * modal sheet and one for a page pushed on an existing navigation stack. It must run before an
 * account uses either hook.
 */
#include "screens/accounts/SignInScreens.h"

#include "foundation/locale/LocalizedString.h"
#include "models/accounts/SignInPages.h"
#include "platform/ui/NavigationController.h"
#include "screens/accounts/SharedInAppVidaziApplication.h"
#include "screens/accounts/WebLoginViewController.h"

namespace vu {

void installSignInScreens()
{
    auto& pages = signInPages();
    pages.presentSheet = [](platform::ViewController* presenter, const platform::URL& signInURL,
                             std::string redirectScheme, SignInPages::OpenURL openURL, User* user) {
        auto sheet = std::make_shared<SharedInAppVidaziApplication>(presenter, std::move(openURL), std::move(redirectScheme), user);
        sheet->presentAuthChannel(signInURL);
        // The caller has to keep this pointer: the page refers to the sheet weakly and would stop
        // catching the redirect without it.
        return std::shared_ptr<SignInSheet>(std::move(sheet));
    };
    pages.pushPage = [](platform::NavigationController& navigation, const std::string& address,
                         SignInPages::TakesNavigation takesNavigation, User* user) {
        auto page = std::make_shared<WebLoginViewController>(std::move(takesNavigation), user, address);
        page->setTitle(localizedString("Login"));
        navigation.pushViewController(page, true);
    };
}

} // namespace vu
