#pragma once

#include "platform/foundation/URL.h"

#include <functional>
#include <memory>
#include <string>

namespace platform {
class NavigationController;
class ViewController;
}

namespace vu {

class User;

// A service's sign-in page on screen; the account holds it while the sign-in runs.
class SignInSheet {
public:
    virtual ~SignInSheet() = default;
};

// How the accounts show a service's sign-in page, a screen of the account screens: they answer
// it and the app installs their answers at start. An answer that is not there shows nothing.
struct SignInPages {
    using OpenURL = std::function<void(const platform::URL&)>;
    // Answers true when the sign-in consumed the navigation's address.
    using TakesNavigation = std::function<bool(const platform::URL&)>;

    // A sheet over the presenter (held weakly) that shows the sign-in page; the navigation to
    // the redirect scheme closes it and then goes to `openURL`.
    std::function<std::shared_ptr<SignInSheet>(platform::ViewController* presenter, const platform::URL& signInURL,
        std::string redirectScheme, OpenURL, User*)>
        presentSheet;
    // Pushes the sign-in page, titled "Login", on the navigation; every navigation of the page
    // goes to `takesNavigation` first.
    std::function<void(platform::NavigationController&, const std::string& address, TakesNavigation, User*)> pushPage;
};

// The answers the app installed.
SignInPages& signInPages();

} // namespace vu
