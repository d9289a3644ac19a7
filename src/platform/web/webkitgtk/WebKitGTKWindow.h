#pragma once

#include "platform/foundation/Error.h"

#include <functional>
#include <memory>
#include <string>

namespace platform {

class ObserverToken;
class WebView;

// A top-level GTK window that shows one web view of the WebKitGTK engine, titled after the
// page. The window keeps the web view alive while it shows it; destroying the window closes
// it and leaves the web view to its other owners. When the user closes the window (its close
// button, the window manager), the window hides and tells its owner, who destroys it.
class WebKitGTKWindow {
public:
    static constexpr int kDefaultWidth = 1024;
    static constexpr int kDefaultHeight = 768;

    // Fails when the web view was not made with the WebKitGTK engine.
    static Expected<std::unique_ptr<WebKitGTKWindow>> create(std::shared_ptr<WebView>, std::function<void()> didClose);
    ~WebKitGTKWindow();
    WebKitGTKWindow(const WebKitGTKWindow&) = delete;
    WebKitGTKWindow& operator=(const WebKitGTKWindow&) = delete;

    WebView& webView() const { return *m_webView; }
    // The window's title as the window system shows it.
    std::string title() const;
    bool isVisible() const;
    // Closes the window as its close button does.
    void close();

    // The window's events, called from the signal handlers in the source file.
    struct Signals;

private:
    WebKitGTKWindow(std::shared_ptr<WebView>, std::function<void()> didClose);
    void updateTitle();

    struct Native;
    std::unique_ptr<Native> m_native;
    std::shared_ptr<WebView> m_webView;
    std::function<void()> m_didClose;
    std::unique_ptr<ObserverToken> m_titleObserver;
};

} // namespace platform
