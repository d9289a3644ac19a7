/*
 * Turns address text into URL values and URL values back into text for display or for per-site
 * rules. Typed text is first repaired, by re-encoding a script body or by giving a host outside
 * ASCII its "xn--" form, and then parsed; a "data:" text gets a second attempt with its body
 * encoded. For display the URL is unwrapped before anything else, and its host is decoded only if
 * the mode asks for it. No state is kept between calls.
 */
#include "foundation/url/AddressText.h"

#include "foundation/url/AppSchemes.h"
#include "foundation/url/IDNHost.h"

namespace vu {

namespace {

constexpr auto kPathAllowed = platform::URLCharacterSet::urlPathAllowed();

// The caller has checked the "javascript:" prefix, so the substr stays within the text. Decoding
// first keeps an existing escape from being encoded again: "a%20b" becomes "a b" and then "a%20b",
// not "a%2520b". A body that does not decode is encoded as it stands.
std::string repairedJavaScriptText(std::string_view text)
{
    constexpr std::string_view kJavaScript = "javascript:";
    auto body = text.substr(kJavaScript.size());
    auto decoded = platform::percentDecode(body).value_or(std::string(body));
    return std::string(kJavaScript) + platform::percentEncode(decoded, kPathAllowed);
}

// Views into the caller's text, so they must not outlive it. Joined in order they give the
// authority back: "me:p@q@host:80" splits into "me:p@q@", "host" and ":80".
struct Authority {
    std::string_view userInfo; // with its "@"
    std::string_view host;
    std::string_view port; // with its ":"
};

// The user information ends at the last "@" (a password may hold one, a host never does);
// the port follows the host, after the closing bracket of an IP literal.
Authority splitAuthority(std::string_view authority)
{
    Authority result;
    if (auto at = authority.rfind('@'); at != std::string_view::npos) {
        result.userInfo = authority.substr(0, at + 1);
        authority.remove_prefix(at + 1);
    }
    // In "[::1]:8080" the search starts at the bracket, which skips the colons inside the address.
    auto portStart = authority.starts_with('[') ? authority.find(':', authority.find(']')) : authority.find(':');
    result.host = authority.substr(0, portStart);
    if (portStart != std::string_view::npos)
        result.port = authority.substr(portStart);
    return result;
}

// The text with a host outside ASCII in its "xn--" form; the text as typed when the host
// needs no encoding.
std::string textWithEncodedHost(std::string_view text)
{
    auto separator = text.find("://");
    if (separator == std::string_view::npos)
        return std::string(text);
    auto scheme = text.substr(0, separator);
    auto rest = text.substr(separator + 3);
    auto authorityEnd = rest.find_first_of("/?#");
    auto authority = splitAuthority(rest.substr(0, authorityEnd));
    if (!needsHostEncoding(authority.host))
        return std::string(text);
    // substr throws for a start position of npos, so an address that ends with its authority needs
    // its own case.
    auto tail = authorityEnd == std::string_view::npos ? std::string_view() : rest.substr(authorityEnd);
    std::string rebuilt(scheme);
    rebuilt += "://";
    rebuilt += authority.userInfo;
    rebuilt += encodeIDNHost(authority.host);
    rebuilt += authority.port;
    if (!tail.starts_with('/'))
        rebuilt += '/';
    rebuilt += tail;
    return rebuilt;
}

std::optional<platform::URL> parsedDataURL(std::string_view text)
{
    auto comma = text.find(',');
    if (!text.starts_with("data:") || comma == std::string_view::npos)
        return std::nullopt;
    auto header = text.substr(0, comma + 1);
    auto body = text.substr(comma + 1);
    std::string_view fragment;
    // The fragment is split off before encoding so that its "#" survives as the marker:
    // "data:text/plain,a b#c" becomes "data:text/plain,a%20b#c".
    if (auto hash = body.find('#'); hash != std::string_view::npos) {
        fragment = body.substr(hash);
        body = body.substr(0, hash);
    }
    return platform::URL::create(
        std::string(header) + platform::percentEncode(body, kPathAllowed) + std::string(fragment));
}

// "data:" addresses carry their own "#" encoded; shown, it reads as the fragment marker.
void showDataFragmentMarker(std::string& text)
{
    if (text.contains('#'))
        return;
    // Only the last escape is looked at: "data:,x%23top" is shown as "data:,x#top".
    auto percent = text.rfind('%');
    if (percent != std::string::npos && std::string_view(text).substr(percent).starts_with("%23"))
        text.replace(percent, 3, "#");
}

// The URL must have a scheme, which the caller checks. User name and password drop out because the
// text is rebuilt from parts that leave them aside.
std::string textWithDisplayedHost(const platform::URL& url, const std::string& host, IDNDisplayMode mode)
{
    auto decoded = decodeIDNHost(host);
    // One look-alike anywhere keeps the whole host encoded, not just its label.
    const auto& shownHost
        = mode == IDNDisplayMode::decodedUnlessLookalike && containsLookalikeCharacter(decoded) ? host : decoded;
    std::string text = *url.scheme() + "://" + shownHost;
    if (url.port())
        text += ":" + std::to_string(*url.port());
    text += url.percentEncodedPath();
    if (url.percentEncodedQuery())
        text += "?" + *url.percentEncodedQuery();
    if (url.percentEncodedFragment())
        text += "#" + *url.percentEncodedFragment();
    return text;
}

} // namespace

std::optional<platform::URL> makeURLFromText(std::string_view typed)
{
    auto text = typed.starts_with("javascript:") ? repairedJavaScriptText(typed) : textWithEncodedHost(typed);
    if (auto url = platform::URL::create(text))
        return url;
    return parsedDataURL(text);
}

IDNDisplayMode idnDisplayModeFromSetting(int value)
{
    if (value <= 0)
        return IDNDisplayMode::asEncoded;
    return value == 1 ? IDNDisplayMode::decoded : IDNDisplayMode::decodedUnlessLookalike;
}

std::string urlDisplayString(const platform::URL& url, IDNDisplayMode mode)
{
    auto unwrapped = unwrapAppSchemeURL(url);
    auto text = unwrapped.absoluteString();
    if (url.scheme() == "data")
        showDataFragmentMarker(text);
    if (mode == IDNDisplayMode::asEncoded || !unwrapped.scheme())
        return text;
    // Without "xn--" in the host there is nothing to decode, so the text is returned without being
    // rebuilt.
    auto host = unwrapped.host();
    if (!host || !host->contains("xn--"))
        return text;
    return textWithDisplayedHost(unwrapped, *host, mode);
}

std::string urlPagePattern(const platform::URL& url)
{
    auto path = url.path();
    // "/news/" becomes "/news", while the root path "/" is kept by the size test.
    if (path.size() >= 2 && path.ends_with('/'))
        path.pop_back();
    return "*://" + url.host().value_or("") + path;
}

} // namespace vu
