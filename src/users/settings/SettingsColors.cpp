// The colours of the colour settings and the toolbar colour schemes.

#include "users/Settings.h"

#include "foundation/text/ColorText.h"

#include <algorithm>

namespace vu {

namespace {

// Turns stored colour settings into platform colours, for one scheme or for the whole list of
// toolbar schemes. A lookup goes from the key, with a scheme number added where needed, to the
// stored text, which is tried first as a colour name and then as hex. With no text stored, the
// tint keys of schemes 1 to 3 get a built-in tint and other keys give an empty result. Both
// toolbar methods use this lookup and put a system colour in place of an empty result.
constexpr int kColorSchemeCount = 4;

platform::Color systemOrange() { return { 1, 149 / 255.0, 0 }; }
platform::Color systemPurple() { return { 175 / 255.0, 82 / 255.0, 222 / 255.0 }; }
platform::Color systemTeal() { return { 48 / 255.0, 176 / 255.0, 199 / 255.0 }; }

std::optional<platform::Color> namedColor(std::string_view name)
{
    if (name == "red")
        return platform::Color::systemRed();
    if (name == "orange")
        return systemOrange();
    if (name == "green")
        return platform::Color(52 / 255.0, 199 / 255.0, 89 / 255.0);
    if (name == "yellow")
        return platform::Color(1, 204 / 255.0, 0);
    if (name == "blue")
        return platform::Color::systemBlue();
    if (name == "pink")
        return platform::Color(1, 45 / 255.0, 85 / 255.0);
    if (name == "purple")
        return systemPurple();
    if (name == "teal")
        return systemTeal();
    if (name == "indigo")
        return platform::Color(88 / 255.0, 86 / 255.0, 214 / 255.0);
    if (name == "brown")
        return platform::Color(162 / 255.0, 132 / 255.0, 94 / 255.0);
    if (name == "gray")
        return platform::Color::systemGray();
    return std::nullopt;
}

std::optional<platform::Color> tintDefault(int scheme)
{
    switch (scheme) {
    case 1:
        return systemOrange();
    case 2:
        return systemPurple();
    case 3:
        return systemTeal();
    default:
        return std::nullopt;
    }
}

} // namespace

std::optional<platform::Color> Settings::color(std::string_view key, int scheme, bool useStoredScheme) const
{
    // The stored scheme replaces the argument, so the number passed along with true has no effect.
    // A missing value counts as scheme 0.
    if (useStoredScheme)
        scheme = static_cast<int>(intForKey("colorScheme").value_or(0));
    std::string schemeKey(key);
    // Scheme 0 reads the plain key and higher schemes append their number: a listed key
    // "tintColorDarkMode" with scheme 2 is read as "tintColorDarkMode2". Keys outside the list are
    // shared by all schemes.
    if (std::ranges::find(kSchemeColorKeys, key) != kSchemeColorKeys.end() && scheme >= 1)
        schemeKey += std::to_string(scheme);
    auto text = stringForKey(schemeKey);
    if (text && !text->empty()) {
        if (auto named = namedColor(*text))
            return named;
        // Text that is no colour name ends the lookup here, whatever the hex reader makes of it.
        // The built-in tints below are for missing or empty text.
        return colorFromHexString(*text);
    }
    if (scheme < 1)
        return std::nullopt;
    // Compared by prefix because schemeKey may already end in the scheme number.
    if (schemeKey.starts_with("tintColorLightMode") || schemeKey.starts_with("tintColorDarkMode"))
        return tintDefault(scheme);
    return std::nullopt;
}

std::vector<Settings::ColorQuadruple> Settings::toolbarColors() const
{
    std::vector<ColorQuadruple> schemes;
    for (int scheme = 0; scheme < kColorSchemeCount; ++scheme) {
        // False keeps the loop's own scheme number; true would give the stored scheme's colours
        // four times.
        schemes.push_back({ color("toolbarColorLightMode", scheme, false).value_or(platform::Color::systemBackground()),
            color("tintColorLightMode", scheme, false).value_or(platform::Color::systemBlue()),
            color("toolbarColorDarkMode", scheme, false).value_or(platform::Color::label()),
            color("tintColorDarkMode", scheme, false).value_or(platform::Color::systemBlue()) });
    }
    return schemes;
}

platform::Color Settings::toolbarColor(const platform::TraitCollection& traits) const
{
    bool dark = traits.userInterfaceStyle == platform::UserInterfaceStyle::Dark;
    // The 0 is a mere placeholder, as true makes color() take the stored scheme.
    auto chosen = color(dark ? "toolbarColorDarkMode" : "toolbarColorLightMode", 0, true);
    return chosen.value_or(platform::Color::systemBackground());
}

} // namespace vu
