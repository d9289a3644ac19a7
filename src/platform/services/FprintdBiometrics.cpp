#include "platform/services/FprintdBiometrics.h"

#include "platform/runloop/WorkerPool.h"
#include "platform/runloop/backend/ProcessQuitCancellable.h"

#include <gio/gio.h>

#include <optional>
#include <string_view>

namespace platform {

namespace {

constexpr const char* kFprintService = "net.reactivated.Fprint";
constexpr const char* kFprintManagerPath = "/net/reactivated/Fprint/Manager";
constexpr const char* kFprintManagerInterface = "net.reactivated.Fprint.Manager";
constexpr const char* kFprintDeviceInterface = "net.reactivated.Fprint.Device";
// A service that has not answered by then is taken for one without a reader: the availability's
// own bound (Biometrics::kAvailabilityAnswerTime) is as long.
constexpr int kFprintCallTimeout = 3000;

// A connection of the caller's own to the system bus; nothing without one.
GDBusConnection* fprintSystemBus()
{
    auto* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SYSTEM, processQuitCancellable(), nullptr);
    if (!address)
        return nullptr;
    auto* connection = g_dbus_connection_new_for_address_sync(address,
        static_cast<GDBusConnectionFlags>(
            G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, processQuitCancellable(), nullptr);
    g_free(address);
    return connection;
}

void fprintClose(GDBusConnection* connection)
{
    g_dbus_connection_close_sync(connection, nullptr, nullptr);
    g_object_unref(connection);
}

// Calls the service; true when it answered without an error (the reply, when wanted, in `reply`).
bool fprintCall(GDBusConnection* connection, const char* path, const char* interface, const char* method,
    GVariant* parameters, const char* replyType = nullptr, GVariant** reply = nullptr)
{
    auto* answer = g_dbus_connection_call_sync(connection, kFprintService, path, interface, method, parameters,
        replyType ? G_VARIANT_TYPE(replyType) : nullptr, G_DBUS_CALL_FLAGS_NONE, kFprintCallTimeout,
        processQuitCancellable(), nullptr);
    if (!answer)
        return false;
    if (reply)
        *reply = answer;
    else
        g_variant_unref(answer);
    return true;
}

std::optional<std::string> fprintDefaultDevice(GDBusConnection* connection)
{
    GVariant* reply = nullptr;
    if (!fprintCall(connection, kFprintManagerPath, kFprintManagerInterface, "GetDefaultDevice", nullptr, "(o)", &reply))
        return std::nullopt;
    const gchar* path = nullptr;
    g_variant_get(reply, "(&o)", &path);
    std::string device = path;
    g_variant_unref(reply);
    return device;
}

bool fprintHasEnrolledFinger(GDBusConnection* connection, const std::string& device)
{
    GVariant* reply = nullptr;
    if (!fprintCall(connection, device.c_str(), kFprintDeviceInterface, "ListEnrolledFingers",
            g_variant_new("(s)", g_get_user_name()), "(as)", &reply))
        return false;
    GVariant* fingers = g_variant_get_child_value(reply, 0);
    bool any = g_variant_n_children(fingers) > 0;
    g_variant_unref(fingers);
    g_variant_unref(reply);
    return any;
}

// One verification on the calling thread, with a main context of its own for the reader's reports.
Biometrics::Outcome fprintVerify(std::chrono::milliseconds verifyTime)
{
    using Outcome = Biometrics::Outcome;
    auto* connection = fprintSystemBus();
    if (!connection)
        return Outcome::failed;
    auto device = fprintDefaultDevice(connection);
    if (!device || !fprintCall(connection, device->c_str(), kFprintDeviceInterface, "Claim", g_variant_new("(s)", g_get_user_name()))) {
        fprintClose(connection);
        return Outcome::failed;
    }

    auto* context = g_main_context_new();
    g_main_context_push_thread_default(context);
    struct Verification {
        std::optional<Outcome> outcome;
    } verification;
    auto subscription = g_dbus_connection_signal_subscribe(connection, kFprintService, kFprintDeviceInterface,
        "VerifyStatus", device->c_str(), nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters, gpointer data) {
            const gchar* result = nullptr;
            gboolean done = false;
            g_variant_get(parameters, "(&sb)", &result, &done);
            std::string_view status(result);
            auto& verification = *static_cast<Verification*>(data);
            if (status == "verify-match")
                verification.outcome = Outcome::success;
            // A retry ("verify-retry-scan", a finger too short or off-centre) keeps the reader waiting.
            else if (done || status == "verify-no-match" || status == "verify-disconnected" || status == "verify-unknown-error")
                verification.outcome = Outcome::failed;
        },
        &verification, nullptr);
    auto* timeout = g_timeout_source_new(static_cast<guint>(verifyTime.count()));
    g_source_set_callback(timeout, [](gpointer data) {
        static_cast<Verification*>(data)->outcome = Outcome::failed;
        return G_SOURCE_REMOVE;
    }, &verification, nullptr);
    g_source_attach(timeout, context);
    // The process's quit ends the wait for a finger at once.
    auto* quit = g_cancellable_source_new(processQuitCancellable());
    g_source_set_callback(quit, G_SOURCE_FUNC(+[](GCancellable*, gpointer data) {
        static_cast<Verification*>(data)->outcome = Outcome::failed;
        return gboolean(G_SOURCE_REMOVE);
    }), &verification, nullptr);
    g_source_attach(quit, context);

    if (fprintCall(connection, device->c_str(), kFprintDeviceInterface, "VerifyStart", g_variant_new("(s)", "any"))) {
        while (!verification.outcome)
            g_main_context_iteration(context, true);
        fprintCall(connection, device->c_str(), kFprintDeviceInterface, "VerifyStop", nullptr);
    } else {
        verification.outcome = Outcome::failed;
    }
    fprintCall(connection, device->c_str(), kFprintDeviceInterface, "Release", nullptr);

    g_source_destroy(timeout);
    g_source_unref(timeout);
    g_source_destroy(quit);
    g_source_unref(quit);
    g_dbus_connection_signal_unsubscribe(connection, subscription);
    fprintClose(connection);
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
    return *verification.outcome;
}

} // namespace

FprintdBiometrics::FprintdBiometrics(std::chrono::milliseconds verifyTime)
    : m_verifyTime(verifyTime)
{
}

void FprintdBiometrics::queryAvailability(AvailabilityCompletion completion)
{
    WorkerPool::shared().dispatch([completion = std::move(completion)] {
        Availability availability;
        if (auto* connection = fprintSystemBus()) {
            auto device = fprintDefaultDevice(connection);
            availability.isAvailable = device && fprintHasEnrolledFinger(connection, *device);
            fprintClose(connection);
        }
        // A fingerprint reader: what the interface calls the device's touch check.
        if (availability.isAvailable)
            availability.type = BiometryType::touchID;
        if (completion)
            completion(availability);
    });
}

void FprintdBiometrics::evaluate(Policy, const std::string&, Completion completion)
{
    WorkerPool::shared().dispatch([verifyTime = m_verifyTime, completion = std::move(completion)] {
        auto outcome = fprintVerify(verifyTime);
        if (completion)
            completion(outcome);
    });
}

} // namespace platform
