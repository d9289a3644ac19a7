#pragma once

#include "screens/settings/DocumentViewController.h"

#include <functional>
#include <string>

namespace platform {
class URL;
}

namespace vu {

// Shows a service's sign-in pages inside the app and watches every navigation: when the flow
// reaches the address the account waits for (its redirect to the app's sign-in scheme), the
// account's handler takes it and the navigation stops there, so the redirect never loads.
// Every other navigation is the document viewer's (mail links included). The creator sets the
// title ("Login") and shows the view.
class WebLoginViewController : public DocumentViewController {
public:
    // Answers true when the sign-in flow has consumed the address.
    using CompletionHandler = std::function<bool(const platform::URL&)>;

    WebLoginViewController(CompletionHandler, User*, std::string loginAddress);

    void decidePolicyForNavigationAction(platform::WebView&, const platform::NavigationAction&,
        const platform::WebpagePreferences&, platform::NavigationActionDecisionHandler) override;

private:
    CompletionHandler m_completionHandler;
};

} // namespace vu
