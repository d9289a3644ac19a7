/*
 * Builds a table with a section per feed whose address parses, and opens the chosen feed either in
 * this browser or in an external reader. Both ways dismiss the screen first and act in the
 * dismissal's callback: openHere passes the unchanged address to the handler given at
 * construction, while openInReader swaps the scheme and asks the application to open the result.
 */
#include "screens/bookmarks/RSSFeedsViewController.h"

#include "foundation/url/WebURL.h"
#include "models/bookmarks/BookmarkItems.h"
#include "foundation/locale/LocalizedString.h"
#include "platform/foundation/URL.h"
#include "platform/ui/Application.h"
#include "ui/tables/BookmarkCell.h"
#include "users/Settings.h"
#include "users/User.h"

#include <array>

namespace vu {

namespace {

    struct FeedReader {
        std::string_view scheme;
        std::string_view name;
    };
    constexpr std::array kFeedReaders { FeedReader { "legi", "Legi" }, FeedReader { "feed", "Feed Reader" } };

    std::shared_ptr<RSSFeedsViewController> feedsScreenOf(const std::weak_ptr<platform::Responder>& weak)
    {
        return std::dynamic_pointer_cast<RSSFeedsViewController>(weak.lock());
    }

    bool isInstalled(const FeedReader& reader)
    {
        auto& application = platform::Application::shared();
        return application.canOpenURL(std::string(reader.scheme) + "://") || application.canOpenURL(std::string(reader.scheme) + "s://");
    }

} // namespace

RSSFeedsViewController::RSSFeedsViewController(User& user, std::vector<platform::Dictionary> feeds, OpenURLHandler open)
    : TableViewController(platform::TableViewStyle::InsetGrouped)
    , m_openURLHandler(std::move(open))
    , m_feeds(std::move(feeds))
{
    setTitle(localizedString("RSSFeeds"));
    setStandardNavigationBarAppearance(true);
    setUser(&user);
}

void RSSFeedsViewController::configure() { setOptimalPreferredWidth(kPreferredWidth); }

void RSSFeedsViewController::buildSections()
{
    auto weak = std::weak_ptr<platform::Responder>(weak_from_this());
    int hostDisplay = user() ? user()->settings().displayIDN2() : 2;
    for (const auto& feed : m_feeds) {
        // A feed without a usable address gets no section at all, not even a header.
        auto address = platform::URL::create(nodeText(feed, "url"));
        if (!address)
            continue;
        // An empty title is replaced by host and path joined: host "h" and path "/feed" give
        // "h/feed".
        auto header = std::string(nodeText(feed, "title"));
        if (header.empty())
            header = address->host().value_or("") + address->path();
        auto section = addSection(header);
        BookmarkCell::Options options { .hostDisplayMode = hostDisplay };
        addCell(BookmarkCell::make(localizedFormat("OpenIn#", kBrowserName), address, std::nullopt, options, {},
                    [weak](const WebURL& url) {
                        if (auto screen = feedsScreenOf(weak))
                            screen->openHere(url);
                    }),
            section);
        // Probed at each build: a reader may have been installed since.
        for (const auto& reader : kFeedReaders) {
            if (!isInstalled(reader))
                continue;
            // The scheme may be captured as a string_view because it points at a literal in
            // kFeedReaders, which lives as long as the program. The address is local to this loop
            // pass, so it is copied.
            addCell(BookmarkCell::make(localizedFormat("OpenIn#", reader.name), address, std::nullopt, options, {},
                        [weak, scheme = reader.scheme, feedAddress = *address](const WebURL&) {
                            if (auto screen = feedsScreenOf(weak))
                                screen->openInReader(scheme, feedAddress);
                        }),
                section);
        }
    }
}

void RSSFeedsViewController::openHere(const WebURL& address)
{
    auto weak = std::weak_ptr<platform::Responder>(weak_from_this());
    dismiss(true, [weak, address] {
        auto screen = feedsScreenOf(weak);
        if (screen && screen->m_openURLHandler)
            screen->m_openURLHandler(address);
    });
}

// "http://host/feed" becomes "feed://host/feed", "https://…" "feeds://…": the reader's scheme in
// place of "http".
void RSSFeedsViewController::openInReader(std::string_view scheme, const platform::URL& feed)
{
    const auto& text = feed.absoluteString();
    // substr(4) throws on a text shorter than four characters.
    if (text.size() < 4)
        return;
    auto rewritten = std::string(scheme) + text.substr(4);
    // Only the finished string is captured, so opening the reader does not depend on this screen
    // still existing.
    dismiss(true, [rewritten] {
        if (platform::URL::create(rewritten))
            platform::Application::shared().openURL(rewritten);
    });
}

} // namespace vu
