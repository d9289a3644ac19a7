// What the web view reports: address, title, progress, trust, navigation state, background
// colour and fullscreen, passed on to the tab's own state, its button and the window.

#include "browser/tab/BrowserTabView.h"

#include "browser/tab/BrowserTabController.h"
#include "platform/runloop/RunLoop.h"

namespace vu {

namespace {

    // How long the loading flags of a redirected load stay set after its last load ended.
    constexpr double kLoadingFlagsResetDelay = 2.0;

} // namespace

// Routes a changed property to its handler or helper. The handlers are optional and tested before
// use. The web view is tested once, up here, and the helpers called below use m_webView without a
// test of their own.
void BrowserTabView::observeValue(platform::WebViewProperty property)
{
    if (!m_webView)
        return;
    using Property = platform::WebViewProperty;
    switch (property) {
    case Property::UnderPageBackgroundColor:
        if (m_handlers.backgroundChanged)
            m_handlers.backgroundChanged(m_webView->underPageBackgroundColor());
        return;
    case Property::Loading:
        updateTabButton();
        if (m_handlers.progressUpdated)
            m_handlers.progressUpdated(m_webView->isLoading(), m_webView->estimatedProgress());
        restartLoadingFlagsTimer(m_webView->isLoading());
        return;
    case Property::EstimatedProgress:
        if (m_handlers.progressUpdated)
            m_handlers.progressUpdated(m_webView->isLoading(), m_webView->estimatedProgress());
        return;
    case Property::URL:
        urlDidChange();
        return;
    case Property::Title:
        titleDidChange();
        return;
    case Property::ServerTrust:
        if (m_handlers.serverTrustUpdated)
            m_handlers.serverTrustUpdated(m_webView->serverTrust());
        return;
    case Property::CanGoBack:
    // A change of either direction reports both values, so the receiver gets a complete state.
    case Property::CanGoForward:
        if (m_handlers.navigationUpdated)
            m_handlers.navigationUpdated(m_webView->canGoBack(), m_webView->canGoForward());
        return;
    case Property::FullscreenState:
        fullscreenStateDidChange();
        return;
    case Property::HasOnlySecureContent:
        return;
    }
}

// The address is compared with m_crashURL before it overwrites it, since a differing one is what
// switches the automatic fullscreen off. The handler is told even when the address is the same.
// With no address the last known one stays.
void BrowserTabView::urlDidChange()
{
    const auto& address = m_webView->url();
    if (!address)
        return;
    if (!m_crashURL || *m_crashURL != *address) {
        // A new page ends the bars' automatic hiding of the old one.
        if (auto controller = browserController();
            controller && controller->autoFullScreenScrollMode() != AutoFullscreenState::off) {
            controller->setAutoFullScreenScrollMode(AutoFullscreenState::off);
            controller->buildLayout();
        }
    }
    m_crashURL = *address;
    if (m_handlers.urlUpdated)
        m_handlers.urlUpdated(m_crashURL.get());
}

// A missing title or address leaves the last m_crashTitle in place.
void BrowserTabView::titleDidChange()
{
    const auto& pageTitle = m_webView->title();
    if (!pageTitle || !m_webView->url())
        return;
    m_crashTitle = *pageTitle;
    updateTabButton();
}

// The web view is fitted to the tab's bounds once fullscreen has ended, not while it is still
// closing.
void BrowserTabView::fullscreenStateDidChange()
{
    switch (m_webView->fullscreenState()) {
    case platform::FullscreenState::EnteringFullscreen:
    case platform::FullscreenState::InFullscreen:
        m_mustStayInViewHierarchy = true;
        return;
    case platform::FullscreenState::NotInFullscreen:
        m_webView->setFrame(bounds());
        return;
    case platform::FullscreenState::ExitingFullscreen:
        return;
    }
}

// Acts for redirected loads alone. A start replaces the waiting timer with a fresh one, so starts
// at 0 and 1 seconds let it run out at 3. An end finds that timer and leaves it, or schedules one
// if none is waiting.
void BrowserTabView::restartLoadingFlagsTimer(bool isLoading)
{
    if (!m_wasRedirected)
        return;
    if (isLoading)
        m_resetLoadingFlagsTimer.reset();
    if (m_resetLoadingFlagsTimer)
        return;
    std::weak_ptr<BrowserTabView> weak = weakTab();
    m_resetLoadingFlagsTimer
        = platform::RunLoop::main().scheduleTimer(platform::RunLoop::Duration(kLoadingFlagsResetDelay), [weak] {
              if (auto tab = weak.lock()) {
                  // Emptied first, so that the next loading change finds no waiting timer and can
                  // schedule a new one.
                  tab->m_resetLoadingFlagsTimer.reset();
                  tab->clearLoadingFlags();
              }
          });
}

} // namespace vu
