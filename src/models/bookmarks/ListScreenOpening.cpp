/*
 * Sends an address picked on a list screen to its handler, at once for background tabs and
 * otherwise after the screen's dismissal.
 */
#include "models/bookmarks/ListScreenOpening.h"

#include "foundation/url/WebURL.h"
#include "platform/ui/ViewController.h"

namespace vu {

namespace {

    bool keepsPresentation(URLDestionation destination)
    {
        return destination == URLDestionation::backgroundTab || destination == URLDestionation::backgroundTabInTwin;
    }

} // namespace

void openFromListScreen(platform::ViewController& screen, const WebURL& address, std::function<void(const WebURL&)> handler)
{
    if (!handler)
        return;
    if (keepsPresentation(address.destination())) {
        handler(address);
        return;
    }
    // The weak pointer keeps the pending dismissal from holding the screen alive; address and
    // handler are captured by value for the later call.
    std::weak_ptr<platform::Responder> weakScreen = screen.weak_from_this();
    screen.dismiss(true, [weakScreen, address, handler = std::move(handler)] {
        if (weakScreen.lock())
            handler(address);
    });
}

} // namespace vu
