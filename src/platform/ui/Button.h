#pragma once

#include "platform/ui/Control.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/Menu.h"

#include <map>
#include <optional>
#include <string>

namespace platform {

// The look a button is configured with (the plain and filled styles of the system).
struct ButtonConfiguration {
    enum class Style { Plain, Tinted, Filled, Gray };
    using SymbolScale = Image::SymbolScale;
    // Where the image sits beside the title.
    enum class ImagePlacement { Leading, Trailing };

    Style style { Style::Plain };
    std::optional<std::string> title;
    std::shared_ptr<Image> image;
    EdgeInsets contentInsets { 6, 10, 6, 10 };
    // Room between the image and the title.
    double imagePadding { 0 };
    SymbolScale preferredSymbolScale { SymbolScale::Default };
    ImagePlacement imagePlacement { ImagePlacement::Leading };
    std::optional<Color> backgroundColor;
    std::optional<Color> baseForegroundColor;
};

// A tappable control with a title and an image per state, and optionally a menu that a tap
// (when `showsMenuAsPrimaryAction`) or a long press opens.
class Button : public Control {
public:
    enum class Type { Custom, System };

    explicit Button(Type type = Type::System)
        : m_type(type)
    {
    }

    Type type() const { return m_type; }

    // The value for a state falls back to the normal state's, as on the system.
    std::optional<std::string> title(ControlState) const;
    void setTitle(std::optional<std::string>, ControlState = ControlState::Normal);
    std::optional<Color> titleColor(ControlState) const;
    void setTitleColor(std::optional<Color>, ControlState = ControlState::Normal);
    std::shared_ptr<Image> image(ControlState) const;
    void setImage(std::shared_ptr<Image>, ControlState = ControlState::Normal);
    std::optional<std::string> currentTitle() const;
    std::shared_ptr<Image> currentImage() const;

    const Font& titleFont() const { return m_titleFont; }
    void setTitleFont(Font font)
    {
        m_titleFont = font;
        notifyChange(kViewChangeFont);
    }
    const std::optional<ButtonConfiguration>& configuration() const { return m_configuration; }
    void setConfiguration(std::optional<ButtonConfiguration> configuration)
    {
        m_configuration = std::move(configuration);
        setNeedsLayout();
        notifyChange(kViewChangeText | kViewChangeImage | kViewChangeColors);
    }

    const std::shared_ptr<Menu>& menu() const { return m_menu; }
    void setMenu(std::shared_ptr<Menu> menu) { m_menu = std::move(menu); }
    bool showsMenuAsPrimaryAction() const { return m_showsMenuAsPrimaryAction; }
    void setShowsMenuAsPrimaryAction(bool shows) { m_showsMenuAsPrimaryAction = shows; }
    // The menu the user sees after a tap (when the menu is the primary action) or long press;
    // nothing when the button has no menu or is disabled.
    std::shared_ptr<Menu> menuForInteraction(bool longPress) const;
    bool isPointerInteractionEnabled() const { return m_pointerInteractionEnabled; }
    void setPointerInteractionEnabled(bool enabled) { m_pointerInteractionEnabled = enabled; }

    Size intrinsicContentSize() const override;

private:
    template<typename T>
    static T forState(const std::map<ControlState, T>& values, ControlState state)
    {
        if (auto found = values.find(state); found != values.end())
            return found->second;
        if (auto found = values.find(ControlState::Normal); found != values.end())
            return found->second;
        return T {};
    }

    Type m_type;
    std::map<ControlState, std::optional<std::string>> m_titles;
    std::map<ControlState, std::optional<Color>> m_titleColors;
    std::map<ControlState, std::shared_ptr<Image>> m_images;
    Font m_titleFont { Font::preferredFont(Font::TextStyle::Body) };
    std::optional<ButtonConfiguration> m_configuration;
    std::shared_ptr<Menu> m_menu;
    bool m_showsMenuAsPrimaryAction { false };
    bool m_pointerInteractionEnabled { false };
};

} // namespace platform
