#include "platform/services/DesktopAppearance.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/runloop/RunLoop.h"
#include "platform/runloop/WorkerPool.h"
#include "platform/runloop/backend/ProcessQuitCancellable.h"
#include "platform/services/SessionBusSignalWatch.h"

#include <gio/gio.h>

#include <atomic>
#include <mutex>

namespace platform {

namespace {

constexpr const char* kPortalName = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kSettingsInterface = "org.freedesktop.portal.Settings";
constexpr const char* kAppearanceNamespace = "org.freedesktop.appearance";
constexpr const char* kColorSchemeKey = "color-scheme";
constexpr guint32 kPrefersDark = 1;
// The portal is started on demand by the bus; its first answer may take a moment. A quit does
// not wait for it: the call is given up then (the worker pool joins its threads at the end).
constexpr int kPortalReadTimeout = 5000;

// The colour scheme in a value the portal sent: a number, possibly in a variant (older portals
// answer Read with the value wrapped twice).
std::optional<bool> appearanceDarkness(GVariant* value)
{
    if (!value)
        return std::nullopt;
    g_variant_ref(value);
    while (g_variant_is_of_type(value, G_VARIANT_TYPE_VARIANT)) {
        GVariant* inner = g_variant_get_variant(value);
        g_variant_unref(value);
        value = inner;
    }
    std::optional<bool> dark;
    if (g_variant_is_of_type(value, G_VARIANT_TYPE_UINT32))
        dark = g_variant_get_uint32(value) == kPrefersDark;
    g_variant_unref(value);
    return dark;
}

// The colour scheme in a SettingChanged body, if that is what changed.
std::optional<bool> changedAppearanceDarkness(GVariant* body)
{
    if (!body || !g_variant_is_of_type(body, G_VARIANT_TYPE("(ssv)")))
        return std::nullopt;
    const gchar* settingsNamespace = nullptr;
    const gchar* key = nullptr;
    GVariant* value = nullptr;
    g_variant_get(body, "(&s&sv)", &settingsNamespace, &key, &value);
    std::optional<bool> dark;
    if (g_strcmp0(settingsNamespace, kAppearanceNamespace) == 0 && g_strcmp0(key, kColorSchemeKey) == 0)
        dark = appearanceDarkness(value);
    g_variant_unref(value);
    return dark;
}

} // namespace

struct DesktopAppearance::State : std::enable_shared_from_this<State> {
    std::once_flag started;
    // 0 unknown, 1 light, 2 dark: read on the main thread, written on GDBus's.
    std::atomic<int> preference { 0 };
    SessionBusSignalWatch watch;

    void connect()
    {
        bool connected = watch.start({ kPortalName, kSettingsInterface, "SettingChanged", kPortalPath, kAppearanceNamespace },
            [weak = weak_from_this()](GVariant* body) {
                if (auto dark = changedAppearanceDarkness(body))
                    postToMainWhileAlive(weak, [dark = *dark](State& state) { state.changed(dark); });
            });
        if (!connected)
            return;
        if (auto dark = read("ReadOne"))
            changed(*dark);
        else if (auto wrapped = read("Read"))
            changed(*wrapped);
    }

    // Portals before version 2 have only Read.
    std::optional<bool> read(const char* method)
    {
        GVariant* reply = g_dbus_connection_call_sync(watch.connection(), kPortalName, kPortalPath, kSettingsInterface,
            method, g_variant_new("(ss)", kAppearanceNamespace, kColorSchemeKey), G_VARIANT_TYPE("(v)"),
            G_DBUS_CALL_FLAGS_NONE, kPortalReadTimeout, processQuitCancellable(), nullptr);
        if (!reply)
            return std::nullopt;
        GVariant* value = g_variant_get_child_value(reply, 0);
        auto dark = appearanceDarkness(value);
        g_variant_unref(value);
        g_variant_unref(reply);
        return dark;
    }

    void changed(bool dark)
    {
        int value = dark ? 2 : 1;
        if (preference.exchange(value) == value)
            return;
        RunLoop::main().post([dark] {
            NotificationCenter::defaultCenter().post(
                kDesktopAppearanceDidChangeNotification, {}, Dictionary { { "dark", dark } });
        });
    }
};

DesktopAppearance& DesktopAppearance::shared()
{
    static DesktopAppearance appearance;
    return appearance;
}

DesktopAppearance::DesktopAppearance()
    : m_state(std::make_shared<State>())
{
}

DesktopAppearance::~DesktopAppearance() = default;

std::optional<bool> DesktopAppearance::prefersDark() const
{
    auto value = m_state->preference.load();
    if (value == 0)
        return std::nullopt;
    return value == 2;
}

void DesktopAppearance::startWatching()
{
    // Connecting to the session bus and asking the portal takes a few round trips, and up to the
    // read's timeout when the portal hangs: a worker does it, not the start of the app.
    std::call_once(m_state->started,
        [this] { WorkerPool::shared().dispatch([state = m_state->shared_from_this()] { state->connect(); }); });
}

} // namespace platform
