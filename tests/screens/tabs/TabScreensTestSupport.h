#pragma once

#include "ui/shell/BrowserPane.h"
#include "support/ui/QuietBrowserPane.h"
#include "platform/ui/DropSession.h"
#include "platform/ui/ViewController.h"
#include "models/tabs/store/TabsTestSupport.h"
#include "screens/tabs/StripTab.h"
#include "screens/tabs/TabButton.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vu::test {

// An open tab as the strip sees it, with the values a test gives it. Its full refresh copies
// them into its button the way the browser tab does, so that a test sees what a real strip would.
class FakeStripTab final : public StripTab, public std::enable_shared_from_this<FakeStripTab> {
public:
    explicit FakeStripTab(std::string title = {}, User* owner = nullptr)
        : pageTitle(std::move(title))
        , user(owner)
    {
    }

    std::shared_ptr<TabButton> updateTabButton() override;
    bool canHandleDrop(const platform::DropSession& session) override
    {
        auto* local = session.localDragSession();
        contextsAsked.push_back(local ? local->localContext() : std::nullopt);
        return acceptsDrops;
    }
    platform::DropProposal dropSessionDidUpdate(const platform::DropSession&) override
    {
        return { platform::DropOperation::Copy };
    }
    void performDrop(const platform::DropSession&) override { ++drops; }

    std::string pageTitle;
    User* user { nullptr };
    bool active { false };
    bool pinned { false };
    bool isPrivateTab { false };
    bool loading { false };
    bool acceptsDrops { true };
    std::shared_ptr<TabButton> button;
    std::vector<std::optional<std::string>> contextsAsked;
    int drops { 0 };
    int refreshes { 0 };
};

// A browser pane of a window: its user, ids and tabs. Its view hosts what a test puts there, so
// that those views find the pane and its user through the responder chain.
class TabScreensPane final : public platform::ViewController, public QuietBrowserPane<> {
public:
    explicit TabScreensPane(User* owner = nullptr)
        : owner(owner)
    {
    }

    User* user() const override { return owner; }
    std::vector<BrowserTabView*> tabs() const override
    {
        return std::vector<BrowserTabView*>(openTabs.size(), nullptr);
    }
    int activeTabIndex() const override { return -1; }
    void performAction(ToolbarItemType type) override { performed.push_back(type); }
    bool isFullscreenMode() const override { return false; }
    CommandTab* activeCommandTab() const override { return nullptr; }
    std::optional<std::string> sessionId() const override { return windowSessionId; }
    std::string browserId() const override { return paneId; }
    std::vector<SessionTab*> sessionTabs() const override
    {
        std::vector<SessionTab*> result;
        for (auto& tab : openTabs)
            result.push_back(tab.get());
        return result;
    }

    User* owner { nullptr };
    std::optional<std::string> windowSessionId { "w1" };
    std::string paneId { "1" };
    std::vector<std::shared_ptr<FakeTab>> openTabs;
    std::vector<ToolbarItemType> performed;
};

} // namespace vu::test
