#pragma once

#include "platform/ui/DragSession.h"

#include <memory>
#include <vector>

namespace platform {

class DragInteraction;
class View;

// What a plain view offers when the person lifts it to drag it.
class DragInteractionDelegate {
public:
    virtual ~DragInteractionDelegate() = default;
    // The items when a drag starts on the view; none refuses the drag.
    virtual std::vector<DragItem> itemsForBeginningSession(DragInteraction&, DragSession&) = 0;
    // The view shown as the lifted item (the interaction's view when nothing); the delegate may
    // also give the session its local context here.
    virtual View* previewForLiftingItem(DragInteraction&, const DragItem&, DragSession&) { return nullptr; }
    virtual void sessionDidEnd(DragInteraction&, DragSession&) { }
};

// Makes a view that is no table or collection a drag source (View::addDragInteraction). The
// delegate is borrowed and must outlive the interaction or be cleared.
class DragInteraction {
public:
    explicit DragInteraction(DragInteractionDelegate* delegate)
        : m_delegate(delegate)
    {
    }

    DragInteractionDelegate* delegate() const { return m_delegate; }
    void setDelegate(DragInteractionDelegate* delegate) { m_delegate = delegate; }
    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled) { m_enabled = enabled; }
    // The view it was added to; nothing before that or after it was removed.
    View* view() const { return m_view; }

    // Lifts the view: a session with the delegate's items, or nothing when the interaction is
    // off, has no delegate or view, or the delegate offers no items. The delegate hears of the
    // session's end.
    std::shared_ptr<DragSession> userBeginDrag();

private:
    friend class View;
    DragInteractionDelegate* m_delegate;
    View* m_view { nullptr };
    bool m_enabled { true };
};

} // namespace platform
