/*
 * Carries what an engine reports into the web view's private state and on to its observers. Each
 * setter stores the value first and notifies second, so a handler that reads the view sees the new
 * value. Except for the address, a value equal to the stored one is dropped without a
 * notification.
 */
#include "platform/web/WebViewBackend.h"

#include "platform/security/Trust.h"

namespace platform {

void WebViewBackend::setURL(std::optional<URL> url)
{
    m_webView.m_url = std::move(url);
    m_webView.notify(WebViewProperty::URL);
}

void WebViewBackend::setTitle(std::optional<std::string> title)
{
    // An absent title and an empty one are different values here, so going from one to the other
    // is reported.
    if (m_webView.m_title == title)
        return;
    m_webView.m_title = std::move(title);
    m_webView.notify(WebViewProperty::Title);
}

void WebViewBackend::setLoading(bool loading)
{
    if (m_webView.m_isLoading == loading)
        return;
    m_webView.m_isLoading = loading;
    m_webView.notify(WebViewProperty::Loading);
}

void WebViewBackend::setEstimatedProgress(double progress)
{
    if (m_webView.m_estimatedProgress == progress)
        return;
    m_webView.m_estimatedProgress = progress;
    m_webView.notify(WebViewProperty::EstimatedProgress);
}

void WebViewBackend::setServerTrust(std::shared_ptr<Trust> trust)
{
    // Compares pointers, not contents: a new trust object is a change even if it describes the
    // same connection.
    if (m_webView.m_serverTrust == trust)
        return;
    m_webView.m_serverTrust = std::move(trust);
    m_webView.notify(WebViewProperty::ServerTrust);
}

void WebViewBackend::setHasOnlySecureContent(bool secure)
{
    if (m_webView.m_hasOnlySecureContent == secure)
        return;
    m_webView.m_hasOnlySecureContent = secure;
    m_webView.notify(WebViewProperty::HasOnlySecureContent);
}

void WebViewBackend::setFullscreenState(FullscreenState state)
{
    if (m_webView.m_fullscreenState == state)
        return;
    m_webView.m_fullscreenState = state;
    m_webView.notify(WebViewProperty::FullscreenState);
}

void WebViewBackend::backForwardListDidChange()
{
    // Both answers are taken before either notification, so a handler that alters the list cannot
    // mix two states. Loading B after a lone A turns canGoBack to true and reports just that, as
    // canGoForward stays false.
    bool canGoBack = m_webView.m_backForwardList.backItem() != nullptr;
    bool canGoForward = m_webView.m_backForwardList.forwardItem() != nullptr;
    if (canGoBack != m_webView.m_canGoBack) {
        m_webView.m_canGoBack = canGoBack;
        m_webView.notify(WebViewProperty::CanGoBack);
    }
    if (canGoForward != m_webView.m_canGoForward) {
        m_webView.m_canGoForward = canGoForward;
        m_webView.notify(WebViewProperty::CanGoForward);
    }
}

} // namespace platform
