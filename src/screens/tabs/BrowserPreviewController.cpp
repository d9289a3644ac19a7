/*
 * Fills a preview screen with one temporary tab, and separately presents screens on top of a
 * chain.
 */
#include "screens/tabs/BrowserPreviewController.h"

#include "platform/ui/View.h"
#include "screens/tabs/PreviewTab.h"
#include "ui/controls/ViewConstraints.h"

namespace vu {

BrowserPreviewController::BrowserPreviewController(platform::URL url, bool isPrivate, User* user)
    : m_url(std::move(url))
    , m_isPrivate(isPrivate)
    , m_user(user)
{
}

void BrowserPreviewController::viewDidLoad()
{
    KeyCommandViewController::viewDidLoad();
    auto* factory = PreviewTabFactory::current();
    // Without a factory or a tab the view stays empty, and viewDidDisappear finds nothing to tear
    // down.
    if (!factory)
        return;
    m_browser = factory->makePreviewTab(m_user, m_isPrivate);
    if (!m_browser)
        return;
    auto page = m_browser->view();
    page->setTranslatesAutoresizingMaskIntoConstraints(false);
    view().addSubview(page);
    pinVertically(*page, view(), false, 0);
    pinHorizontally(*page, view(), false, 0);
    m_browser->loadURL(m_url);
}

void BrowserPreviewController::viewDidDisappear(bool animated)
{
    KeyCommandViewController::viewDidDisappear(animated);
    // The member is cleared before the teardown, so a second disappearance cannot tear the tab
    // down again.
    if (auto tab = std::exchange(m_browser, nullptr))
        tab->tearDown();
}

void presentOnTopmost(std::shared_ptr<platform::ViewController> controller, platform::ViewController* base)
{
    if (!base)
        return;
    auto* top = base;
    // If base presents A and A presents B, the controller is presented from B.
    while (auto* presented = top->presentedViewController())
        top = presented;
    top->present(std::move(controller), true);
}

} // namespace vu
