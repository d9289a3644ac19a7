#include "browser/tab/PageDialogs.h"

#include "platform/ui/AlertController.h"

namespace vu {

void PageDialogs::hold(std::shared_ptr<platform::AlertController> dialog, std::function<void()> cancel)
{
    // The person's way out of a page that asks again and again is the address bar: the question
    // leaves the window usable.
    if (dialog)
        dialog->setHoldsWindow(false);
    m_dialog = dialog;
    m_cancel = dialog ? std::move(cancel) : nullptr;
}

void PageDialogs::cancel()
{
    if (auto dialog = std::exchange(m_dialog, {}).lock())
        dialog->dismiss(false);
    if (auto cancel = std::exchange(m_cancel, nullptr))
        cancel();
}

} // namespace vu
