#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vu {

// What the site identity rules ask of the user's combined list of browser identities (the
// built-in ones, then the custom ones). The browser identity manager of the page loading
// services answers it.
class BrowserIdProvider {
public:
    virtual ~BrowserIdProvider() = default;

    // The identity new rules use.
    virtual std::string defaultBrowserId() const = 0;
    // Titles for the identity picker; an absent entry is a separator.
    virtual std::vector<std::optional<std::string>> browserIdTitles() const = 0;
    // The picker position of an identity; 0 when it is not found.
    virtual int indexOfBrowserId(std::string_view browserId) const = 0;
    // The identity at a picker position; nothing for a separator or a position without one.
    virtual std::optional<std::string> browserId(int index) const = 0;
};

} // namespace vu
