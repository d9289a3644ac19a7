#pragma once

#include "platform/foundation/Error.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class Application;
class GTKWindowPresenter;
class Window;
class WindowScene;

// The process as one GtkApplication on the session bus: one instance per data root. The first
// process of a data root is the primary instance and hears what later ones hand over: URLs and
// files to open ("open"), a request for a window ("activate") and the app's actions. A later
// process hands its request over D-Bus and ends. Without a session bus every process is its own
// primary instance.
class GTKApplication {
public:
    enum class Role { Primary, Remote };
    using OpenHandler = std::function<void(const std::vector<std::string>& urls)>;
    using ActivateHandler = std::function<void()>;
    using ActionHandler = std::function<void(const std::string& parameter)>;

    // The bundle identifier followed by ".p" and a short digest of the data root's canonical path
    // (symlinks resolved), so each profile is one instance by whatever path it is named, and two
    // profiles still run side by side. Any process that knows the root reaches the app by it.
    static std::string applicationIdentifier(std::string_view bundleIdentifier, const std::filesystem::path& dataRoot);

    // The program's name, which the desktop ties its windows to (the X11 window class, the name of
    // its desktop entry): given before the first window, and kept apart from the identifier,
    // which names a data folder's instance.
    static void setProgramName(std::string_view);

    // Registers the identifier on the session bus (a private one in tests).
    static Expected<std::unique_ptr<GTKApplication>> create(const std::string& identifier);

    // How a client starts the app when none runs: the program and its arguments, and how long
    // it waits for the app to take its name on the bus.
    struct Launch {
        std::vector<std::string> arguments;
        double timeoutSeconds { 20 };
    };
    // A process that only reaches the app of the identifier (an extension): it never becomes the
    // primary instance itself. With no app running it starts one by `launch` and waits for it;
    // without `launch`, or when none came in time, it fails.
    static Expected<std::unique_ptr<GTKApplication>> createClient(const std::string& identifier, const std::optional<Launch>& launch);
    // Whether an app holds the identifier on the session bus now.
    static bool hasPrimary(const std::string& identifier);
    ~GTKApplication();
    GTKApplication(const GTKApplication&) = delete;
    GTKApplication& operator=(const GTKApplication&) = delete;

    Role role() const;
    const std::string& identifier() const { return m_identifier; }

    // The primary instance's answers; a request that arrives without one is dropped.
    void setOpenHandler(OpenHandler handler) { m_openHandler = std::move(handler); }
    void setActivateHandler(ActivateHandler handler) { m_activateHandler = std::move(handler); }
    // An action of the app, with a string parameter, that other processes can activate.
    void addAction(const std::string& name, ActionHandler);

    // From a remote instance: hands the URLs (or a request for a window when there are none) to
    // the primary one and waits until the message has left.
    void handOver(const std::vector<std::string>& urls);
    void activateRemoteAction(const std::string& name, const std::string& parameter);

    // The action that carries a quick action of the desktop entry (its shortcut type).
    static constexpr const char* kQuickAction = "quick-action";

    // The designed routing: URLs and files go to the key window's scene as URL contexts (a new
    // window when none is open); "activate" opens a window when none is open, else makes the key
    // window's scene run its foreground steps (what another program handed over through the app
    // group is taken at once) and brings that window to the front; a quick action
    // goes to the key window's scene (a new window's when none is open). Every named action the
    // application has by then becomes an action of the same name: it opens a window when none is
    // open, runs with its text and brings the key window to the front. Closing a window
    // discards its session unless it was the last one, whose session stays for the next launch;
    // window focus and minimising make its scene active, inactive and background.
    void routeToScenes(Application&);
    // Shows the windows of connected scenes that have no presenter yet.
    void presentScenes(Application&);
    // The presenter that shows the window; nullptr when none does.
    GTKWindowPresenter* presenterFor(const Window&) const;
    // Called when the last window closed; the app stops its run loop there.
    void setLastWindowClosedHandler(std::function<void()> handler) { m_lastWindowClosed = std::move(handler); }

private:
    GTKApplication() = default;
    void presentKeyWindow(Application&);
    struct Impl;
    std::unique_ptr<Impl> m_impl;
    std::string m_identifier;
    OpenHandler m_openHandler;
    ActivateHandler m_activateHandler;
    std::function<void()> m_lastWindowClosed;
};

} // namespace platform
