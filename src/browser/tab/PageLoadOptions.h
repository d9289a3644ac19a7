#pragma once

#include <optional>
#include <string>

namespace vu {

// The switches of one page load: reset at every load, read and changed by the navigation
// decisions and the load events.
struct PageLoadOptions {
    bool allowRequests { true };
    bool applyFilters { true };
    bool mustLoadImages { false };
    bool reloadWhenFinished { false };
    // The address of an app page that loads internally; kept while the tab shows it.
    std::optional<std::string> loadsInternal;
};

} // namespace vu
