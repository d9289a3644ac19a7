/*
 * Keeps a download's progress counts and tells observers when they change. setProgress stores the
 * counts and posts on the download's own notification center, which reaches the handlers
 * registered through observeProgress.
 */
#include "platform/web/Download.h"

namespace platform {

static constexpr const char* kProgressNotification = "progress.completedUnitCount";

Download::Download(URLRequest request, std::weak_ptr<WebView> webView)
    : m_originalRequest(std::move(request))
    , m_webView(std::move(webView))
{
}

Download::~Download() = default;

std::unique_ptr<ObserverToken> Download::observeProgress(std::function<void(Download&)> handler)
{
    return m_progressObservers.addObserver(kProgressNotification, [this, handler = std::move(handler)](const Notification&) { handler(*this); });
}

void Download::setProgress(std::int64_t completed, std::int64_t total)
{
    // Repeating the same pair posts nothing.
    if (completed == m_completedUnitCount && total == m_totalUnitCount)
        return;
    // Both counts are stored before the post, so a handler reading them sees the new pair.
    m_completedUnitCount = completed;
    m_totalUnitCount = total;
    m_progressObservers.post(kProgressNotification);
}

} // namespace platform
