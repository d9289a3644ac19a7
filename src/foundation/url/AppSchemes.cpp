/*
 * Recognises addresses written with the app's own schemes, turns them back into ordinary ones, and
 * classifies links that need separate handling. Unwrapping is mostly text surgery: the scheme word
 * at the front is cut or replaced, and the result is parsed again, with the original URL as the
 * fallback. The scheme tests are separate from the unwrapping and cover different sets of schemes,
 * so a new scheme has to be considered in each of them. Query strings are split at "&" before
 * decoding, so an encoded "&" stays inside its value.
 */
#include "foundation/url/AppSchemes.h"

#include "foundation/url/AddressText.h"
#include "foundation/url/ServiceHosts.h"
#include "foundation/url/TextParts.h"
#include "platform/foundation/ASCIIText.h"

#include <algorithm>
#include <span>

namespace vu {

namespace {

// A wrapper word and its "s" form, which stands for "https".
bool isWordOrSecureForm(std::string_view scheme, std::string_view word)
{
    // The length test keeps longer words out: for "web" it accepts "web" and "webs" but not
    // "websites".
    return scheme == word || (scheme.size() == word.size() + 1 && scheme.starts_with(word) && scheme.back() == 's');
}

std::string httpInPlaceOf(std::string_view text, std::size_t wordLength)
{
    return "http" + std::string(text.substr(wordLength));
}

// The first part that begins with "url=" wins, and a value that does not decode is used raw.
// Without such a part the result is the bare "error:", not nothing.
std::optional<std::string> unwrappedErrorAddress(const platform::URL& url)
{
    auto specifier = url.resourceSpecifier();
    for (auto part : splitAt(specifier, '&')) {
        if (!part.starts_with("url="))
            continue;
        auto value = part.substr(4);
        return platform::percentDecode(value).value_or(std::string(value));
    }
    return std::string("error:");
}

std::optional<std::string> unwrappedText(const platform::URL& url, std::string_view scheme)
{
    const auto& text = url.absoluteString();
    constexpr std::string_view kNoFilters = "nofilters-";
    if (isWordOrSecureForm(scheme, "web") || isWordOrSecureForm(scheme, "qse"))
        return httpInPlaceOf(text, 3);
    // These words are compared as prefixes, so their "s" forms need no entry of their own.
    // "x-vureduvaraz" does need one, because it does not begin with "vureduvaraz".
    for (std::string_view word : { "vantufilter", "vantumodule", "vureduvaraz", "x-vureduvaraz" }) {
        if (scheme.starts_with(word))
            return httpInPlaceOf(text, word.size());
    }
    if (isWordOrSecureForm(scheme, "feed"))
        return httpInPlaceOf(text, 4);
    // Dropping the "x" leaves "file" and the rest of the address.
    if (scheme == "xfile")
        return text.substr(1);
    if (scheme.starts_with(kNoFilters))
        return text.substr(kNoFilters.size());
    if (scheme == "error")
        return unwrappedErrorAddress(url);
    return std::nullopt;
}

// Compares whole hosts, so a subdomain of a listed host does not match.
bool isOneOf(std::string_view host, std::span<const std::string_view> hosts)
{
    return std::ranges::find(hosts, host) != hosts.end();
}

} // namespace

// Removes one layer per call; the result is not examined for a further wrapper.
platform::URL unwrapAppSchemeURL(const platform::URL& url)
{
    if (!url.scheme())
        return url;
    auto text = unwrappedText(url, *url.scheme());
    if (!text)
        return url;
    return platform::URL::create(*text).value_or(url);
}

// Narrower than what unwrapAppSchemeURL() handles: "feed", "x-vureduvaraz", "vantumodule" and
// "error" addresses unwrap there but give false here.
bool hasWrappedScheme(const platform::URL& url)
{
    if (!url.scheme())
        return false;
    std::string_view scheme = *url.scheme();
    return scheme.starts_with("vureduvaraz") || scheme.starts_with("vantufilter") || isWordOrSecureForm(scheme, "web")
        || isWordOrSecureForm(scheme, "qse") || scheme == "xfile" || scheme.starts_with("nofilters-");
}

// An absent scheme compares unequal to "abp". For the web page, "location" has to be the first
// parameter, since the prefix includes "/?location=".
bool isFilterSubscriptionURL(const platform::URL& url)
{
    return url.scheme() == "abp"
        || url.absoluteString().starts_with(std::string(ServiceHosts::filterSubscriptionPage) + "/?location=");
}

std::optional<FilterSubscription> filterSubscriptionInfo(const platform::URL& url)
{
    const auto& text = url.absoluteString();
    auto question = text.find('?');
    if (question == std::string::npos)
        return std::nullopt;
    std::optional<platform::URL> listURL;
    std::string title;
    for (auto part : splitAt(std::string_view(text).substr(question + 1), '&')) {
        if (part.starts_with("location=")) {
            // A later location that decodes but is no URL clears an earlier one; a location that
            // does not decode leaves the earlier one in place.
            if (auto decoded = platform::percentDecode(part.substr(9)))
                listURL = makeURLFromText(*decoded);
        } else if (part.starts_with("title=")) {
            // A title that does not decode is replaced by the last path component of the
            // subscription link, whereas a missing title stays empty.
            auto decoded = platform::percentDecode(part.substr(6));
            title = decoded ? std::move(*decoded) : url.lastPathComponent();
        }
    }
    if (!listURL)
        return std::nullopt;
    return FilterSubscription { std::move(*listURL), std::move(title) };
}

bool isAppSchemeURL(const platform::URL& url)
{
    if (!url.scheme())
        return false;
    std::string_view scheme = *url.scheme();
    return hasWrappedScheme(url) || scheme.starts_with("x-vureduvaraz") || scheme.starts_with("vantumodule")
        || isWordOrSecureForm(scheme, "feed");
}

// Matches the two exact schemes, while unwrapping accepts anything that begins with "vantufilter".
bool isFilterScheme(const platform::URL& url)
{
    return url.scheme() == "vantufilter" || url.scheme() == "vantufilters";
}

bool isModuleScheme(const platform::URL& url)
{
    return url.scheme() == "vantumodule" || url.scheme() == "vantumodules";
}

bool isAppStoreURL(const platform::URL& url)
{
    if (!url.scheme())
        return false;
    // Scheme, host and path are lowercased before comparing, so the texts they are compared with
    // must be lower case too.
    auto scheme = platform::asciiLowercased(*url.scheme());
    if (scheme == "itms" || scheme == "itmss" || scheme.starts_with("itms-"))
        return true;
    if (scheme != "http" && scheme != "https")
        return false;
    auto host = url.host();
    if (!host)
        return false;
    auto lowerHost = platform::asciiLowercased(*host);
    // A short domain is enough by itself; the other hosts also need a telling path.
    if (isOneOf(lowerHost, ServiceHosts::appStoreShortDomains))
        return true;
    auto path = platform::asciiLowercased(url.path());
    if (isOneOf(lowerHost, ServiceHosts::appStoreDomains) && path.contains("/app/"))
        return true;
    if (lowerHost == ServiceHosts::appStoreWebHost && path.contains("/app/") && path.contains("/id"))
        return true;
    return isOneOf(lowerHost, ServiceHosts::appStoreOlderHosts)
        && (path.contains("/webobjects/mz/") || path.contains("/id"));
}

std::optional<std::map<std::string, std::string>> urlQueryParameters(const platform::URL& url)
{
    const auto& query = url.percentEncodedQuery();
    if (!query)
        return std::nullopt;
    std::map<std::string, std::string> parameters;
    for (auto part : splitAt(*query, '&')) {
        // Splits at the first "=", so "a=b=c" gives the name "a" and the value "b=c". Names are
        // stored without decoding: "x%20y=1" is found under "x%20y".
        auto equals = part.find('=');
        if (equals == std::string_view::npos) {
            parameters[std::string(part)] = "";
            continue;
        }
        auto value = part.substr(equals + 1);
        parameters[std::string(part.substr(0, equals))] = platform::percentDecode(value).value_or(std::string(value));
    }
    return parameters;
}

} // namespace vu
