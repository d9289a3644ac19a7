#pragma once

#include "platform/foundation/Error.h"
#include "platform/foundation/URL.h"

#include <memory>

namespace platform {
class RunLoop;
class WebKitGTKWindow;
class WebEngine;
} // namespace platform

namespace vu {

// Shows the page of a URL in a window of the real web engine, until the user closes the
// window: then it stops the run loop. Web views keep their data in the app's data folder.
class PageWindowLauncher {
public:
    // Fails when no display can be opened; the engine becomes the app's default on success.
    static platform::Expected<std::unique_ptr<PageWindowLauncher>> open(const platform::URL&, platform::RunLoop&);
    ~PageWindowLauncher();
    PageWindowLauncher(const PageWindowLauncher&) = delete;
    PageWindowLauncher& operator=(const PageWindowLauncher&) = delete;

private:
    PageWindowLauncher() = default;

    std::shared_ptr<platform::WebEngine> m_engine;
    std::unique_ptr<platform::WebKitGTKWindow> m_window;
};

} // namespace vu
