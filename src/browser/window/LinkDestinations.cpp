/*
 * Decides where an address opens: beside a pinned tab, by the row picked in a menu, or in an
 * existing tab found by its id.
 */
#include "browser/window/LinkDestinations.h"

#include "foundation/url/SameSite.h"
#include "foundation/url/WebURL.h"

#include <algorithm>

namespace vu {

URLDestionation destinationBesidePinnedTab(URLDestionation destination, const platform::URL& address,
    bool activeTabIsPinned, const std::optional<platform::URL>& activeTabAddress, bool openTabInBackground)
{
    // Destinations that already name another place, such as a new tab, pass through unchanged even
    // when the active tab is pinned.
    bool isForActiveTab = destination == URLDestionation::standard || destination == URLDestionation::currentTab;
    if (!activeTabIsPinned || !isForActiveTab)
        return destination;
    if (activeTabAddress && isSameSite(address, &*activeTabAddress))
        return destination;
    return openTabInBackground ? URLDestionation::backgroundTab : URLDestionation::newTab;
}

std::string askUserLabel(const WebURL& url)
{
    std::string label = url.title() ? *url.title() : url.url().resourceSpecifier();
    if (label.starts_with("//"))
        label.erase(0, 2);
    return label;
}

std::optional<URLDestionation> askUserChoice(int row)
{
    // The rows follow the order of kAskUserEntryKeys, so the two must change together.
    switch (row) {
    case 0:
        return URLDestionation::currentTab;
    case 1:
        return URLDestionation::newTab;
    case 2:
        return URLDestionation::backgroundTab;
    default:
        return std::nullopt;
    }
}

std::optional<int> tabIndexForActivation(const platform::URL& url, const std::vector<std::string>& tabIds)
{
    auto identifier = url.resourceSpecifier();
    if (identifier.empty())
        return std::nullopt;
    auto found = std::ranges::find(tabIds, identifier);
    // An unknown id gives 0, even for an empty list, so the result does not prove that such a tab
    // exists.
    return found == tabIds.end() ? 0 : static_cast<int>(found - tabIds.begin());
}

} // namespace vu
