/*
 * Builds menu entries that add an identifier to what the base class holds. make fills a fresh
 * entry through the inherited setters, and everything but the title may be left out. The
 * identifier has no setter, so it stays as made.
 */
#pragma once

#include "platform/ui/PerformableMenuElement.h"

namespace platform {

// A menu entry that runs its handler when chosen.
class Action : public PerformableMenuElement<Action> {
public:
    static std::shared_ptr<Action> make(std::string title, std::shared_ptr<Image> image = nullptr,
        std::string identifier = {}, Handler handler = {})
    {
        auto action = std::make_shared<Action>();
        action->setTitle(std::move(title));
        action->setImage(std::move(image));
        action->m_identifier = std::move(identifier);
        action->setHandler(std::move(handler));
        return action;
    }

    const std::string& identifier() const { return m_identifier; }

private:
    std::string m_identifier;
};

} // namespace platform
