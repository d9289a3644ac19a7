#pragma once

#include "platform/ui/Geometry.h"
#include "platform/ui/ItemProvider.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

class View;

// Whether some of the items can be loaded as one of the types.
bool hasItemsConforming(const std::vector<DragItem>&, const std::vector<std::string>& typeIdentifiers);

// A drag in progress inside the app: its items, each remembered with the row or item it was
// lifted from, and the context its source gave it.
class DragSession {
public:
    using EndHandler = std::function<void(DragSession&)>;

    const std::vector<DragItem>& items() const { return m_items; }
    // Items lifted from a row or item of `sourceView` (nothing for items of a plain view).
    void addItems(std::vector<DragItem>, const View* sourceView = nullptr,
        std::optional<IndexPath> sourceIndexPath = std::nullopt);
    // The row or item the item at `index` was lifted from, when it was lifted from `view`.
    std::optional<IndexPath> sourceIndexPath(std::size_t index, const View& view) const;

    // The view shown under the pointer while dragging (a lifted plain view's preview); nothing
    // for rows and items, which show themselves.
    std::shared_ptr<View> previewView() const { return m_previewView.lock(); }
    void setPreviewView(std::weak_ptr<View> view) { m_previewView = std::move(view); }

    const std::optional<std::string>& localContext() const { return m_localContext; }
    void setLocalContext(std::optional<std::string> context) { m_localContext = std::move(context); }
    bool isRestrictedToDraggingApplication() const { return m_restrictedToApplication; }
    void setRestrictedToDraggingApplication(bool restricted) { m_restrictedToApplication = restricted; }

    // Whether some item can be loaded as one of the types.
    bool hasItemsConforming(const std::vector<std::string>& typeIdentifiers) const
    {
        return platform::hasItemsConforming(m_items, typeIdentifiers);
    }

    // The view the drag started in hears of its end through this; set by that view.
    void setEndHandler(EndHandler handler) { m_endHandler = std::move(handler); }
    // The person let go (over a drop target or nowhere); the first call tells the source.
    void end();
    bool hasEnded() const { return m_ended; }

private:
    struct Source {
        const View* view { nullptr };
        std::optional<IndexPath> indexPath;
    };

    std::vector<DragItem> m_items;
    std::vector<Source> m_sources;
    std::weak_ptr<View> m_previewView;
    std::optional<std::string> m_localContext;
    bool m_restrictedToApplication { false };
    EndHandler m_endHandler;
    bool m_ended { false };
};

} // namespace platform
