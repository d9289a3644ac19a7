#pragma once

#include "models/accounts/SignInPages.h"
#include "platform/foundation/URL.h"

#include <functional>
#include <memory>
#include <string>

namespace platform {
class NavigationController;
class Responder;
class ViewController;
}

namespace vu {

class User;

// What the Dropbox sign-in asks of the app: it shows the service's sign-in page in a sheet over
// the screen that started it, catches the redirect to the app's "db-<key>" scheme there, closes
// the sheet and then hands the redirect on.
class SharedInAppVidaziApplication : public SignInSheet, public std::enable_shared_from_this<SharedInAppVidaziApplication> {
public:
    using OpenURL = std::function<void(const platform::URL&)>;

    // The presenting controller is held weakly.
    SharedInAppVidaziApplication(platform::ViewController*, OpenURL, std::string redirectScheme, User*);

    // Shows the sign-in page; does nothing without a presenting controller or a receiver.
    void presentAuthChannel(const platform::URL& signInURL);
    // Whether the page's navigation is the redirect: then the sheet closes and the address goes
    // on once it has.
    bool interceptRedirect(const platform::URL&);

private:
    std::weak_ptr<platform::Responder> m_viewController;
    OpenURL m_openURL;
    std::string m_redirectScheme;
    User* m_user;
    std::weak_ptr<platform::NavigationController> m_navigation;
};

} // namespace vu
