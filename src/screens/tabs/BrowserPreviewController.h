#pragma once

#include "platform/foundation/URL.h"
#include "ui/controls/KeyCommandViewController.h"

#include <memory>

namespace vu {

class PreviewTab;
class User;

// The live preview of a link above its context menu: a temporary tab, made when the view loads,
// shows the link's page and is torn down when the preview goes. It is never part of a pane's
// tabs, the tab session or the closed-tab history; a private link gets a private tab.
class BrowserPreviewController : public KeyCommandViewController {
public:
    // The user is borrowed: a user outlives the screens that show its pages.
    BrowserPreviewController(platform::URL, bool isPrivate, User*);

    const platform::URL& url() const { return m_url; }
    bool isPrivate() const { return m_isPrivate; }
    // The preview's tab, from viewDidLoad until the preview has disappeared.
    const std::shared_ptr<PreviewTab>& browser() const { return m_browser; }
    User* user() const { return m_user; }

    void viewDidLoad() override;
    void viewDidDisappear(bool animated) override;

private:
    platform::URL m_url;
    bool m_isPrivate { false };
    std::shared_ptr<PreviewTab> m_browser;
    User* m_user { nullptr };
};

// Presents `controller` (animated) over the last screen of the chain presented from `base`;
// nothing without a base.
void presentOnTopmost(std::shared_ptr<platform::ViewController> controller, platform::ViewController* base);

} // namespace vu
