/*
 * Hands a window's download request to that user's own download manager, and registers the one
 * object that answers such requests.
 */
#include "app/AppWindowFileServices.h"

#include "models/downloads/DownloadManager.h"
#include "users/User.h"

namespace vu {

void AppWindowFileServices::downloadURL(User& user, const platform::URL& url,
    const std::optional<std::string>& fileName, const std::optional<platform::URL>& referrer, platform::WebView* webView)
{
    user.downloadManager().downloadURL(url, fileName, referrer, webView);
}

void AppWindowFileServices::install()
{
    // Static, because setCurrent receives only its address.
    static AppWindowFileServices services;
    WindowFileServices::setCurrent(&services);
}

} // namespace vu
