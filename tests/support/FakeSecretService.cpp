/*
 * Plays the desktop's keyring, the Secret Service of D-Bus, with its items held in memory and its
 * refusals, locks and prompts set by a Behaviour. A thread of its own runs a main loop; GDBus
 * calls handleMethodCall and handleGetProperty there, and these take m_mutex and pass on to
 * methodCall and property, which choose by name and object path. The test's thread reads items and
 * changes the behaviour under the same mutex. What must happen on the service's thread, such as
 * registering an added item or sending a prompt's signal, is queued on m_context.
 */
#include "support/FakeSecretService.h"

#include "platform/foundation/backend/GLibHandOver.h"

#include <algorithm>
#include <string_view>
#include <utility>

namespace vu::test {

namespace {

// Sessions and prompts get their paths below this one, and SearchItems compares with it to tell
// the service from a collection.
constexpr const char* kSecretServicePath = "/org/freedesktop/secrets";
constexpr const char* kSecretCollectionPath = "/org/freedesktop/secrets/collection/login";
// The login collection under a second path: both are registered with the same interface and
// handlers, so an item created through the alias lands in the same list.
constexpr const char* kSecretDefaultAliasPath = "/org/freedesktop/secrets/aliases/default";
constexpr const char* kSecretPromptInterface = "org.freedesktop.Secret.Prompt";

// The order of the interfaces matters, because they are picked by index: 0 service, 1 collection,
// 2 item, 3 prompt, 4 session. A new interface goes at the end, or those indices have to change
// with it.
constexpr const char* kFakeSecretServiceIntrospection = R"xml(
<node>
  <interface name="org.freedesktop.Secret.Service">
    <method name="OpenSession">
      <arg name="algorithm" type="s" direction="in"/><arg name="input" type="v" direction="in"/>
      <arg name="output" type="v" direction="out"/><arg name="result" type="o" direction="out"/>
    </method>
    <method name="SearchItems">
      <arg name="attributes" type="a{ss}" direction="in"/>
      <arg name="unlocked" type="ao" direction="out"/><arg name="locked" type="ao" direction="out"/>
    </method>
    <method name="Unlock">
      <arg name="objects" type="ao" direction="in"/>
      <arg name="unlocked" type="ao" direction="out"/><arg name="prompt" type="o" direction="out"/>
    </method>
    <method name="GetSecrets">
      <arg name="items" type="ao" direction="in"/><arg name="session" type="o" direction="in"/>
      <arg name="secrets" type="a{o(oayays)}" direction="out"/>
    </method>
    <method name="ReadAlias">
      <arg name="name" type="s" direction="in"/><arg name="collection" type="o" direction="out"/>
    </method>
    <property name="Collections" type="ao" access="read"/>
  </interface>
  <interface name="org.freedesktop.Secret.Collection">
    <method name="CreateItem">
      <arg name="properties" type="a{sv}" direction="in"/><arg name="secret" type="(oayays)" direction="in"/>
      <arg name="replace" type="b" direction="in"/>
      <arg name="item" type="o" direction="out"/><arg name="prompt" type="o" direction="out"/>
    </method>
    <method name="SearchItems">
      <arg name="attributes" type="a{ss}" direction="in"/><arg name="results" type="ao" direction="out"/>
    </method>
    <property name="Items" type="ao" access="read"/>
    <property name="Label" type="s" access="read"/>
    <property name="Locked" type="b" access="read"/>
    <property name="Created" type="t" access="read"/>
    <property name="Modified" type="t" access="read"/>
  </interface>
  <interface name="org.freedesktop.Secret.Item">
    <method name="Delete"><arg name="prompt" type="o" direction="out"/></method>
    <method name="GetSecret">
      <arg name="session" type="o" direction="in"/><arg name="secret" type="(oayays)" direction="out"/>
    </method>
    <property name="Locked" type="b" access="read"/>
    <property name="Attributes" type="a{ss}" access="read"/>
    <property name="Label" type="s" access="read"/>
    <property name="Created" type="t" access="read"/>
    <property name="Modified" type="t" access="read"/>
  </interface>
  <interface name="org.freedesktop.Secret.Prompt">
    <method name="Prompt"><arg name="window-id" type="s" direction="in"/></method>
    <method name="Dismiss"/>
    <signal name="Completed"><arg name="dismissed" type="b"/><arg name="result" type="v"/></signal>
  </interface>
  <interface name="org.freedesktop.Secret.Session">
    <method name="Close"/>
  </interface>
</node>)xml";

// The builder is given its type up front, so an empty list still makes a valid "ao". The result is
// floating, and the g_variant_new call it is put into takes it over.
GVariant* pathArray(const std::vector<std::string>& paths)
{
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("ao"));
    for (auto& path : paths)
        g_variant_builder_add(&builder, "o", path.c_str());
    return g_variant_builder_end(&builder);
}

// The four fields are session, parameters, value and content type. The parameters are an array of
// 0 bytes, since a plain session encrypts nothing. The value is passed with its length, so a
// secret may hold null bytes.
GVariant* secretStruct(const std::string& session, const std::string& secret)
{
    return g_variant_new("(o@ay@ays)", session.c_str(), g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, "", 0, 1),
        g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, secret.data(), secret.size(), 1), "application/octet-stream");
}

// The strings are borrowed from the variant and copied into the map, which may therefore outlive
// it. If a name comes twice, emplace keeps the first value.
std::map<std::string, std::string> attributeMap(GVariant* attributes)
{
    std::map<std::string, std::string> map;
    GVariantIter iter;
    g_variant_iter_init(&iter, attributes);
    const gchar* name = nullptr;
    const gchar* value = nullptr;
    while (g_variant_iter_next(&iter, "{&s&s}", &name, &value))
        map.emplace(name, value);
    return map;
}

} // namespace

FakeSecretService::FakeSecretService(Behaviour behaviour, std::string busAddress)
    : m_behaviour(behaviour)
    , m_busAddress(std::move(busAddress))
{
    // The wait below ends even when no bus could be reached, because run() sets m_isStarted in
    // that case too.
    m_thread = std::thread([this] { run(); });
    std::unique_lock lock(m_mutex);
    m_ready.wait(lock, [this] { return m_isStarted; });
}

FakeSecretService::~FakeSecretService()
{
    // Runs inside the loop, as the context belongs to the service's thread. Even when the loop has
    // not begun yet, the queued quit is met once it does; a direct call could come too early and
    // be lost.
    g_main_context_invoke(m_context, [](gpointer loop) {
        g_main_loop_quit(static_cast<GMainLoop*>(loop));
        return G_SOURCE_REMOVE;
    }, m_loop);
    m_thread.join();
}

void FakeSecretService::run()
{
    m_context = g_main_context_new();
    // Makes GDBus deliver the calls for objects registered on this thread to m_context, and so to
    // the loop below.
    g_main_context_push_thread_default(m_context);
    m_loop = g_main_loop_new(m_context, false);
    // Both branches give a string that g_free may release; g_strdup is there so that m_busAddress
    // keeps its own.
    auto* address = m_busAddress.empty() ? g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)
                                         : g_strdup(m_busAddress.c_str());
    m_connection = address ? g_dbus_connection_new_for_address_sync(address,
                       static_cast<GDBusConnectionFlags>(
                           G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                       nullptr, nullptr, nullptr)
                           : nullptr;
    g_free(address);
    m_node = g_dbus_node_info_new_for_xml(kFakeSecretServiceIntrospection, nullptr);
    if (m_connection) {
        static const GDBusInterfaceVTable vtable { &FakeSecretService::handleMethodCall,
            &FakeSecretService::handleGetProperty, nullptr, {} };
        g_dbus_connection_register_object(m_connection, kSecretServicePath, m_node->interfaces[0], &vtable, this, nullptr, nullptr);
        g_dbus_connection_register_object(m_connection, kSecretCollectionPath, m_node->interfaces[1], &vtable, this, nullptr, nullptr);
        g_dbus_connection_register_object(m_connection, kSecretDefaultAliasPath, m_node->interfaces[1], &vtable, this, nullptr, nullptr);
        // The name is requested after the objects are registered: a client that waits for the name
        // may call at once, and would otherwise find no object there.
        auto* reply = m_behaviour.isOnBus
            ? g_dbus_connection_call_sync(m_connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                  "RequestName", g_variant_new("(su)", "org.freedesktop.secrets", 0u), G_VARIANT_TYPE("(u)"),
                  G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr)
            : nullptr;
        // Without a name to own, a connection is enough to be ready. Otherwise the bus must answer
        // 1, primary owner; an answer of 2, queued behind another owner, leaves this false, as
        // calls would reach the other service.
        m_isReady = !m_behaviour.isOnBus;
        if (reply) {
            guint32 answer = 0;
            g_variant_get(reply, "(u)", &answer);
            m_isReady = answer == 1;
            g_variant_unref(reply);
        }
    }
    {
        std::lock_guard lock(m_mutex);
        m_isStarted = true;
    }
    m_ready.notify_all();
    g_main_loop_run(m_loop);
    {
        // The lock is needed because heldCalls() reads the same list from the test's thread.
        std::lock_guard lock(m_mutex);
        // Calls held for ever are answered now, so that their callers (a thread of a process that
        // goes on) are not left waiting.
        for (auto* invocation : m_unanswered)
            g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.NoReply", "gone");
        m_unanswered.clear();
    }
    if (m_connection) {
        g_dbus_connection_close_sync(m_connection, nullptr, nullptr);
        g_object_unref(m_connection);
    }
    g_dbus_node_info_unref(m_node);
    g_main_loop_unref(m_loop);
    g_main_context_pop_thread_default(m_context);
    g_main_context_unref(m_context);
}

// Needs the item's path to be set and has to run on the service's thread, whose default context
// then receives the item's calls. The id is kept for Delete, which unregisters the object with it.
void FakeSecretService::registerItem(Item& item)
{
    static const GDBusInterfaceVTable vtable { &FakeSecretService::handleMethodCall,
        &FakeSecretService::handleGetProperty, nullptr, {} };
    item.registration = g_dbus_connection_register_object(
        m_connection, item.path.c_str(), m_node->interfaces[2], &vtable, this, nullptr, nullptr);
}

// Stores an item without a client's call, whatever the lock and storesAllowed say. Unlike
// CreateItem it replaces nothing: adding the same attributes twice makes two items. It returns
// once the item can be found on the bus.
void FakeSecretService::addItem(StoredItem stored)
{
    auto item = std::make_unique<Item>();
    {
        // The number is shared with CreateItem. The lock has to be released before the wait below,
        // since the callback takes the same mutex.
        std::lock_guard lock(m_mutex);
        item->path = std::string(kSecretCollectionPath) + "/" + std::to_string(m_nextItem++);
        item->attributes = std::move(stored.attributes);
        item->secret = std::move(stored.secret);
    }
    // Objects are registered on the service's own thread.
    struct Adding {
        FakeSecretService* self;
        std::unique_ptr<Item> item;
        std::mutex mutex;
        std::condition_variable done;
        bool isDone { false };
    } adding { this, std::move(item), {}, {}, false };
    platform::handOverThroughGLib(&adding);
    g_main_context_invoke(m_context, [](gpointer data) {
        platform::takeOverFromGLib(data);
        auto& adding = *static_cast<Adding*>(data);
        std::lock_guard lock(adding.self->m_mutex);
        adding.self->registerItem(*adding.item);
        adding.self->m_items.push_back(std::move(adding.item));
        // Held across the notification, because `adding` lives on the waiting thread's stack: that
        // thread cannot leave the wait and destroy it before this lock is released. Being declared
        // last, this lock is also the first one released.
        std::lock_guard doneLock(adding.mutex);
        adding.isDone = true;
        adding.done.notify_all();
        return G_SOURCE_REMOVE;
    }, &adding);
    std::unique_lock lock(adding.mutex);
    adding.done.wait(lock, [&] { return adding.isDone; });
}

// Copies, in the order of storing, so the test can look at them without the lock while the service
// goes on.
std::vector<FakeSecretService::StoredItem> FakeSecretService::items()
{
    std::lock_guard lock(m_mutex);
    std::vector<StoredItem> stored;
    for (auto& item : m_items)
        stored.push_back({ item->attributes, item->secret });
    return stored;
}

// Filters the copy that items() made under the lock. An item without the attribute is dropped,
// just like one with another value.
std::vector<FakeSecretService::StoredItem> FakeSecretService::itemsWith(const std::string& name, const std::string& value)
{
    auto all = items();
    std::erase_if(all, [&](auto& item) {
        auto found = item.attributes.find(name);
        return found == item.attributes.end() || found->second != value;
    });
    return all;
}

// Sends no signal: a client learns of the change from its next call or property read.
void FakeSecretService::setLocked(bool locked)
{
    std::lock_guard lock(m_mutex);
    m_behaviour.isLocked = locked;
}

// The number of further CreateItem calls that succeed, replacements included. With 2, two are
// stored and the third gets AccessDenied; 0 refuses from the start.
void FakeSecretService::setStoresAllowed(int count)
{
    std::lock_guard lock(m_mutex);
    m_behaviour.storesAllowed = count;
}

// Replaces the whole behaviour, the lock and the remaining stores included. isOnBus has no effect
// here, since the name is requested in run(); setOnBus() changes it later.
void FakeSecretService::setBehaviour(const Behaviour& behaviour)
{
    std::lock_guard lock(m_mutex);
    m_behaviour = behaviour;
}

// Takes or gives up the name while the connection and the registered objects stay, so the items
// are still there when the name returns. The call waits for the bus itself and needs nothing from
// the service's loop.
void FakeSecretService::setOnBus(bool onBus)
{
    auto* reply = g_dbus_connection_call_sync(m_connection, "org.freedesktop.DBus", "/org/freedesktop/DBus",
        "org.freedesktop.DBus", onBus ? "RequestName" : "ReleaseName",
        onBus ? g_variant_new("(su)", "org.freedesktop.secrets", 0u) : g_variant_new("(s)", "org.freedesktop.secrets"),
        G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    if (reply)
        g_variant_unref(reply);
}

// Counts the OpenSession calls kept without an answer while opensSessions is false, so a test can
// wait until a caller is really stuck.
int FakeSecretService::heldCalls()
{
    std::lock_guard lock(m_mutex);
    return static_cast<int>(m_unanswered.size());
}

int FakeSecretService::heldPrompts()
{
    std::lock_guard lock(m_mutex);
    return static_cast<int>(m_heldPrompts.size());
}

void FakeSecretService::unlockHeldPrompts()
{
    std::lock_guard lock(m_mutex);
    // The list is emptied before the prompts complete, so a second call does not complete them
    // again. completePrompt counts on m_mutex being held, as it reads the items and changes the
    // lock.
    for (auto& prompt : std::exchange(m_heldPrompts, {}))
        completePrompt(prompt, false);
}

// Counted by method name across objects: SearchItems on the service and on a collection add up to
// one number. Calls answered with an error count too, property reads do not.
int FakeSecretService::callCount(const std::string& method)
{
    std::lock_guard lock(m_mutex);
    auto found = m_calls.find(method);
    return found == m_calls.end() ? 0 : found->second;
}

// An item matches when it has the wanted attributes, whatever else it has: {a=1} finds {a=1, b=2}
// but not {b=2}, and an empty wish finds every item. The caller holds m_mutex.
std::vector<std::string> FakeSecretService::matchingPaths(GVariant* attributes) const
{
    auto wanted = attributeMap(attributes);
    std::vector<std::string> paths;
    for (auto& item : m_items) {
        bool matches = std::ranges::all_of(wanted, [&](auto& entry) {
            auto found = item->attributes.find(entry.first);
            return found != item->attributes.end() && found->second == entry.second;
        });
        if (matches)
            paths.push_back(item->path);
    }
    return paths;
}

// Null for a path that is no item's, such as a collection's, which property() relies on. The
// pointer holds until the item is deleted.
FakeSecretService::Item* FakeSecretService::itemAt(const std::string& path)
{
    auto found = std::ranges::find_if(m_items, [&](auto& item) { return item->path == path; });
    return found == m_items.end() ? nullptr : found->get();
}

// The prompt completes after its Prompt call has been answered, as a person's answer comes later.
void FakeSecretService::completePrompt(const std::string& prompt, bool dismissed)
{
    std::vector<std::string> unlocked;
    // An accepted prompt reports the paths of the stored items, whichever objects Unlock had
    // named; a dismissed one reports none and leaves the lock alone. With locksAgainAfterPrompt
    // the client is told of an unlocking and still finds the keyring locked at its next call.
    if (!dismissed) {
        m_behaviour.isLocked = m_behaviour.locksAgainAfterPrompt;
        for (auto& item : m_items)
            unlocked.push_back(item->path);
    }
    // Made on the test's thread, read on the service's: this lock orders them where the thread
    // checker sees it (GLib's own is hidden from it).
    static std::mutex s_completions;
    std::lock_guard made(s_completions);
    struct Completion {
        GDBusConnection* connection;
        std::string prompt;
        GVariant* parameters;
    };
    // Owned by the idle source from here on. The variant's floating reference is sunk so that it
    // lasts until the signal is sent, and the source's destroy function releases both.
    auto* completion = std::make_unique<Completion>(Completion { m_connection, prompt,
        g_variant_ref_sink(g_variant_new("(bv)", dismissed, pathArray(unlocked))) }).release();
    // An idle source instead of g_main_context_invoke: on the service's own thread that would run
    // the callback at once, and Completed would go out before the answer to Prompt.
    auto* source = g_idle_source_new();
    g_source_set_callback(source, [](gpointer data) {
        std::lock_guard sent(s_completions);
        auto& completion = *static_cast<Completion*>(data);
        g_dbus_connection_emit_signal(completion.connection, nullptr, completion.prompt.c_str(), kSecretPromptInterface,
            "Completed", completion.parameters, nullptr);
        return G_SOURCE_REMOVE;
    }, completion, [](gpointer data) {
        std::lock_guard done(s_completions);
        std::unique_ptr<Completion> completion(static_cast<Completion*>(data));
        g_variant_unref(completion->parameters);
    });
    g_source_attach(source, m_context);
    // The context keeps its own reference, so the source lives on until it has run or the context
    // is freed.
    g_source_unref(source);
}

// Called on the service's thread with m_mutex held. It returns the reply's values, where null
// means an empty reply. A branch that has sent an error or put the call aside sets `answered`, and
// the caller must then leave the invocation alone.
GVariant* FakeSecretService::methodCall(const std::string& path, const std::string& method, GVariant* parameters,
    GDBusMethodInvocation* invocation, bool& answered)
{
    // Counted before anything can refuse the call, so callCount() also sees the failed attempts.
    ++m_calls[method];
    if (m_behaviour.answersErrors) {
        g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.Failed", "the keyring fails");
        answered = true;
        return nullptr;
    }
    if (method == "OpenSession") {
        if (!m_behaviour.opensSessions) {
            // Held for ever: the caller waits until its own time runs out.
            m_unanswered.push_back(static_cast<GDBusMethodInvocation*>(g_object_ref(invocation)));
            answered = true;
            return nullptr;
        }
        const gchar* algorithm = nullptr;
        g_variant_get(parameters, "(&sv)", &algorithm, nullptr);
        // A proposal of an encrypted session gets NotSupported, upon which a client can ask again
        // for "plain". Secrets then cross the bus as they are stored.
        if (std::string_view(algorithm) != "plain") {
            g_dbus_method_invocation_return_dbus_error(
                invocation, "org.freedesktop.DBus.Error.NotSupported", "only plain sessions");
            answered = true;
            return nullptr;
        }
        // Sessions and prompts share one counter: if it stands at 3, a session gets .../session/3
        // and the next prompt .../prompt/4.
        auto session = std::string(kSecretServicePath) + "/session/" + std::to_string(m_nextObject++);
        static const GDBusInterfaceVTable vtable { &FakeSecretService::handleMethodCall, nullptr, nullptr, {} };
        g_dbus_connection_register_object(m_connection, session.c_str(), m_node->interfaces[4], &vtable, this, nullptr, nullptr);
        return g_variant_new("(vo)", g_variant_new_string(""), session.c_str());
    }
    if (method == "SearchItems") {
        GVariant* attributes = g_variant_get_child_value(parameters, 0);
        auto paths = matchingPaths(attributes);
        g_variant_unref(attributes);
        if (m_behaviour.listsInReverse)
            std::ranges::reverse(paths);
        // Both interfaces have a SearchItems, with answers of different shape. A collection, by
        // its own path or the alias, gives one list whatever the lock; the service gives two.
        if (path != kSecretServicePath)
            return g_variant_new("(@ao)", pathArray(paths));
        std::vector<std::string> none;
        // The matches go into one of the two lists as a whole. With two matches, a locked keyring
        // answers ([], [p1, p2]) and an unlocked one ([p1, p2], []).
        auto& unlocked = m_behaviour.isLocked ? none : paths;
        auto& locked = m_behaviour.isLocked ? paths : none;
        return g_variant_new("(@ao@ao)", pathArray(unlocked), pathArray(locked));
    }
    if (method == "Unlock") {
        // Nothing to unlock: the objects come back as they were named, and the path "/" says that
        // no prompt is needed.
        if (!m_behaviour.isLocked) {
            GVariant* objects = g_variant_get_child_value(parameters, 0);
            return g_variant_new("(@aoo)", objects, "/");
        }
        auto prompt = std::string(kSecretServicePath) + "/prompt/" + std::to_string(m_nextObject++);
        static const GDBusInterfaceVTable vtable { &FakeSecretService::handleMethodCall, nullptr, nullptr, {} };
        g_dbus_connection_register_object(m_connection, prompt.c_str(), m_node->interfaces[3], &vtable, this, nullptr, nullptr);
        // Nothing is unlocked yet. The client has to call Prompt on this path and wait for
        // Completed, and completePrompt is where the lock changes.
        return g_variant_new("(@aoo)", pathArray({}), prompt.c_str());
    }
    if (method == "Prompt") {
        // The call itself is answered at once with an empty reply; the outcome follows in the
        // Completed signal. A held prompt is remembered by its path until unlockHeldPrompts().
        switch (m_behaviour.promptAnswer) {
        case PromptAnswer::Never:
            m_heldPrompts.push_back(path);
            break;
        case PromptAnswer::Unlock:
            completePrompt(path, false);
            break;
        case PromptAnswer::Dismiss:
            completePrompt(path, true);
            break;
        }
        return nullptr;
    }
    // A prompt that never completes does not even when dismissed: its caller needs a way out of its own.
    if (method == "Dismiss" && m_behaviour.promptAnswer != PromptAnswer::Never)
        completePrompt(path, true);
    if (method == "Dismiss" || method == "Close")
        return nullptr;
    if (method == "GetSecrets") {
        GVariant* wanted = g_variant_get_child_value(parameters, 0);
        const gchar* session = nullptr;
        g_variant_get_child(parameters, 1, "&o", &session);
        GVariantBuilder builder;
        g_variant_builder_init(&builder, G_VARIANT_TYPE("a{o(oayays)}"));
        GVariantIter iter;
        g_variant_iter_init(&iter, wanted);
        const gchar* itemPath = nullptr;
        while (g_variant_iter_next(&iter, "&o", &itemPath)) {
            auto* item = itemAt(itemPath);
            // Unknown or locked items are left out without an error: three paths with one unknown
            // give two entries, and a locked keyring gives an empty dictionary.
            if (item && !m_behaviour.isLocked)
                g_variant_builder_add(&builder, "{o@(oayays)}", itemPath, secretStruct(session, item->secret));
        }
        g_variant_unref(wanted);
        return g_variant_new("(@a{o(oayays)})", g_variant_builder_end(&builder));
    }
    if (method == "GetSecret") {
        const gchar* session = nullptr;
        g_variant_get(parameters, "(&o)", &session);
        auto* item = itemAt(path);
        if (!item || m_behaviour.isLocked) {
            g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.Secret.Error.IsLocked", "locked");
            answered = true;
            return nullptr;
        }
        return g_variant_new("(@(oayays))", secretStruct(session, item->secret));
    }
    // Whatever alias is asked for, the login collection is the answer.
    if (method == "ReadAlias")
        return g_variant_new("(o)", kSecretCollectionPath);
    if (method == "CreateItem") {
        // As the desktop's keyring does: the caller unlocks the collection and tries again.
        if (m_behaviour.isLocked) {
            g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.Secret.Error.IsLocked", "locked");
            answered = true;
            return nullptr;
        }
        // Checked after the lock, so an attempt on a locked keyring uses up none of the allowed
        // stores.
        if (m_behaviour.storesAllowed <= 0) {
            g_dbus_method_invocation_return_dbus_error(
                invocation, "org.freedesktop.DBus.Error.AccessDenied", "the keyring takes nothing");
            answered = true;
            return nullptr;
        }
        --m_behaviour.storesAllowed;
        GVariant* properties = g_variant_get_child_value(parameters, 0);
        GVariant* secret = g_variant_get_child_value(parameters, 1);
        std::map<std::string, std::string> attributes;
        std::string label;
        // A missing property, or one of another type, gives null and leaves the attributes empty;
        // the same holds for the label below.
        if (auto* value = g_variant_lookup_value(properties, "org.freedesktop.Secret.Item.Attributes", G_VARIANT_TYPE("a{ss}"))) {
            attributes = attributeMap(value);
            g_variant_unref(value);
        }
        if (auto* value = g_variant_lookup_value(properties, "org.freedesktop.Secret.Item.Label", G_VARIANT_TYPE_STRING)) {
            label = g_variant_get_string(value, nullptr);
            g_variant_unref(value);
        }
        // Index 2 is the value in (session, parameters, value, content type), as secretStruct lays
        // it out.
        GVariant* bytes = g_variant_get_child_value(secret, 2);
        gsize length = 0;
        auto* data = static_cast<const char*>(g_variant_get_fixed_array(bytes, &length, 1));
        // Copied before the variants are released, as `data` points into them. GLib may give a
        // null pointer for an array of no bytes, which std::string must not be built from.
        std::string value(data ? data : "", length);
        g_variant_unref(bytes);
        g_variant_unref(secret);
        g_variant_unref(properties);
        // Replaces the item of the same attributes.
        auto existing = std::ranges::find_if(m_items, [&](auto& item) { return item->attributes == attributes; });
        // The whole maps have to be equal, unlike in a search: {a=1} and {a=1, b=2} stay two
        // items. A replaced item keeps its path, its registration and its place in the list.
        if (existing != m_items.end()) {
            (*existing)->secret = value;
            (*existing)->label = label;
            return g_variant_new("(oo)", (*existing)->path.c_str(), "/");
        }
        auto item = std::make_unique<Item>();
        item->path = std::string(kSecretCollectionPath) + "/" + std::to_string(m_nextItem++);
        item->attributes = std::move(attributes);
        item->label = label;
        item->secret = value;
        // This already runs on the service's thread, so the item is registered directly, without
        // the handing over that addItem needs. It is on the bus before the client learns its path.
        registerItem(*item);
        // Copied because the item is moved into the list before the answer is made.
        auto itemPath = item->path;
        m_items.push_back(std::move(item));
        return g_variant_new("(oo)", itemPath.c_str(), "/");
    }
    if (method == "Delete") {
        if (m_behaviour.refusesToDelete) {
            g_dbus_method_invocation_return_dbus_error(
                invocation, "org.freedesktop.DBus.Error.AccessDenied", "the keyring keeps it");
            answered = true;
            return nullptr;
        }
        auto found = std::ranges::find_if(m_items, [&](auto& item) { return item->path == path; });
        if (found != m_items.end()) {
            // The registration id is stored in the item, so the object leaves the bus before the
            // item is erased. A path without an item gets the same answer, and "/" again means no
            // prompt.
            g_dbus_connection_unregister_object(m_connection, (*found)->registration);
            m_items.erase(found);
        }
        return g_variant_new("(o)", "/");
    }
    // GDBus turns away methods missing from the introspection, so this answers for one that is
    // described there but has no branch above. Without it such a call would get an empty reply.
    g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.UnknownMethod", method.c_str());
    answered = true;
    return nullptr;
}

// Serves the service, the collection and the items from one list of names; the path matters where
// an item's own label or attributes are wanted. Called with m_mutex held.
GVariant* FakeSecretService::property(const std::string& path, const std::string& name)
{
    if (name == "Collections")
        return pathArray({ kSecretCollectionPath });
    if (name == "Locked")
        return g_variant_new_boolean(m_behaviour.isLocked);
    if (name == "Created" || name == "Modified")
        return g_variant_new_uint64(0);
    if (name == "Items") {
        std::vector<std::string> paths;
        for (auto& item : m_items)
            paths.push_back(item->path);
        return pathArray(paths);
    }
    auto* item = itemAt(path);
    // No item at the path means that the collection is asked, whose label is "Login".
    if (name == "Label")
        return g_variant_new_string(item ? item->label.c_str() : "Login");
    if (name == "Attributes") {
        GVariantBuilder builder;
        g_variant_builder_init(&builder, G_VARIANT_TYPE("a{ss}"));
        // With hidesLockedAttributes, a locked item shows an empty dictionary, so a client cannot
        // recognise it by its attributes until it is unlocked.
        if (item && !(m_behaviour.isLocked && m_behaviour.hidesLockedAttributes)) {
            for (auto& [key, value] : item->attributes)
                g_variant_builder_add(&builder, "{ss}", key.c_str(), value.c_str());
        }
        return g_variant_builder_end(&builder);
    }
    return nullptr;
}

void FakeSecretService::handleMethodCall(GDBusConnection*, const gchar*, const gchar* path, const gchar*,
    const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data)
{
    auto& self = *static_cast<FakeSecretService*>(data);
    bool answered = false;
    GVariant* answer = nullptr;
    {
        std::lock_guard lock(self.m_mutex);
        answer = self.methodCall(path, method, parameters, invocation, answered);
    }
    // Sent after the mutex is released. A null answer becomes an empty reply, which suits the
    // methods without results, such as Prompt and Close.
    if (!answered)
        g_dbus_method_invocation_return_value(invocation, answer);
}

GVariant* FakeSecretService::handleGetProperty(
    GDBusConnection*, const gchar*, const gchar* path, const gchar*, const gchar* name, GError**, gpointer data)
{
    auto& self = *static_cast<FakeSecretService*>(data);
    // The test's setters change the behaviour from another thread, so property reads take the lock
    // just as calls do.
    std::lock_guard lock(self.m_mutex);
    return self.property(path, name);
}

} // namespace vu::test
