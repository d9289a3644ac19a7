/*
 * Starts a drag by asking the delegate for items and a preview, and fills a DragSession whose end
 * handler reports back to the same delegate.
 */
#include "platform/ui/DragInteraction.h"

#include "platform/ui/View.h"

namespace platform {

std::shared_ptr<DragSession> DragInteraction::userBeginDrag()
{
    if (!m_enabled || !m_delegate || !m_view)
        return nullptr;
    auto keepAlive = m_view->sharedView();
    auto session = std::make_shared<DragSession>();
    auto items = m_delegate->itemsForBeginningSession(*this, *session);
    if (items.empty())
        return nullptr;
    auto* preview = m_delegate->previewForLiftingItem(*this, items.front(), *session);
    // The preview is chosen first because addItems moves the items away, and items.front() is
    // needed for it.
    session->setPreviewView(preview ? preview->sharedView() : keepAlive);
    session->addItems(std::move(items), m_view);
    // The interaction may be gone when the drag ends: the view keeps the ones it holds.
    std::weak_ptr<View> weakView = keepAlive;
    session->setEndHandler([weakView, self = this](DragSession& ended) {
        auto view = weakView.lock();
        if (!view)
            return;
        for (auto& interaction : view->dragInteractions()) {
            // `self` is only compared, not dereferenced: finding it among the view's interactions
            // shows that it still exists.
            if (interaction.get() == self && interaction->delegate())
                interaction->delegate()->sessionDidEnd(*interaction, ended);
        }
    });
    return session;
}

} // namespace platform
