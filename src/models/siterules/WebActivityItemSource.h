#pragma once

#include "ui/shell/ShareContent.h"
#include "platform/foundation/URL.h"

#include <optional>
#include <string>

namespace vu {

// A page as the share sheet is given it: its address and title. The sheet shares it as a titled
// link; what other programs ask of it follows the address (a file address is a file).
class WebActivityItemSource {
public:
    WebActivityItemSource(std::optional<platform::URL> url, std::optional<std::string> title);

    // The address, "about:blank" without one.
    platform::URL placeholderItem() const;
    // The link to share; nothing without an address.
    std::optional<ShareLink> item() const;
    // "public.file-url" for a file address, else "public.url".
    std::string dataTypeIdentifier() const;
    // The title, else the address's text, else empty.
    std::string subject() const;

private:
    std::optional<platform::URL> m_url;
    std::optional<std::string> m_title;
};

} // namespace vu
