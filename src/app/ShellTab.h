#pragma once

#include "commands/model/ToolbarItemType.h"
#include "platform/foundation/URL.h"
#include "platform/foundation/Value.h"
#include "tabs/store/SessionTab.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace platform {
class Image;
}

namespace vu {

class ShellPane;

// A browser tab as the app's outside links read it: Handoff, the watch and the widgets; what
// the tab session reads of it besides. The browser tab implements it. url() is the web view's
// address, else that of a page whose content process crashed, rebased onto the current app
// container for local files.
class ShellTab : public SessionTab {
public:
    using ScriptCompletion = std::function<void(std::optional<platform::Value>)>;

    ~ShellTab() override = default;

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
