#include "app/PageWindowLauncher.h"

#include "platform/foundation/AppContainer.h"
#include "platform/net/URLRequest.h"
#include "platform/runloop/RunLoop.h"
#include "platform/web/WebView.h"
#include "platform/web/WebsiteDataStore.h"
#include "platform/web/webkitgtk/WebKitGTKWebEngine.h"
#include "platform/web/webkitgtk/WebKitGTKWindow.h"

namespace vu {

namespace {

void load(platform::WebView& webView, const platform::URL& url)
{
    if (!url.isFileURL()) {
        webView.loadRequest(platform::URLRequest(url));
        return;
    }
    // The page may read the files beside it, as when it is opened from a file manager.
    bool isFolder = url.absoluteString().ends_with('/');
    webView.loadFileURL(url, isFolder ? url : url.deletingLastPathComponent());
}

} // namespace

platform::Expected<std::unique_ptr<PageWindowLauncher>> PageWindowLauncher::open(
    const platform::URL& url, platform::RunLoop& loop)
{
    auto engine = platform::WebKitGTKWebEngine::create();
    if (!engine)
        return platform::unexpectedError(
            "PageWindowLauncher", 1, "a display is needed to show pages, and none could be opened");
    platform::WebEngine::setDefaultEngine(engine);

    std::unique_ptr<PageWindowLauncher> launcher(new PageWindowLauncher());
    launcher->m_engine = engine;
    platform::WebViewConfiguration configuration;
    configuration.setWebsiteDataStore(platform::WebsiteDataStore::defaultDataStore());
    auto webView = platform::WebView::create(
        { { 0, 0 }, { platform::WebKitGTKWindow::kDefaultWidth, platform::WebKitGTKWindow::kDefaultHeight } },
        std::move(configuration), engine);
    auto window = platform::WebKitGTKWindow::create(webView, [&loop] { loop.stop(); });
    if (!window)
        return std::unexpected(window.error());
    launcher->m_window = std::move(*window);
    load(*webView, url);
    return launcher;
}

PageWindowLauncher::~PageWindowLauncher()
{
    m_window.reset();
    // The engine goes now, while the run loop it joined is still there, not among the statics at exit.
    if (platform::WebEngine::defaultEngine() == m_engine)
        platform::WebEngine::setDefaultEngine(nullptr);
}

} // namespace vu
