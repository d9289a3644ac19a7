// The pages the tab shows in place of a page it does not load (blocked, feeds), the icon a page
// names, and the session of the tab's own requests.

#include "browser/tab/BrowserTabView.h"

#include "addressbar/url/AddressText.h"
#include "browser/tab/TabProxy.h"
#include "foundation/locale/LocaleManager.h"
#include "foundation/text/HTMLEntities.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileSystem.h"
#include "platform/net/URLSession.h"
#include "users/Settings.h"
#include "users/User.h"

namespace vu {

namespace {

    // A missing path and a file that cannot be read both come back as nullopt, so callers handle
    // one case.
    std::optional<std::string> readText(const std::optional<std::filesystem::path>& path)
    {
        if (!path)
            return std::nullopt;
        auto data = platform::readFile(*path);
        if (!data)
            return std::nullopt;
        return std::string(data->begin(), data->end());
    }

    // Each "%@" in turn takes the next value, escaped for the page; a value never brings a
    // placeholder of its own.
    std::string fillPlaceholders(std::string_view format, const std::vector<std::string>& values)
    {
        std::string result;
        std::size_t next = 0;
        for (std::size_t position = 0; position < format.size();) {
            auto found = format.find("%@", position);
            result.append(format.substr(position, found - position));
            // With no further placeholder, the append above has already taken the whole tail,
            // since substr cuts an overlong count at the end of the text.
            if (found == std::string_view::npos)
                break;
            result += htmlEscaped(next < values.size() ? values[next] : std::string());
            // The index stops at the last value, which then fills all remaining placeholders: with
            // the values a and b, three placeholders become a, b, b. An empty list fills each with
            // nothing.
            if (next + 1 < values.size())
                ++next;
            position = found + 2;
        }
        return result;
    }

} // namespace

void BrowserTabView::showBlockedPage(const std::optional<platform::URL>& address)
{
    auto* owner = user();
    std::optional<std::string> page;
    // Without a user, or with the setting off, the restricted page is shown instead; it is loaded
    // as read, with no placeholder filled.
    if (owner && owner->settings().boolForKey("filtersEnabled", false)) {
        auto path = LocaleManager::shared().localizedDocument("Filtered", "html", std::nullopt, nullptr, false);
        // The prefix joins the address's own scheme, so https becomes nofilters-https. When the
        // person follows such a link in the main frame, handleSpecialAddress() unwraps it and
        // turns the filters off for the load.
        if (auto text = readText(path))
            page = fillPlaceholders(*text, { "nofilters-" + (address ? address->absoluteString() : std::string()) });
    } else
        page = readText(LocaleManager::shared().localizedDocument("FilteredRestricted", "html", std::nullopt, nullptr, false));
    if (address)
        m_pageLoadOptions.loadsInternal = address->absoluteString();
    m_isLoadingHTML = true;
    m_ownPageURL = address;
    // If the document could not be read, the bare word is loaded, so something still takes the
    // blocked page's place.
    m_webView->loadHTMLString(page.value_or("Filtered"), address);
}

void BrowserTabView::showFeedPage(const platform::URL& address, const std::optional<platform::NavigationError>& error)
{
    auto path = platform::Bundle::main().pathForResource("RSSReader", "html");
    auto format = readText(path);
    // Leaves before any member is touched, so the tab's state still describes the page it has.
    if (!format)
        return;
    auto text = address.absoluteString();
    std::string description = error ? error->error.message : std::string();
    std::string code = error ? std::to_string(error->error.code) : "-1";
    m_isLoadingHTML = true;
    m_ownPageURL = address;
    // The values go in by position, so their order must match the placeholders in the RSSReader
    // document: the address fills the first, second and fifth.
    m_webView->loadHTMLString(fillPlaceholders(*format, { text, text, description, code, text }), address);
}

void BrowserTabView::updateFavIcon(const std::string& address)
{
    if (auto icon = makeURLFromText(address))
        setFavIconUrl(*icon);
}

platform::URLSession& BrowserTabView::requestSession()
{
    auto* owner = user();
    auto proxies = owner ? proxyConfigurations(owner->settings()) : std::vector<platform::ProxyConfiguration> {};
    if (!m_isPrivate && proxies.empty())
        return *platform::URLSession::shared();
    // The session is kept between calls and replaced once the user's proxies differ from those it
    // was made with. Callers should ask again for each use rather than keep the reference.
    if (!m_requestSession || m_requestSession->configuration().proxyConfigurations() != proxies) {
        auto configuration = m_isPrivate ? platform::URLSessionConfiguration::ephemeral()
                                         : platform::URLSessionConfiguration::defaultConfiguration();
        configuration.setProxyConfigurations(std::move(proxies));
        m_requestSession = platform::URLSession::create(std::move(configuration));
    }
    return *m_requestSession;
}

} // namespace vu
