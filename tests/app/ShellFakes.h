/*
 * Provides fake tabs, panes and a key window whose answers a test sets as fields and whose
 * received calls it reads back as text. Requests to a pane end in record(), which adds an entry to
 * the pane's own list and, for a pane made from a window configuration, to the log shared by the
 * panes of a test. A pane owns its tabs and hands out the same objects as session tabs and as
 * shell tabs, so those pointers last only as long as the pane keeps them. The key window ties the
 * parts together: the pane becomes a child of the root, and the root is given to the window before
 * it is shown.
 */
#pragma once

#include "support/ui/QuietWindowRoot.h"
#include "support/ui/QuietBrowserPane.h"

#include "foundation/url/WebURL.h"
#include "models/tabs/shell/ShellPane.h"
#include "models/tabs/shell/ShellTab.h"
#include "browser/window/WindowPane.h"
#include "platform/graphics/Bitmap.h"
#include "platform/ui/Image.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "users/User.h"

#include <fmt/format.h>

#include <memory>
#include <string>
#include <vector>

namespace vu::test {

// A tab of the outside links' tests: every answer is a field the test sets.
class ShellFakeTab final : public ShellTab, public SessionTab {
public:
    using SnapshotCompletion = SessionTab::SnapshotCompletion;

    // The tab inherits from both interfaces, so one object is its own session tab and a change to
    // a field shows through either.
    SessionTab& sessionTab() override { return *this; }
    std::string id() const override { return tabId; }
    bool isPurged() const override { return false; }
    platform::Size frameSize() const override { return { 400, 300 }; }
    // The completion runs before this returns, whatever the rectangle, and receives a null image
    // unless the test has set one.
    void takeSnapshot(platform::Rect, SnapshotCompletion completion) override { completion(snapshot); }
    ShellPane* shellPane() const override { return pane; }
    std::optional<platform::URL> url() const override { return address; }
    std::string title() const override { return pageTitle; }
    std::optional<platform::Data> savedState() const override { return state; }
    bool isActive() const override { return active; }
    bool isPinned() const override { return pinned; }
    bool isPrivate() const override { return isPrivateTab; }
    bool canGoBack() const override { return back; }
    bool canGoForward() const override { return forward; }
    bool isLoading() const override { return loading; }
    // Just one command answers true here, and one in scrollState, so a test can tell an on state
    // from an off one without setting anything.
    bool zoomState(ToolbarItemType command) const override { return command == ToolbarItemType::zoomIn; }
    bool scrollState(ToolbarItemType command) const override { return command == ToolbarItemType::scrollPageDown; }
    void evaluateClientScript(const std::string& script, ScriptCompletion completion) override
    {
        // Recorded before the completion runs, so a completion that looks at the scripts already
        // finds this one. The result is empty unless the test sets it.
        scripts.push_back(script);
        completion(scriptResult);
    }
    void takeSquareSnapshot(SnapshotCompletion completion) override { completion(snapshot); }

    // Not owned. addTab() points it at the pane that holds the tab; a tab made on its own has
    // none.
    ShellPane* pane { nullptr };
    std::string tabId { User::makeIdentifier() };
    std::optional<platform::URL> address;
    std::string pageTitle { "Page" };
    std::optional<platform::Data> state;
    bool active { false }, pinned { false }, isPrivateTab { false };
    bool back { false }, forward { false }, loading { false };
    std::optional<platform::Value> scriptResult;
    std::vector<std::string> scripts;
    std::shared_ptr<platform::Image> snapshot;
};

// A browser pane that records what it is asked to do, as text: on its own for the outside
// links' tests, or made by a window's root controller, which then also logs each entry as
// "<browser id>: <entry>" in the log the panes of one test share.
class ShellFakePane final : public platform::ViewController, public QuietBrowserPane<WindowPane> {
public:
    // A pane of the user in window session "W", with browser id "1" at twin index 1.
    explicit ShellFakePane(User* user = nullptr)
        : m_user(user)
    {
    }
    // The log is kept as a pointer, so it must outlive the pane. Without a configured id the pane
    // is named "pane-1", "pane-2" and so on from a counter that runs on through all tests of the
    // process, so tests should ask browserId() and not expect a fixed name.
    ShellFakePane(const WindowPaneConfiguration& configuration, std::vector<std::string>& windowLog)
        : m_user(configuration.user)
        , windowSession(configuration.sessionId)
        , id(configuration.id.value_or(fmt::format("pane-{}", ++s_counter)))
        , index(configuration.twinIndex)
        , fullscreen(configuration.fullscreenMode)
        , m_windowLog(&windowLog)
    {
    }

    // BrowserPane
    User* user() const override { return m_user; }
    // Empty even when the pane has tabs, because the fakes are not BrowserTabView objects;
    // sessionTabs() and shellTabs() list them.
    std::vector<BrowserTabView*> tabs() const override { return {}; }
    int activeTabIndex() const override { return activeIndex; }
    // Goes through the longer form, so a plain command is logged with "-" for the address and -1
    // for the destination.
    void performAction(ToolbarItemType command) override { performAction(command, std::nullopt, std::nullopt); }
    bool isFullscreenMode() const override { return fullscreen; }
    CommandTab* activeCommandTab() const override { return nullptr; }
    std::optional<std::string> sessionId() const override { return windowSession; }
    std::string browserId() const override { return id; }
    std::vector<SessionTab*> sessionTabs() const override
    {
        std::vector<SessionTab*> result;
        for (auto& tab : ownTabs)
            result.push_back(tab.get());
        return result;
    }

    // ShellPane
    platform::ViewController& viewController() override { return *this; }
    std::optional<platform::Data> openTabsList() const override { return std::nullopt; }
    std::string openTabsHTML() const override { return {}; }
    bool restoreTabsFromFile(const std::optional<platform::Data>&, bool) override { return false; }
    int twinIndex() const override { return index; }
    bool hasPrivacyShield() const override { return shield; }
    std::vector<ShellTab*> shellTabs() const override
    {
        std::vector<ShellTab*> result;
        for (auto& tab : ownTabs)
            result.push_back(tab.get());
        return result;
    }
    void performAction(
        ToolbarItemType command, std::optional<platform::URL> url, std::optional<URLDestionation> destination) override
    {
        // The entry is the command's raw value, the address and the destination's number. The -1
        // keeps a missing destination apart from the one numbered 0.
        record(fmt::format("{} {} {}", command.rawValue(), url ? url->absoluteString() : "-",
            destination ? static_cast<int>(*destination) : -1));
    }
    void openURL(const WebURL& url) override
    {
        record(fmt::format("open {} {}", url.absoluteString(), static_cast<int>(url.destination())));
    }
    void confirmDownload(const platform::URL& url, std::optional<std::string> fileName,
        std::optional<platform::URL> referrer, bool alwaysAsk) override
    {
        record(fmt::format("download {} {} {} {}", url.absoluteString(), fileName.value_or("-"),
            referrer ? referrer->absoluteString() : "-", alwaysAsk));
    }
    void activateTabWithURL(std::string_view url) override { record(fmt::format("activate {}", url)); }
    void newTab(const std::optional<WebURL>& url, const PaneNewTab& options) override
    {
        // Options that are set add a word each, in this fixed order: a private tab in the
        // background without an address gives "tab - background private". A title is noted but its
        // text is not.
        record(fmt::format("tab {}{}{}{}{}{}", url ? url->absoluteString() : "-",
            options.inBackground ? " background" : "", options.isPrivate ? " private" : "",
            options.isPinned ? " pinned" : "", options.title ? " titled" : "",
            options.deferredLoading ? " deferred" : ""));
        // The tab is really added, so later questions about the pane's tabs include it. Without an
        // address it shows about:blank, while the entry above has "-". The active index stays as
        // it was.
        auto& tab = addTab(url ? url->absoluteString() : "about:blank");
        tab.pinned = options.isPinned;
        tab.isPrivateTab = options.isPrivate;
    }
    void switchTabGroup(const std::string& groupId) override { record(fmt::format("group {}", groupId)); }
    void updateTabCount(bool) override { record("count"); }
    void tearDown() override { record("teardown"); }

    // WindowPane
    void setUser(User* user) override { m_user = user; }
    bool isRestoringTabs() const override { return false; }
    void removeAllTabs() override { record("removeAllTabs"); }
    void restoreTabs(bool) override { record("restoreTabs"); }
    void makePrivacyShield(bool) override { record("makePrivacyShield"); }
    void showPrivacyShield() override { record("showPrivacyShield"); }
    bool prefersStatusBarHidden() const override { return statusBarHidden; }
    void focusActiveTab() override { record("focus"); }

    // The reference stays good when more tabs are added, since the list holds pointers and the tab
    // itself does not move. It ends when the tab is taken out of ownTabs.
    ShellFakeTab& addTab(std::string address)
    {
        auto& tab = *ownTabs.emplace_back(std::make_unique<ShellFakeTab>());
        tab.pane = this;
        tab.address = platform::URL::create(address);
        return tab;
    }

    User* m_user;
    std::optional<std::string> windowSession { "W" };
    std::string id { "1" };
    int index { 1 };
    // No tab is active until a test sets this; adding tabs does not change it.
    int activeIndex { -1 };
    bool fullscreen { false };
    bool shield { false };
    bool statusBarHidden { false };
    std::vector<std::unique_ptr<ShellFakeTab>> ownTabs;
    std::vector<std::string> actions;

private:
    void record(std::string entry)
    {
        // The shared log is written first because the entry is moved into the pane's own list
        // afterwards. With id "1", the entry "focus" becomes "1: focus" there and stays "focus" in
        // actions.
        if (m_windowLog)
            m_windowLog->push_back(id + ": " + entry);
        actions.push_back(std::move(entry));
    }

    // Null for a pane made directly from a user, which then records into actions alone.
    std::vector<std::string>* m_windowLog { nullptr };
    static inline int s_counter { 0 };
};

// A window's root controller whose children are the window's panes.
class ShellFakeRoot final : public platform::ViewController, public QuietWindowRoot { };

// A key window showing one pane (of `user`), for the outside links that look for the key window.
struct ShellFakeKeyWindow {
    // The user is not owned and must outlive the pane. The members stay public so that a test can
    // reach the pane and read its actions.
    explicit ShellFakeKeyWindow(User* user)
        : window(std::make_shared<platform::Window>(platform::Rect { {}, { 800, 600 } }))
        , root(std::make_shared<ShellFakeRoot>())
        , pane(std::make_shared<ShellFakePane>(user))
    {
        root->addChild(pane);
        window->setRootViewController(root);
        window->makeKeyAndVisible();
    }

    std::shared_ptr<platform::Window> window;
    std::shared_ptr<ShellFakeRoot> root;
    std::shared_ptr<ShellFakePane> pane;
};

} // namespace vu::test
