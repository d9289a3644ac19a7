#pragma once

#include <string>
#include <string_view>

namespace platform {

// The desktop's choice of the program that opens web addresses and pages (its "default
// applications" setting). The desktop knows a program by its desktop entry ("name.desktop").
class DefaultWebBrowser {
public:
    virtual ~DefaultWebBrowser() = default;

    // The desktop's, or the one a test installed (borrowed; nullptr goes back to the desktop's).
    static DefaultWebBrowser& shared();
    static void setShared(DefaultWebBrowser*);

    // Whether the desktop has the program's entry, so that it can become the default browser.
    virtual bool canBecomeDefault(std::string_view desktopEntry) = 0;
    // Makes the program the handler of "http" and "https" addresses and of HTML pages; false
    // when the desktop has no such entry or refused.
    virtual bool becomeDefault(std::string_view desktopEntry) = 0;
};

} // namespace platform
