/*
 * Builds colours from one set of components, plus an optional second set for dark style and an
 * optional system name. The palette functions create a fresh value on each call through the two
 * system() overloads, and named() finds one by comparing names. resolved() picks the set for a
 * style, while withAlphaComponent() changes both. Derived colours are built from components alone,
 * so they lose the system name unless resolved() can return the colour unchanged.
 */
#include "platform/ui/Color.h"

#include <array>

namespace platform {

Color Color::system(std::string_view name, double red, double green, double blue, double alpha)
{
    Color color(red, green, blue, alpha);
    color.m_systemName = std::string(name);
    return color;
}

// The given alpha replaces the old one in both variants instead of scaling it: secondaryLabel() at
// 0.5 has alpha 0.5, not 0.3, in light and dark.
Color Color::withAlphaComponent(double alpha) const
{
    Color color(m_red, m_green, m_blue, alpha);
    if (m_dark)
        color.m_dark = Components { m_dark->red, m_dark->green, m_dark->blue, alpha };
    return color;
}

// Reads one set of components from each argument, so a dark variant already held by either is not
// carried over.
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
    // Leaves out the dark components, so resolving the result again for dark style keeps these
    // light values.
    return Color(m_red, m_green, m_blue, m_alpha);
}

Color Color::system(std::string_view name, const Color& light, const Color& dark)
{
    auto color = dynamic(light, dark);
    color.m_systemName = std::string(name);
    return color;
}

namespace {

    // Dividing by 255.0 keeps the fraction, where integer division would give 0 for anything below
    // 255; a channel of 51 becomes 0.2. Alpha is already a fraction and passes through unscaled.
    constexpr Color paletteColor(int red, int green, int blue, double alpha = 1)
    {
        return Color(red / 255.0, green / 255.0, blue / 255.0, alpha);
    }

} // namespace

// The system palette, each colour with its light and its dark value (black, white and clear are
// the same in both).
Color Color::clear() { return system("clear", 0, 0, 0, 0); }
Color Color::black() { return system("black", 0, 0, 0); }
Color Color::whiteColor() { return system("white", 1, 1, 1); }
Color Color::systemRed() { return system("systemRed", paletteColor(255, 59, 48), paletteColor(255, 69, 58)); }
Color Color::systemCyan() { return system("systemCyan", paletteColor(50, 173, 230), paletteColor(100, 210, 255)); }
Color Color::systemBlue() { return system("systemBlue", paletteColor(0, 122, 255), paletteColor(10, 132, 255)); }
Color Color::systemGray() { return system("systemGray", paletteColor(142, 142, 147), paletteColor(142, 142, 147)); }
Color Color::systemGreen() { return system("systemGreen", paletteColor(52, 199, 89), paletteColor(48, 209, 88)); }
Color Color::systemYellow() { return system("systemYellow", paletteColor(255, 204, 0), paletteColor(255, 214, 10)); }
Color Color::systemPurple() { return system("systemPurple", paletteColor(175, 82, 222), paletteColor(191, 90, 242)); }
Color Color::systemIndigo() { return system("systemIndigo", paletteColor(88, 86, 214), paletteColor(94, 92, 230)); }
Color Color::systemGray2() { return system("systemGray2", paletteColor(174, 174, 178), paletteColor(99, 99, 102)); }
Color Color::systemGray3() { return system("systemGray3", paletteColor(199, 199, 204), paletteColor(72, 72, 74)); }
Color Color::systemGray4() { return system("systemGray4", paletteColor(209, 209, 214), paletteColor(58, 58, 60)); }
Color Color::systemGray5() { return system("systemGray5", paletteColor(229, 229, 234), paletteColor(44, 44, 46)); }
Color Color::systemBackground() { return system("systemBackground", paletteColor(255, 255, 255), paletteColor(0, 0, 0)); }
Color Color::secondarySystemBackground()
{
    return system("secondarySystemBackground", paletteColor(242, 242, 247), paletteColor(28, 28, 30));
}
Color Color::label() { return system("label", paletteColor(0, 0, 0), paletteColor(255, 255, 255)); }
Color Color::secondaryLabel() { return system("secondaryLabel", paletteColor(60, 60, 67, 0.6), paletteColor(235, 235, 245, 0.6)); }
Color Color::tertiaryLabel() { return system("tertiaryLabel", paletteColor(60, 60, 67, 0.3), paletteColor(235, 235, 245, 0.3)); }
Color Color::secondarySystemFill()
{
    return system("secondarySystemFill", paletteColor(120, 120, 128, 0.16), paletteColor(120, 120, 128, 0.32));
}
Color Color::tertiarySystemFill()
{
    return system("tertiarySystemFill", paletteColor(118, 118, 128, 0.12), paletteColor(118, 118, 128, 0.24));
}
Color Color::separator() { return system("separator", paletteColor(60, 60, 67, 0.29), paletteColor(84, 84, 88, 0.6)); }

// Returns the first colour whose name matches exactly, case included. The table holds function
// pointers, not colours, so each call builds colours until one matches.
std::optional<Color> Color::named(std::string_view systemName)
{
    using Maker = Color (*)();
    // The count is part of the type: with fewer entries the rest would be null pointers, and
    // calling one in the loop is undefined.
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
