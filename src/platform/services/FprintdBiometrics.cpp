#include "platform/services/FprintdBiometrics.h"

#include "platform/foundation/backend/GLibPointers.h"
#include "platform/runloop/backend/GLibContextThread.h"
#include "platform/runloop/backend/ProcessQuitCancellable.h"

#include <gio/gio.h>

#include <mutex>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

namespace {

constexpr const char* kFprintService = "net.reactivated.Fprint";
constexpr const char* kFprintManagerPath = "/net/reactivated/Fprint/Manager";
constexpr const char* kFprintManagerInterface = "net.reactivated.Fprint.Manager";
constexpr const char* kFprintDeviceInterface = "net.reactivated.Fprint.Device";
// A service that has not answered by then is taken for one without a reader: the availability's
// own bound (Biometrics::kAvailabilityAnswerTime) is as long.
constexpr guint kFprintCallTimeout = 3000;

// A source of the reader's thread that its owner ends: never dispatched once it is gone.
struct SourceDeleter {
    void operator()(GSource* source) const
    {
        g_source_destroy(source);
        g_source_unref(source);
    }
};
using SourcePtr = std::unique_ptr<GSource, SourceDeleter>;

// Attaches `source` to the calling thread's own context.
SourcePtr attachToThisThread(GSource* source, GSourceFunc callback, gpointer data)
{
    g_source_set_callback(source, callback, data, nullptr);
    g_source_attach(source, g_main_context_get_thread_default());
    return SourcePtr(source);
}

// What a report of the reader says of the verification; nothing while it waits on (a retry: a
// finger too short or off-centre keeps the reader waiting).
std::optional<Biometrics::Outcome> verificationOutcome(std::string_view status, bool done)
{
    if (status == "verify-match")
        return Biometrics::Outcome::success;
    if (done || status == "verify-no-match" || status == "verify-disconnected" || status == "verify-unknown-error")
        return Biometrics::Outcome::failed;
    return std::nullopt;
}

} // namespace

// One question to fprintd, the availability or a verification, as a chain of asynchronous calls
// on the reader's thread, one at a time. Each call has its time bound; the cancellable ends the
// chain at once (the object's end, the process's quit, a bus that takes too long to connect). A
// request lives until its last call has answered, and ends by calling its completion.
class FprintdBiometrics::Request {
public:
    // A verification with its time for a finger, or the availability without one.
    Request(Reader&, std::optional<std::chrono::milliseconds> verifyTime, AvailabilityCompletion, Completion verification);
    ~Request() { unsubscribe(); }
    Request(const Request&) = delete;
    Request& operator=(const Request&) = delete;

    // On the reader's thread, as every member.
    void start();
    void cancel() { g_cancellable_cancel(m_cancellable.get()); }

private:
    using Step = void (Request::*)(GVariant* reply);

    bool isVerification() const { return m_verifyTime.has_value(); }
    // Calls the service; `next` gets the reply, or null for an error, a timeout or a cancel.
    void call(const char* path, const char* interface, const char* method, GVariant* parameters,
        const char* replyType, Step next);
    static void connected(GObject*, GAsyncResult*, gpointer);
    static void answered(GObject*, GAsyncResult*, gpointer);
    static void heardStatus(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*, gpointer);

    void tookDevice(GVariant*);
    void tookFingers(GVariant*);
    void claimed(GVariant*);
    void verifyStarted(GVariant*);
    void heard(Outcome);
    void stopVerifying();
    void release(GVariant* = nullptr);
    void unsubscribe();
    void finish(GVariant* = nullptr);

    Reader& m_reader;
    std::optional<std::chrono::milliseconds> m_verifyTime;
    AvailabilityCompletion m_availabilityCompletion;
    Completion m_verificationCompletion;
    GObjectPtr<GCancellable> m_cancellable { GObjectPtr<GCancellable>::adopt(g_cancellable_new()) };
    // The process's quit ends the request at once, whatever it waits for.
    ProcessQuitTie m_quitTie;
    GObjectPtr<GDBusConnection> m_connection;
    std::string m_device;
    Step m_next { nullptr };
    SourcePtr m_connectTime;
    guint m_statusSubscription { 0 };
    bool m_isWaitingForFinger { false };
    SourcePtr m_fingerTime;
    SourcePtr m_cancelled;
    Availability m_availability;
    std::optional<Outcome> m_outcome;
};

// The thread of the calls, with a context of its own. Requests come from any thread through a
// lock; the thread takes them, and quits once it is stopped and the last one has ended.
class FprintdBiometrics::Reader {
public:
    Reader() = default;
    ~Reader()
    {
        {
            std::lock_guard lock(m_mutex);
            m_isStopping = true;
        }
        wake();
        m_thread.join();
    }
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    GLibContextThread& thread() { return m_thread; }

    void submit(std::unique_ptr<Request> request)
    {
        {
            std::lock_guard lock(m_mutex);
            m_submitted.push_back(std::move(request));
        }
        wake();
    }

    // On the thread: the request's completion has run; it goes.
    void ended(Request& request)
    {
        std::erase_if(m_running, [&](auto& running) { return running.get() == &request; });
        quitWhenDone();
    }

private:
    // The thread looks at what was submitted and whether it is stopped: always later, from its
    // loop, even when asked on the thread itself (by a completion). Everything it reads comes
    // through the lock, not with the idle.
    void wake()
    {
        m_thread.invoke([this] { serve(); });
    }

    // Starts what was submitted; once stopped, cancels every request (they end soon after).
    void serve()
    {
        std::vector<std::unique_ptr<Request>> submitted;
        bool isStopping = false;
        {
            std::lock_guard lock(m_mutex);
            submitted.swap(m_submitted);
            isStopping = m_isStopping;
        }
        for (auto& request : submitted) {
            auto& started = *m_running.emplace_back(std::move(request));
            if (isStopping)
                started.cancel();
            started.start();
        }
        if (isStopping) {
            std::vector<Request*> running;
            for (auto& request : m_running)
                running.push_back(request.get());
            for (auto* request : running)
                request->cancel();
        }
        quitWhenDone();
    }

    void quitWhenDone()
    {
        std::lock_guard lock(m_mutex);
        if (m_isStopping && m_running.empty() && m_submitted.empty())
            m_thread.quit();
    }

    std::mutex m_mutex;
    std::vector<std::unique_ptr<Request>> m_submitted;
    bool m_isStopping { false };
    // The thread's own.
    std::vector<std::unique_ptr<Request>> m_running;
    // Started once the rest is made.
    GLibContextThread m_thread;
};

FprintdBiometrics::Request::Request(Reader& reader, std::optional<std::chrono::milliseconds> verifyTime,
    AvailabilityCompletion availability, Completion verification)
    : m_reader(reader)
    , m_verifyTime(verifyTime)
    , m_availabilityCompletion(std::move(availability))
    , m_verificationCompletion(std::move(verification))
    , m_quitTie(m_cancellable.get(), reader.thread())
{
}

void FprintdBiometrics::Request::start()
{
    GCharPtr address(g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SYSTEM, m_cancellable.get(), nullptr));
    if (!address)
        return finish();
    // Connecting has no time bound of its own: a bus that has not let the caller in by a call's
    // time is given up (the bus's greeting still answers within GDBus's own bound).
    m_connectTime = attachToThisThread(g_timeout_source_new(kFprintCallTimeout), [](gpointer data) {
        static_cast<Request*>(data)->cancel();
        return G_SOURCE_REMOVE;
    }, this);
    g_dbus_connection_new_for_address(address.get(),
        static_cast<GDBusConnectionFlags>(
            G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, m_cancellable.get(), &Request::connected, this);
}

void FprintdBiometrics::Request::connected(GObject*, GAsyncResult* result, gpointer data)
{
    auto& self = *static_cast<Request*>(data);
    self.m_connectTime.reset();
    self.m_connection = GObjectPtr<GDBusConnection>::adopt(g_dbus_connection_new_for_address_finish(result, nullptr));
    if (!self.m_connection)
        return self.finish();
    self.call(kFprintManagerPath, kFprintManagerInterface, "GetDefaultDevice", nullptr, "(o)", &Request::tookDevice);
}

void FprintdBiometrics::Request::call(const char* path, const char* interface, const char* method,
    GVariant* parameters, const char* replyType, Step next)
{
    m_next = next;
    g_dbus_connection_call(m_connection.get(), kFprintService, path, interface, method, parameters,
        replyType ? G_VARIANT_TYPE(replyType) : nullptr, G_DBUS_CALL_FLAGS_NONE, kFprintCallTimeout,
        m_cancellable.get(), &Request::answered, this);
}

void FprintdBiometrics::Request::answered(GObject* connection, GAsyncResult* result, gpointer data)
{
    auto& self = *static_cast<Request*>(data);
    GVariantPtr reply(g_dbus_connection_call_finish(G_DBUS_CONNECTION(connection), result, nullptr));
    (self.*std::exchange(self.m_next, nullptr))(reply.get());
}

void FprintdBiometrics::Request::tookDevice(GVariant* reply)
{
    if (!reply)
        return finish();
    const gchar* path = nullptr;
    g_variant_get(reply, "(&o)", &path);
    m_device = path;
    auto* user = g_variant_new("(s)", g_get_user_name());
    if (!isVerification())
        return call(m_device.c_str(), kFprintDeviceInterface, "ListEnrolledFingers", user, "(as)", &Request::tookFingers);
    call(m_device.c_str(), kFprintDeviceInterface, "Claim", user, nullptr, &Request::claimed);
}

void FprintdBiometrics::Request::tookFingers(GVariant* reply)
{
    if (reply) {
        GVariantPtr fingers(g_variant_get_child_value(reply, 0));
        m_availability.isAvailable = g_variant_n_children(fingers.get()) > 0;
    }
    // A fingerprint reader: what the interface calls the device's touch check.
    if (m_availability.isAvailable)
        m_availability.type = BiometryType::touchID;
    finish();
}

void FprintdBiometrics::Request::claimed(GVariant* reply)
{
    if (!reply)
        return finish();
    // Heard from before the verification starts: the reader may report at once.
    m_statusSubscription = g_dbus_connection_signal_subscribe(m_connection.get(), kFprintService,
        kFprintDeviceInterface, "VerifyStatus", m_device.c_str(), nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
        &Request::heardStatus, this, nullptr);
    call(m_device.c_str(), kFprintDeviceInterface, "VerifyStart", g_variant_new("(s)", "any"), nullptr,
        &Request::verifyStarted);
}

void FprintdBiometrics::Request::verifyStarted(GVariant* reply)
{
    if (!reply) {
        m_outcome = Outcome::failed;
        return release();
    }
    if (m_outcome)
        return stopVerifying();
    m_isWaitingForFinger = true;
    m_fingerTime = attachToThisThread(g_timeout_source_new(static_cast<guint>(m_verifyTime->count())), [](gpointer data) {
        static_cast<Request*>(data)->heard(Outcome::failed);
        return G_SOURCE_REMOVE;
    }, this);
    m_cancelled = attachToThisThread(g_cancellable_source_new(m_cancellable.get()), G_SOURCE_FUNC(+[](GCancellable*, gpointer data) {
        static_cast<Request*>(data)->heard(Outcome::failed);
        return gboolean(G_SOURCE_REMOVE);
    }), this);
}

void FprintdBiometrics::Request::heardStatus(
    GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters, gpointer data)
{
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(sb)")))
        return;
    const gchar* status = nullptr;
    gboolean done = false;
    g_variant_get(parameters, "(&sb)", &status, &done);
    if (auto outcome = verificationOutcome(status, done))
        static_cast<Request*>(data)->heard(*outcome);
}

void FprintdBiometrics::Request::heard(Outcome outcome)
{
    if (m_outcome)
        return;
    m_outcome = outcome;
    if (m_isWaitingForFinger)
        stopVerifying();
}

void FprintdBiometrics::Request::stopVerifying()
{
    m_isWaitingForFinger = false;
    m_fingerTime.reset();
    m_cancelled.reset();
    unsubscribe();
    call(m_device.c_str(), kFprintDeviceInterface, "VerifyStop", nullptr, nullptr, &Request::release);
}

void FprintdBiometrics::Request::release(GVariant*)
{
    call(m_device.c_str(), kFprintDeviceInterface, "Release", nullptr, nullptr, &Request::finish);
}

void FprintdBiometrics::Request::unsubscribe()
{
    if (m_statusSubscription)
        g_dbus_connection_signal_unsubscribe(m_connection.get(), std::exchange(m_statusSubscription, 0));
}

void FprintdBiometrics::Request::finish(GVariant*)
{
    m_connectTime.reset();
    m_fingerTime.reset();
    m_cancelled.reset();
    unsubscribe();
    // The last reference closes the connection; fprintd lets go of a reader whose claimer left.
    m_connection.reset();
    if (isVerification()) {
        if (m_verificationCompletion)
            m_verificationCompletion(m_outcome.value_or(Outcome::failed));
    } else if (m_availabilityCompletion) {
        m_availabilityCompletion(m_availability);
    }
    // Destroys this request.
    m_reader.ended(*this);
}

FprintdBiometrics::FprintdBiometrics(std::chrono::milliseconds verifyTime)
    : m_verifyTime(verifyTime)
    , m_reader(std::make_unique<Reader>())
{
}

FprintdBiometrics::~FprintdBiometrics() = default;

void FprintdBiometrics::queryAvailability(AvailabilityCompletion completion)
{
    m_reader->submit(std::make_unique<Request>(*m_reader, std::nullopt, std::move(completion), nullptr));
}

void FprintdBiometrics::evaluate(Policy, const std::string&, Completion completion)
{
    m_reader->submit(std::make_unique<Request>(*m_reader, m_verifyTime, nullptr, std::move(completion)));
}

} // namespace platform
