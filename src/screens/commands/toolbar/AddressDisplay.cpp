/*
 * Turns a page address into coloured text for the address field. addressFieldText picks the form
 * from the user's settings, shownHost or urlDisplayString settles how an international host is
 * written, and attributedAddress or attributedHostAndPath adds the colour runs. Positions and
 * lengths are byte offsets into the UTF-8 text, so a run must be computed on the very string it
 * colours.
 */
#include "screens/commands/toolbar/AddressDisplay.h"

#include "foundation/url/AddressText.h"
#include "users/ContainerFilePaths.h"
#include "foundation/url/IDNHost.h"
#include "platform/foundation/URL.h"
#include "users/Settings.h"
#include "users/User.h"

namespace vu {

namespace {

using platform::Color;

constexpr auto npos = std::string_view::npos;

// The path is cyan on dark backgrounds, where the system blue is hard to read.
Color pathColor(bool isDark)
{
    return isDark ? Color::systemCyan() : Color::systemBlue();
}

bool beginsWith(std::string_view text, std::string_view prefix)
{
    return text.substr(0, prefix.size()) == prefix;
}

// The text without its first `count` bytes, the runs moved along and cut to what remains.
platform::AttributedText droppingPrefix(const platform::AttributedText& text, std::size_t count)
{
    count = std::min(count, text.string.size());
    platform::AttributedText result { text.string.substr(count), {} };
    for (auto& run : text.runs) {
        std::size_t end = run.location + run.length;
        if (end <= count)
            continue;
        std::size_t start = std::max(run.location, count);
        result.setColor(start - count, end - start, run.color);
    }
    return result;
}

std::string shownHost(const platform::URL& url, IDNDisplayMode mode)
{
    auto host = url.host().value_or("");
    // The mark "xn--" can start any label of a host, not just the first, so the whole host is
    // searched.
    if (mode == IDNDisplayMode::asEncoded || host.find("xn--") == std::string::npos)
        return host;
    auto decoded = decodeIDNHost(host);
    if (mode == IDNDisplayMode::decodedUnlessLookalike && containsLookalikeCharacter(decoded))
        return host;
    return decoded;
}

} // namespace

platform::AttributedText attributedAddress(std::string_view s, bool isDark)
{
    platform::AttributedText result { std::string(s), {} };
    auto separator = s.find("://");
    if (separator == npos)
        return result;
    std::size_t n = s.size();
    std::size_t p = separator + 3;
    result.setColor(0, p, Color::systemGray());

    std::size_t q = p;
    if (p < n) {
        auto h = s.find('/', p);
        if (h == npos)
            h = n;
        // The user part has to be skipped before the port is looked for, since "name:password@"
        // has a colon of its own.
        if (auto at = s.substr(p, h - p).find('@'); at != npos) {
            result.setColor(p, at, Color::systemRed());
            p += at + 1;
        }
        if (p < h) {
            if (auto colon = s.substr(p, h - p).find(':'); colon != npos) {
                result.setColor(p, colon, Color::label());
                result.setColor(p + colon, h - p - colon, Color::systemGray());
            } else {
                result.setColor(p, h - p, Color::label());
            }
        }
        q = std::max(h, p);
    }
    if (q >= n)
        return result;
    // The path is first coloured to the end of the text; fragment and query are then laid over it,
    // so this order matters.
    if (auto r = s.find('/', q); r != npos)
        result.setColor(r, n - r, pathColor(isDark));
    auto f = s.find('#', q);
    if (f != npos)
        result.setColor(f, n - f, Color::systemGreen());
    else
        f = n;
    // The search stops at the fragment, so a "?" after "#" stays part of the fragment.
    if (auto u = s.substr(q, f - q).find('?'); u != npos)
        result.setColor(q + u, f - q - u, Color::systemPurple());
    return result;
}

platform::AttributedText attributedHostAndPath(std::string_view host, std::string_view path, bool isDark)
{
    platform::AttributedText result { std::string(host) + std::string(path), {} };
    result.setColor(0, host.size(), Color::label());
    result.setColor(host.size(), path.size(), pathColor(isDark));
    return result;
}

platform::AttributedText addressFieldText(const platform::URL& url, User* user, bool isDark)
{
    auto mode = user ? idnDisplayModeFromSetting(user->settings().displayIDN2()) : IDNDisplayMode::decodedUnlessLookalike;
    int fullURL = user ? user->settings().displayFullURL() : 3;
    auto scheme = url.scheme().value_or("");
    bool isWeb = beginsWith(scheme, "http");

    // Colouring comes before cutting because attributedAddress needs "://" to find the parts. For
    // "https" the cut is 5 + 3 = 8 bytes.
    if (isWeb && fullURL == 1)
        return droppingPrefix(attributedAddress(urlDisplayString(url, mode), isDark), scheme.size() + 3);
    if (isWeb && fullURL >= 2) {
        auto host = shownHost(url, mode);
        // The path comes without the query, so mode 2 shows neither query nor fragment.
        auto path = fullURL == 2 ? url.path() : std::string();
        if (path.empty())
            return { host, {} };
        return attributedHostAndPath(host, path, isDark);
    }
    if (url.isFileURL() || beginsWith(scheme, "imagebrowser"))
        return attributedAddress(fileURLForCurrentContainer(url, user).absoluteString(), isDark);
    return attributedAddress(urlDisplayString(url, mode), isDark);
}

} // namespace vu
