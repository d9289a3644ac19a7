#pragma once

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Value.h"
#include "platform/net/URLRequest.h"
#include "platform/web/DownloadDelegate.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace platform {

class WebView;

// A download a web view runs: started by a navigation decision or explicitly, it asks its
// delegate for a destination, reports progress and ends by finishing or failing. The
// delegate is held weakly; set it when the download is handed over, before control returns
// to the run loop. A backend subclass does the loading.
class Download : public std::enable_shared_from_this<Download> {
public:
    virtual ~Download();
    Download(const Download&) = delete;
    Download& operator=(const Download&) = delete;

    const URLRequest& originalRequest() const { return m_originalRequest; }
    // The web view that started it; nothing once that is gone.
    std::shared_ptr<WebView> webView() const { return m_webView.lock(); }

    std::shared_ptr<DownloadDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<DownloadDelegate> delegate) { m_delegate = std::move(delegate); }

    // Bytes written, and bytes expected (-1 while unknown).
    std::int64_t completedUnitCount() const { return m_completedUnitCount; }
    std::int64_t totalUnitCount() const { return m_totalUnitCount; }
    // Called after each change of the two counts, until the token goes.
    [[nodiscard]] std::unique_ptr<ObserverToken> observeProgress(std::function<void(Download&)>);

    // Stops the download; the function gets the data to resume it with, or nothing when it
    // cannot be resumed. The delegate hears nothing more of it.
    virtual void cancel(std::function<void(std::optional<Data>)> completion) = 0;

protected:
    Download(URLRequest, std::weak_ptr<WebView>);
    void setProgress(std::int64_t completed, std::int64_t total);

private:
    URLRequest m_originalRequest;
    std::weak_ptr<WebView> m_webView;
    std::weak_ptr<DownloadDelegate> m_delegate;
    std::int64_t m_completedUnitCount { 0 };
    std::int64_t m_totalUnitCount { -1 };
    NotificationCenter m_progressObservers;
};

} // namespace platform
