#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// An RGBA colour with components from 0 to 1. The system's named colours carry their name so
// that a screen test can tell "the highlight colour" from a look-alike, and a drawing backend
// can resolve them for light and dark appearance.
class Color {
public:
    constexpr Color() = default;
    constexpr Color(double red, double green, double blue, double alpha = 1)
        : m_red(red)
        , m_green(green)
        , m_blue(blue)
        , m_alpha(alpha)
    {
    }

    static Color white(double white, double alpha = 1) { return Color(white, white, white, alpha); }

    double red() const { return m_red; }
    double green() const { return m_green; }
    double blue() const { return m_blue; }
    double alpha() const { return m_alpha; }
    // Empty for a colour made from components.
    const std::string& systemName() const { return m_systemName; }

    Color withAlphaComponent(double alpha) const;

    // A colour that follows the interface style: `dark` in the dark style, `light` in every other.
    static Color dynamic(const Color& light, const Color& dark);
    bool isDynamic() const { return m_dark.has_value(); }
    // The plain colour that shows in the style: the dark variant of a dynamic colour in the dark
    // style, else this colour's own components.
    Color resolved(bool darkStyle) const;

    static Color clear();
    static Color black();
    static Color whiteColor();
    static Color systemRed();
    static Color systemBlue();
    static Color systemGreen();
    static Color systemYellow();
    static Color systemPurple();
    static Color systemCyan();
    static Color systemIndigo();
    static Color systemGray();
    static Color systemGray2();
    static Color systemGray3();
    static Color systemGray4();
    static Color systemGray5();
    static Color systemBackground();
    static Color secondarySystemBackground();
    static Color label();
    static Color secondaryLabel();
    static Color tertiaryLabel();
    static Color separator();
    // The translucent fills of the second and third level (a widget's container background).
    static Color secondarySystemFill();
    static Color tertiarySystemFill();
    // The named colour for a system name above, e.g. "systemGray5"; nothing for an unknown name.
    static std::optional<Color> named(std::string_view systemName);

    bool operator==(const Color&) const = default;

private:
    static Color system(std::string_view name, double red, double green, double blue, double alpha = 1);
    // A named colour with its own value in the dark style.
    static Color system(std::string_view name, const Color& light, const Color& dark);

    double m_red { 0 };
    double m_green { 0 };
    double m_blue { 0 };
    double m_alpha { 0 };
    std::string m_systemName;
    struct Components {
        double red;
        double green;
        double blue;
        double alpha;
        bool operator==(const Components&) const = default;
    };
    std::optional<Components> m_dark;
};

} // namespace platform
