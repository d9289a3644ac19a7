/*
 * Builds a WebURL by parsing text and then moving the creator's extras into it, so a failed parse
 * yields nothing at all.
 */
#include "foundation/url/WebURL.h"

namespace vu {

WebURL::WebURL(platform::URL url)
    : m_url(std::move(url))
{
}

std::optional<WebURL> WebURL::create(std::string_view text, Extras extras)
{
    auto url = platform::URL::create(text, platform::URL::InvalidCharacters::Encode);
    if (!url)
        return std::nullopt;
    WebURL result(std::move(*url));
    result.m_title = std::move(extras.title);
    result.m_destination = extras.destination;
    result.m_state = std::move(extras.state);
    result.m_searchTerm = std::move(extras.searchTerm);
    result.m_readNow = extras.readNow;
    return result;
}

// Parses the absolute text again instead of copying the URL, so both forms of create follow one
// path.
std::optional<WebURL> WebURL::create(const platform::URL* url, Extras extras)
{
    return create(url ? std::string_view(url->absoluteString()) : std::string_view(), std::move(extras));
}

} // namespace vu
