#include "platform/ui/Color.h"

#include <array>

namespace platform {

Color Color::system(std::string_view name, double red, double green, double blue, double alpha)
{
    Color color(red, green, blue, alpha);
    color.m_systemName = std::string(name);
    return color;
}

Color Color::withAlphaComponent(double alpha) const
{
    Color color(m_red, m_green, m_blue, alpha);
    if (m_dark)
        color.m_dark = Components { m_dark->red, m_dark->green, m_dark->blue, alpha };
    return color;
}

Color Color::dynamic(const Color& light, const Color& dark)
{
    Color color(light.red(), light.green(), light.blue(), light.alpha());
    color.m_dark = Components { dark.red(), dark.green(), dark.blue(), dark.alpha() };
    return color;
}

Color Color::resolved(bool darkStyle) const
{
    if (darkStyle && m_dark)
        return Color(m_dark->red, m_dark->green, m_dark->blue, m_dark->alpha);
    if (!m_dark)
        return *this;
    return Color(m_red, m_green, m_blue, m_alpha);
}

// Light-appearance values of the system palette.
Color Color::clear() { return system("clear", 0, 0, 0, 0); }
Color Color::black() { return system("black", 0, 0, 0); }
Color Color::whiteColor() { return system("white", 1, 1, 1); }
Color Color::systemRed() { return system("systemRed", 1, 59 / 255.0, 48 / 255.0); }
Color Color::systemCyan() { return system("systemCyan", 50 / 255.0, 173 / 255.0, 230 / 255.0); }
Color Color::systemBlue() { return system("systemBlue", 0, 122 / 255.0, 1); }
Color Color::systemGray() { return system("systemGray", 142 / 255.0, 142 / 255.0, 147 / 255.0); }
Color Color::systemGreen() { return system("systemGreen", 52 / 255.0, 199 / 255.0, 89 / 255.0); }
Color Color::systemYellow() { return system("systemYellow", 1, 204 / 255.0, 0); }
Color Color::systemPurple() { return system("systemPurple", 175 / 255.0, 82 / 255.0, 222 / 255.0); }
Color Color::systemIndigo() { return system("systemIndigo", 88 / 255.0, 86 / 255.0, 214 / 255.0); }
Color Color::systemGray2() { return system("systemGray2", 174 / 255.0, 174 / 255.0, 178 / 255.0); }
Color Color::systemGray3() { return system("systemGray3", 199 / 255.0, 199 / 255.0, 204 / 255.0); }
Color Color::systemGray4() { return system("systemGray4", 209 / 255.0, 209 / 255.0, 214 / 255.0); }
Color Color::systemGray5() { return system("systemGray5", 229 / 255.0, 229 / 255.0, 234 / 255.0); }
Color Color::systemBackground() { return system("systemBackground", 1, 1, 1); }
Color Color::secondarySystemBackground() { return system("secondarySystemBackground", 242 / 255.0, 242 / 255.0, 247 / 255.0); }
Color Color::label() { return system("label", 0, 0, 0); }
Color Color::secondaryLabel() { return system("secondaryLabel", 60 / 255.0, 60 / 255.0, 67 / 255.0, 0.6); }
Color Color::tertiaryLabel() { return system("tertiaryLabel", 60 / 255.0, 60 / 255.0, 67 / 255.0, 0.3); }
Color Color::secondarySystemFill() { return system("secondarySystemFill", 120 / 255.0, 120 / 255.0, 128 / 255.0, 0.16); }
Color Color::tertiarySystemFill() { return system("tertiarySystemFill", 118 / 255.0, 118 / 255.0, 128 / 255.0, 0.12); }
Color Color::separator() { return system("separator", 60 / 255.0, 60 / 255.0, 67 / 255.0, 0.29); }

std::optional<Color> Color::named(std::string_view systemName)
{
    using Maker = Color (*)();
    static constexpr std::array<Maker, 22> makers { &clear, &black, &whiteColor, &systemRed, &systemBlue, &systemGreen,
        &systemYellow, &systemPurple, &systemIndigo, &systemGray, &systemGray2, &systemGray3, &systemGray4, &systemGray5, &systemBackground, &secondarySystemBackground, &label, &secondaryLabel,
        &tertiaryLabel, &separator, &secondarySystemFill, &tertiarySystemFill };
    for (auto maker : makers) {
        auto color = maker();
        if (color.systemName() == systemName)
            return color;
    }
    return std::nullopt;
}

} // namespace platform
