#pragma once

#include "platform/ui/View.h"

#include <memory>

namespace vu {

// The view of a browser pane. The view it keeps in front (the privacy shield, while it is up) stays
// its top subview: whatever is added to the pane meanwhile (the bars of a layout built afterwards, a
// page's progress bar) goes under it, so that nothing of the tabs shows over it.
class PaneView final : public platform::View {
public:
    void keepInFront(std::weak_ptr<platform::View>);
    void didAddSubview(platform::View&) override;

private:
    std::weak_ptr<platform::View> m_front;
};

} // namespace vu
