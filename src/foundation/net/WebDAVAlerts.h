#pragma once

#include <optional>
#include <string>

namespace platform {
class ViewController;
}

namespace vu {

// The two alerts the WebDAV account shows when the server address is unusable. The shared
// interface controls implement them with their alert controller; until one is installed,
// nothing is shown.
class WebDAVAlerts {
public:
    virtual ~WebDAVAlerts() = default;

    // The one installed (borrowed), or nullptr.
    static WebDAVAlerts* current() { return s_current; }
    static void setCurrent(WebDAVAlerts* alerts) { s_current = alerts; }

    // Without an error text: a short-lived notification with the title and the success text.
    // With one: a message alert with the title and the error text on the presenter (nullptr:
    // the topmost screen of the key window), else the notification with the error text.
    virtual void notify(const std::string& title, const std::string& successText,
        const std::optional<std::string>& errorText, platform::ViewController* presenter)
        = 0;
    // A message alert with one "OK" button on the presenter (nullptr: the topmost screen).
    virtual void showMessage(const std::string& title, const std::string& message, platform::ViewController* presenter)
        = 0;

private:
    static inline WebDAVAlerts* s_current { nullptr };
};

} // namespace vu
