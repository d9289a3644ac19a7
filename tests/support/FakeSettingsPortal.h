#pragma once

#include "support/SessionBusService.h"

#include <gio/gio.h>

#include <string>
#include <string_view>

namespace vu::test {

// The desktop's settings portal on the session bus (a private one the test started), serving the
// colour scheme of the appearance namespace: ReadOne answers the value, Read (all that portals
// before version 2 have) answers it wrapped in a second variant.
class FakeSettingsPortal {
public:
    static constexpr const char* kNamespace = "org.freedesktop.appearance";
    static constexpr const char* kColorScheme = "color-scheme";

    // 0 no preference, 1 prefers dark, 2 prefers light.
    explicit FakeSettingsPortal(guint32 colorScheme = 0, bool answersReadOne = true)
        : m_colorScheme(colorScheme)
        , m_service("org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop", introspection(answersReadOne),
              [this](std::string_view method, GVariant* parameters) { return answer(method, parameters); })
    {
    }

    // The desktop's scheme changes: answered from now on and announced.
    void changeColorScheme(guint32 colorScheme)
    {
        m_service.locked([&] { m_colorScheme = colorScheme; });
        announce(kNamespace, kColorScheme, colorScheme);
    }
    void announce(const char* settingsNamespace, const char* key, guint32 value)
    {
        m_service.emitSignal("org.freedesktop.portal.Settings", "SettingChanged",
            g_variant_new("(ssv)", settingsNamespace, key, g_variant_new_uint32(value)));
    }

private:
    static std::string introspection(bool answersReadOne)
    {
        std::string readOne = R"(<method name="ReadOne"><arg type="s" direction="in"/><arg type="s" direction="in"/>
          <arg type="v" direction="out"/></method>)";
        return std::string(R"(<node><interface name="org.freedesktop.portal.Settings">
            <method name="Read"><arg type="s" direction="in"/><arg type="s" direction="in"/>
              <arg type="v" direction="out"/></method>)")
            + (answersReadOne ? readOne : "") + R"(
            <signal name="SettingChanged"><arg type="s"/><arg type="s"/><arg type="v"/></signal>
            </interface></node>)";
    }

    // Another setting answers an empty text (where the real portal answers an error).
    GVariant* answer(std::string_view method, GVariant* parameters)
    {
        const gchar* settingsNamespace = nullptr;
        const gchar* key = nullptr;
        g_variant_get(parameters, "(&s&s)", &settingsNamespace, &key);
        bool known = std::string_view(settingsNamespace) == kNamespace && std::string_view(key) == kColorScheme;
        auto* value = known ? g_variant_new_uint32(m_colorScheme) : g_variant_new_string("");
        return g_variant_new("(v)", method == "ReadOne" ? value : g_variant_new_variant(value));
    }

    guint32 m_colorScheme;
    SessionBusService m_service;
};

} // namespace vu::test
