#include "app/AppDelegate.h"
#include "app/AppServices.h"
#include "app/DesktopServices.h"
#include "app/SceneSessionStore.h"
#include "browser/window/BrowserViewController.h"
#include "app/CommandLineURL.h"
#include "platform/foundation/AppContainer.h"
#include "platform/foundation/DataRootLock.h"
#include "platform/foundation/TerminalText.h"
#include "platform/graphics/ImageRendering.h"
#include "platform/runloop/ProcessQuit.h"
#include "platform/runloop/ProcessThreads.h"
#include "platform/runloop/RunLoop.h"
#include "platform/runloop/TerminationSignalWatcher.h"
#include "platform/security/Keychain.h"
#include "platform/web/WebsiteDataStore.h"

#include "app/LaunchSettings.h"

#include "platform/ui/Application.h"
#include "platform/ui/Scene.h"
#include "platform/ui/Window.h"

#if VU_HAS_WEBKITGTK
#include "platform/foundation/Bundle.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/gtk/GTKApplication.h"
#include "platform/web/webkitgtk/WebKitGTKWebEngine.h"
#endif

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace {

constexpr const char* kUsage = R"(Usage: vureduvaraz [options] [URL ...]

Opens the browser's windows as they were left when a display is present, and the page of
URL in the current tab (in a new one when the user's setting "newTabForExternalURL" is on):
"example.org" opens https://example.org, a path to a file opens that file. Several URLs
open one after the other, as a set handed over by another app does.

While the app runs for a data folder, a second "vureduvaraz URL" for the same folder hands
the URL to the running app and ends.

Options:
  --data-root <folder>  keep the app's data in this folder (default: $VUREDUVARAZ_DATA_ROOT,
                        else $XDG_DATA_HOME/vureduvaraz, else ~/.local/share/vureduvaraz)
  --quick-action <type>     run a quick action of the desktop entry ("NewTab", "Search", ...)
  --logout-all-users        log every user out
  --reset-all-sessions      forget the open tabs and windows of every user
  --reset-current-sessions  the same for the users that are logged in
  --reset-all-settings      reset the settings of every user to the factory defaults
  --reset-current-settings  the same for the users that are logged in
                        (each acts when the app starts or a window comes back, then clears)
  --help                show this help and exit
  --version             show the version and exit
)";

enum class Action { Run, ShowHelp, ShowVersion, Fail };

struct Options {
    Action action { Action::Run };
    std::optional<std::filesystem::path> dataRoot;
    std::vector<platform::URL> urls;
    std::optional<std::string> quickAction;
    vu::ResetSwitches resetSwitches;
};

// The switches a settings page of the system would set.
bool* resetSwitch(vu::ResetSwitches& switches, std::string_view option)
{
    if (option == "--logout-all-users")
        return &switches.logoutAllUsers;
    if (option == "--reset-all-sessions")
        return &switches.resetAllSessions;
    if (option == "--reset-current-sessions")
        return &switches.resetCurrentSessions;
    if (option == "--reset-all-settings")
        return &switches.resetAllSettings;
    if (option == "--reset-current-settings")
        return &switches.resetCurrentSettings;
    return nullptr;
}

Options parseOptions(int argc, char** argv)
{
    Options options;
    for (int index = 1; index < argc; ++index) {
        std::string_view argument = argv[index];
        if (argument == "--help")
            return { Action::ShowHelp, {}, {} };
        if (argument == "--version")
            return { Action::ShowVersion, {}, {} };
        if (argument == "--data-root") {
            if (index + 1 == argc || !*argv[index + 1]) {
                std::fprintf(stderr, "vureduvaraz: --data-root needs a folder\n");
                return { Action::Fail, {}, {} };
            }
            options.dataRoot = argv[++index];
            continue;
        }
        if (argument == "--quick-action") {
            if (index + 1 == argc || !*argv[index + 1]) {
                std::fprintf(stderr, "vureduvaraz: --quick-action needs a type\n");
                return { Action::Fail, {}, {} };
            }
            options.quickAction = argv[++index];
            continue;
        }
        if (auto* flag = resetSwitch(options.resetSwitches, argument)) {
            *flag = true;
            continue;
        }
        if (argument.starts_with("-")) {
            std::fprintf(stderr, "vureduvaraz: unknown option %s\n", platform::terminalSafe(argument).c_str());
            return { Action::Fail, {}, {} };
        }
        auto url = vu::urlFromCommandLineArgument(argument);
        if (!url) {
            std::fprintf(stderr, "vureduvaraz: %s is neither a URL nor an existing file\n",
                platform::terminalSafe(argument).c_str());
            return { Action::Fail, {}, {} };
        }
        options.urls.push_back(std::move(*url));
    }
    return options;
}

std::vector<platform::OpenURLContext> urlContexts(const std::vector<platform::URL>& urls)
{
    std::vector<platform::OpenURLContext> contexts;
    for (auto& url : urls)
        contexts.push_back({ url.absoluteString(), std::nullopt });
    return contexts;
}

#if VU_HAS_WEBKITGTK
std::vector<std::string> absoluteStrings(const std::vector<platform::URL>& urls)
{
    std::vector<std::string> strings;
    for (auto& url : urls)
        strings.push_back(url.absoluteString());
    return strings;
}

// One process per data folder: a later one hands its URL (or a request for a window) to the
// first over the session bus and ends. Without a bus each process runs on its own.
std::unique_ptr<platform::GTKApplication> registerInstance(const Options& options, bool& handedOver)
{
    auto identifier = platform::GTKApplication::applicationIdentifier(
        platform::Bundle::bundleIdentifier(), platform::AppContainer::root());
    auto application = platform::GTKApplication::create(identifier);
    if (!application)
        return nullptr;
    if ((*application)->role() == platform::GTKApplication::Role::Remote) {
        // Stored before the hand-over: the running app applies them when a window comes back.
        vu::storeResetSwitches(options.resetSwitches);
        if (options.quickAction)
            (*application)->activateRemoteAction(platform::GTKApplication::kQuickAction, *options.quickAction);
        else
            (*application)->handOver(absoluteStrings(options.urls));
        handedOver = true;
    }
    return std::move(*application);
}
#endif

// One app per data folder, whatever path names it: a second one that could not hand over (on
// another session bus, or without one) ends here, before it touches a store. In a folder the app
// may not write to it runs all the same (without the lock when it cannot make one: such a folder
// keeps what two apps would overwrite), and says once that its changes will not be saved.
bool holdDataRoot(std::optional<platform::DataRootLock>& lock)
{
    auto root = platform::AppContainer::root();
    auto shownRoot = platform::terminalSafe(root.string());
    auto acquired = platform::DataRootLock::acquire(root);
    if (acquired && !*acquired) {
        std::fprintf(stderr, "vureduvaraz: another VuredUvaraz uses the data folder %s\n", shownRoot.c_str());
        return false;
    }
    if (!platform::AppContainer::isWritable())
        std::fprintf(stderr, "vureduvaraz: the data folder %s is read-only: changes will not be saved\n", shownRoot.c_str());
    else if (!acquired)
        std::fprintf(stderr, "vureduvaraz: %s\n", platform::terminalSafe(acquired.error().message).c_str());
    if (acquired)
        lock.emplace(std::move(**acquired));
    return true;
}

// The URLs of the command line open in the key window, as any set handed over by the system does.
void openURLs(platform::Application& application, const std::vector<platform::URL>& urls)
{
    auto* window = application.keyWindow();
    auto* scene = window ? window->windowScene() : nullptr;
    if (!scene) {
        auto scenes = application.connectedScenes();
        scene = scenes.empty() ? nullptr : scenes.front();
    }
    if (scene && scene->delegate())
        scene->delegate()->openURLContexts(*scene, urlContexts(urls));
}

// Releases the application's scenes when main returns (see Application::releaseScenes), once it
// has launched: declared before the windows' presenters, the engine and the app delegate, it acts
// after them and before the statics.
class ScenesAtReturn {
public:
    ScenesAtReturn() = default;
    ~ScenesAtReturn()
    {
        if (m_application)
            m_application->releaseScenes();
    }
    ScenesAtReturn(const ScenesAtReturn&) = delete;
    ScenesAtReturn& operator=(const ScenesAtReturn&) = delete;

    void arm(platform::Application& application) { m_application = &application; }

private:
    platform::Application* m_application { nullptr };
};

// Ends the process's own threads when main returns, after everything made after it went: the worker
// pool finishes the writes the stores handed it on their way out and lets the rest of its queue go,
// and the network thread lets go of its transfers. Both are joined there, before the statics go.
class ProcessThreadsAtReturn {
public:
    ProcessThreadsAtReturn() = default;
    ~ProcessThreadsAtReturn() { platform::endProcessThreads(); }
    ProcessThreadsAtReturn(const ProcessThreadsAtReturn&) = delete;
    ProcessThreadsAtReturn& operator=(const ProcessThreadsAtReturn&) = delete;
};

} // namespace

int main(int argc, char** argv)
{
    ProcessThreadsAtReturn processThreadsAtReturn;
    auto& loop = platform::RunLoop::main();

    auto options = parseOptions(argc, argv);
    switch (options.action) {
    case Action::ShowHelp:
        std::fputs(kUsage, stdout);
        return 0;
    case Action::ShowVersion:
        std::printf("VuredUvaraz %s\n", VU_VERSION);
        return 0;
    case Action::Fail:
        std::fputs(kUsage, stderr);
        return 2;
    case Action::Run:
        break;
    }

    if (options.dataRoot)
        platform::AppContainer::setRoot(*options.dataRoot);
    auto signals = platform::TerminationSignalWatcher::create(loop);
    if (!signals) {
        std::fprintf(stderr, "vureduvaraz: %s\n", signals.error().message.c_str());
        return 1;
    }
    if (auto prepared = platform::AppContainer::prepare(); !prepared) {
        std::fprintf(stderr, "vureduvaraz: %s\n", platform::terminalSafe(prepared.error().message).c_str());
        return 1;
    }
    // The scenes the launch connects go when main returns, before the statics: their tabs stop
    // what they still fetch on the network thread, which is among the statics and made after the
    // application (at the launch).
    ScenesAtReturn scenesAtReturn;
#if VU_HAS_WEBKITGTK
    // The name of the desktop entry, which the desktop ties the windows to (icon, grouping).
    platform::GTKApplication::setProgramName("vureduvaraz");
    bool handedOver = false;
    auto instance = registerInstance(options, handedOver);
    if (handedOver)
        return 0;
#endif
    std::optional<platform::DataRootLock> rootLock;
    if (!holdDataRoot(rootLock))
        return 1;
#if VU_HAS_WEBKITGTK
    // The engine's sandbox is tried while the app sets itself up, not when the first page waits.
    platform::WebKitGTKWebEngine::startSandboxProbe();
#endif
    vu::storeResetSwitches(options.resetSwitches);

    // The keyring, the shell's search index, the launcher's progress, the fingerprint reader, the
    // location service and the cameras; the keyring's items are read on a thread of their own meanwhile.
    vu::installDesktopServices();
    // Every website data store of the app, each user's own included, lives in the container.
    platform::WebsiteDataStore::setStoresFolder(platform::AppContainer::libraryFolder() / "WebKit");
    // The toolbars' symbols drawn in earlier runs, so that a start draws none and loads no SVG renderer.
    platform::setSymbolCacheFolder(platform::AppContainer::cachesFolder() / "Symbols");
    vu::installAppServices();

    // The windows of the last run come back (one fresh window the first time); without a display
    // they live on unseen until the process ends.
    vu::AppDelegate appDelegate({ .paneFactory = vu::BrowserViewController::paneFactory(),
        .sessionsFile = platform::AppContainer::root() / vu::SceneSessionStore::kFileName });
    auto& application = platform::Application::shared();
    application.setDelegate(&appDelegate);
    scenesAtReturn.arm(application);
#if VU_HAS_WEBKITGTK
    // Pages show in the real engine and windows through the presenter when there is a display.
    // The engine comes before the launch, and its network process starts at once: it readies
    // itself while the stores load and the window is built, as a bare engine window's does.
    auto engine = platform::WebKitGTKWebEngine::create({ .webProcessMemoryLimit = vu::webProcessMemoryLimit() });
    if (engine) {
        platform::WebEngine::setDefaultEngine(engine);
        engine->startNetworkProcess();
    } else
        std::fprintf(stderr, "vureduvaraz: no display: the browser runs without windows\n");
#endif
    if (!application.launch())
        return 1;
#if VU_HAS_WEBKITGTK
    if (instance) {
        instance->routeToScenes(application);
        instance->setLastWindowClosedHandler([&loop] { loop.stop(); });
    }
#endif
    vu::startWatchingDesktop();
    appDelegate.reconnectSessions(application);
    if (!options.urls.empty())
        openURLs(application, options.urls);
#if VU_HAS_WEBKITGTK
    if (instance && engine)
        instance->presentScenes(application);
#endif
    loop.run();
    application.terminate();
    // What the stores saved on the way out reaches the keyring, or the keychain's file, within a moment.
    platform::Keychain::standard().finishWrites();
    // Whatever the keyring or the fingerprint reader are doing, their calls give up now: nothing
    // keeps the process.
    platform::beginProcessQuit();
#if VU_HAS_WEBKITGTK
    // The engine goes now, not among the statics at exit.
    platform::WebEngine::setDefaultEngine(nullptr);
#endif
    return 0;
}
