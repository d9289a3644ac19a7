#pragma once

#include "platform/foundation/URL.h"
#include "platform/net/URLRequest.h"
#include "platform/web/NavigationAction.h"
#include "platform/web/NavigationResponse.h"
#include "platform/foundation/backend/GLibPointers.h"

#include <functional>
#include <memory>
#include <optional>
#include <variant>

typedef struct _WebKitDownload WebKitDownload;
typedef struct _WebKitNetworkSession WebKitNetworkSession;
typedef struct _WebKitWebView WebKitWebView;

namespace platform {

class Download;
class WebKitGTKDownload;
class WebView;

// The downloads of one engine view. A navigation the delegate decided as a download is
// remembered until the engine starts that download; then the navigation delegate is handed
// the download with the action or response it decided (a response's download after the
// load's failure has been told). The engine does not tell the delegate that a link asks for a
// download (its "download" attribute): it downloads an allowed link by itself. So the last
// allowed action is remembered too, and when the engine starts its download the delegate is
// asked again, told that the link asks for a download. Downloads the app asks for start here
// too. The engine starts downloads on the view's network session, which other views share, so
// each view picks out its own.
class WebKitGTKViewDownloads : public std::enable_shared_from_this<WebKitGTKViewDownloads> {
public:
    // Shows an address as the web view's: the engine keeps the one of a navigation that became
    // a download.
    using ShowURL = std::function<void(std::optional<URL>)>;

    // The engine view is borrowed: it outlives this.
    WebKitGTKViewDownloads(WebView&, WebKitWebView*, GObjectPtr<WebKitNetworkSession>, ShowURL);
    ~WebKitGTKViewDownloads();
    WebKitGTKViewDownloads(const WebKitGTKViewDownloads&) = delete;
    WebKitGTKViewDownloads& operator=(const WebKitGTKViewDownloads&) = delete;

    // Called just before the engine is told to download.
    void navigationActionWillBecomeDownload(NavigationAction);
    void navigationResponseWillBecomeDownload(NavigationResponse);
    // Called when the delegate allowed an action: the engine may still make it a download.
    void navigationActionWasAllowed(NavigationAction);

    // The completion gets the download before the engine reports anything of it.
    void startDownload(URLRequest, std::function<void(std::shared_ptr<Download>)> completion);

    struct Signals;

private:
    friend struct Signals;
    struct DecidedResponse {
        NavigationResponse response;
        bool hasLoadEnded { false };
        std::shared_ptr<WebKitGTKDownload> download;
    };

    void downloadDidStart(WebKitDownload*);
    void loadDidStart() { m_allowedAction.reset(); }
    void loadDidFinish();
    void handOver(const NavigationResponse&, const std::shared_ptr<WebKitGTKDownload>&);
    void handOver(const NavigationAction&, const std::shared_ptr<WebKitGTKDownload>&);
    // The engine made an allowed link a download by itself: the delegate decides again.
    void decideLinkDownload(NavigationAction, const std::shared_ptr<WebKitGTKDownload>&);
    void linkDownloadWasDecided(
        const NavigationAction&, const std::shared_ptr<WebKitGTKDownload>&, NavigationActionPolicy);
    // No load started: the view goes on showing its committed page.
    void showCommittedPage();

    WebView& m_webView;
    WebKitWebView* m_view;
    GObjectPtr<WebKitNetworkSession> m_session;
    ShowURL m_showURL;
    std::variant<std::monostate, NavigationAction, DecidedResponse> m_decidedNavigation;
    std::optional<NavigationAction> m_allowedAction;
    bool m_isStartingDownload { false };
};

} // namespace platform
