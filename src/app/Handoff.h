#pragma once

#include "platform/foundation/Value.h"
#include "platform/ui/UserActivity.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vu {

class ShellPane;
class User;

// Handoff: a window offers the tabs it shows to the user's other devices as a browsing activity,
// and opens the tabs of such an activity handed to it. The format crosses devices: the user info
// holds "session" (the current pane's tab records {"url", "active"}) and, in twin mode,
// "twinSession" (the other pane's). Private tabs are never offered. Linux has no Handoff between
// devices, so nothing hands these activities over; the format and both sides are kept.

// The reverse-domain prefix followed by ".VuredUvaraz.browsing".
std::string browsingActivityType();
inline constexpr std::string_view kDefaultBrowsingTitle = "Viduv Vidazi Session";

// The pane's tab records in strip order: tabs without address and private tabs left out, local
// files in their stored form. Empty without a pane.
platform::Array handoffTabRecords(const ShellPane*);

// Brings the window's activity up to date: built or updated when the user offers Handoff
// ("handOffEnabled", and the right "userHasHandoffOption" for a user other than the
// administrator), else removed. `other` is the second pane in twin mode.
void updateBrowsingActivity(
    std::optional<platform::UserActivity>& windowActivity, User*, const ShellPane* current, const ShellPane* other);

// The window that continues an activity: the root controller of a window implements it.
class HandoffWindow {
public:
    virtual ~HandoffWindow() = default;

    // The logged-in user of the window; nothing while none is.
    virtual User* user() const = 0;
    virtual std::optional<std::string> sceneSessionId() const = 0;
    // The browser panes among the window's children, in order.
    virtual std::vector<ShellPane*> shellPanes() const = 0;
    virtual void removeAllLayoutConstraints() = 0;
    virtual void layoutPanes() = 0;
    // Takes the pane out of the window (it may be released), clears its user and its tabs'
    // users and lays the other panes out again.
    virtual void removePane(ShellPane&) = 0;
    // A new pane with the window's session id and user, fullscreen as the user's setting says,
    // at that twin index (1 or 2), added in the window's twin orientation and ratio; nothing when
    // the window takes no further pane.
    virtual ShellPane* addPane(int twinIndex) = 0;
    // Keeps the activity (replacing one kept before) until a user logs in, and asks for a login.
    virtual void delayHandoffActivity(platform::UserActivity) = 0;
};

// Opens the tabs of a handed-over activity in the window, as the user's "handoffOpenMode" says:
// 0 replace the panes, 1 add to them, 2 back the panes' tabs up as a group and replace them,
// 3 open them in a new group per pane. Without a user the activity waits for a login.
void continueHandoff(HandoffWindow&, const platform::UserActivity&);

} // namespace vu
