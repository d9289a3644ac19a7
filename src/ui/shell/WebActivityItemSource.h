#pragma once

#include "platform/foundation/URL.h"

#include <optional>
#include <string>

namespace vu {

// What a link preview shows of a shared page.
struct LinkMetadata {
    std::optional<platform::URL> originalURL;
    std::optional<platform::URL> url;
    std::optional<std::string> title;
};

// A page as the share sheet is given it: its address and title. The sheet shares it as a titled
// link; what other programs ask of it follows the address (a file address is a file).
class WebActivityItemSource {
public:
    WebActivityItemSource(std::optional<platform::URL> url, std::optional<std::string> title);

    // What the sheet plans its choices with before it asks for the item: the address,
    // "about:blank" without one.
    platform::URL placeholderItem() const;
    // The address to share; nothing without one.
    std::optional<platform::URL> item() const;
    // "public.file-url" for a file address, else "public.url".
    std::string dataTypeIdentifier() const;
    // The title, else the address's text, else empty.
    std::string subject() const;
    LinkMetadata linkMetadata() const;

private:
    std::optional<platform::URL> m_url;
    std::optional<std::string> m_title;
};

} // namespace vu
