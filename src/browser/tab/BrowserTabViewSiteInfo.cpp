// What the page information sheet learns about the site of the page.

#include "browser/tab/BrowserTabView.h"

#include "browser/tab/SiteInfoLookup.h"

namespace vu {

void BrowserTabView::collectPageInfo(std::function<void(platform::Dictionary)> completion)
{
    auto address = url();
    if (!address)
        return;
    SiteInfoLookup::fetch(*address, m_pageHTTPHeaders, urlSession(),
        [completion = std::move(completion)](std::optional<platform::Dictionary> facts) {
            completion(facts.value_or(platform::Dictionary {}));
        });
}

} // namespace vu
