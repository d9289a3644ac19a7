#pragma once

#include "platform/ui/gtk/GTKViewMirror.h"

namespace platform {

class ScrollView;

// A scroll view (a table and a collection view too): a clipping container whose subviews sit
// at their frames less the content offset, and scroll bars mapped to the content size and
// offset. Tables and collection views realise only the cells on screen, so only those have
// widgets here.
class ScrollMirror final : public ViewMirror {
public:
    ScrollMirror(ScrollView&, MirrorContext&);
    std::vector<GtkWidget*> overlayWidgets() const override;
    void update(View&, ViewChanges) override;

private:
    static void valueChanged(GtkAdjustment*, gpointer);

    GtkWidget* m_verticalBar;
    GtkWidget* m_horizontalBar;
};

} // namespace platform
