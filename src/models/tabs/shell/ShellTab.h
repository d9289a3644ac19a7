#pragma once

#include "commands/ToolbarItemType.h"
#include "platform/foundation/URL.h"
#include "platform/foundation/Value.h"
#include "models/tabs/store/SessionTab.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace platform {
class Image;
}

namespace vu {

class ShellPane;

// A browser tab as the app's outside links read it: Handoff, the watch and the widgets. The
// browser tab implements it beside SessionTab, whose readers it shares (one override serves
// both).
class ShellTab {
public:
    using SnapshotCompletion = SessionTab::SnapshotCompletion;
    using ScriptCompletion = std::function<void(std::optional<platform::Value>)>;

    virtual ~ShellTab() = default;

    // The tab as the tab session stores it.
    virtual SessionTab& sessionTab() = 0;
    // The web view's address, else that of a page whose content process crashed, rebased onto
    // the current app container for local files; nothing when there is neither.
    virtual std::optional<platform::URL> url() const = 0;
    // The page title, else the host, else the address.
    virtual std::string title() const = 0;
    // The back-forward list and positions as opaque data; nothing when the tab has none.
    virtual std::optional<platform::Data> savedState() const = 0;
    // Shown on screen: in a superview and not hidden.
    virtual bool isActive() const = 0;
    virtual bool isPinned() const = 0;
    virtual bool isPrivate() const = 0;
    // The pane that shows the tab; nothing while no pane does.
    virtual ShellPane* shellPane() const = 0;
    // The web view's state.
    virtual bool canGoBack() const = 0;
    virtual bool canGoForward() const = 0;
    virtual bool isLoading() const = 0;
    // `zoomIn`: the zoom scale is below its maximum; `zoomOut`: above its minimum.
    virtual bool zoomState(ToolbarItemType) const = 0;
    // Whether the page can scroll in the command's direction.
    virtual bool scrollState(ToolbarItemType) const = 0;

    // Runs a script in the main frame of the engine's default client world (not the page's);
    // the completion gets the result, nothing on an error or without a web view.
    virtual void evaluateClientScript(const std::string& script, ScriptCompletion) = 0;
    // A square picture of the top of the page, as wide as the web view (at most 380 points);
    // nothing when it fails. Arrives on the main loop.
    virtual void takeSquareSnapshot(SnapshotCompletion) = 0;
};

} // namespace vu
