#pragma once

#include "commands/ToolbarItemType.h"
#include "platform/foundation/URL.h"
#include "platform/foundation/Value.h"
#include "platform/ui/View.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace vu {

// One element of a browser toolbar: the view of one command. The toolbar sets its width and
// value and rebuilds it with setup(); the element reports taps and long presses through the
// handlers the toolbar gives it. The command set's toolbar button is the element the app
// makes; ToolbarElement::make asks the factory it installs at start.
class ToolbarElement : public platform::View {
public:
    // A state (the toolbar's flag for the fullscreen-icon toggles, a tab count, a switch), the
    // elements a menu element holds, or what a field shows: a page address or a search term.
    using Value = std::variant<std::monostate, int, bool, std::string, platform::URL,
        std::vector<std::shared_ptr<ToolbarElement>>>;
    using TapHandler = std::function<void(ToolbarElement&, platform::View&, const std::optional<platform::Dictionary>& info, bool flag)>;
    using LongPressHandler = std::function<void(
        ToolbarElement&, platform::View&, const std::optional<platform::Dictionary>& info, std::optional<platform::Point>)>;
    using Factory = std::function<std::shared_ptr<ToolbarElement>(ToolbarItemType)>;

    // A new element of the type with a zero frame, from the installed factory; nothing while
    // none is installed.
    static std::shared_ptr<ToolbarElement> make(ToolbarItemType);
    static void setFactory(Factory);

    explicit ToolbarElement(ToolbarItemType type)
        : m_type(type)
    {
    }

    ToolbarItemType type() const { return m_type; }
    // The width the element lays itself out to; nothing for its natural width.
    const std::optional<double>& width() const { return m_width; }
    void setWidth(std::optional<double> width) { m_width = width; }
    const Value& value() const { return m_value; }
    void setValue(Value value) { m_value = std::move(value); }
    const TapHandler& tapHandler() const { return m_tapHandler; }
    void setTapHandler(TapHandler handler) { m_tapHandler = std::move(handler); }
    const LongPressHandler& longPressHandler() const { return m_longPressHandler; }
    void setLongPressHandler(LongPressHandler handler) { m_longPressHandler = std::move(handler); }

    // Removes the element's old subviews and constraints and builds it again for its type,
    // width and value.
    virtual void setup() = 0;
    // Updates the rounded background box of a field element.
    virtual void updateFieldBackground() = 0;

private:
    ToolbarItemType m_type;
    std::optional<double> m_width;
    Value m_value;
    TapHandler m_tapHandler;
    LongPressHandler m_longPressHandler;
};

} // namespace vu
