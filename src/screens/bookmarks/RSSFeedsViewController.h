#pragma once

#include "platform/foundation/Value.h"
#include "ui/tables/TableViewController.h"

#include <functional>
#include <vector>

namespace vu {

class CommandTab;
class WebURL;

// The news feeds the current page announced, a section each, with a row to open the feed here
// and one per feed reader installed on the desktop ("legi", "feed").
class RSSFeedsViewController final : public TableViewController {
public:
    using OpenURLHandler = std::function<void(const WebURL&)>;

    static constexpr double kPreferredWidth = 380;
    // The name this browser goes by in "Open in …".
    static constexpr std::string_view kBrowserName = "Viduv Vidazi";

    // Records {"url", "title"} as the tab collected them.
    RSSFeedsViewController(User&, std::vector<platform::Dictionary> feeds, OpenURLHandler);

    const std::vector<platform::Dictionary>& feeds() const { return m_feeds; }

protected:
    void configure() override;
    void buildSections() override;

private:
    void openHere(const WebURL&);
    void openInReader(std::string_view scheme, const platform::URL& feed);

    OpenURLHandler m_openURLHandler;
    std::vector<platform::Dictionary> m_feeds;
};

} // namespace vu
