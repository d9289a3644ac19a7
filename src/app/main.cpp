#include "addressbar/AddressBarCollections.h"
#include "app/AppUserServices.h"
#include "commands/editor/ListConfigurationViewController.h"
#include "commands/model/KeyboardItemsCollection.h"
#include "commands/toolbar/ToolbarButton.h"
#include "app/CommandLineURL.h"
#include "downloads/engine/DocumentPicker.h"
#include "loading/AlertAuthenticationPrompts.h"
#include "loading/AuthenticationManager.h"
#include "loading/LoadingCollections.h"
#include "loading/PageInfoViewController.h"
#include "platform/foundation/AppContainer.h"
#include "platform/foundation/TerminalText.h"
#include "platform/runloop/RunLoop.h"
#include "platform/runloop/TerminationSignalWatcher.h"
#include "platform/web/WebsiteDataStore.h"
#include "settingsui/CertificatesChainViewController.h"
#include "ui/controls/AlertServices.h"

#include "app/LaunchSettings.h"

#if VU_HAS_WEBKITGTK
#include "app/PageWindowLauncher.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/gtk/GTKApplication.h"
#endif

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>

namespace {

constexpr const char* kUsage = R"(Usage: vureduvaraz [options] [URL]

Shows the page of URL in a window when a display is present: "example.org" opens
https://example.org, a path to a file opens that file.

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
    std::optional<platform::URL> url;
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
        options.url = vu::urlFromCommandLineArgument(argument);
        if (!options.url) {
            std::fprintf(stderr, "vureduvaraz: %s is neither a URL nor an existing file\n",
                platform::terminalSafe(argument).c_str());
            return { Action::Fail, {}, {} };
        }
    }
    return options;
}

#if VU_HAS_WEBKITGTK
std::unique_ptr<vu::PageWindowLauncher> openPageWindow(const std::optional<platform::URL>& url, platform::RunLoop& loop)
{
    if (!url)
        return nullptr;
    auto launcher = vu::PageWindowLauncher::open(*url, loop);
    if (!launcher) {
        std::fprintf(stderr, "vureduvaraz: %s\n", platform::terminalSafe(launcher.error().message).c_str());
        return nullptr;
    }
    return std::move(*launcher);
}

// One process per data folder: a later one hands its URL (or a request for a window) to the
// first over the session bus and ends. Without a bus each process runs on its own.
std::unique_ptr<platform::GTKApplication> registerInstance(const Options& options, bool& handedOver)
{
    auto& url = options.url;
    auto identifier = platform::GTKApplication::applicationIdentifier(
        platform::Bundle::bundleIdentifier(), platform::AppContainer::root());
    auto application = platform::GTKApplication::create(identifier);
    if (!application)
        return nullptr;
    if ((*application)->role() == platform::GTKApplication::Role::Remote) {
        if (options.quickAction)
            (*application)->activateRemoteAction(platform::GTKApplication::kQuickAction, *options.quickAction);
        else
            (*application)->handOver(url ? std::vector<std::string> { url->absoluteString() } : std::vector<std::string> {});
        handedOver = true;
    }
    return std::move(*application);
}
#else
std::nullptr_t openPageWindow(const std::optional<platform::URL>& url, platform::RunLoop&)
{
    if (url)
        std::fprintf(stderr, "vureduvaraz: a display is needed to show pages; this build has no web engine for one\n");
    return nullptr;
}
#endif

} // namespace

int main(int argc, char** argv)
{
    // The thread that first asks for the main loop owns it: this one.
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
    // Stored before a hand-over too: the running app applies them when a window comes back.
    vu::storeResetSwitches(options.resetSwitches);
#if VU_HAS_WEBKITGTK
    bool handedOver = false;
    auto instance = registerInstance(options, handedOver);
    if (handedOver)
        return 0;
    // URLs handed over by later processes open in windows of their own until the browser
    // window's panes take them.
    std::vector<std::unique_ptr<vu::PageWindowLauncher>> handedOverWindows;
    if (instance) {
        instance->setOpenHandler([&](const std::vector<std::string>& urls) {
            for (auto& text : urls) {
                if (auto url = platform::URL::create(text); url) {
                    if (auto window = openPageWindow(url, loop))
                        handedOverWindows.push_back(std::move(window));
                }
            }
        });
    }
#endif

    // Every website data store of the app, each user's own included, lives in the container.
    platform::WebsiteDataStore::setStoresFolder(platform::AppContainer::libraryFolder() / "WebKit");
    vu::AppUserServices::install();
    // Toolbars build their elements as the command set's toolbar buttons.
    vu::ToolbarButton::installFactory();
    // The collection editor finds the user's keyboard shortcuts.
    vu::KeyboardItemsCollection::registerIdentifier();
    // Settings rows open the command list editor by its name.
    vu::ListConfigurationViewController::registerSettingsScreen();
    // Questions and reports of every part of the app go through the shared alert shapes.
    vu::AlertServices::shared().install();
    // Sign-ins, client certificates and untrusted servers ask through them too, the WebDAV
    // account's as a page's.
    vu::AlertAuthenticationPrompts::install();
    vu::WebDAVChallengeHandler::setCurrent(&vu::AuthenticationManager::shared());
    // The page information sheet opens the settings screens' view of a certificate chain.
    vu::PageInfoViewController::setCertificatesChainMaker([](std::vector<vu::CertificateSectionList> chain) {
        return std::make_shared<vu::CertificatesChainViewController>(std::move(chain));
    });
    // Files to open (certificates) are chosen in the app's document picker.
    vu::DocumentPicking::setShared(vu::DocumentPicker::shared().get());
    // The collection editors show the users' lists of each subsystem by identifier.
    vu::registerAddressBarCollections();
    vu::registerLoadingCollections();

    // Without a display the app runs on without windows, as it does without a URL.
    auto pageWindow = openPageWindow(options.url, loop);
    loop.run();
    return 0;
}
