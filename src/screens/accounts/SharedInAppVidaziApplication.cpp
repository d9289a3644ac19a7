/*
 * Shows a sign-in page in a modal sheet and passes its redirect on. The page asks
 * interceptRedirect() about each navigation; a matching scheme closes the sheet, and the open
 * handler runs when that has finished.
 */
#include "screens/accounts/SharedInAppVidaziApplication.h"

#include "screens/accounts/WebLoginViewController.h"
#include "foundation/locale/LocalizedString.h"
#include "platform/foundation/UnicodeText.h"
#include "platform/ui/NavigationController.h"
#include "ui/tables/ViewControllerPresentation.h"

namespace vu {

SharedInAppVidaziApplication::SharedInAppVidaziApplication(
    platform::ViewController* viewController, OpenURL openURL, std::string redirectScheme, User* user)
    : m_openURL(std::move(openURL))
    , m_redirectScheme(platform::lowercased(redirectScheme))
    , m_user(user)
{
    if (viewController)
        m_viewController = viewController->weak_from_this();
}

void SharedInAppVidaziApplication::presentAuthChannel(const platform::URL& signInURL)
{
    auto presenter = std::dynamic_pointer_cast<platform::ViewController>(m_viewController.lock());
    if (!presenter || !m_openURL)
        return;
    // The page holds this object weakly, so its creator must keep it alive; once it is gone,
    // nothing is intercepted.
    auto handler = [weak = weak_from_this()](const platform::URL& url) {
        auto self = weak.lock();
        return self && self->interceptRedirect(url);
    };
    auto page = std::make_shared<WebLoginViewController>(handler, m_user, signInURL.absoluteString());
    page->setTitle(localizedString("Login"));
    addCloseButton(*page);
    auto navigation = std::make_shared<platform::NavigationController>(page);
    navigation->setModalPresentationStyle(platform::ModalPresentationStyle::FormSheet);
    m_navigation = navigation;
    presenter->present(navigation, true);
}

bool SharedInAppVidaziApplication::interceptRedirect(const platform::URL& url)
{
    // Both sides are lower-cased, so "DB-abc" matches "db-abc".
    if (!url.scheme() || platform::lowercased(*url.scheme()) != m_redirectScheme)
        return false;
    auto navigation = m_navigation.lock();
    // With the sheet already gone the redirect is still claimed, to stop it loading, but nothing
    // is handed on.
    if (!navigation)
        return true;
    navigation->dismiss(true, [weak = weak_from_this(), url] {
        if (auto self = weak.lock(); self && self->m_openURL)
            self->m_openURL(url);
    });
    return true;
}

} // namespace vu
