/*
 * Cuts the chosen items to the selection limit and hands them to the finish handler.
 */
#include "platform/ui/PickerViewController.h"

#include "platform/ui/ItemProvider.h"

namespace platform {

PickerViewController::PickerViewController(Configuration configuration)
    : m_configuration(std::move(configuration))
{
}

void PickerViewController::finishPicking(std::vector<std::shared_ptr<ItemProvider>> results)
{
    auto limit = m_configuration.selectionLimit;
    if (limit > 0 && results.size() > static_cast<std::size_t>(limit))
        results.resize(static_cast<std::size_t>(limit));
    // The handler is taken out before it runs, so a second call, even from inside it, finds none.
    auto handler = std::exchange(m_finishHandler, nullptr);
    if (handler)
        handler(*this, std::move(results));
}

} // namespace platform
