#pragma once

#include <functional>
#include <string>

namespace platform {

// Who opens URLs that leave the app: a page of another scheme, a "mailto:" address, a file.
// The application asks the one installed with Application::setURLOpener, else the desktop's.
class URLOpener {
public:
    virtual ~URLOpener() = default;
    // Whether some application of the desktop takes URLs of this one's scheme.
    virtual bool canOpen(const std::string& url) = 0;
    // Hands the URL to that application; the completion runs on the main loop with whether it
    // was launched.
    virtual void open(const std::string& url, std::function<void(bool)> completion) = 0;
};

// The desktop's default handlers through GIO: the default application registered for the URL's
// scheme ("x-scheme-handler/<scheme>" in the freedesktop MIME associations). Launches run on the
// worker pool, so a slow launcher never holds up the main loop.
class DesktopURLOpener final : public URLOpener {
public:
    bool canOpen(const std::string& url) override;
    void open(const std::string& url, std::function<void(bool)> completion) override;
};

} // namespace platform
