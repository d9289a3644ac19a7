#pragma once

#include "platform/ui/MenuElement.h"

#include <functional>

namespace platform {

// The state that actions and commands share: attribute bits, an on/off/mixed state and a
// handler that receives the chosen element itself (an Action& or a Command&).
template <typename Element> class PerformableMenuElement : public MenuElement {
public:
    using Handler = std::function<void(Element&)>;

    MenuElementAttributes attributes() const { return m_attributes; }
    void setAttributes(MenuElementAttributes attributes) { m_attributes = attributes; }
    bool isDisabled() const { return m_attributes & kMenuElementDisabled; }
    MenuElementState state() const { return m_state; }
    void setState(MenuElementState state) { m_state = state; }
    const Handler& handler() const { return m_handler; }
    void setHandler(Handler handler) { m_handler = std::move(handler); }

    // What choosing the entry does: nothing while it is disabled.
    void perform()
    {
        if (isDisabled() || !m_handler)
            return;
        m_handler(static_cast<Element&>(*this));
    }

protected:
    PerformableMenuElement() = default;

private:
    MenuElementAttributes m_attributes { 0 };
    MenuElementState m_state { MenuElementState::Off };
    Handler m_handler;
};

} // namespace platform
