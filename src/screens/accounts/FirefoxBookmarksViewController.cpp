/*
 * Builds a plain table under the caller's title or, without one, the localized default, and keeps
 * the folder and the open handler, which its accessors hand out unchanged.
 */
#include "screens/accounts/FirefoxBookmarksViewController.h"

#include "foundation/locale/LocalizedString.h"

namespace vu {

FirefoxBookmarksViewController::FirefoxBookmarksViewController(
    User& user, std::optional<std::string> folderId, std::optional<std::string> title, OpenURLHandler handler)
    : TableViewController(platform::TableViewStyle::Plain)
    , m_folderId(std::move(folderId))
    , m_openURLHandler(std::move(handler))
{
    setTitle(title ? std::move(title) : localizedString("FirefoxBookmarks"));
    setStandardNavigationBarAppearance(true);
    setUser(&user);
}

} // namespace vu
