// The download engine's answers to the tabs: every download of a page goes to the user's
// download manager.

#include "app/AppTabServices.h"
#include "browser/tab/BrowserTabView.h"

#include "models/downloads/DownloadManager.h"
#include "users/User.h"

namespace vu {

bool AppTabServices::shouldDownloadResponse(User& user, const std::optional<platform::URL>& url,
    std::optional<bool> canShowMIMEType, const platform::URLResponse* response, bool shouldDownload)
{
    return user.downloadManager().shouldDownloadResponse(url, canShowMIMEType, response, shouldDownload);
}

void AppTabServices::adoptWebViewDownload(User& user, const std::shared_ptr<platform::Download>& download)
{
    user.downloadManager().addWebDownload(download);
}

void AppTabServices::downloadURL(User& user, const platform::URL& url, std::optional<std::string> fileName,
    std::optional<platform::URL> referrer, BrowserTabView* tab)
{
    user.downloadManager().downloadURL(url, std::move(fileName), std::move(referrer), tab ? tab->webView() : nullptr);
}

} // namespace vu
