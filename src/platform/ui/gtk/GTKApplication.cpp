/*
 * Joins the single application instance that GIO keeps on the session bus to the scenes of an
 * Application. create() registers as the primary or finds another process in that role, while
 * createClient() registers as a launcher that passes URLs and actions on. In the primary,
 * routeToScenes() sets the handlers that turn opens, activations and actions into calls on a
 * scene, connecting one when needed, and presentScenes() then gives new windows a native
 * presenter. Impl holds the GApplication, the action handlers and the presenters; GLib callbacks
 * reach this state through plain pointers.
 */
#include "platform/ui/gtk/GTKApplication.h"

#include "platform/ui/Application.h"
#include "platform/ui/Scene.h"
#include "platform/ui/gtk/GTKWindowPlace.h"
#include "platform/ui/gtk/GTKWindowPresenter.h"
#include "platform/web/webkitgtk/GLibRunLoopBridge.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <map>

namespace platform {

namespace {

constexpr std::size_t kDigestLength = 12;

// Minimising a window sends its scene to the background; bringing it back, to the foreground.
void followMinimising(GtkWindow* native, Window& window)
{
    auto watch = +[](GtkWidget* widget, gpointer data) {
        auto* surface = gtk_native_get_surface(GTK_NATIVE(widget));
        if (!surface || !GDK_IS_TOPLEVEL(surface))
            return;
        g_signal_connect(surface, "notify::state", G_CALLBACK(+[](GObject* object, GParamSpec*, gpointer data) {
            auto* scene = static_cast<Window*>(data)->windowScene();
            if (!scene)
                return;
            auto state = gdk_toplevel_get_state(GDK_TOPLEVEL(object));
            if (state & GDK_TOPLEVEL_STATE_MINIMIZED)
                scene->enterBackground();
            else if (scene->activationState() == WindowScene::ActivationState::Background)
                scene->enterForeground();
        }), data);
    };
    // A GTK window has no surface before it is realized, so the state watch is attached now or as
    // soon as the window reports "realize".
    if (gtk_widget_get_realized(GTK_WIDGET(native)))
        watch(GTK_WIDGET(native), &window);
    else
        g_signal_connect(native, "realize", G_CALLBACK(watch), &window);
}

// The key window's scene, else the first connected one; nullptr when none is connected.
WindowScene* keyScene(Application& application)
{
    auto* window = application.keyWindow();
    if (auto* scene = window ? window->windowScene() : nullptr)
        return scene;
    auto scenes = application.connectedScenes();
    return scenes.empty() ? nullptr : scenes.front();
}

// The root as the file system knows it (symlinks resolved, no "." or "..", no trailing slash),
// so that every path that names one folder names one instance.
std::filesystem::path canonicalRoot(const std::filesystem::path& dataRoot)
{
    std::error_code error;
    // Resolves the part of the path that exists and normalises the rest, so a folder not yet made
    // still gets an answer. If that fails, the path is made absolute and tidied as text, with
    // symlinks left in.
    auto root = std::filesystem::weakly_canonical(dataRoot, error);
    if (error)
        root = std::filesystem::absolute(dataRoot, error).lexically_normal();
    // A trailing slash leaves an empty filename: "/srv/data/" becomes "/srv/data". "/" has no
    // relative part and stays whole.
    if (root.filename().empty() && root.has_relative_path())
        root = root.parent_path();
    return root;
}

} // namespace

struct GTKApplication::Impl {
    GApplication* application { nullptr };
    bool isGTK { false };
    GLibRunLoopBridge bridge;
    std::map<std::string, ActionHandler> actions;
    // One presenter per shown window, with the session of its scene (which outlives the scene).
    struct Shown {
        std::unique_ptr<GTKWindowPresenter> presenter;
        std::shared_ptr<SceneSession> session;
    };
    std::map<const Window*, Shown> shown;
    // The application whose requests this one carries out, and the session manager's cookie of
    // the idle inhibition (0: none).
    Application* routed { nullptr };
    guint idleCookie { 0 };

    ~Impl()
    {
        // The inhibitor captures this object by plain pointer, so it is taken off first, and the
        // routed Application must still exist then. The inhibition and the presenters go while the
        // GApplication is still held, and its reference is dropped last.
        if (routed)
            routed->setIdleInhibitor(nullptr);
        inhibitIdle(false);
        shown.clear();
        if (application)
            g_object_unref(application);
    }

    void inhibitIdle(bool inhibit)
    {
        // A cookie other than 0 means the inhibition is held, so a repeated request does nothing.
        // When GTK cannot inhibit it returns 0, and the next request tries again.
        if (!isGTK || inhibit == (idleCookie != 0))
            return;
        auto* gtk = GTK_APPLICATION(application);
        if (inhibit) {
            idleCookie = gtk_application_inhibit(gtk, nullptr, GTK_APPLICATION_INHIBIT_IDLE, "The kiosk keeps the screen on");
            return;
        }
        gtk_application_uninhibit(gtk, idleCookie);
        idleCookie = 0;
    }

    static void actionActivated(GSimpleAction* action, GVariant* parameter, gpointer data)
    {
        auto& self = *static_cast<Impl*>(data);
        auto found = self.actions.find(g_action_get_name(G_ACTION(action)));
        if (found == self.actions.end() || !found->second)
            return;
        found->second(parameter && g_variant_is_of_type(parameter, G_VARIANT_TYPE_STRING) ? g_variant_get_string(parameter, nullptr) : "");
    }
};

std::string GTKApplication::applicationIdentifier(std::string_view bundleIdentifier, const std::filesystem::path& dataRoot)
{
    auto root = canonicalRoot(dataRoot).string();
    gchar* digest = g_compute_checksum_for_string(G_CHECKSUM_SHA256, root.c_str(), static_cast<gssize>(root.size()));
    // An element of an application identifier must not start with a digit, which the digest may,
    // hence the "p". For "org.example.App" the result is "org.example.App.p" and 12 hexadecimal
    // digits, the same for "/srv/data" and "/srv/data/".
    std::string identifier = std::string(bundleIdentifier) + ".p" + std::string(digest, kDigestLength);
    g_free(digest);
    return identifier;
}

void GTKApplication::setProgramName(std::string_view name)
{
    std::string text(name);
    g_set_prgname(text.c_str());
    // A display opened before took its class from the name it had then.
    if (!text.empty()) {
        // For "kiosk" the program name stays "kiosk" and the display class becomes "Kiosk". An
        // empty name has no first letter and leaves the class alone.
        text[0] = g_ascii_toupper(text[0]);
        setDisplayProgramClass(text);
    }
}

Expected<std::unique_ptr<GTKApplication>> GTKApplication::create(const std::string& identifier)
{
    if (!g_application_id_is_valid(identifier.c_str()))
        return unexpectedError("GTKApplication", 1, "not an application identifier: " + identifier);
    std::unique_ptr<GTKApplication> result(new GTKApplication);
    result->m_identifier = identifier;
    result->m_impl = std::make_unique<Impl>();
    auto& impl = *result->m_impl;
    // A GtkApplication needs GTK set up for a display. Trying that here would leave GTK unusable
    // for a later attempt (a window the app opens once a display is there), so the application is
    // GTK's only where GTK was set up before; otherwise GIO's, which makes the single instance
    // just the same.
    impl.isGTK = gtk_is_initialized();
    auto flags = G_APPLICATION_HANDLES_OPEN;
    impl.application = impl.isGTK ? G_APPLICATION(gtk_application_new(identifier.c_str(), flags))
                                  : g_application_new(identifier.c_str(), flags);
    // The callbacks get the object's address, which stays the same when the returned unique_ptr is
    // moved. They read the handlers when a signal comes, so these may be set after create(); until
    // then a request is dropped.
    auto* self = result.get();
    g_signal_connect(impl.application, "open", G_CALLBACK(+[](GApplication*, GFile** files, gint count, gchar*, gpointer data) {
        auto& application = *static_cast<GTKApplication*>(data);
        std::vector<std::string> urls;
        for (gint index = 0; index < count; ++index) {
            gchar* uri = g_file_get_uri(files[index]);
            urls.emplace_back(uri);
            g_free(uri);
        }
        if (application.m_openHandler)
            application.m_openHandler(urls);
    }), self);
    g_signal_connect(impl.application, "activate", G_CALLBACK(+[](GApplication*, gpointer data) {
        auto& application = *static_cast<GTKApplication*>(data);
        if (application.m_activateHandler)
            application.m_activateHandler();
    }), self);
    GError* error = nullptr;
    // Succeeds both when this process takes the name and when another already has it; role() tells
    // which. On failure the destructor of result releases the application.
    if (!g_application_register(impl.application, nullptr, &error)) {
        std::string message = error ? error->message : "cannot register the application";
        if (error)
            g_error_free(error);
        return unexpectedError("GTKApplication", 2, message);
    }
    return result;
}

namespace {

    bool nameHasOwner(GDBusConnection* bus, const std::string& name)
    {
        auto* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
            "org.freedesktop.DBus", "NameHasOwner", g_variant_new("(s)", name.c_str()), G_VARIANT_TYPE("(b)"),
            G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
        if (!reply)
            return false;
        gboolean hasOwner = false;
        g_variant_get(reply, "(b)", &hasOwner);
        g_variant_unref(reply);
        return hasOwner;
    }

    // Starts the program and waits, running GLib's main context, until the name has an owner.
    Expected<void> launchAndWait(GDBusConnection* bus, const std::string& name, const GTKApplication::Launch& launch)
    {
        if (launch.arguments.empty())
            return unexpectedError("GTKApplication", 3, "no program to start");
        std::vector<char*> argv;
        for (auto& argument : launch.arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        GError* error = nullptr;
        // The default flags do not search PATH, so the first argument must be a path to the
        // program, and GLib reaps the child itself.
        if (!g_spawn_async(nullptr, argv.data(), nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, nullptr, &error)) {
            std::string message = error ? error->message : "cannot start " + launch.arguments.front();
            g_clear_error(&error);
            return unexpectedError("GTKApplication", 4, message);
        }
        bool appeared = false;
        // The watcher also reports a name that already has an owner, so an app that took it
        // between the spawn and this line is not missed. It writes to a local variable and is
        // therefore removed before the function returns.
        auto watch = g_bus_watch_name_on_connection(bus, name.c_str(), G_BUS_NAME_WATCHER_FLAGS_NONE,
            +[](GDBusConnection*, const gchar*, const gchar*, gpointer data) { *static_cast<bool*>(data) = true; }, nullptr,
            &appeared, nullptr);
        auto deadline = g_get_monotonic_time() + static_cast<gint64>(launch.timeoutSeconds * G_USEC_PER_SEC);
        auto* timeout = g_timeout_source_new(100);
        // The callback does nothing, but waking every 100 ms lets the blocking iteration below
        // return, so the deadline is tested even on a quiet bus. A timeout of 5 seconds becomes
        // 5,000,000 microseconds on the monotonic clock.
        g_source_set_callback(timeout, +[](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr, nullptr);
        g_source_attach(timeout, nullptr);
        while (!appeared && g_get_monotonic_time() < deadline)
            g_main_context_iteration(nullptr, true);
        g_source_destroy(timeout);
        g_source_unref(timeout);
        g_bus_unwatch_name(watch);
        if (!appeared)
            return unexpectedError("GTKApplication", 5, launch.arguments.front() + " did not start in time");
        return {};
    }

} // namespace

bool GTKApplication::hasPrimary(const std::string& identifier)
{
    auto* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!bus)
        return false;
    bool result = nameHasOwner(bus, identifier);
    g_object_unref(bus);
    return result;
}

Expected<std::unique_ptr<GTKApplication>> GTKApplication::createClient(const std::string& identifier, const std::optional<Launch>& launch)
{
    if (!g_application_id_is_valid(identifier.c_str()))
        return unexpectedError("GTKApplication", 1, "not an application identifier: " + identifier);
    GError* error = nullptr;
    auto* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus) {
        std::string message = error ? error->message : "no session bus";
        g_clear_error(&error);
        return unexpectedError("GTKApplication", 2, message);
    }
    // Starts out as success, which is what an app already running leaves it at. Without a Launch,
    // an app that does not run is an error.
    Expected<void> started;
    if (!nameHasOwner(bus, identifier))
        started = launch ? launchAndWait(bus, identifier, *launch) : unexpectedError("GTKApplication", 6, "the app does not run");
    g_object_unref(bus);
    if (!started)
        return std::unexpected(started.error());
    std::unique_ptr<GTKApplication> result(new GTKApplication);
    result->m_identifier = identifier;
    result->m_impl = std::make_unique<Impl>();
    // A launcher never takes the name: registering only finds the app's actions. It hands URLs
    // over as Open, which GIO sends only for an application that says it handles it.
    result->m_impl->application
        = g_application_new(identifier.c_str(), GApplicationFlags(G_APPLICATION_IS_LAUNCHER | G_APPLICATION_HANDLES_OPEN));
    if (!g_application_register(result->m_impl->application, nullptr, &error)) {
        std::string message = error ? error->message : "cannot reach the app";
        g_clear_error(&error);
        return unexpectedError("GTKApplication", 2, message);
    }
    return result;
}

GTKApplication::~GTKApplication() = default;

GTKApplication::Role GTKApplication::role() const
{
    return g_application_get_is_remote(m_impl->application) ? Role::Remote : Role::Primary;
}

void GTKApplication::addAction(const std::string& name, ActionHandler handler)
{
    // The handler is stored under the name before the action is added; adding a name again
    // replaces both. The action map keeps its own reference, so the local one is released.
    m_impl->actions[name] = std::move(handler);
    auto* action = g_simple_action_new(name.c_str(), G_VARIANT_TYPE_STRING);
    g_signal_connect(action, "activate", G_CALLBACK(Impl::actionActivated), m_impl.get());
    g_action_map_add_action(G_ACTION_MAP(m_impl->application), G_ACTION(action));
    g_object_unref(action);
}

void GTKApplication::handOver(const std::vector<std::string>& urls)
{
    auto* application = m_impl->application;
    if (urls.empty())
        g_application_activate(application);
    else {
        std::vector<GFile*> files;
        // Takes a URI or a path, which is read relative to the working directory of this process;
        // the "open" callback turns the files back into URIs.
        for (auto& url : urls)
            files.push_back(g_file_new_for_commandline_arg(url.c_str()));
        g_application_open(application, files.data(), static_cast<gint>(files.size()), "");
        for (auto* file : files)
            g_object_unref(file);
    }
    // The messages are written by a worker thread, so a launcher that exits at once could lose
    // them. Flushing waits until they are out; without a bus there is no connection and nothing to
    // flush.
    if (auto* connection = g_application_get_dbus_connection(application))
        g_dbus_connection_flush_sync(connection, nullptr, nullptr);
}

void GTKApplication::activateRemoteAction(const std::string& name, const std::string& parameter)
{
    auto* application = m_impl->application;
    g_action_group_activate_action(G_ACTION_GROUP(application), name.c_str(), g_variant_new_string(parameter.c_str()));
    if (auto* connection = g_application_get_dbus_connection(application))
        g_dbus_connection_flush_sync(connection, nullptr, nullptr);
}

void GTKApplication::routeToScenes(Application& application)
{
    // Remembered so that Impl can take its inhibitor off again. The handlers below capture this
    // object and the application without owning them, so neither may go while requests can still
    // arrive.
    m_impl->routed = &application;
    application.setIdleInhibitor([impl = m_impl.get()](bool inhibit) { impl->inhibitIdle(inhibit); });
    setOpenHandler([this, &application](const std::vector<std::string>& urls) {
        std::vector<OpenURLContext> contexts;
        for (auto& url : urls)
            contexts.push_back({ url, std::nullopt });
        auto* scene = keyScene(application);
        // An open scene takes the URLs itself; with no scene, or one without a delegate, a new
        // scene is connected that carries them from its start.
        if (scene && scene->delegate())
            scene->delegate()->openURLContexts(*scene, contexts);
        else
            application.connectScene({ .urlContexts = std::move(contexts) });
        presentScenes(application);
    });
    setActivateHandler([this, &application] {
        if (application.connectedScenes().empty()) {
            application.connectScene();
            presentScenes(application);
            return;
        }
        // Another program handed something over and asks for the app (the share sheet): the
        // key window runs what it does on coming to the foreground, so it takes the item now.
        if (auto* scene = keyScene(application)) {
            // A background scene makes the real transition. One already in front has none to make,
            // so its delegate is called directly, and an unattached scene is passed over.
            if (scene->activationState() == WindowScene::ActivationState::Background)
                scene->enterForeground();
            else if (scene->activationState() != WindowScene::ActivationState::Unattached && scene->delegate())
                scene->delegate()->sceneWillEnterForeground(*scene);
        }
        presentKeyWindow(application);
    });
    addAction(kQuickAction, [this, &application](const std::string& type) {
        ShortcutItem item { type, type, {} };
        auto* window = application.keyWindow();
        auto* scene = window ? window->windowScene() : nullptr;
        if (scene && scene->delegate())
            scene->delegate()->performActionForShortcutItem(*scene, item, [](bool) { });
        else
            application.connectScene({ .shortcutItem = item });
        presentScenes(application);
    });
    // The names are read once, so the application's actions must be registered before this call to
    // be reachable from outside.
    for (auto& name : application.actionNames()) {
        addAction(name, [this, &application, name](const std::string& parameter) {
            // An action may need a window to work in, so a scene is connected first; presenting
            // afterwards also covers windows the action opened.
            if (application.connectedScenes().empty())
                application.connectScene();
            application.activateAction(name, parameter);
            presentKeyWindow(application);
        });
    }
}

void GTKApplication::presentKeyWindow(Application& application)
{
    presentScenes(application);
    auto* window = application.keyWindow();
    if (auto* presenter = window ? presenterFor(*window) : nullptr)
        gtk_window_present(presenter->nativeWindow());
}

GTKWindowPresenter* GTKApplication::presenterFor(const Window& window) const
{
    auto found = m_impl->shown.find(&window);
    return found == m_impl->shown.end() ? nullptr : found->second.presenter.get();
}

void GTKApplication::presentScenes(Application& application)
{
    for (auto* scene : application.connectedScenes()) {
        for (auto& window : scene->windows()) {
            // Makes the call repeatable: the handlers run it after a request, and windows with a
            // presenter are left alone. One whose presenter could not be made is not recorded, so
            // the next call tries it again.
            if (m_impl->shown.contains(window.get()))
                continue;
            auto presenter = GTKWindowPresenter::create(window);
            if (!presenter)
                continue;
            auto* native = (*presenter)->nativeWindow();
            if (m_impl->isGTK)
                gtk_application_add_window(GTK_APPLICATION(m_impl->application), native);
            // Serves the close handler as a lookup key and is not dereferenced there, so the
            // handler does not depend on the window being alive.
            const Window* key = window.get();
            (*presenter)->setCloseHandler([this, &application, key] {
                auto found = m_impl->shown.find(key);
                if (found == m_impl->shown.end())
                    return;
                auto session = found->second.session;
                // The presenter is in its own handler: it goes once that has returned.
                auto presenter = std::shared_ptr<GTKWindowPresenter>(std::move(found->second.presenter));
                m_impl->shown.erase(found);
                // A GLib idle callback takes one plain pointer, so the shared pointer moves to the
                // heap and the callback deletes it, and the presenter with it.
                g_idle_add_once(+[](gpointer data) { delete static_cast<std::shared_ptr<GTKWindowPresenter>*>(data); },
                    new std::shared_ptr<GTKWindowPresenter>(std::move(presenter)));
                if (!application.connectedScenes().empty()) {
                    application.requestSceneSessionDestruction(*session);
                    return;
                }
                // The last window: its session stays for the next launch.
                if (m_lastWindowClosed)
                    m_lastWindowClosed();
            });
            // Keeps the application's key window in step with the desktop's focus, which
            // keyScene() and presentKeyWindow() rely on to choose a window.
            g_signal_connect(native, "notify::is-active", G_CALLBACK(+[](GObject* object, GParamSpec*, gpointer data) {
                auto* window = static_cast<Window*>(data);
                auto* scene = window->windowScene();
                if (!scene)
                    return;
                if (gtk_window_is_active(GTK_WINDOW(object))) {
                    scene->activate();
                    window->makeKey();
                } else
                    scene->deactivate();
            }), window.get());
            followMinimising(native, *window);
            // Moves the presenter out of the local variable, so whatever needs it is set up before
            // this line. The session is stored too because the close handler needs it even if the
            // scene is gone.
            m_impl->shown[key] = { std::move(*presenter), scene->sharedSession() };
        }
    }
}

} // namespace platform
