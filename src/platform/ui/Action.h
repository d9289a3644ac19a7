#pragma once

#include "platform/ui/MenuElement.h"

#include <functional>

namespace platform {

// A menu entry that runs its handler when chosen.
class Action : public MenuElement {
public:
    using Handler = std::function<void(Action&)>;

    static std::shared_ptr<Action> make(std::string title, std::shared_ptr<Image> image = nullptr,
        std::string identifier = {}, Handler handler = {})
    {
        auto action = std::make_shared<Action>();
        action->setTitle(std::move(title));
        action->setImage(std::move(image));
        action->m_identifier = std::move(identifier);
        action->m_handler = std::move(handler);
        return action;
    }

    const std::string& identifier() const { return m_identifier; }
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
        m_handler(*this);
    }

private:
    std::string m_identifier;
    MenuElementAttributes m_attributes { 0 };
    MenuElementState m_state { MenuElementState::Off };
    Handler m_handler;
};

} // namespace platform
