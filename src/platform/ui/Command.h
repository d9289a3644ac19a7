#pragma once

#include "platform/foundation/Value.h"
#include "platform/ui/MenuElement.h"

#include <functional>

namespace platform {

// A menu entry bound to an action of the responder chain. The action name says which
// action it is (menu builders find and remove commands by it); the handler performs it.
class Command : public MenuElement {
public:
    using Handler = std::function<void(Command&)>;

    static std::shared_ptr<Command> make(std::string title, std::string actionName, Handler handler,
        std::shared_ptr<Image> image = nullptr)
    {
        auto command = std::make_shared<Command>();
        command->setTitle(std::move(title));
        command->setImage(std::move(image));
        command->m_actionName = std::move(actionName);
        command->m_handler = std::move(handler);
        return command;
    }

    const std::string& actionName() const { return m_actionName; }
    void setActionName(std::string name) { m_actionName = std::move(name); }
    const Value& propertyList() const { return m_propertyList; }
    void setPropertyList(Value value) { m_propertyList = std::move(value); }
    const std::string& discoverabilityTitle() const { return m_discoverabilityTitle; }
    void setDiscoverabilityTitle(std::string title) { m_discoverabilityTitle = std::move(title); }
    MenuElementAttributes attributes() const { return m_attributes; }
    void setAttributes(MenuElementAttributes attributes) { m_attributes = attributes; }
    bool isDisabled() const { return m_attributes & kMenuElementDisabled; }
    MenuElementState state() const { return m_state; }
    void setState(MenuElementState state) { m_state = state; }
    const Handler& handler() const { return m_handler; }
    void setHandler(Handler handler) { m_handler = std::move(handler); }

    void perform()
    {
        if (isDisabled() || !m_handler)
            return;
        m_handler(*this);
    }

private:
    std::string m_actionName;
    Value m_propertyList;
    std::string m_discoverabilityTitle;
    MenuElementAttributes m_attributes { 0 };
    MenuElementState m_state { MenuElementState::Off };
    Handler m_handler;
};

} // namespace platform
