/*
 * Describes the buttons behind a swiped row as plain data. make fixes the style, title and
 * handler, while the image and background colour can be set later; a SwipeActionsConfiguration
 * then lists the actions. No code here runs a handler: whoever shows the row takes it from
 * handler() and passes the action, the source view and a completion.
 */
#pragma once

#include "platform/ui/Color.h"
#include "platform/ui/Image.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

class View;

// A button revealed by swiping a row. Its handler must call the completion with whether the
// action was performed.
class ContextualAction {
public:
    enum class Style { Normal, Destructive };
    using Handler = std::function<void(ContextualAction&, View& sourceView, std::function<void(bool)> completion)>;

    static std::shared_ptr<ContextualAction> make(Style style, std::optional<std::string> title, Handler handler)
    {
        auto action = std::make_shared<ContextualAction>();
        action->m_style = style;
        action->m_title = std::move(title);
        action->m_handler = std::move(handler);
        return action;
    }

    Style style() const { return m_style; }
    const std::optional<std::string>& title() const { return m_title; }
    const std::shared_ptr<Image>& image() const { return m_image; }
    void setImage(std::shared_ptr<Image> image) { m_image = std::move(image); }
    // Empty until one is set, which lets the drawing code tell "no colour chosen" from a chosen
    // clear colour.
    const std::optional<Color>& backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(std::optional<Color> color) { m_backgroundColor = std::move(color); }
    const Handler& handler() const { return m_handler; }

private:
    Style m_style { Style::Normal };
    std::optional<std::string> m_title;
    std::shared_ptr<Image> m_image;
    std::optional<Color> m_backgroundColor;
    Handler m_handler;
};

// The actions are shared, so copying a configuration copies pointers: a later setImage on an
// action shows through both copies.
struct SwipeActionsConfiguration {
    std::vector<std::shared_ptr<ContextualAction>> actions;
    bool performsFirstActionWithFullSwipe { true };
};

} // namespace platform
