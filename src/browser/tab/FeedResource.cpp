/*
 * Decides whether a response is a feed in two stages: a telling MIME type or extension settles it
 * at once, while an ambiguous one counts only if the address also looks like a feed's.
 */
#include "browser/tab/FeedResource.h"

#include "platform/foundation/ASCIIText.h"
#include "platform/foundation/URL.h"

#include <algorithm>
#include <array>

namespace vu {

namespace {

    bool containsAny(std::string_view lowercasedText, std::initializer_list<std::string_view> terms)
    {
        return std::ranges::any_of(terms, [&](auto term) { return lowercasedText.contains(term); });
    }

    bool addressLooksLikeFeed(const platform::URL& url)
    {
        if (auto host = url.host(); host && platform::asciiLowercased(*host).starts_with("feeds."))
            return true;
        auto text = url.path();
        if (auto query = url.query())
            text += "?" + *query;
        text = platform::asciiLowercased(text);
        // These terms match anywhere in the path or query, even inside a longer word:
        // /newsfeed.php counts.
        if (containsAny(text, { "feed.", "rss.", "atom." }))
            return true;
        // The added slash lets an address that ends in /feed match the same terms as one with more
        // path after it.
        return containsAny(text + "/", { "/feeds/", "/feed/", "/rss/" });
    }

} // namespace

bool isFeedResource(const platform::URL& url, std::optional<std::string_view> mimeType, bool canShowMIMEType)
{
    auto type = mimeType ? platform::asciiLowercased(*mimeType) : std::string();
    if (containsAny(type, { "rss+xml", "rdf+xml", "atom+xml" }))
        return true;
    auto extension = url.pathExtension();
    if (extension == "rss" || extension == "rdf" || extension == "atom")
        return true;
    bool mayBeFeed = containsAny(type, { "text/xml", "application/xml" }) || extension == "xml"
        || (mimeType && !canShowMIMEType && containsAny(type, { "text/html", "application/octet-stream" }));
    return mayBeFeed && addressLooksLikeFeed(url);
}

} // namespace vu
