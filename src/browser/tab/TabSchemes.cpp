/*
 * Decides from the scheme whether the tab loads an address itself, and reads and builds App Store
 * product addresses.
 */
#include "browser/tab/TabSchemes.h"

#include "foundation/url/ServiceHosts.h"
#include "platform/foundation/ASCIIText.h"
#include "platform/foundation/URL.h"
#include "platform/web/WebView.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <string_view>

namespace vu {

namespace {

    // Matched as beginnings of a scheme, so "http" also covers "https"; a new short entry claims
    // every scheme that starts with it.
    constexpr std::array<std::string_view, 21> kOwnSchemePrefixes { "http", "data", "javascript", "about",
        "quickstarter", "empty", "blob", "vureduvaraz", "print", "x-apple", "web", "qse", "xfile", "nofilters",
        "error", "imagebrowser", "abp", "vantumodule", "vantufilter", "file", "feed" };

    // A decimal integer with an optional sign, nothing else.
    std::optional<std::int64_t> decimalInteger(std::string_view text)
    {
        // from_chars reads a minus sign but refuses a plus, so the plus is taken off first.
        if (text.starts_with('+'))
            text.remove_prefix(1);
        std::int64_t value = 0;
        auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        // Digits followed by anything else, as in "12a", and numbers beyond 64 bits are refused
        // rather than cut short.
        if (error != std::errc() || end != text.data() + text.size() || text.empty())
            return std::nullopt;
        return value;
    }

} // namespace

bool handlesSchemeItself(const platform::URL& url)
{
    if (!url.scheme())
        return false;
    // The prefixes are lowercase and compared exactly, so "HTTPS" must be lowered first.
    auto scheme = platform::asciiLowercased(*url.scheme());
    if (platform::WebView::handlesURLScheme(scheme))
        return true;
    return std::ranges::any_of(kOwnSchemePrefixes, [&](auto prefix) { return scheme.starts_with(prefix); });
}

std::optional<std::int64_t> appStoreProductIdentifier(const platform::URL& url)
{
    // For "mt=8&id=42" the loop passes over "mt=8" and returns 42.
    if (auto query = url.query()) {
        std::string_view rest(*query);
        while (!rest.empty()) {
            auto end = rest.find('&');
            auto part = rest.substr(0, end);
            if (part.starts_with("id=")) {
                if (auto number = decimalInteger(part.substr(3)))
                    return number;
                // Only the first "id=" counts: if it holds no number, the search moves on to the
                // path, not to a later part.
                break;
            }
            rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        }
    }
    auto last = url.lastPathComponent();
    if (!std::string_view(last).starts_with("id"))
        return std::nullopt;
    // "id42" gives 42, while "idea" gives nothing.
    return decimalInteger(std::string_view(last).substr(2));
}

platform::URL appStoreProductPageURL(std::int64_t productIdentifier)
{
    return *platform::URL::create(
        "https://" + std::string(ServiceHosts::appStoreWebHost) + "/app/id" + std::to_string(productIdentifier));
}

} // namespace vu
