#pragma once

#include "platform/ui/gtk/GTKViewMirror.h"

namespace platform {

class PageControl;
class PageView;

// The page dots: one small round button for each page, the current one in its own colour.
class PageControlMirror final : public ViewMirror {
public:
    PageControlMirror(PageControl&, MirrorContext&);
    void update(View&, ViewChanges) override;

private:
    bool isInteractive() const override { return true; }
    static void clicked(GtkButton*, gpointer);
};

// A page view controller's view, which a horizontal swipe turns to the page beside.
class PageViewMirror final : public ViewMirror {
public:
    PageViewMirror(PageView&, MirrorContext&);

private:
    static void swiped(GtkGestureSwipe*, double velocityX, double velocityY, gpointer);
};

} // namespace platform
