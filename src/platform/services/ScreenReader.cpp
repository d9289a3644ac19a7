#include "platform/services/ScreenReader.h"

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

constexpr const char* kBusName = "org.a11y.Bus";
constexpr const char* kBusPath = "/org/a11y/bus";
constexpr const char* kStatusInterface = "org.a11y.Status";
constexpr const char* kScreenReaderProperty = "ScreenReaderEnabled";
constexpr int kStatusReadTimeout = 2000;

// The screen reader's flag in a PropertiesChanged body of the status interface, if it changed.
std::optional<bool> screenReaderFlag(GVariant* body)
{
    if (!body || !g_variant_is_of_type(body, G_VARIANT_TYPE("(sa{sv}as)")))
        return std::nullopt;
    const gchar* interface = nullptr;
    GVariant* changed = nullptr;
    g_variant_get(body, "(&s@a{sv}@as)", &interface, &changed, nullptr);
    std::optional<bool> flag;
    if (g_strcmp0(interface, kStatusInterface) == 0) {
        gboolean value = FALSE;
        if (g_variant_lookup(changed, kScreenReaderProperty, "b", &value))
            flag = value;
    }
    g_variant_unref(changed);
    return flag;
}

} // namespace

struct ScreenReader::State : std::enable_shared_from_this<State> {
    std::once_flag started;
    std::atomic<bool> isRunning { false };
    SessionBusSignalWatch watch;

    void connect()
    {
        bool connected = watch.start({ kBusName, "org.freedesktop.DBus.Properties", "PropertiesChanged", kBusPath,
                                         kStatusInterface },
            [weak = weak_from_this()](GVariant* body) {
                if (auto flag = screenReaderFlag(body))
                    postToMainWhileAlive(weak, [flag = *flag](State& state) { state.changed(flag); });
            });
        if (!connected)
            return;
        // Asked without starting the accessibility bus: a desktop without one has no reader.
        GVariant* reply
            = g_dbus_connection_call_sync(watch.connection(), kBusName, kBusPath, "org.freedesktop.DBus.Properties",
                "Get", g_variant_new("(ss)", kStatusInterface, kScreenReaderProperty), G_VARIANT_TYPE("(v)"),
                G_DBUS_CALL_FLAGS_NO_AUTO_START, kStatusReadTimeout, processQuitCancellable(), nullptr);
        if (!reply)
            return;
        GVariant* value = nullptr;
        g_variant_get(reply, "(v)", &value);
        // Told like a change: views made while the status was being read took it as off.
        if (value && g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN))
            changed(g_variant_get_boolean(value));
        if (value)
            g_variant_unref(value);
        g_variant_unref(reply);
    }

    void changed(bool running)
    {
        if (isRunning.exchange(running) == running)
            return;
        RunLoop::main().post([running] {
            NotificationCenter::defaultCenter().post(
                kScreenReaderStatusDidChangeNotification, {}, Dictionary { { "running", running } });
        });
    }
};

ScreenReader& ScreenReader::shared()
{
    static ScreenReader reader;
    return reader;
}

ScreenReader::ScreenReader()
    : m_state(std::make_shared<State>())
{
}

ScreenReader::~ScreenReader() = default;

bool ScreenReader::isRunning() const { return m_state->isRunning; }

void ScreenReader::startWatching()
{
    // Connecting to the session bus and asking it takes a few round trips, and up to the read's
    // timeout when the accessibility bus hangs: a worker does it, not the start of the app.
    std::call_once(m_state->started,
        [this] { WorkerPool::shared().dispatch([state = m_state->shared_from_this()] { state->connect(); }); });
}

} // namespace platform
