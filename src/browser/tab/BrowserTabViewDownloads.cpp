// Downloads the web view starts from a navigation or a response.

#include "browser/tab/BrowserTabView.h"

#include "browser/tab/BrowserTabController.h"
#include "ui/shell/TabServices.h"
#include "foundation/locale/LocalizedString.h"
#include "platform/foundation/Bundle.h"
#include "platform/web/Download.h"
#include "ui/controls/AlertController.h"
#include "users/Settings.h"
#include "users/User.h"

namespace vu {

namespace {

    void postDownloadStartedNotification()
    {
        AlertController::postLocalNotification(localizedString("Download"), localizedString("DownloadHasStarted"),
            platform::Bundle::reverseDomainPrefix() + ".download", true);
    }

    // Only a plain GET can be asked for again without changing what the server is told.
    bool canBeFetchedAgain(const platform::URLRequest& request)
    {
        return request.httpMethod() == "GET" && !request.httpBody() && !request.httpBodyFile();
    }

} // namespace

void BrowserTabView::navigationActionDidBecomeDownload(
    platform::WebView&, const platform::NavigationAction&, const std::shared_ptr<platform::Download>& download)
{
    handleWebViewDownload(download);
}

void BrowserTabView::navigationResponseDidBecomeDownload(
    platform::WebView&, const platform::NavigationResponse&, const std::shared_ptr<platform::Download>& download)
{
    handleWebViewDownload(download);
}

// Chooses between two roads: the controller fetches the address anew, or TabServices takes over
// the transfer the engine has begun.
void BrowserTabView::handleWebViewDownload(const std::shared_ptr<platform::Download>& download)
{
    auto* owner = user();
    if (!owner || owner->type() == UserType::kiosk)
        return;
    auto controller = browserController();
    auto& settings = owner->settings();
    // Values above 2 count as 2, and without a controller the mode is 0, as there is nobody to
    // confirm with.
    int mode = controller ? std::min(settings.downloadConfirmation(), 2) : 0;
    bool forceBackground = settings.boolForKey("downloadForceBackground", false);
    // Mode 1 asks for confirmation; the other modes come here only when background downloads are
    // forced. A request that cannot be repeated, such as a POST, falls through to the adoption
    // below.
    if (mode == 1 || forceBackground) {
        const auto& request = download->originalRequest();
        if (controller && !request.url().absoluteString().empty() && canBeFetchedAgain(request)) {
            if (mode == 2)
                postDownloadStartedNotification();
            // The two flags are opposites: mode 1 passes true and false, the others false and
            // true. The request is a reference obtained from the download, so it is used before
            // the cancel.
            controller->confirmDownload(request.url(), std::nullopt, std::nullopt, mode == 1, mode != 1, nullptr);
            // The engine's own transfer is not wanted: the app fetches the address anew.
            download->cancel(nullptr);
            return;
        }
    }
    // Mode 0 starts silently. Mode 1 gets here only if the address could not be fetched again, and
    // then shows the notification instead of asking.
    if (mode != 0)
        postDownloadStartedNotification();
    TabServices::current().adoptWebViewDownload(*owner, download);
}

} // namespace vu
