#pragma once

#include <memory>

namespace platform {
class URL;
class View;
}

namespace vu {

class User;

// A temporary tab that shows one page for a preview: it is in no pane's tab list, the tab
// session or the closed-tab history. The browser tab implements it.
class PreviewTab {
public:
    virtual ~PreviewTab() = default;

    // The tab's view (the tab itself, for a tab that is a view), which the preview fills its
    // own view with.
    virtual std::shared_ptr<platform::View> view() = 0;
    // Loads the address as the tab's page: no title, state or extra headers.
    virtual void loadURL(const platform::URL&) = 0;
    // Timers, observers, media, script handlers and content rules go, loading stops and the web
    // view is removed. The tab is not used again.
    virtual void tearDown() = 0;
};

// Makes the temporary tabs of previews. The browser tab answers it and installs it at start.
class PreviewTabFactory {
public:
    virtual ~PreviewTabFactory() = default;

    // A tab for the user (or none); a private one has its own website data store that keeps
    // nothing.
    virtual std::shared_ptr<PreviewTab> makePreviewTab(User*, bool isPrivate) = 0;

    // The installed factory (borrowed), or nullptr.
    static PreviewTabFactory* current();
    static void setCurrent(PreviewTabFactory*);
};

} // namespace vu
