/*
 * Keeps a drag's items together with where each was lifted from, and reports the end of the drag
 * to its source once. Items and sources live in two vectors that share an index, so a lookup by
 * item position finds the matching source.
 */
#include "platform/ui/DragSession.h"

#include <algorithm>

namespace platform {

void DragSession::addItems(
    std::vector<DragItem> items, const View* sourceView, std::optional<IndexPath> sourceIndexPath)
{
    // Both vectors grow by one entry per item; pushing to one alone would shift the sources of
    // later items.
    for (auto& item : items) {
        m_items.push_back(std::move(item));
        m_sources.push_back({ sourceView, sourceIndexPath });
    }
}

std::optional<IndexPath> DragSession::sourceIndexPath(std::size_t index, const View& view) const
{
    // The stored view is only compared by address here, never dereferenced.
    if (index >= m_sources.size() || m_sources[index].view != &view)
        return std::nullopt;
    return m_sources[index].indexPath;
}

bool hasItemsConforming(const std::vector<DragItem>& items, const std::vector<std::string>& typeIdentifiers)
{
    return std::ranges::any_of(items, [&](const DragItem& item) {
        return item.itemProvider && std::ranges::any_of(typeIdentifiers, [&](const std::string& type) {
            return item.itemProvider->hasItemConformingTo(type);
        });
    });
}

void DragSession::end()
{
    if (m_ended)
        return;
    // Set before the handler runs, so a handler that calls end() again returns at once.
    m_ended = true;
    // Moving the handler out releases whatever it captured once the call is over.
    if (auto handler = std::move(m_endHandler))
        handler(*this);
}

} // namespace platform
