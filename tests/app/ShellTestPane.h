/*
 * Plays a browser pane that has no tabs and turns the window's requests into text lines in a log
 * its creator owns. Each line starts with the pane's id, so panes that share a log can be told
 * apart and the order of requests across them can be checked. Questions about user, session and
 * position are answered from the pane's copy of its configuration, while a few requests are
 * accepted without a line.
 */
#pragma once

#include "addressbar/url/WebURL.h"
#include "app/WindowPane.h"
#include "platform/ui/ViewController.h"

#include <memory>
#include <string>
#include <vector>

namespace vu::test {

// A browser pane that records what the window asks of it, for the shell's tests.
class ShellTestPane final : public platform::ViewController, public WindowPane {
public:
    explicit ShellTestPane(const WindowPaneConfiguration& configuration, std::vector<std::string>& log)
        : m_configuration(configuration)
        , m_log(log)
    {
        static int s_counter = 0;
        // The counter is shared by all panes of the process, so compare with browserId() and not
        // with a fixed "pane-1". It also rises for a pane that brings its own id, as the argument
        // of value_or is evaluated either way: after a first pane configured as "a", the next one
        // without an id is "pane-2".
        m_id = configuration.id.value_or("pane-" + std::to_string(++s_counter));
    }

    const WindowPaneConfiguration& configuration() const { return m_configuration; }
    std::vector<std::string>& log() { return m_log; }
    // Both flags are set from outside only. The shield requests below are recorded but do not
    // change this one.
    bool shield { false };
    bool statusBarHidden { false };

    // BrowserPane
    User* user() const override { return m_configuration.user; }
    std::vector<BrowserTabView*> tabs() const override { return {}; }
    int activeTabIndex() const override { return -1; }
    void performAction(ToolbarItemType command) override { record("perform " + std::to_string(command.rawValue())); }
    bool isFullscreenMode() const override { return m_configuration.fullscreenMode; }
    CommandTab* activeCommandTab() const override { return nullptr; }
    // ShellPane
    platform::ViewController& viewController() override { return *this; }
    // A missing session reads as an empty string here, while sessionId() keeps it apart as no
    // value.
    std::string windowSessionId() const override { return m_configuration.sessionId.value_or(""); }
    std::optional<std::string> sessionId() const override { return m_configuration.sessionId; }
    std::string browserId() const override { return m_id; }
    int twinIndex() const override { return m_configuration.twinIndex; }
    bool hasPrivacyShield() const override { return shield; }
    std::vector<ShellTab*> shellTabs() const override { return {}; }
    void performAction(ToolbarItemType command, std::optional<platform::URL> url, std::optional<URLDestionation>) override
    {
        record("command " + std::to_string(command.rawValue()) + (url ? " " + url->absoluteString() : ""));
    }
    void openURL(const WebURL& url) override
    {
        record("open " + url.absoluteString() + " " + std::to_string(static_cast<int>(url.destination())));
    }
    void confirmDownload(const platform::URL&, std::optional<std::string>, std::optional<platform::URL>, bool) override { }
    void activateTabWithURL(std::string_view) override { }
    void newTab(const std::optional<WebURL>&, const PaneNewTab&) override { record("newTab"); }
    void switchTabGroup(std::string_view) override { }
    void updateTabCount() override { }
    // WindowPane
    void setUser(User* user) override { m_configuration.user = user; }
    std::vector<SessionTab*> sessionTabs() const override { return {}; }
    bool isRestoringTabs() const override { return false; }
    void tearDown() override { record("tearDown"); }
    void removeAllTabs() override { record("removeAllTabs"); }
    void restoreTabs(bool) override { record("restoreTabs"); }
    void makePrivacyShield(bool) override { record("makePrivacyShield"); }
    void showPrivacyShield() override { record("showPrivacyShield"); }
    bool prefersStatusBarHidden() const override { return statusBarHidden; }
    void focusActiveTab() override { record("focus"); }

private:
    void record(std::string entry) { m_log.push_back(m_id + ": " + std::move(entry)); }

    WindowPaneConfiguration m_configuration;
    // Held by reference, so the log must outlive the pane.
    std::vector<std::string>& m_log;
    std::string m_id;
};

} // namespace vu::test
