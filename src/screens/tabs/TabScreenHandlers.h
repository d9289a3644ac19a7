#pragma once

#include <functional>
#include <optional>
#include <string>

namespace vu {

class WebURL;

// What the tab list and the tab groups screen hand to their creator, the browser pane, which
// binds each to its own operation on the group's tabs. The screens change no live tab
// themselves: after a handler ran they read the tabs back from the user's tab session.
// Group ids are texts; the empty id is the pane's standard group.
struct TabScreenHandlers {
    // Opens an address in the pane.
    std::function<void(const WebURL&)> openUrlHandler;
    // With an index: closes that tab; with a kept index: every tab but that one; with neither:
    // every tab of the group (pinned tabs stay).
    std::function<void(std::optional<int> index, std::optional<int> keptIndex, const std::string& groupId)>
        closeTabHandler;
    std::function<void(int from, int to, const std::string& groupId)> moveTabHandler;
    // Makes a group the pane's current group.
    std::function<void(const std::string& groupId)> selectedGroupHandler;
    std::function<void(int index, const std::string& groupId)> activateHandler;
    // Without an address the pane chooses the page of a new tab.
    std::function<void(
        std::optional<std::string> address, std::optional<std::string> title, bool isPrivate, const std::string& groupId)>
        addHandler;
    std::function<void(int index, const std::string& groupId, bool pin)> pinHandler;
    // Without a target the tab goes to a new group.
    std::function<void(int index, const std::string& groupId, std::optional<std::string> targetGroupId)>
        addTabToGroupHandler;
    // Called once when the tab groups screen is done; the tab list only passes it on.
    std::function<void()> finishedHandler;
};

} // namespace vu
