#pragma once

#include "platform/ui/Geometry.h"

#include <memory>

namespace platform {

class View;

// Something a layout constraint can tie: a view or a layout guide of a view.
class LayoutItem {
public:
    virtual ~LayoutItem() = default;

    // The view whose coordinate space layoutFrame() is in: a view's superview, a guide's owner.
    virtual View* layoutSpace() const = 0;
    virtual Rect layoutFrame() const = 0;
    // The view this item is, or nullptr for a guide.
    virtual View* asView() { return nullptr; }
    // A reference that shares the item's lifetime; constraints keep it weakly.
    virtual std::shared_ptr<LayoutItem> layoutItemReference() = 0;
};

} // namespace platform
