#include "browser/tab/PageDialogs.h"

#include "platform/ui/AlertController.h"

namespace vu {

void PageDialogs::hold(std::shared_ptr<platform::AlertController> dialog, std::function<void()> cancel)
{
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
