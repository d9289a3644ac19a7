#pragma once

#include "platform/ui/DragSession.h"

#include <memory>
#include <string>
#include <vector>

namespace platform {

// A drag as the view under it sees it: the items, and the drag session when the drag
// started inside the app (nothing for data coming from another app).
class DropSession {
public:
    // Data from another app.
    explicit DropSession(std::vector<DragItem> items)
        : m_items(std::move(items))
    {
    }
    // A drag that started inside the app.
    explicit DropSession(std::shared_ptr<DragSession> local)
        : m_items(local ? local->items() : std::vector<DragItem> {})
        , m_localDragSession(std::move(local))
    {
    }

    const std::vector<DragItem>& items() const { return m_items; }
    DragSession* localDragSession() const { return m_localDragSession.get(); }
    bool hasItemsConforming(const std::vector<std::string>& typeIdentifiers) const
    {
        return platform::hasItemsConforming(m_items, typeIdentifiers);
    }

private:
    std::vector<DragItem> m_items;
    std::shared_ptr<DragSession> m_localDragSession;
};

} // namespace platform
