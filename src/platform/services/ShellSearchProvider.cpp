/*
 * Answers the shell's search calls over the session bus from a thread with its own GLib context
 * and main loop. start() launches that thread and blocks until State::run reports through
 * finishStart; from then on GDBus hands each call to methodCall, which replies with what answer()
 * returns. The mutex guards the start result and the time of the last call, which the calling
 * thread reads too. The destructor ends the loop and joins the thread, which uses the state
 * through a bare pointer.
 */
#include "platform/services/ShellSearchProvider.h"

#include "platform/foundation/URL.h"
#include "platform/foundation/backend/GLibPointers.h"

#include <gio/gio.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

namespace platform {

namespace {

// GDBus checks incoming calls against this description before it runs the handler, so answer() can
// read the parameters by position and type without testing them. A changed signature here needs
// the matching change there.
constexpr const char* kShellSearchIntrospection = R"(
<node>
  <interface name="org.gnome.Shell.SearchProvider2">
    <method name="GetInitialResultSet">
      <arg type="as" name="terms" direction="in"/><arg type="as" name="results" direction="out"/>
    </method>
    <method name="GetSubsearchResultSet">
      <arg type="as" name="previous_results" direction="in"/><arg type="as" name="terms" direction="in"/>
      <arg type="as" name="results" direction="out"/>
    </method>
    <method name="GetResultMetas">
      <arg type="as" name="identifiers" direction="in"/><arg type="aa{sv}" name="metas" direction="out"/>
    </method>
    <method name="ActivateResult">
      <arg type="s" name="identifier" direction="in"/><arg type="as" name="terms" direction="in"/>
      <arg type="u" name="timestamp" direction="in"/>
    </method>
    <method name="LaunchSearch">
      <arg type="as" name="terms" direction="in"/><arg type="u" name="timestamp" direction="in"/>
    </method>
  </interface>
</node>)";

// Case folding goes further than lower case: "Straße" becomes "strasse", so either spelling finds
// the other. The length is passed because a string_view need not end in a null byte.
std::string shellSearchFolded(std::string_view text)
{
    gchar* folded = g_utf8_casefold(text.data(), static_cast<gssize>(text.size()));
    std::string result = folded ? folded : "";
    g_free(folded);
    return result;
}

// The array of strings that is the parameters' child at the index.
std::vector<std::string> shellSearchStrings(GVariant* parameters, gsize index)
{
    auto* array = g_variant_get_child_value(parameters, index);
    std::vector<std::string> strings;
    GVariantIter iterator;
    g_variant_iter_init(&iterator, array);
    const gchar* text = nullptr;
    // "&s" lends a pointer into the array, so each string is copied before the array is released.
    while (g_variant_iter_next(&iterator, "&s", &text))
        strings.emplace_back(text);
    g_variant_unref(array);
    return strings;
}

// Returns a floating reference, which the "@as" of the caller's g_variant_new takes over. The type
// is given up front, so an empty list still makes a valid array of strings.
GVariant* shellSearchStringArray(const std::vector<std::string>& strings)
{
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("as"));
    for (auto& text : strings)
        g_variant_builder_add(&builder, "s", text.c_str());
    return g_variant_builder_end(&builder);
}

} // namespace

// The options and the loop are set before the thread starts and are only read afterwards, so they
// need no lock. The fields started, startError and lastCall are shared between threads and are
// written under the mutex.
struct ShellSearchProvider::State {
    Options options;
    std::thread thread;
    std::mutex mutex;
    std::condition_variable changed;
    bool started { false };
    std::optional<std::string> startError;
    std::chrono::steady_clock::time_point lastCall { std::chrono::steady_clock::now() };
    GMainLoopPtr loop;

    void run()
    {
        auto* context = g_main_loop_get_context(loop.get());
        // Pushed before the connection is made and the object registered: GDBus delivers an
        // object's calls to the context that was the thread's default at registration, here the
        // one this loop runs.
        g_main_context_push_thread_default(context);
        GError* error = nullptr;
        // A connection of its own, which its thread alone uses.
        GDBusConnection* connection = nullptr;
        if (auto* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error)) {
            connection = g_dbus_connection_new_for_address_sync(address,
                static_cast<GDBusConnectionFlags>(
                    G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                nullptr, nullptr, &error);
            g_free(address);
        }
        GDBusNodeInfo* node = nullptr;
        guint registration = 0;
        if (connection) {
            node = g_dbus_node_info_new_for_xml(kShellSearchIntrospection, nullptr);
            static const GDBusInterfaceVTable vtable { &State::methodCall, nullptr, nullptr, {} };
            // Registered before the name is asked for, so that a call arriving as soon as the name
            // is owned finds the object.
            registration = g_dbus_connection_register_object(connection, options.objectPath.c_str(),
                node->interfaces[0], &vtable, this, nullptr, &error);
        }
        if (registration) {
            auto* reply = g_dbus_connection_call_sync(connection, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                "org.freedesktop.DBus", "RequestName",
                g_variant_new("(su)", options.busName.c_str(), 4u /* DO_NOT_QUEUE */), G_VARIANT_TYPE("(u)"),
                G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
            guint32 answer = 0;
            if (reply) {
                g_variant_get(reply, "(u)", &answer);
                g_variant_unref(reply);
            }
            // 1: the primary owner; 4: it already was.
            if (reply && answer != 1 && answer != 4)
                finishStart("another program owns " + options.busName);
            else
                finishStart(error ? std::optional<std::string>(error->message) : std::nullopt);
        } else {
            finishStart(error ? error->message : "no session bus");
        }
        if (error)
            g_error_free(error);
        // Read without the lock, as this same thread wrote it in finishStart. After a failed start
        // the loop is skipped and the thread goes straight to the cleanup.
        if (registration && !startError)
            g_main_loop_run(loop.get());
        if (registration)
            g_dbus_connection_unregister_object(connection, registration);
        if (node)
            g_dbus_node_info_unref(node);
        if (connection) {
            g_dbus_connection_close_sync(connection, nullptr, nullptr);
            g_object_unref(connection);
        }
        g_main_context_pop_thread_default(context);
    }

    // Every path through run() must come here once, since start() waits for it without a time
    // limit. The flag and the error are set under one lock, so the waiter sees both.
    void finishStart(std::optional<std::string> error)
    {
        std::lock_guard lock(mutex);
        started = true;
        startError = std::move(error);
        changed.notify_all();
    }

    void openInApp(const std::string& address) const
    {
        // One argument, never read by a shell; no address begins with "-", which the app would read
        // as an option.
        if (address.empty() || address.front() == '-')
            return;
        if (options.appCommand.empty())
            return;
        // A copy, so that the address added for this launch does not stay in the options.
        auto arguments = options.appCommand;
        arguments.push_back(address);
        std::vector<gchar*> argv;
        // The pointers lead into the strings of arguments, which must not change until the spawn
        // returns. A command of two strings gives four entries: those two, the address and the
        // closing null.
        for (auto& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        GError* error = nullptr;
        if (!g_spawn_async(nullptr, argv.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr, &error)) {
            std::fprintf(stderr, "viduv-search-provider: %s\n", error->message);
            g_error_free(error);
        }
    }

    // Returns the reply's tuple, or null for the methods that return nothing. The index file is
    // read again for each call, so no list is shared with the program that writes it.
    GVariant* answer(std::string_view method, GVariant* parameters)
    {
        {
            // Noted before the work begins, to put off the deadline of waitUntilIdle, which reads
            // it on another thread.
            std::lock_guard lock(mutex);
            lastCall = std::chrono::steady_clock::now();
        }
        auto items = FileSearchableIndex::readItems(options.indexFile);
        if (method == "GetInitialResultSet") {
            auto terms = shellSearchStrings(parameters, 0);
            return g_variant_new("(@as)", shellSearchStringArray(matchingIdentifiers(items, terms)));
        }
        if (method == "GetSubsearchResultSet") {
            auto previous = shellSearchStrings(parameters, 0);
            auto terms = shellSearchStrings(parameters, 1);
            // The previous results only narrow the search: the terms are matched again, and an
            // identifier that has left the index since drops out.
            return g_variant_new("(@as)", shellSearchStringArray(matchingIdentifiers(items, terms, &previous)));
        }
        if (method == "GetResultMetas") {
            GVariantBuilder metas;
            g_variant_builder_init(&metas, G_VARIANT_TYPE("aa{sv}"));
            for (auto& identifier : shellSearchStrings(parameters, 0)) {
                // An identifier no longer in the index is left out, so the reply can hold fewer
                // entries than were asked for.
                auto found = std::ranges::find(items, identifier, &SearchableItem::uniqueIdentifier);
                if (found == items.end())
                    continue;
                GVariantBuilder meta;
                g_variant_builder_init(&meta, G_VARIANT_TYPE("a{sv}"));
                g_variant_builder_add(&meta, "{sv}", "id", g_variant_new_string(identifier.c_str()));
                // An item without a display name is shown under its description, so that the
                // result does not appear without a label.
                auto& name = found->displayName.empty() ? found->contentDescription : found->displayName;
                g_variant_builder_add(&meta, "{sv}", "name", g_variant_new_string(name.c_str()));
                g_variant_builder_add(&meta, "{sv}", "description", g_variant_new_string(found->contentDescription.c_str()));
                g_variant_builder_add(&meta, "{sv}", "gicon", g_variant_new_string("text-html"));
                g_variant_builder_add_value(&metas, g_variant_builder_end(&meta));
            }
            return g_variant_new("(@aa{sv})", g_variant_builder_end(&metas));
        }
        if (method == "ActivateResult") {
            const gchar* identifier = nullptr;
            g_variant_get_child(parameters, 0, "&s", &identifier);
            // Only a page of the index: a caller on the bus chooses among them, nothing more.
            auto found = std::ranges::find(items, std::string_view(identifier), &SearchableItem::uniqueIdentifier);
            if (found != items.end())
                openInApp(found->contentDescription.empty() ? found->uniqueIdentifier : found->contentDescription);
            return nullptr;
        }
        if (method == "LaunchSearch")
            openInApp(searchAddress(shellSearchStrings(parameters, 0)));
        return nullptr;
    }

    // Runs on the provider's thread, where the loop dispatches the call. Returning a value uses up
    // the invocation, so each call is answered exactly once; null makes an empty reply.
    static void methodCall(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
        GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data)
    {
        g_dbus_method_invocation_return_value(invocation, static_cast<State*>(data)->answer(method, parameters));
    }
};

ShellSearchProvider::ShellSearchProvider(Options options)
    : m_state(std::make_shared<State>())
{
    m_state->options = std::move(options);
}

ShellSearchProvider::~ShellSearchProvider()
{
    // Not joinable means start() was never called, so there is neither a loop nor a thread to end.
    // After a failed start the thread still has to be joined.
    if (!m_state->thread.joinable())
        return;
    // The loop may not run yet (the name is still being asked for), or never (the name was taken).
    quitWhenRunning(m_state->loop.get());
    m_state->thread.join();
}

// One call per provider: the thread stays joinable until the destructor, and assigning over a
// joinable std::thread terminates the process. The loop is made first because run() reads it at
// once.
Expected<void> ShellSearchProvider::start()
{
    m_state->loop = makeLoopWithOwnContext();
    m_state->thread = std::thread([state = m_state.get()] { state->run(); });
    std::unique_lock lock(m_state->mutex);
    // The predicate covers a thread that reports before this wait begins, as well as spurious
    // wakeups.
    m_state->changed.wait(lock, [&] { return m_state->started; });
    if (m_state->startError)
        return unexpectedError("ShellSearchProvider", 1, *m_state->startError);
    return {};
}

void ShellSearchProvider::waitUntilIdle(std::chrono::milliseconds idle)
{
    std::unique_lock lock(m_state->mutex);
    while (true) {
        // Calls do not notify, so the deadline is worked out anew after each wakeup. With 10
        // seconds of idle time and a call at second 7, the wait that began at 0 wakes at 10, finds
        // the new deadline 17 and goes on. The wait releases the mutex, which lets answer() record
        // calls meanwhile.
        auto deadline = m_state->lastCall + idle;
        if (std::chrono::steady_clock::now() >= deadline)
            return;
        m_state->changed.wait_until(lock, deadline);
    }
}

std::vector<std::string> ShellSearchProvider::matchingIdentifiers(const std::vector<SearchableItem>& items,
    const std::vector<std::string>& terms, const std::vector<std::string>* within)
{
    std::vector<std::string> folded;
    for (auto& term : terms) {
        // An empty term would be found in every text, so it is dropped; if no term is left,
        // nothing matches rather than everything.
        if (!term.empty())
            folded.push_back(shellSearchFolded(term));
    }
    std::vector<std::string> found;
    if (folded.empty())
        return found;
    for (auto& item : items) {
        if (within && std::ranges::find(*within, item.uniqueIdentifier) == within->end())
            continue;
        // The line break keeps a term from matching across the two parts: with the title "News"
        // and the description "example.org", "wsex" is not found, while "new" and "org" together
        // are.
        auto text = shellSearchFolded(item.title + "\n" + item.contentDescription);
        if (std::ranges::all_of(folded, [&](auto& term) { return text.find(term) != std::string::npos; }))
            found.push_back(item.uniqueIdentifier);
    }
    return found;
}

std::string ShellSearchProvider::searchAddress(const std::vector<std::string>& terms)
{
    std::string joined;
    for (auto& term : terms)
        joined += (joined.empty() ? "" : " ") + term;
    // The characters taken out of the allowed set would otherwise stay as they are and could split
    // or alter the query. The terms "a&b" and "c" join to "a&b c" and are sent as "a%26b%20c".
    return "x-vureduvaraz://x-callback-url/search?term=" + percentEncode(joined, URLCharacterSet::urlUserInfoAllowed().removing("!$&'()*+,;="));
}

} // namespace platform
