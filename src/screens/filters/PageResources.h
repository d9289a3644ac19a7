#pragma once

#include "platform/ui/PopoverSource.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {
class URL;
class View;
class ViewController;
}

namespace vu {

struct PopupItem;

// The addresses that the current page of the presenter's window loaded from other sites, in a
// menu at the sender; choosing one hands it to `chosen`.
class PageResources {
public:
    using ChosenHandler = std::function<void(const std::string& address)>;

    // The menu points at the sender. Nothing happens without a browser window or an active tab.
    static void offer(platform::ViewController& presenter, const platform::PopoverSource& sender, ChosenHandler chosen);

    // The texts that are addresses on another site than the page, in order, repeats kept.
    static std::vector<std::string> otherSiteAddresses(const platform::URL& page, const std::vector<std::string>& loaded);
    // "cdn.a.example/lib.js" shows as "cdn.a.example" above the whole part after "://".
    static std::string menuTitle(std::string_view address);
    // One item per address; the disabled "No3rdPartyResources" item without any.
    static std::vector<PopupItem> menuItems(const std::vector<std::string>& addresses, const ChosenHandler&);

    static constexpr std::string_view kResourceScript
        = "window.performance.getEntriesByType('resource').map(x => x.name ).filter(x => (x != null && x != ''));";
};

} // namespace vu
