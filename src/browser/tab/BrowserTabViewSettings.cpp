// The user's settings applied to the configuration and the web view, and the page tools that
// act on the shown page: text size, source view, reader, modules, dark mode, data detectors and
// find in page.

#include "browser/tab/BrowserTabView.h"

#include "foundation/rules/TextSizeManager.h"
#include "foundation/text/WildcardMatch.h"
#include "platform/web/WebView.h"
#include "users/User.h"

#include <algorithm>

namespace vu {

namespace {

// The page's natural size, in per cent; the web view's scale is the size / 100.
constexpr int kNaturalTextSize = 100;

} // namespace

int BrowserTabView::textSize() const
{
    auto address = url();
    auto* owner = user();
    if (!address || !owner)
        return kNaturalTextSize;
    return static_cast<int>(owner->textSizes().textSize(*address));
}

void BrowserTabView::setTextSize(int percent)
{
    auto address = url();
    if (!address)
        return;
    if (auto* owner = user())
        owner->textSizes().setTextSize(percent, *address);
    if (m_webView)
        m_webView->setPageZoom(percent / 100.0);
}

void BrowserTabView::applyTextSize(int percent, bool useStored)
{
    if (useStored)
        percent = textSize();
    if (m_webView)
        m_webView->setPageZoom(percent / 100.0);
}

void BrowserTabView::evaluateScriptIfHostMatches(std::string script, const std::optional<std::vector<std::string>>& patterns)
{
    auto address = url();
    auto host = address ? address->host() : std::nullopt;
    if (patterns && host && !host->empty()) {
        bool matches = std::ranges::any_of(*patterns, [&](const std::string& pattern) { return wildcardMatch(*host, pattern); });
        if (!matches)
            return;
    }
    evaluateJavaScript(std::move(script), std::nullopt, platform::ContentWorld::defaultClient());
}

void BrowserTabView::applyConfigurationSettings(platform::WebViewConfiguration&, const std::optional<platform::URL>&)
{
}

void BrowserTabView::applyWebViewSettings(platform::WebView&, const std::optional<platform::URL>&)
{
}

void BrowserTabView::applyDragSupport()
{
}

void BrowserTabView::memoryNotification(const platform::Notification&)
{
}

} // namespace vu
