// The widget store of a user. User declares it; it lives here because the widgets' data belongs
// to the application shell, which comes after the users.

#include "app/WidgetManager.h"
#include "users/User.h"

namespace vu {

WidgetManager& User::widgets()
{
    if (!m_widgets) {
        auto manager = ItemsCollection::create<WidgetManager>(this, folder());
        auto& widgets = *manager;
        m_widgets = std::move(manager);
        widgets.scheduleUpdate();
    }
    return static_cast<WidgetManager&>(*m_widgets);
}

} // namespace vu
