/*
 * Describes one bar button as plain data: what it shows, and the handler and action name behind
 * it. Items come from make or makeSystem as shared pointers, setters change them later, and tap
 * runs the handler with the item itself. The setters only store their value and notify nobody, so
 * whoever shows an item has to read it again after a change.
 */
#pragma once

#include "platform/ui/Image.h"
#include "platform/ui/Menu.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace platform {

// Only shared pointers to it are held here, so the declaration is enough.
class View;

// A button of a navigation bar or toolbar. Its action is a handler; the action name tells
// which action it stands for, so screens can find a given button again (the close button).
class BarButtonItem {
public:
    enum class Style { Plain, Done };
    enum class SystemItem { None, Done, Cancel, Save, Edit, Add, FlexibleSpace, FixedSpace };
    using Handler = std::function<void(BarButtonItem&)>;

    // Tint, menu, custom view and accessibility label are not parameters: they start empty and are
    // set afterwards.
    static std::shared_ptr<BarButtonItem> make(std::optional<std::string> title, std::shared_ptr<Image> image,
        Style style, std::string actionName, Handler handler)
    {
        auto item = std::make_shared<BarButtonItem>();
        item->m_title = std::move(title);
        item->m_image = std::move(image);
        item->m_style = style;
        item->m_actionName = std::move(actionName);
        item->m_handler = std::move(handler);
        return item;
    }
    static std::shared_ptr<BarButtonItem> makeSystem(SystemItem systemItem, std::string actionName, Handler handler)
    {
        // A system item starts without title or image, and its systemItem value says which kind it
        // is. That value has no setter, so it is fixed from here on.
        auto item = make(std::nullopt, nullptr, Style::Plain, std::move(actionName), std::move(handler));
        item->m_systemItem = systemItem;
        return item;
    }

    const std::optional<std::string>& title() const { return m_title; }
    void setTitle(std::optional<std::string> title) { m_title = std::move(title); }
    const std::shared_ptr<Image>& image() const { return m_image; }
    void setImage(std::shared_ptr<Image> image) { m_image = std::move(image); }
    Style style() const { return m_style; }
    void setStyle(Style style) { m_style = style; }
    SystemItem systemItem() const { return m_systemItem; }
    const std::string& actionName() const { return m_actionName; }
    // Name and handler change together, so the name a screen searches by does not end up on
    // another action's handler.
    void setAction(std::string actionName, Handler handler)
    {
        m_actionName = std::move(actionName);
        m_handler = std::move(handler);
    }
    const std::optional<Color>& tintColor() const { return m_tintColor; }
    void setTintColor(std::optional<Color> color) { m_tintColor = std::move(color); }
    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled) { m_enabled = enabled; }
    // A view shown in place of the title and image (a segmented control, say).
    const std::shared_ptr<View>& customView() const { return m_customView; }
    void setCustomView(std::shared_ptr<View> view) { m_customView = std::move(view); }
    const std::shared_ptr<Menu>& menu() const { return m_menu; }
    void setMenu(std::shared_ptr<Menu> menu) { m_menu = std::move(menu); }
    const std::string& accessibilityLabel() const { return m_accessibilityLabel; }
    void setAccessibilityLabel(std::string label) { m_accessibilityLabel = std::move(label); }

    // A tap: runs the action while the item is enabled.
    void tap()
    {
        // An empty handler is allowed, and calling one would throw std::bad_function_call. The
        // menu plays no part here: a tap does not open it.
        if (m_enabled && m_handler)
            m_handler(*this);
    }

private:
    std::optional<std::string> m_title;
    std::shared_ptr<Image> m_image;
    Style m_style { Style::Plain };
    SystemItem m_systemItem { SystemItem::None };
    std::string m_actionName;
    Handler m_handler;
    std::optional<Color> m_tintColor;
    bool m_enabled { true };
    std::shared_ptr<Menu> m_menu;
    std::shared_ptr<View> m_customView;
    std::string m_accessibilityLabel;
};

} // namespace platform
