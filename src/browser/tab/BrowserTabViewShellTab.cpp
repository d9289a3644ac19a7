// The tab as the app's outside links read it (Handoff, the watch, the widgets).
#include "browser/tab/BrowserTabView.h"

#include "models/tabs/shell/ShellPane.h"
#include "platform/web/SnapshotConfiguration.h"

#include <algorithm>

namespace vu {

namespace {

constexpr double kSquareSnapshotMaximumWidth = 380;

} // namespace

// Null when the tab has no pane, and also when its pane is of another type.
ShellPane* BrowserTabView::shellPane() const { return dynamic_cast<ShellPane*>(browserPane()); }

bool BrowserTabView::canGoBack() const { return m_webView && m_webView->canGoBack(); }

bool BrowserTabView::canGoForward() const { return m_webView && m_webView->canGoForward(); }

void BrowserTabView::evaluateClientScript(const std::string& script, ScriptCompletion completion)
{
    // The error itself is dropped here: a script that failed reaches the caller as nullopt, the
    // same for every cause.
    evaluateOnPage(script, [completion = std::move(completion)](platform::Expected<platform::Value> result) {
        completion(result ? std::optional<platform::Value>(std::move(*result)) : std::nullopt);
    });
}

void BrowserTabView::takeSquareSnapshot(SnapshotCompletion completion)
{
    if (!m_webView) {
        completion(nullptr);
        return;
    }
    double side = m_webView->bounds().size.width;
    platform::SnapshotConfiguration configuration;
    configuration.rect = platform::Rect { { 0, 0 }, { side, side } };
    // The captured square is as wide as the view, but the image is never wider than the cap and
    // never enlarged: a view 320 points wide gives a width of 320, one of 1024 gives 380.
    configuration.snapshotWidth = std::min(side, kSquareSnapshotMaximumWidth);
    m_webView->takeSnapshot(configuration,
        [completion = std::move(completion)](platform::Expected<std::shared_ptr<platform::Image>> image) {
            completion(image ? *image : nullptr);
        });
}

} // namespace vu
