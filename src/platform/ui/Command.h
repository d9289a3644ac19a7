#pragma once

#include "platform/foundation/Value.h"
#include "platform/ui/PerformableMenuElement.h"

namespace platform {

// A menu entry bound to an action of the responder chain. The action name says which
// action it is (menu builders find and remove commands by it); the handler performs it.
class Command : public PerformableMenuElement<Command> {
public:
    static std::shared_ptr<Command> make(std::string title, std::string actionName, Handler handler,
        std::shared_ptr<Image> image = nullptr)
    {
        auto command = std::make_shared<Command>();
        command->setTitle(std::move(title));
        command->setImage(std::move(image));
        command->m_actionName = std::move(actionName);
        command->setHandler(std::move(handler));
        return command;
    }

    const std::string& actionName() const { return m_actionName; }
    void setActionName(std::string name) { m_actionName = std::move(name); }
    const Value& propertyList() const { return m_propertyList; }
    void setPropertyList(Value value) { m_propertyList = std::move(value); }
    const std::string& discoverabilityTitle() const { return m_discoverabilityTitle; }
    void setDiscoverabilityTitle(std::string title) { m_discoverabilityTitle = std::move(title); }

private:
    std::string m_actionName;
    Value m_propertyList;
    std::string m_discoverabilityTitle;
};

} // namespace platform
