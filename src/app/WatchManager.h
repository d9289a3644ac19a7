#pragma once

#include "commands/ToolbarItemType.h"
#include "platform/foundation/Value.h"
#include "platform/services/WatchSession.h"

#include <array>
#include <memory>

namespace platform {
class Timer;
}

namespace vu {

class ShellPane;
class ShellTab;
class User;

// The link to the browser's companion app on a watch: it keeps the watch told about the active
// tab (at most once a second), answers the watch's requests for bookmarks, tabs, links, the home
// page and the search address, runs its remote-control commands in the key window and sends
// bookmark lists as files. Nothing happens unless the user's "watchAppEnabled" is on, nor on a
// system without watch sessions (Linux). Main loop only; the session's reports are moved there.
class WatchManager final : public platform::WatchSession::Delegate {
public:
    using ReplyHandler = platform::WatchSession::ReplyHandler;

    // The commands a message's "command" number names.
    static constexpr std::array<ToolbarItemType::Case, 18> kCommands { ToolbarItemType::back, ToolbarItemType::forward,
        ToolbarItemType::reloadStop, ToolbarItemType::zoomIn, ToolbarItemType::zoomOut, ToolbarItemType::scrollPageUp,
        ToolbarItemType::scrollPageDown, ToolbarItemType::scrollLeft, ToolbarItemType::scrollRight,
        ToolbarItemType::homepage, ToolbarItemType::fullscreen, ToolbarItemType::readNow, ToolbarItemType::bookmarkList,
        ToolbarItemType::linkList, ToolbarItemType::tabsList, ToolbarItemType::quickstarter, ToolbarItemType::createTab,
        ToolbarItemType::closeTab };
    static constexpr double kContextDelay = 1.0;
    static constexpr std::string_view kBookmarksFileName = "watchbookmarks.plist";

    // The process's manager over the default watch session, made on first use.
    static WatchManager& shared();

    // Becomes the session's delegate and activates it when the session is supported.
    explicit WatchManager(platform::WatchSession&);
    ~WatchManager() override;
    WatchManager(const WatchManager&) = delete;
    WatchManager& operator=(const WatchManager&) = delete;

    bool isSupported() const { return m_isSupported; }
    const platform::Dictionary& appContext() const { return m_appContext; }
    bool hasPendingContext() const { return m_appContextTimer != nullptr; }

    // Describes the tab in the context and sends it soon. A private tab's address stays out.
    void updateApplicationContext(ShellTab*);
    // Sends the context a second from now, unless a send is pending or nothing can be sent.
    void sendContextSoon();
    // Answers one message of the watch; the reply handler is called exactly once.
    void handleMessage(const platform::Dictionary& message, ReplyHandler);

    // The active tab of the key window's current pane, or nothing.
    static ShellTab* activeTab();

    // The session's reports.
    void activationDidComplete(platform::WatchSession::ActivationState) override;
    void reachabilityDidChange() override;
    void didReceiveMessage(platform::Dictionary message, ReplyHandler) override;

private:
    void sendContext();
    void handleRequest(std::string_view request, const platform::Dictionary& message, ShellPane&, User&, ReplyHandler&);
    platform::Dictionary bookmarkExchange(const platform::Dictionary& message, User&);
    void answerLinks(ShellPane&, ReplyHandler&);

    platform::WatchSession& m_session;
    platform::Dictionary m_appContext;
    std::unique_ptr<platform::Timer> m_appContextTimer;
    bool m_isSupported { false };
    // Expires with the manager: work the session's reports post to the main loop holds it.
    std::shared_ptr<WatchManager*> m_anchor;
};

} // namespace vu
