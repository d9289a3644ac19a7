#pragma once

#include "foundation/url/URLDestionation.h"
#include "platform/foundation/URL.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vu {

class WebURL;

// The decisions of opening an address in a pane that depend on nothing but their inputs.

// The pinned-tab rule: a pinned active tab keeps its site. An address for the active tab
// (standard or current) that leaves the pinned tab's site, or any address while the pinned tab
// has no page, opens beside it instead: in the background when `openTabInBackground`.
URLDestionation destinationBesidePinnedTab(URLDestionation, const platform::URL& address, bool activeTabIsPinned,
    const std::optional<platform::URL>& activeTabAddress, bool openTabInBackground);

// The line that names the address in the "open where?" menu: its title, else its resource
// specifier, without a leading "//".
std::string askUserLabel(const WebURL&);

// The entries of the "open where?" question, in order, and where each one opens.
inline constexpr std::string_view kAskUserEntryKeys[] = { "CurrentTab", "NewTab", "BackgroundTab" };
std::optional<URLDestionation> askUserChoice(int row);

// The tab an address of the tab-activating destination names: the first whose id is the
// address's resource specifier, else the first tab. Nothing without a resource specifier.
std::optional<int> tabIndexForActivation(const platform::URL&, const std::vector<std::string>& tabIds);

} // namespace vu
