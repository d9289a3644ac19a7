/*
 * Holds what an alert needs to know of one button: its title, style, enabled state and handler.
 * Title, style and handler are fixed by make, while the enabled state can change later. The class
 * never calls the handler itself; whoever holds the button does so and must first check that it is
 * not empty.
 */
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace platform {

// A button of an alert.
class AlertAction {
public:
    enum class Style { Default = 0, Cancel = 1, Destructive = 2 };
    using Handler = std::function<void(AlertAction&)>;

    static std::shared_ptr<AlertAction> make(std::optional<std::string> title, Style style, Handler handler = {})
    {
        auto action = std::make_shared<AlertAction>();
        action->m_title = std::move(title);
        action->m_style = style;
        action->m_handler = std::move(handler);
        return action;
    }

    const std::optional<std::string>& title() const { return m_title; }
    Style style() const { return m_style; }
    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled) { m_enabled = enabled; }
    // Empty when the action was made without one.
    const Handler& handler() const { return m_handler; }

private:
    std::optional<std::string> m_title;
    Style m_style { Style::Default };
    bool m_enabled { true };
    Handler m_handler;
};

} // namespace platform
